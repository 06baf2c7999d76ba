// Plain rules of batches seen from the page: which batch a run made, the
// texts of undo and recovery, and the progress bar's state.

export type { BatchProgress, BatchSummary, LeftFile, RecoveryReport, UndoOutcome } from '../../lib/types';
import type { BatchProgress, BatchSummary, LastBatch, LeftFile, RecoveryReport, UndoOutcome } from '../../lib/types';

const KIND_LABELS: Record<string, string> = {
  rename: '重命名',
  archive: '归档',
  move: '移动',
  trash: '删除',
  undo: '撤销',
};

export function kindLabel(kind: string): string {
  return KIND_LABELS[kind] ?? '操作';
}

/**
 * The batch a run made, by the id last_batch gives after the run: another
 * program's batch, or an older one when the check refused the run (last_batch
 * then has no id), is never taken for it.
 */
export function batchOfLastRun(last: LastBatch | null, after: readonly BatchSummary[]): BatchSummary | null {
  if (!last || last.id === null) return null;
  return after.find((b) => b.id === last.id && b.kind !== 'undo') ?? null;
}

/**
 * Whether Ctrl+Z may take a batch back: one of this user that is neither an
 * undo nor undone, whatever else its state (recovered after a crash, or
 * waiting for a card); one still running is not.
 */
export function undoable(b: BatchSummary): boolean {
  if (b.kind === 'undo' || b.state === 'undone' || b.mine === false) return false;
  return b.state !== 'open' || (b.waiting ?? null) !== null;
}

/** The result dialog's extra button: a failed run can only take back what it did. */
export function undoLabel(failed: boolean): string {
  return failed ? '撤销已完成的部分' : '撤销';
}

function leftLines(files: readonly LeftFile[]): string {
  return files.map((f) => `${f.path}: ${f.reason}`).join('\n');
}

export function undoResultText(outcome: UndoOutcome): string {
  let text = `已撤销 ${outcome.undone} 个文件`;
  if (outcome.skipped.length > 0) {
    text += `\n\n以下 ${outcome.skipped.length} 个文件未撤销：\n` + leftLines(outcome.skipped);
  }
  return text;
}

export function recoveryReportText(report: RecoveryReport): string {
  let text = `上次未完成的操作已整理，恢复了 ${report.recovered} 个文件。`;
  if (report.left.length > 0) {
    text += `\n\n以下 ${report.left.length} 个文件未能处理，已保持原样：\n` + leftLines(report.left);
  }
  return text;
}

// ---- progress ----

/** Runs of more files than this show a progress bar. */
export const PROGRESS_THRESHOLD = 200;

export type ProgressState = BatchProgress | null;

export type ProgressEvent =
  | { type: 'started'; kind: string; total: number }
  | { type: 'polled'; answer: BatchProgress | null }
  | { type: 'ended' };

export function progressReduce(state: ProgressState, event: ProgressEvent): ProgressState {
  switch (event.type) {
    case 'started':
      return event.total > PROGRESS_THRESHOLD ? { kind: event.kind, done: 0, total: event.total } : null;
    case 'polled':
      // Between the batch's check and its first step nothing may be running yet.
      if (state === null || event.answer === null || event.answer.total <= 0) return state;
      return { kind: event.answer.kind, done: Math.min(event.answer.done, event.answer.total), total: event.answer.total };
    case 'ended':
      return null;
  }
}

export function progressText(state: BatchProgress): string {
  return `${kindLabel(state.kind)}中 ${state.done}/${state.total}`;
}
