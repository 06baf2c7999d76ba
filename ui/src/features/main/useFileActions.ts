import type { Dispatch, RefObject } from 'react';
import type { Dialogs } from '../../app/dialogs';
import { companionCountOf } from '../../lib/companions';
import { undoLast } from '../batches/undo';
import { tickedPaths } from '../table/listState';
import { deleteRow, deleteTicked, moveTicked, type FileActionDeps } from './fileActions';
import type { MainAction, MainNow } from './mainState';
import type { FolderScan } from './useFolderScan';

export interface FileActionsInput {
  dialogs: Dialogs;
  dispatch: Dispatch<MainAction>;
  folderScan: FolderScan;
  latest: RefObject<MainNow>;
}

/** Batches started outside the tabs (move, delete, undo) and the rescans after an archive run. */
export function useFileActions({ dialogs, dispatch, folderScan, latest }: FileActionsInput) {
  const { scan, scanAndTickAll } = folderScan;

  const fileActions: FileActionDeps = {
    dialogs,
    ticked: () => tickedPaths(latest.current.state.list),
    companionCount: (paths) => companionCountOf(latest.current.state.list.files, paths),
    rescanUntickAll: async () => {
      const folder = latest.current.currentFolder;
      if (folder) await scan(folder, () => 'none', false).catch(() => undefined);
    },
    rescanKeepTicks: async () => {
      const folder = latest.current.currentFolder;
      const ticked = latest.current.state.list.selection;
      if (folder) await scan(folder, (files) => new Set(files.map((f) => f.path).filter((p) => ticked.has(p))), false).catch(() => undefined);
    },
    treeChanged: () => dispatch({ type: 'treeChanged' }),
  };

  const archived = () => {
    // A run makes year folders or empties sub-folders: the tree must show that.
    dispatch({ type: 'treeChanged' });
    return scanAndTickAll(latest.current.currentFolder).then(() => undefined);
  };

  return {
    move: () => void moveTicked(fileActions),
    remove: () => deleteTicked(fileActions),
    archived,
    /** The Delete key on a row of the table. */
    deleteRow: (path: string) => deleteRow(fileActions, path),
    /** Ctrl+Z. */
    undoKey: () => {
      void undoLast(dialogs, latest.current.currentFolder, async () => {
        // An undo may bring back folders of the tree or files of another folder.
        dispatch({ type: 'treeChanged' });
        if (latest.current.currentFolder) await scanAndTickAll(latest.current.currentFolder);
      });
    },
  };
}
