import type { Dialogs } from '../../app/dialogs';
import { errorText, invoke } from '../../lib/invoke';
import type { LastBatch } from '../../lib/types';
import { sameFolder } from '../main/paths';
import { batchOfLastRun, kindLabel, undoable, undoLabel, undoResultText, type BatchSummary } from './batches';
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

/** Runs a batch command and finds the journaled batch it made, by the id the backend gives. */
export async function runBatch<T>(kind: string, total: number, run: () => Promise<T>): Promise<RunOutcome<T>> {
  let outcome: { ok: true; value: T } | { ok: false; error: unknown };
  try {
    outcome = { ok: true, value: await withProgress(kind, total, run) };
  } catch (error) {
    outcome = { ok: false, error };
  }
  let last: LastBatch | null = null;
  try {
    last = await invoke('last_batch');
  } catch (error) {
    console.error('last_batch failed:', error);
  }
  const after = last && last.id !== null ? await listBatches() : null;
  return { ...outcome, batch: after ? batchOfLastRun(last, after) : null };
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

/**
 * What Ctrl+Z takes back: the newest batch of the folder on screen, whatever
 * its state (a failed or recovered batch too), as far as it is undoable.
 */
export function undoTargetOf(batches: readonly BatchSummary[], folder: string): BatchSummary | null {
  if (!folder) return null;
  return batches.find((b) => sameFolder(b.folder, folder) && undoable(b)) ?? null;
}

/** The undo confirmation: the folder, and how many files change back. */
export function undoConfirmation(batch: BatchSummary): string {
  const what = kindLabel(batch.kind);
  const files = batch.done ?? batch.count;
  const part = batch.state === 'failed' ? '中已完成的部分' : '';
  return `即将撤销${what}${part}（${batch.time}）：\n文件夹 ${batch.folder} 中的 ${files} 个文件将恢复到原来的位置和名称，是否继续？`;
}

/** Asks, then takes the batch back and lists the folder again. */
export function confirmUndo(dialogs: Dialogs, batch: BatchSummary, afterUndo: () => Promise<unknown>): void {
  dialogs.confirm('确认撤销', undoConfirmation(batch), async () => {
    try {
      const outcome = await withProgress('undo', batch.done ?? batch.count, () =>
        invoke('undo_batch', { batchId: batch.id }),
      );
      dialogs.showMessage('撤销完成', undoResultText(outcome));
    } catch (error) {
      dialogs.showMessage('撤销失败', errorText(error));
    }
    await afterUndo().catch(() => undefined);
  });
}

/** Ctrl+Z: the newest batch of the folder on screen. */
export async function undoLast(dialogs: Dialogs, folder: string, afterUndo: () => Promise<unknown>): Promise<void> {
  const batch = undoTargetOf((await listBatches()) ?? [], folder);
  if (!batch) {
    dialogs.showMessage('提示', folder ? `文件夹 ${folder} 中没有可撤销的操作` : '没有可撤销的操作');
    return;
  }
  confirmUndo(dialogs, batch, afterUndo);
}
