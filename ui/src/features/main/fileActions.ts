import type { Dialogs } from '../../app/dialogs';
import { nameOf } from '../../lib/companions';
import { errorText, invoke, pickFolder } from '../../lib/invoke';
import { renumbered, renumberedLines } from '../batches/renumbered';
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
  /** Lists the current folder again keeping the ticks of the files still there. */
  rescanKeepTicks: () => Promise<void>;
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

/** The Delete key names the one file it trashes. */
export function deleteRowConfirmText(name: string, companions: number): string {
  return `即将删除 "${name}"${alongText(companions, '删除')}到回收站，是否继续？`;
}

/**
 * The result of a move: the files that really moved, companions included,
 * the ones numbered because of a clash, and those already in the folder.
 */
export function moveResultText(
  paths: readonly string[],
  moved: readonly string[],
  companionsOf: (path: string) => number,
  target: string,
): string {
  const pairs = paths.map((old_path, i) => ({ old_path, new_path: moved[i] ?? old_path }));
  const went = pairs.filter((p) => p.old_path !== p.new_path);
  const count = went.reduce((n, p) => n + 1 + companionsOf(p.old_path), 0);
  let text = `已成功移动 ${count} 个文件到:\n${target}`;
  const stayed = pairs.length - went.length;
  if (stayed > 0) text += `\n\n${stayed} 个文件本来就在该文件夹中，未移动。`;
  return text + renumberedLines(renumbered(went));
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
      const text = moveResultText(paths, outcome.value, (path) => deps.companionCount([path]), target);
      showRunResult(deps.dialogs, '移动完成', text, outcome, afterUndo);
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
  trash(deps, paths, companions, deleteConfirmText(paths.length, companions), deps.rescanUntickAll);
}

/** The Delete key: the highlighted row and its companions, whatever is ticked. */
export function deleteRow(deps: FileActionDeps, path: string): void {
  const companions = deps.companionCount([path]);
  trash(deps, [path], companions, deleteRowConfirmText(nameOf(path), companions), deps.rescanKeepTicks);
}

function trash(deps: FileActionDeps, paths: string[], companions: number, question: string, rescan: () => Promise<void>): void {
  deps.dialogs.confirm('确认删除', question, async () => {
    const outcome = await runBatch('trash', paths.length + companions, () => invoke('delete_files', { paths }));
    if (outcome.ok) {
      showRunResult(deps.dialogs, '删除完成', `已成功删除 ${outcome.value} 个文件`, outcome, rescan);
    } else {
      showRunResult(deps.dialogs, '删除失败', errorText(outcome.error), outcome, rescan);
    }
    await rescan();
  });
}
