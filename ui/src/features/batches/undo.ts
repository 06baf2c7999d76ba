import type { Dialogs } from '../../app/dialogs';
import { errorText, invoke } from '../../lib/invoke';
import {
  batchOfRun,
  lastUndoable,
  undoConfirmText,
  undoLabel,
  undoResultText,
  type BatchSummary,
} from './batches';
import { withProgress } from './progressStore';

async function listBatches(): Promise<BatchSummary[] | null> {
  try {
    return await invoke('list_batches');
  } catch (error) {
    console.error('list_batches failed:', error);
    return null;
  }
}

export type RunOutcome<T> =
  | { ok: true; value: T; batch: BatchSummary | null }
  | { ok: false; error: unknown; batch: BatchSummary | null };

/** Runs a batch command and finds the journaled batch it made, if any. */
export async function runBatch<T>(kind: string, total: number, run: () => Promise<T>): Promise<RunOutcome<T>> {
  const before = await listBatches();
  let outcome: { ok: true; value: T } | { ok: false; error: unknown };
  try {
    outcome = { ok: true, value: await withProgress(kind, total, run) };
  } catch (error) {
    outcome = { ok: false, error };
  }
  // Without the list from before, the newest batch could be an older one: offer nothing.
  const after = before === null ? null : await listBatches();
  return { ...outcome, batch: before && after ? batchOfRun(before[0]?.id ?? null, after) : null };
}

/** The dialog after a run: its text, and "撤销" when the run left a batch to take back. */
export function showRunResult(
  dialogs: Dialogs,
  title: string,
  text: string,
  outcome: RunOutcome<unknown>,
  afterUndo: () => Promise<unknown>,
): void {
  const batch = outcome.batch;
  dialogs.showMessage(
    title,
    text,
    batch ? { label: undoLabel(!outcome.ok), action: () => confirmUndo(dialogs, batch, afterUndo) } : undefined,
  );
}

/** Asks, then takes the batch back and lists the folder again. */
export function confirmUndo(dialogs: Dialogs, batch: BatchSummary, afterUndo: () => Promise<unknown>): void {
  dialogs.confirm('确认撤销', undoConfirmText(batch), async () => {
    try {
      const outcome = await withProgress('undo', batch.count, () =>
        invoke('undo_batch', { batchId: batch.id }),
      );
      dialogs.showMessage('撤销完成', undoResultText(outcome));
    } catch (error) {
      dialogs.showMessage('撤销失败', errorText(error));
    }
    await afterUndo().catch(() => undefined);
  });
}

/** Ctrl+Z: the newest batch that can still be taken back. */
export async function undoLast(dialogs: Dialogs, afterUndo: () => Promise<unknown>): Promise<void> {
  const batch = lastUndoable((await listBatches()) ?? []);
  if (!batch) {
    dialogs.showMessage('提示', '没有可撤销的操作');
    return;
  }
  confirmUndo(dialogs, batch, afterUndo);
}
