import { startTransition, useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { cfg, useAppState } from '../../app/AppProvider';
import { useDialogs } from '../../app/dialogs';
import { addRecentFolder, serializeConfigWrite } from '../../lib/configWrites';
import { companionCountOf, countsOf } from '../../lib/companions';
import { errorText, invoke, pickFolder } from '../../lib/invoke';
import type { FileInfo } from '../../lib/types';
import ArchiveControls from '../archive/ArchiveControls';
import { useArchivePlan } from '../archive/useArchivePlan';
import { PreviewOverlay } from '../preview/PreviewOverlay';
import { RenameControls } from '../rename/RenameControls';
import { startRename } from '../rename/renameRun';
import { useRenamePlan } from '../rename/useRenamePlan';
import { smartAnalysis } from '../rename/smartAnalysis';
import { countTicked, headerBox } from '../table/fileFilters';
import type { RenameActions } from '../table/columns';
import { FileTable } from '../table/FileTable';
import { FilterBar } from '../table/FilterBar';
import { shownFiles, tickedPaths, type Ticks } from '../table/listState';
import { ListHeader } from '../table/ListHeader';
import { ScrollFlag } from '../table/scrollFlag';
import { beginNewList } from '../thumbnails/thumbnails';
import { runUpdateCheck } from '../update/check';
import UpdateDialog from '../update/UpdateDialog';
import { isNewer } from '../update/version';
import { FolderPanel } from './FolderPanel';
import { LeftPanel } from './LeftPanel';
import { MainLayout, TabButtons } from './MainLayout';
import { BatchProgressBar } from '../batches/BatchProgressBar';
import { undoLast } from '../batches/undo';
import { useRecoveryReport } from '../batches/useRecoveryReport';
import { deleteTicked, moveTicked, type FileActionDeps } from './fileActions';
import { currentFolder as currentOf, initialMainState, mainReducer, type OpenedBy } from './mainState';
import { PathBar } from './PathBar';
import { removeRecentFolder } from './recent';
import { useDropOpen, useMainKeys } from './useMainKeys';

export default function MainView() {
  const app = useAppState();
  const { folderPath, setFolderPath, activeTab, setActiveTab, config, setConfig, saveConfig } = app;
  const dialogs = useDialogs();

  const [state, dispatch] = useReducer(mainReducer, undefined, initialMainState);
  const { list, rename, folders } = state;
  const [appVersion, setAppVersion] = useState('');
  const [updateOpen, setUpdateOpen] = useState(false);
  const [scrollFlag] = useState(() => new ScrollFlag());
  const currentFolder = currentOf(state, folderPath);

  // Handlers that run after an await read the state of that moment here.
  const latest = useRef({ state, currentFolder });
  latest.current = { state, currentFolder };

  useEffect(() => () => scrollFlag.dispose(), [scrollFlag]);

  // An empty answer is either an empty folder or one that is gone or unreadable.
  const checkReadable = useCallback(async (folder: string) => {
    try {
      const readable = await invoke('folder_readable', { folderPath: folder });
      dispatch({ type: 'unreadable', folder: readable ? null : folder });
    } catch (error) {
      console.error('folder_readable failed:', error);
    }
  }, []);

  /** Lists a folder and shows the list; a failed scan rejects and changes nothing. */
  const scan = useCallback(
    async (folder: string, ticks: (files: FileInfo[]) => Ticks, dropEdits: boolean): Promise<FileInfo[]> => {
      dispatch({ type: 'scanStarted' });
      try {
        const label = `[扫描] ${folder}`;
        console.time(label);
        const files = await invoke('scan_files', { folderPath: folder });
        console.timeEnd(label);
        // Before the new rows render: their requests belong to the new generation.
        beginNewList();
        const listedTicks = ticks(files);
        // A large list renders in slices, so the page keeps painting meanwhile.
        startTransition(() => {
          dispatch({ type: 'listed', files, ticks: listedTicks, dropEdits });
          dispatch({ type: 'scanEnded' });
        });
        if (files.length === 0) void checkReadable(folder);
        return files;
      } catch (error) {
        console.error('scan_files failed:', error);
        dispatch({ type: 'scanEnded' });
        throw error;
      }
    },
    [checkReadable],
  );

  const scanAndTickAll = useCallback((folder: string) => scan(folder, () => 'all', true), [scan]);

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
    [setFolderPath, saveConfig, scanAndTickAll],
  );

  // Start-up: settings, the last folder, the version and the update check.
  useEffect(() => {
    let live = true;
    console.time('[启动] get_config');
    const settings = invoke('get_config').then((stored) => {
      console.timeEnd('[启动] get_config');
      if (!live) return stored;
      setConfig(stored);
      const selected = stored.last_folder ? stored.last_selected_folder || stored.last_folder : null;
      dispatch({
        type: 'restored',
        recent: stored.recent_folders ?? [],
        selectedFolder: selected,
        expanded: stored.last_folder ? (stored.expanded_paths ?? null) : null,
      });
      if (stored.last_folder && selected) {
        setFolderPath(stored.last_folder);
        console.time('[启动] scan_files');
        scanAndTickAll(selected)
          .then(() => console.timeEnd('[启动] scan_files'))
          .catch(() => undefined);
      }
      return stored;
    });
    settings.catch((error) => console.error('[启动] get_config failed:', error));

    const version = invoke('get_app_version');
    version.then(
      (text) => live && setAppVersion(text),
      (error) => console.error('[启动] get_app_version failed:', error),
    );

    Promise.all([settings, version])
      .then(async ([stored, current]) => {
        console.time('[启动] update check');
        const found = await runUpdateCheck(stored.update_mode ?? 'dual');
        console.timeEnd('[启动] update check');
        if (live) app.setUpdateInfo(found && current && isNewer(current, found.version) ? found : null);
      })
      .catch((error) => {
        console.error('[启动] update check failed:', error);
        if (live) app.setUpdateInfo(null);
      });
    return () => {
      live = false;
    };
    // Runs once per main view: leaving for the settings view and coming back makes a new one.
  }, []);

  // ---- derived lists ----
  const visible = useMemo(() => shownFiles(list), [list]);
  const visiblePaths = useMemo(() => new Set(visible.map((file) => file.path)), [visible]);
  const tickedVisible = useMemo(() => countTicked(visible, list.selection), [visible, list.selection]);
  const box = useMemo(() => headerBox(visible, list.selection), [visible, list.selection]);
  const counts = useMemo(() => countsOf(visible), [visible]);

  const preferDateTaken = cfg(config, 'prefer_date_taken');
  const dateFormat = cfg(config, 'date_format');
  const duplicateSuffix = cfg(config, 'duplicate_suffix');
  const tolerance = cfg(config, 'time_tolerance_seconds');

  const { files } = list;
  const renamePlan = useRenamePlan({
    active: activeTab === 'rename',
    files,
    mode: rename.mode,
    timeChoices: rename.timeChoices,
    preferDateTaken,
    dateFormat,
    duplicateSuffix,
  });
  const { entries: plan, byPath: planByPath } = renamePlan.plan;

  const archive = useArchivePlan({
    active: activeTab === 'archive',
    mode: state.archiveMode,
    files,
    currentFolder,
    folderPath,
    selectedFolder: folders.selectedFolder,
  });
  const targetByPath = useMemo(
    () => new Map(archive.plan.map((entry) => [entry.old_path, entry.target_folder])),
    [archive.plan],
  );

  // ---- rename tab ----
  const currentPlan = renamePlan.current;

  // One object for the whole life of the view, so memoised rows keep still.
  const renameActions = useMemo<RenameActions>(
    () => ({
      onPreferChange: (value) => {
        saveConfig({ prefer_date_taken: value }).catch((error) => console.error('set_config failed:', error));
      },
      onStartEdit: (path) => dispatch({ type: 'startEdit', path, plannedName: currentPlan().byPath.get(path)?.new_name }),
      onEditText: (text) => dispatch({ type: 'editText', text }),
      onCommitEdit: (leaving) => dispatch({ type: 'commitEdit', leaving }),
      onCancelEdit: () => dispatch({ type: 'cancelEdit' }),
      onTimeChoice: (path, choice) => dispatch({ type: 'timeChoice', path, choice }),
    }),
    [saveConfig, currentPlan],
  );

  const analyse = () => {
    const picked = smartAnalysis(currentPlan().entries, {
      date_format: dateFormat,
      duplicate_suffix: duplicateSuffix,
      select_earlier: cfg(config, 'select_earlier'),
      tolerance,
    });
    dispatch({ type: 'setSelection', paths: picked, dropEdits: true });
  };

  const executeRename = () =>
    startRename(
      { plan: currentPlan().entries, files, selection: list.selection, visiblePaths, manualNames: rename.manualNames },
      {
        dialogs,
        selection: () => latest.current.state.list.selection,
        currentFolder: () => latest.current.currentFolder,
        rescan: (folder, ticks) => scan(folder, ticks, false),
        renamed: () => dispatch({ type: 'renamed' }),
      },
    );

  // ---- path bar ----
  const fileActions: FileActionDeps = {
    dialogs,
    ticked: () => tickedPaths(latest.current.state.list),
    companionCount: (paths) => companionCountOf(latest.current.state.list.files, paths),
    rescanUntickAll: async () => {
      const folder = latest.current.currentFolder;
      if (folder) await scan(folder, () => 'none', false).catch(() => undefined);
    },
    treeChanged: () => dispatch({ type: 'treeChanged' }),
  };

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

  const archived = () => {
    // A run makes year folders or empties sub-folders: the tree must show that.
    dispatch({ type: 'treeChanged' });
    return scanAndTickAll(latest.current.currentFolder).then(() => undefined);
  };

  const deleteKey = () => {
    if (tickedPaths(latest.current.state.list).length > 0) deleteTicked(fileActions);
  };
  const undoKey = () => {
    void undoLast(dialogs, async () => {
      // An undo may bring back folders of the tree or files of another folder.
      dispatch({ type: 'treeChanged' });
      if (latest.current.currentFolder) await scanAndTickAll(latest.current.currentFolder);
    });
  };
  useRecoveryReport(dialogs);
  useMainKeys({
    onDelete: deleteKey,
    onUndo: undoKey,
    onRefresh: () => folderPath && refresh(),
    previewOpen: state.preview !== null,
  });
  const dropping = useDropOpen((folder) => openFolder(folder, 'picker'));

  const loading = folders.scans > 0;
  const previewCount = activeTab === 'rename' ? plan.length : archive.plan.length;
  const unreadable = folders.unreadable !== null && folders.unreadable === currentFolder;

  return (
    <MainLayout
      dropping={dropping}
      tabs={<TabButtons active={activeTab} onTab={setActiveTab} />}
      tabControls={
        activeTab === 'archive' ? (
          <ArchiveControls
            files={files}
            selection={list.selection}
            visiblePaths={visiblePaths}
            currentFolder={currentFolder}
            onRescan={archived}
            plan={archive.plan}
            mode={state.archiveMode}
            setMode={(mode) => dispatch({ type: 'archiveMode', mode })}
          />
        ) : (
          <RenameControls
            mode={rename.mode}
            onMode={(mode) => dispatch({ type: 'renameMode', mode })}
            canAnalyse={list.selection.size > 0}
            canExecute={plan.some((e) => list.selection.has(e.old_path) && visiblePaths.has(e.old_path))}
            onAnalyse={analyse}
            onExecute={executeRename}
          />
        )
      }
      left={
        <LeftPanel
          onPick={pick}
          updateInfo={app.updateInfo}
          onUpdate={() => setUpdateOpen(true)}
          panel={
            <FolderPanel
              rootPath={folderPath}
              rootVersion={folders.treeVersion}
              refreshVersion={folders.treeRefresh}
              selectedFolder={folders.selectedFolder}
              recent={folders.recent}
              favorites={config.favorite_folders ?? []}
              expandedPaths={folders.expanded}
              onOpenQuick={(path) => openFolder(path, 'quick')}
              onOpenTree={(path) => openFolder(path, 'tree')}
              onToggleFavorite={toggleFavorite}
              onExpandedChange={changeExpanded}
            />
          }
        />
      }
      pathBar={
        <PathBar
          currentFolder={currentFolder}
          canRefresh={!!folderPath}
          hasTicked={list.selection.size > 0}
          onSegment={openSegment}
          onOpenFolder={openCurrentFolder}
          onRefresh={refresh}
          onMove={() => void moveTicked(fileActions)}
          onDelete={() => deleteTicked(fileActions)}
          onSettings={() => setActiveTab('settings')}
        />
      }
      content={
        <>
          <ListHeader counts={counts} loading={loading} previewCount={previewCount} tab={activeTab} />
          <FileTable
            files={visible}
            selection={list.selection}
            headerBox={box}
            onHeaderToggle={() => dispatch({ type: 'toggleHeader' })}
            onToggle={(path) => dispatch({ type: 'toggleFile', path })}
            onPreview={(path) => dispatch({ type: 'preview', path })}
            showThumbnail={cfg(config, 'show_thumbnail')}
            thumbnailSize={cfg(config, 'thumbnail_size')}
            columns={
              activeTab === 'archive'
                ? { kind: 'archive', targetByPath }
                : {
                    kind: 'rename',
                    mode: rename.mode,
                    planByPath,
                    planPending: renamePlan.pending,
                    manualNames: rename.manualNames,
                    timeChoices: rename.timeChoices,
                    tolerance,
                    editing: rename.editing,
                    preferDateTaken,
                    actions: renameActions,
                  }
            }
            empty={
              unreadable
                ? {
                    text: '文件夹不存在或无法读取',
                    action: folders.recent.includes(currentFolder)
                      ? { label: '从最近访问中移除', onClick: () => forgetUnreadable(currentFolder) }
                      : undefined,
                  }
                : { text: folderPath ? '该文件夹下无文件' : '请从左侧选择文件夹' }
            }
            loading={loading}
            listVersion={list.listVersion}
            scrollFlag={scrollFlag}
          />
          <FilterBar
            typeFilter={list.typeFilter}
            onlySelected={list.onlySelected}
            counts={counts}
            tickedVisibleCount={tickedVisible}
            onTypeFilter={(filter) => dispatch({ type: 'typeFilter', filter })}
            onOnlySelected={(on) => dispatch({ type: 'onlySelected', on })}
          />
        </>
      }
      overlays={
        <>
          <BatchProgressBar />
          <UpdateDialog open={updateOpen} onClose={() => setUpdateOpen(false)} currentVersion={appVersion} />
          {state.preview !== null && (
            <PreviewOverlay
              files={visible}
              path={state.preview}
              onShow={(path) => dispatch({ type: 'preview', path })}
            />
          )}
        </>
      }
    />
  );
}
