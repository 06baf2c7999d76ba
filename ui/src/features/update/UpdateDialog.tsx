import { useAppState } from '../../app/AppProvider';
import { Button } from '../../components/Button';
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
    <div
      className="fixed inset-0 z-40 flex items-center justify-center bg-black/50 p-4"
      data-testid="update-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div role="dialog" aria-modal="true" aria-label="发现新版本" className="w-full max-w-sm rounded-lg border bg-card p-6 text-card-foreground shadow-lg">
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
            onClick={() => {
              download.setState('idle');
              onClose();
            }}
          >
            取消
          </Button>
          <DownloadButton state={download.state} onStart={() => void download.start(updateInfo)} />
        </div>
      </div>
    </div>
  );
}
