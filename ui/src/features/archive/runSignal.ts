// ArchiveControls runs the moves while useArchivePlan, higher up in the main
// view, owns the merge preview; a finished run tells the hook that the
// preview is out of date without the view having to pass anything between them.
const listeners = new Set<() => void>();

export function subscribeArchiveRuns(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function announceArchiveRun(): void {
  for (const listener of [...listeners]) listener();
}
