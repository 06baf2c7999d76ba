// Plain rules of batches seen from the page: which batch a run made, the
// texts of undo and recovery, and the progress bar's state.

export type { BatchProgress, BatchSummary, LeftFile, RecoveryReport, UndoOutcome } from '../../lib/types';
import type { BatchProgress, BatchSummary, LeftFile, RecoveryReport, UndoOutcome } from '../../lib/types';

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
 * The batch a run made: the newest batch, when it was not already the newest
 * before the run. A run refused by its check journals nothing, and then the
 * newest batch is an older one that must not be offered.
 */
export function batchOfRun(newestBefore: string | null, after: readonly BatchSummary[]): BatchSummary | null {
  const newest = after[0];
  if (!newest || newest.id === newestBefore || newest.kind === 'undo') return null;
  return newest;
}

/** What Ctrl+Z takes back: the newest batch not yet undone that is not itself an undo. */
export function lastUndoable(batches: readonly BatchSummary[]): BatchSummary | null {
  return batches.find((b) => b.kind !== 'undo' && (b.state === 'finished' || b.state === 'failed')) ?? null;
}

/** The result dialog's extra button: a failed run can only take back what it did. */
export function undoLabel(failed: boolean): string {
  return failed ? '撤销已完成的部分' : '撤销';
}

export function undoConfirmText(batch: BatchSummary): string {
  const what = kindLabel(batch.kind);
  if (batch.state === 'failed') {
    return `即将撤销${what}中已完成的部分（该批共 ${batch.count} 个文件），文件将恢复到原来的位置和名称，是否继续？`;
  }
  return `即将撤销${what} ${batch.count} 个文件（${batch.time}），文件将恢复到原来的位置和名称，是否继续？`;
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
