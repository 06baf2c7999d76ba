import { useAppState } from '../../app/AppProvider';
import { Button } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { DownloadButton } from './DownloadButton';
import { useUpdateDownload } from './useUpdateDownload';

export interface UpdateDialogProps {
  open: boolean;
  onClose: () => void;
  currentVersion: string;
}

export default function UpdateDialog({ open, onClose, currentVersion }: UpdateDialogProps) {
  const { updateInfo } = useAppState();
  const download = useUpdateDownload();
  if (!open || !updateInfo) return null;
  const busy = download.state !== 'idle';

  return (
    <Modal label="发现新版本" onClose={onClose} className="max-w-sm" overlayClassName="z-40" testId="update-overlay">
        <div className="flex flex-col items-center gap-3">
          <div className="flex h-12 w-12 items-center justify-center rounded-full bg-red-500 text-2xl font-bold text-white">!</div>
          <h2 className="text-lg font-semibold">发现新版本</h2>
        </div>
        <dl className="mt-4 space-y-2 text-sm">
          <div className="flex justify-between">
            <dt className="text-muted-foreground">当前版本</dt>
            <dd>v{currentVersion}</dd>
          </div>
          <div className="flex justify-between">
            <dt className="text-muted-foreground">最新版本</dt>
            <dd className="font-medium text-green-600">v{updateInfo.version}</dd>
          </div>
        </dl>
        {updateInfo.releaseNotes && (
          <div className="mt-4 text-sm">
            <div className="font-medium">更新内容：</div>
            <p className="mt-1 max-h-48 overflow-auto whitespace-pre-wrap text-muted-foreground">{updateInfo.releaseNotes}</p>
          </div>
        )}
        <div className="mt-6 flex justify-end gap-2">
          <Button
            variant="outline"
            disabled={busy}
            data-autofocus
            onClick={() => {
              download.setState('idle');
              onClose();
            }}
          >
            取消
          </Button>
          <DownloadButton state={download.state} onStart={() => void download.start(updateInfo)} />
        </div>
    </Modal>
  );
}
