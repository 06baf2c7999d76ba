import { RefreshCw, SquareArrowOutUpRight } from 'lucide-react';
import { Button } from '../../components/Button';
import type { DownloadState } from './useUpdateDownload';

export function DownloadButton({ state, onStart, className }: { state: DownloadState; onStart: () => void; className?: string }) {
  if (state === 'idle') {
    return (
      <Button className={className} onClick={onStart}>
        <SquareArrowOutUpRight className="h-4 w-4" />
        立即更新
      </Button>
    );
  }
  return (
    <Button className={className} disabled>
      <RefreshCw className="h-4 w-4 animate-spin" />
      {state === 'downloading' ? '下载中...' : '安装中...'}
    </Button>
  );
}
