import { useEffect, useState, type Dispatch } from 'react';
import { invoke } from '../../lib/invoke';
import type { AppConfig, UpdateInfo } from '../../lib/types';
import { runUpdateCheck } from '../update/check';
import { isNewer } from '../update/version';
import type { MainAction } from './mainState';

export interface StartupDeps {
  setConfig: (config: AppConfig) => void;
  setFolderPath: (path: string) => void;
  setUpdateInfo: (info: UpdateInfo | null) => void;
  dispatch: Dispatch<MainAction>;
  scanAndTickAll: (folder: string) => Promise<unknown>;
}

/** Start-up: settings, the last folder, the version and the update check. Answers the program's version. */
export function useStartup({ setConfig, setFolderPath, setUpdateInfo, dispatch, scanAndTickAll }: StartupDeps): string {
  const [appVersion, setAppVersion] = useState('');
  useEffect(() => {
    let live = true;
    console.time('[启动] get_config');
    const settings = invoke('get_config').then((stored) => {
      console.timeEnd('[启动] get_config');
      if (!live) return stored;
      setConfig(stored);
      const selected = stored.last_folder ? stored.last_selected_folder || stored.last_folder : null;
      dispatch({
        type: 'restored',
        recent: stored.recent_folders ?? [],
        selectedFolder: selected,
        expanded: stored.last_folder ? (stored.expanded_paths ?? null) : null,
      });
      if (stored.last_folder && selected) {
        setFolderPath(stored.last_folder);
        console.time('[启动] scan_files');
        scanAndTickAll(selected)
          .then(() => console.timeEnd('[启动] scan_files'))
          .catch(() => undefined);
      }
      return stored;
    });
    settings.catch((error) => console.error('[启动] get_config failed:', error));

    const version = invoke('get_app_version');
    version.then(
      (text) => live && setAppVersion(text),
      (error) => console.error('[启动] get_app_version failed:', error),
    );

    Promise.all([settings, version])
      .then(async ([stored, current]) => {
        console.time('[启动] update check');
        const found = await runUpdateCheck(stored.update_mode ?? 'dual');
        console.timeEnd('[启动] update check');
        if (live) setUpdateInfo(found && current && isNewer(current, found.version) ? found : null);
      })
      .catch((error) => {
        console.error('[启动] update check failed:', error);
        if (live) setUpdateInfo(null);
      });
    return () => {
      live = false;
    };
    // Runs once per main view: leaving for the settings view and coming back makes a new one.
  }, []);
  return appVersion;
}
