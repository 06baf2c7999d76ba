import type { Dialogs } from '../../app/dialogs';
import { errorText, invoke } from '../../lib/invoke';
import { inSlices } from '../../lib/slices';
import { runBatch, showRunResult } from '../batches/undo';
import type { FileInfo, PathFilter, PlanEntry } from '../../lib/types';
import type { Ticks } from '../table/listState';
import {
  type BatchPreflight,
  type RenameCandidates,
  companionCount,
  confirmRenameText,
  conflictLines,
  modifiedTimeCount,
  renameCandidates,
  renameOperations,
  renameOperationsInSteps,
} from './execution';
import { selectionAfterRenameInSteps } from './selectionAfterRename';

export interface RenameInput {
  plan: readonly PlanEntry[];
  files: readonly FileInfo[];
  selection: ReadonlySet<string>;
  visiblePaths: PathFilter;
  manualNames: ReadonlyMap<string, string>;
}

/** What a run needs of the view, read when it is needed (after the confirmation). */
export interface RenameRunDeps {
  dialogs: Dialogs;
  selection: () => ReadonlySet<string>;
  currentFolder: () => string;
  /** Lists the folder again with the given ticks, keeping the edits. */
  rescan: (folder: string, ticks: (files: FileInfo[]) => Ticks | Promise<Ticks>) => Promise<unknown>;
  /** The run went through: hand-made names and time choices are done with. */
  renamed: () => void;
}

/** "执行改名": conflicts are reported, otherwise the user confirms and the run starts. */
export function startRename(input: RenameInput, deps: RenameRunDeps): void {
  const candidates = renameCandidates(input.plan, input.selection, input.visiblePaths, input.manualNames);
  if (candidates.length === 0) return;
  void checkThenConfirm(input, candidates, deps);
}

/** The backend checks the run as execute_rename will; its conflicts are shown, else the user confirms. */
async function checkThenConfirm(input: RenameInput, candidates: RenameCandidates, deps: RenameRunDeps): Promise<void> {
  const operations = renameOperations(candidates);
  let checked: BatchPreflight;
  try {
    checked = await invoke('preflight_batch', { kind: 'rename', operations });
  } catch (error) {
    deps.dialogs.showMessage('重命名失败', errorText(error));
    return;
  }
  const conflicts = conflictLines(checked.conflicts, input.files, input.selection);
  if (conflicts.length > 0) {
    deps.dialogs.showMessage('重命名冲突', '检测到以下冲突，请检查勾选状态或手动修改目标名：\n\n' + conflicts.join('\n'));
    return;
  }
  const text = confirmRenameText(
    candidates.length,
    candidates.leftOut,
    modifiedTimeCount(candidates, input.manualNames),
    companionCount(candidates),
  );
  deps.dialogs.confirm('确认重命名', text, () => {
    void runRename([...candidates], deps);
  });
}

async function runRename(candidates: PlanEntry[], deps: RenameRunDeps): Promise<void> {
  // The view's ticks are replaced on every change, never changed in place.
  const remembered = deps.selection();
  const folder = deps.currentFolder();
  // 100,000 operations are made ready for the message a slice at a time, so frames keep coming.
  const operations = await inSlices(renameOperationsInSteps(candidates));
  const outcome = await runBatch('rename', operations.length, () => invoke('execute_rename', { operations }));
  // After an undo the old names are back: list them with the same files ticked.
  const afterUndo = async () => {
    if (folder) await deps.rescan(folder, (list) => new Set(list.map((f) => f.path).filter((p) => remembered.has(p))));
  };
  const succeeded = outcome.ok;
  if (outcome.ok) {
    // Companions count; a file whose name stays as it is does not.
    let changed = 0;
    for (const op of operations) if (op.old_path !== op.new_path) changed++;
    showRunResult(deps.dialogs, '重命名完成', `已成功重命名 ${changed} 个文件`, outcome, afterUndo);
    deps.renamed();
  } else {
    // Some renames may be done: show the error and list the folder as it now is,
    // keeping the user's names and time choices.
    showRunResult(deps.dialogs, '重命名失败', errorText(outcome.error), outcome, afterUndo);
  }
  if (!folder) return;
  await deps
    .rescan(folder, (list) => inSlices(selectionAfterRenameInSteps(remembered, operations, list, succeeded)))
    .catch(() => undefined);
}
