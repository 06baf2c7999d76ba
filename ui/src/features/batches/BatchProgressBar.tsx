import { progressText } from './batches';
import { useBatchProgress } from './progressStore';

/** Shown while a large batch runs. */
export function BatchProgressBar() {
  const progress = useBatchProgress();
  if (!progress) return null;
  const text = progressText(progress);
  return (
    <div
      className="fixed inset-x-0 bottom-0 z-40 flex items-center gap-3 border-t bg-card px-4 py-2 text-sm text-card-foreground"
      data-testid="batch-progress"
    >
      <progress
        className="h-2 flex-1"
        max={progress.total}
        value={progress.done}
        aria-label={text}
      />
      <span className="tabular-nums">{text}</span>
    </div>
  );
}
