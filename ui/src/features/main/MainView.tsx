import { useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { cfg, useAppState } from '../../app/AppProvider';
import { useDialogs } from '../../app/dialogs';
import ArchiveControls from '../archive/ArchiveControls';
import { MergeList } from '../archive/MergeList';
import { useArchivePlan } from '../archive/useArchivePlan';
import { BatchProgressBar } from '../batches/BatchProgressBar';
import { useRecoveryReport } from '../batches/useRecoveryReport';
import { PreviewOverlay } from '../preview/PreviewOverlay';
import { RenameControls } from '../rename/RenameControls';
import { SidecarNotice } from '../rename/SidecarNotice';
import { TimeShiftControl } from '../rename/TimeShiftControl';
import { useTimeShifts } from '../rename/timeShiftStore';
import { shownFiles, shownRows } from '../table/listState';
import { ScrollFlag } from '../table/scrollFlag';
import UpdateDialog from '../update/UpdateDialog';
import { FileList } from './FileList';
import { FolderPanel } from './FolderPanel';
import { LeftPanel, panelFolded } from './LeftPanel';
import { MainLayout, TabButtons } from './MainLayout';
import { currentFolder as currentOf, initialMainState, mainReducer, type MainNow } from './mainState';
import { PathBar } from './PathBar';
import { UnlistedHint } from './UnlistedHint';
import { useFileActions } from './useFileActions';
import { useFolderNavigation } from './useFolderNavigation';
import { useFolderScan } from './useFolderScan';
import { useDropOpen, useMainKeys } from './useMainKeys';
import { useRenameTab } from './useRenameTab';
import { useStartup } from './useStartup';

export default function MainView() {
  const app = useAppState();
  const { folderPath, activeTab, setActiveTab, config } = app;
  const dialogs = useDialogs();

  const [state, dispatch] = useReducer(mainReducer, undefined, initialMainState);
  const { list, folders } = state;
  const [updateOpen, setUpdateOpen] = useState(false);
  // Folding the panel away is the user's choice, kept while the page lives (across the settings view).
  const [panelCollapsed, setPanelCollapsed] = useState(panelFolded.get);
  const [scrollFlag] = useState(() => new ScrollFlag());
  const currentFolder = currentOf(state, folderPath);

  // Handlers that run after an await read the state of that moment here.
  const latest = useRef<MainNow>({ state, currentFolder });
  latest.current = { state, currentFolder };

  useEffect(() => () => scrollFlag.dispose(), [scrollFlag]);

  const folderScan = useFolderScan(dispatch);
  const navigation = useFolderNavigation({ app, dialogs, dispatch, folderScan, currentFolder });
  const appVersion = useStartup({
    setConfig: app.setConfig,
    setFolderPath: app.setFolderPath,
    setUpdateInfo: app.setUpdateInfo,
    dispatch,
    scanAndTickAll: folderScan.scanAndTickAll,
  });

  const visible = useMemo(() => shownFiles(list), [list]);
  const visiblePaths = useMemo(() => shownRows(list, visible), [list, visible]);

  const timeShifts = useTimeShifts(currentFolder);
  const renameTab = useRenameTab({
    timeShifts,
    active: activeTab === 'rename',
    state,
    visible,
    visiblePaths,
    config,
    saveConfig: app.saveConfig,
    dialogs,
    dispatch,
    folderScan,
    latest,
  });
  const archive = useArchivePlan({
    active: activeTab === 'archive',
    mode: state.archiveMode,
    files: list.files,
    currentFolder,
    folderPath,
    selectedFolder: folders.selectedFolder,
    timeShifts,
  });
  const targetByPath = useMemo(
    () => new Map(archive.plan.map((entry) => [entry.old_path, entry.target_folder])),
    [archive.plan],
  );

  const actions = useFileActions({ dialogs, dispatch, folderScan, latest });
  useRecoveryReport(dialogs);
  useMainKeys({
    onUndo: actions.undoKey,
    onRefresh: () => folderPath && navigation.refresh(),
    previewOpen: state.preview !== null,
  });
  const dropping = useDropOpen((folder) => navigation.openFolder(folder, 'picker'));

  const loading = folders.scans > 0;
  const unreadable = folders.unreadable !== null && folders.unreadable === currentFolder;

  return (
    <MainLayout
      dropping={dropping}
      panelCollapsed={panelCollapsed}
      onPanelToggle={() => setPanelCollapsed(panelFolded.set(!panelCollapsed))}
      tabs={<TabButtons active={activeTab} onTab={setActiveTab} />}
      tabControls={
        activeTab === 'archive' ? (
          <ArchiveControls
            files={list.files}
            selection={list.selection}
            visiblePaths={visiblePaths}
            currentFolder={currentFolder}
            onRescan={actions.archived}
            plan={archive.plan}
            mode={state.archiveMode}
            setMode={(mode) => dispatch({ type: 'archiveMode', mode })}
          />
        ) : (
          <RenameControls
            mode={state.rename.mode}
            onMode={(mode) => dispatch({ type: 'renameMode', mode })}
            canAnalyse={list.selection.size > 0}
            canExecute={renameTab.canExecute()}
            onAnalyse={renameTab.analyse}
            onExecute={renameTab.execute}
            timeShift={
              <TimeShiftControl
                folder={currentFolder}
                files={list.files}
                selection={list.selection}
                shifts={timeShifts}
              />
            }
          />
        )
      }
      left={
        <LeftPanel
          onPick={navigation.pick}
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
              onOpenQuick={(path) => navigation.openFolder(path, 'quick')}
              onOpenTree={(path) => navigation.openFolder(path, 'tree')}
              onToggleFavorite={navigation.toggleFavorite}
              onExpandedChange={navigation.changeExpanded}
            />
          }
        />
      }
      pathBar={
        <PathBar
          currentFolder={currentFolder}
          canRefresh={!!folderPath}
          hasTicked={list.selection.size > 0}
          onSegment={navigation.openSegment}
          onOpenFolder={navigation.openCurrentFolder}
          onRefresh={navigation.refresh}
          onMove={actions.move}
          onDelete={actions.remove}
          onSettings={() => setActiveTab('settings')}
        />
      }
      content={
        activeTab === 'archive' && state.archiveMode === 'MergeSubfolders' ? (
          <MergeList entries={archive.plan} currentFolder={currentFolder} />
        ) : (
        <>
        <UnlistedHint
          folder={list.folder === currentFolder ? currentFolder : ''}
          listVersion={list.listVersion}
          onShowPhotos={() => {
            app
              .saveConfig({ include_raw_files: true })
              .then(() => folderScan.scan(currentFolder, () => 'all', true))
              .catch((error) => console.error('showing RAW photos failed:', error));
          }}
          onShowFolder={navigation.openCurrentFolder}
        />
        <FileList
          list={list}
          visible={visible}
          tab={activeTab}
          columns={activeTab === 'archive' ? { kind: 'archive', targetByPath } : renameTab.columns}
          empty={
            unreadable
              ? {
                  text: '文件夹不存在或无法读取',
                  action: folders.recent.includes(currentFolder)
                    ? { label: '从最近访问中移除', onClick: () => navigation.forgetUnreadable(currentFolder) }
                    : undefined,
                }
              : { text: folderPath ? '该文件夹下无文件' : '请从左侧选择文件夹' }
          }
          loading={loading}
          previewCount={activeTab === 'rename' ? renameTab.plan.length : archive.plan.length}
          showThumbnail={cfg(config, 'show_thumbnail')}
          thumbnailSize={cfg(config, 'thumbnail_size')}
          scrollFlag={scrollFlag}
          dispatch={dispatch}
          onDeleteRow={actions.deleteRow}
        />
        </>
        )
      }
      overlays={
        <>
          <BatchProgressBar />
          <SidecarNotice files={list.files} config={config} saveConfig={app.saveConfig} onTurnedOn={navigation.refresh} />
          <UpdateDialog open={updateOpen} onClose={() => setUpdateOpen(false)} currentVersion={appVersion} />
          {state.preview !== null && (
            <PreviewOverlay files={visible} path={state.preview} onShow={(path) => dispatch({ type: 'preview', path })} />
          )}
        </>
      }
    />
  );
}
