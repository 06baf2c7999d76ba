import { useCallback, type Dispatch } from 'react';
import type { AppState } from '../../app/AppProvider';
import type { Dialogs } from '../../app/dialogs';
import { addRecentFolder, serializeConfigWrite } from '../../lib/configWrites';
import { errorText, invoke, pickFolder } from '../../lib/invoke';
import type { MainAction, OpenedBy } from './mainState';
import { removeRecentFolder } from './recent';
import type { FolderScan } from './useFolderScan';

export interface FolderNavigationDeps {
  app: Pick<AppState, 'setFolderPath' | 'config' | 'setConfig' | 'saveConfig'>;
  dialogs: Dialogs;
  dispatch: Dispatch<MainAction>;
  folderScan: FolderScan;
  currentFolder: string;
}

/** Opening folders (picker, tree, quick access, path bar) and keeping the folder panel's settings. */
export function useFolderNavigation({ app, dialogs, dispatch, folderScan, currentFolder }: FolderNavigationDeps) {
  const { setFolderPath, config, setConfig, saveConfig } = app;
  const { scan, scanAndTickAll } = folderScan;

  const openFolder = useCallback(
    (folder: string, by: OpenedBy) => {
      if (by !== 'tree') setFolderPath(folder);
      dispatch({ type: 'folderOpened', folder, by });
      if (by !== 'quick' || folder) {
        addRecentFolder(folder).catch((error) => console.error('add_recent_folder failed:', error));
      }
      if (by === 'tree') {
        saveConfig({ last_selected_folder: folder }).catch((error) => console.error('set_config failed:', error));
      }
      scanAndTickAll(folder).catch(() => undefined);
    },
    [setFolderPath, saveConfig, scanAndTickAll, dispatch],
  );

  const refresh = () => {
    dispatch({ type: 'refreshed' });
    if (currentFolder) scanAndTickAll(currentFolder).catch(() => undefined);
  };

  const openSegment = async (path: string) => {
    try {
      await scan(path, () => 'all', true);
      // The listed folder becomes the current one, so refresh and the rescans after an action list it.
      dispatch({ type: 'segmentOpened', folder: path });
    } catch (error) {
      dialogs.showMessage('错误', '打开文件夹失败: ' + errorText(error));
    }
  };

  const openCurrentFolder = () => {
    invoke('open_folder', { path: currentFolder }).catch((error) => {
      console.error('open_folder failed:', error);
      dialogs.showMessage('错误', '打开文件夹失败: ' + errorText(error));
    });
  };

  const pick = async () => {
    try {
      const folder = await pickFolder();
      if (folder) openFolder(folder, 'picker');
    } catch (error) {
      console.error('folder picker failed:', error);
    }
  };

  const toggleFavorite = (path: string) => {
    const favorite = (config.favorite_folders ?? []).includes(path);
    serializeConfigWrite(async () => {
      await invoke(favorite ? 'remove_favorite_folder' : 'add_favorite_folder', { folderPath: path });
      return invoke('get_config');
    }).then(setConfig, (error) => console.error('favourite toggle failed:', error));
  };

  const forgetUnreadable = (folder: string) => {
    dispatch({ type: 'recentRemoved', folder });
    removeRecentFolder(folder).then(
      (stored) => setConfig({ ...config, recent_folders: stored.recent_folders }),
      (error) => console.error('removing a recent folder failed:', error),
    );
  };

  const changeExpanded = (next: string[]) => {
    dispatch({ type: 'expandedChanged', expanded: next });
    saveConfig({ expanded_paths: next }).catch((error) => console.error('set_config failed:', error));
  };

  return {
    openFolder,
    refresh,
    openSegment,
    openCurrentFolder,
    pick,
    toggleFavorite,
    forgetUnreadable,
    changeExpanded,
  };
}
