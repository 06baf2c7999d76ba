import { useCallback, useState } from 'react';
import { useDialogs } from '../../app/dialogs';
import { errorText, invoke } from '../../lib/invoke';
import type { UpdateInfo } from '../../lib/types';

export type DownloadState = 'idle' | 'downloading' | 'installing';

/**
 * Downloads the installer, then hands it to install_update. On success the
 * program ends shortly, so the state stays "installing".
 */
export function useUpdateDownload() {
  const { showMessage } = useDialogs();
  const [state, setState] = useState<DownloadState>('idle');

  const start = useCallback(
    async (info: UpdateInfo) => {
      setState('downloading');
      let path: string;
      try {
        path = await invoke('download_update', { url: info.downloadUrl });
      } catch (e) {
        showMessage('下载失败', errorText(e));
        setState('idle');
        return;
      }
      setState('installing');
      try {
        await invoke('install_update', { path });
      } catch (e) {
        showMessage('安装失败', errorText(e));
        setState('idle');
      }
    },
    [showMessage],
  );

  return { state, setState, start };
}
