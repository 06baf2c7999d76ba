import type { Dialogs } from '../../app/dialogs';
import { errorText, invoke, pickFolder } from '../../lib/invoke';
import { runBatch, showRunResult } from '../batches/undo';

/** What the path bar's move and delete need of the view. */
export interface FileActionDeps {
  dialogs: Dialogs;
  /** The ticked files, visible or not, read when asked. */
  ticked: () => string[];
  /** How many companions go along with the given files. */
  companionCount: (paths: string[]) => number;
  /** Lists the current folder again with nothing ticked. */
  rescanUntickAll: () => Promise<void>;
  /** Folders of the tree may have changed. */
  treeChanged: () => void;
}

/** The backend brings a main's companions along; the confirmation says so only when there are some. */
function alongText(companions: number, verb: string): string {
  return companions > 0 ? `（另有 ${companions} 个附属文件随之${verb}）` : '';
}

export function moveConfirmText(count: number, companions: number, target: string): string {
  return `即将移动 ${count} 个文件${alongText(companions, '移动')}到:\n${target}\n是否继续？`;
}

export function deleteConfirmText(count: number, companions: number): string {
  return `即将删除 ${count} 个文件${alongText(companions, '删除')}到回收站，是否继续？`;
}

export async function moveTicked(deps: FileActionDeps): Promise<void> {
  const paths = deps.ticked();
  if (paths.length === 0) {
    deps.dialogs.showMessage('提示', '请先选择要移动的文件');
    return;
  }
  let targetFolder: string | null;
  try {
    targetFolder = await pickFolder();
  } catch (error) {
    console.error('folder picker failed:', error);
    return;
  }
  if (!targetFolder) return;
  const target = targetFolder;
  const companions = deps.companionCount(paths);
  deps.dialogs.confirm('确认移动', moveConfirmText(paths.length, companions, target), async () => {
    const outcome = await runBatch('move', paths.length + companions, () => invoke('move_files', { paths, targetFolder: target }));
    const afterUndo = () => {
      deps.treeChanged();
      return deps.rescanUntickAll();
    };
    if (outcome.ok) {
      showRunResult(deps.dialogs, '移动完成', `已成功移动 ${paths.length} 个文件到:\n${target}`, outcome, afterUndo);
    } else {
      showRunResult(deps.dialogs, '移动失败', errorText(outcome.error), outcome, afterUndo);
    }
    // The target may be a folder of the tree.
    deps.treeChanged();
    await deps.rescanUntickAll();
  });
}

export function deleteTicked(deps: FileActionDeps): void {
  const paths = deps.ticked();
  if (paths.length === 0) {
    deps.dialogs.showMessage('提示', '请先选择要删除的文件');
    return;
  }
  const companions = deps.companionCount(paths);
  deps.dialogs.confirm('确认删除', deleteConfirmText(paths.length, companions), async () => {
    const outcome = await runBatch('trash', paths.length + companions, () => invoke('delete_files', { paths }));
    const afterUndo = () => deps.rescanUntickAll();
    if (outcome.ok) {
      showRunResult(deps.dialogs, '删除完成', `已成功删除 ${outcome.value} 个文件`, outcome, afterUndo);
    } else {
      showRunResult(deps.dialogs, '删除失败', errorText(outcome.error), outcome, afterUndo);
    }
    await deps.rescanUntickAll();
  });
}
