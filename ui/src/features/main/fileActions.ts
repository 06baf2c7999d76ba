import type { Dialogs } from '../../app/dialogs';
import { errorText, invoke, pickFolder } from '../../lib/invoke';

/** What the path bar's move and delete need of the view. */
export interface FileActionDeps {
  dialogs: Dialogs;
  /** The ticked files, visible or not, read when asked. */
  ticked: () => string[];
  /** Lists the current folder again with nothing ticked. */
  rescanUntickAll: () => Promise<void>;
  /** Folders of the tree may have changed. */
  treeChanged: () => void;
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
  deps.dialogs.confirm('确认移动', `即将移动 ${paths.length} 个文件到:\n${target}\n此操作不可恢复，是否继续？`, async () => {
    try {
      await invoke('move_files', { paths, targetFolder: target });
      deps.dialogs.showMessage('移动完成', `已成功移动 ${paths.length} 个文件到:\n${target}`);
    } catch (error) {
      deps.dialogs.showMessage('移动失败', errorText(error));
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
  deps.dialogs.confirm('确认删除', `即将删除 ${paths.length} 个文件到回收站，是否继续？`, async () => {
    try {
      const count = await invoke<number>('delete_files', { paths });
      deps.dialogs.showMessage('删除完成', `已成功删除 ${count} 个文件`);
    } catch (error) {
      deps.dialogs.showMessage('删除失败', errorText(error));
    }
    await deps.rescanUntickAll();
  });
}
