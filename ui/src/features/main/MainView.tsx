import { Loader2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { cfg, useAppState } from '../../app/AppProvider';
import { useDialogs } from '../../app/dialogs';
import { Button } from '../../components/Button';
import { addRecentFolder, serializeConfigWrite } from '../../lib/configWrites';
import { errorText, invoke, pickFolder } from '../../lib/invoke';
import type { AppConfig, ArchiveMode, FileInfo, PlanEntry, RenameMode, TimeChoice } from '../../lib/types';
import ArchiveControls from '../archive/ArchiveControls';
import { useArchivePlan } from '../archive/useArchivePlan';
import { conflictLines, renameCandidates } from '../rename/execution';
import { planRenames } from '../rename/planner';
import { RenameControls } from '../rename/RenameControls';
import { selectionAfterRename } from '../rename/selectionAfterRename';
import { smartAnalysis } from '../rename/smartAnalysis';
import { FileTable, type RenameActions } from '../table/FileTable';
import { beginNewList } from '../thumbnails/thumbnails';
import { runUpdateCheck } from '../update/check';
import UpdateDialog from '../update/UpdateDialog';
import { isNewer } from '../update/version';
import { countTicked, headerBox, toggleVisible, visibleFiles, type TypeFilter } from './fileFilters';
import { FilterBar } from './FilterBar';
import { FolderPanel } from './FolderPanel';
import { LeftPanel } from './LeftPanel';
import { MainLayout } from './MainLayout';
import { PathBar } from './PathBar';
import { pushRecent, RECENT_LIMIT } from './recent';
import { ScrollFlag } from './scrollFlag';

type OpenedBy = 'picker' | 'tree' | 'quick';

interface Editing {
  path: string;
  text: string;
}

const EMPTY_PLAN: PlanEntry[] = [];

export default function MainView() {
  const app = useAppState();
  const { folderPath, setFolderPath, activeTab, setActiveTab, config, setConfig, saveConfig } = app;
  const dialogs = useDialogs();

  const [files, setFiles] = useState<FileInfo[]>([]);
  const [selectedFolder, setSelectedFolder] = useState('');
  const [selection, setSelection] = useState<Set<string>>(() => new Set());
  const [recent, setRecent] = useState<string[]>([]);
  const [expanded, setExpanded] = useState<string[]>([]);
  const [treeVersion, setTreeVersion] = useState(0);
  const [renameMode, setRenameModeState] = useState<RenameMode>('ByDateTime');
  const [archiveMode, setArchiveMode] = useState<ArchiveMode>('ByYear');
  const [typeFilter, setTypeFilter] = useState<TypeFilter>('all');
  const [onlySelected, setOnlySelected] = useState(false);
  const [manualNames, setManualNames] = useState<Map<string, string>>(() => new Map());
  const [timeChoices, setTimeChoices] = useState<Map<string, TimeChoice>>(() => new Map());
  const [editing, setEditing] = useState<Editing | null>(null);
  const [appVersion, setAppVersion] = useState('');
  const [updateOpen, setUpdateOpen] = useState(false);
  const [scans, setScans] = useState(0);
  // Counts lists shown; thumbnail cells start afresh with each.
  const [listVersion, setListVersion] = useState(0);
  const [scrollFlag] = useState(() => new ScrollFlag());

  const currentFolder = selectedFolder || folderPath;

  // Handlers that must keep one identity (rows are memoised) read the latest state here.
  const latest = useRef({ files, selection, editing, manualNames, currentFolder });
  latest.current = { files, selection, editing, manualNames, currentFolder };

  useEffect(() => () => scrollFlag.dispose(), [scrollFlag]);


  const dropManualNames = useCallback(() => {
    setManualNames(new Map());
    setEditing(null);
  }, []);

  /** Lists a folder and shows the list; a failed scan rejects and changes nothing. */
  const scan = useCallback(async (folder: string): Promise<FileInfo[]> => {
    setScans((n) => n + 1);
    try {
      const label = `[扫描] ${folder}`;
      console.time(label);
      const list = await invoke<FileInfo[]>('scan_files', { folderPath: folder });
      console.timeEnd(label);
      // Before the new rows render: their requests belong to the new generation.
      beginNewList();
      setFiles(list);
      setListVersion((v) => v + 1);
      return list;
    } catch (error) {
      console.error('scan_files failed:', error);
      throw error;
    } finally {
      setScans((n) => n - 1);
    }
  }, []);

  const scanAndTickAll = useCallback(
    async (folder: string) => {
      const list = await scan(folder);
      setSelection(new Set(list.map((file) => file.path)));
      dropManualNames();
    },
    [scan, dropManualNames],
  );

  const rememberRecent = useCallback((folder: string) => {
    setRecent((list) => pushRecent(list, folder));
    addRecentFolder(folder).catch((error) => console.error('add_recent_folder failed:', error));
  }, []);

  const openFolder = useCallback(
    (folder: string, by: OpenedBy) => {
      if (by === 'picker') {
        setFolderPath(folder);
        setExpanded([]);
        // Picking the listed folder again still closes every node.
        setTreeVersion((v) => v + 1);
      } else if (by === 'quick') {
        setFolderPath(folder);
      }
      setSelectedFolder(folder);
      if (by !== 'quick' || folder) rememberRecent(folder);
      if (by === 'tree') {
        saveConfig({ last_selected_folder: folder }).catch((error) => console.error('set_config failed:', error));
      }
      scanAndTickAll(folder).catch(() => undefined);
    },
    [setFolderPath, rememberRecent, saveConfig, scanAndTickAll],
  );

  // Start-up: settings, the last folder, the version and the update check.
  useEffect(() => {
    let live = true;
    console.time('[启动] get_config');
    const settings = invoke<AppConfig>('get_config').then((stored) => {
      console.timeEnd('[启动] get_config');
      if (!live) return stored;
      setConfig(stored);
      if (stored.recent_folders?.length) setRecent(stored.recent_folders.slice(0, RECENT_LIMIT));
      if (stored.last_folder) {
        const selected = stored.last_selected_folder || stored.last_folder;
        setFolderPath(stored.last_folder);
        setSelectedFolder(selected);
        if (stored.expanded_paths) setExpanded(stored.expanded_paths);
        setTreeVersion((v) => v + 1);
        console.time('[启动] scan_files');
        scanAndTickAll(selected)
          .then(() => console.timeEnd('[启动] scan_files'))
          .catch(() => undefined);
      }
      return stored;
    });
    settings.catch((error) => console.error('[启动] get_config failed:', error));

    const version = invoke<string>('get_app_version');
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
  const visible = useMemo(
    () => visibleFiles(files, typeFilter, onlySelected, selection),
    [files, typeFilter, onlySelected, selection],
  );
  const visiblePaths = useMemo(() => new Set(visible.map((file) => file.path)), [visible]);
  const tickedVisible = useMemo(() => countTicked(visible, selection), [visible, selection]);
  const box = useMemo(() => headerBox(visible, selection), [visible, selection]);

  const preferDateTaken = cfg(config, 'prefer_date_taken');
  const dateFormat = cfg(config, 'date_format');
  const duplicateSuffix = cfg(config, 'duplicate_suffix');
  const tolerance = cfg(config, 'time_tolerance_seconds');

  const plan = useMemo(() => {
    if (activeTab !== 'rename') return EMPTY_PLAN;
    const all = new Set(files.map((file) => file.path));
    return planRenames(files, renameMode, all, timeChoices, {
      prefer_date_taken: preferDateTaken,
      date_format: dateFormat,
      duplicate_suffix: duplicateSuffix,
    });
  }, [activeTab, files, renameMode, timeChoices, preferDateTaken, dateFormat, duplicateSuffix]);
  const planByPath = useMemo(() => new Map(plan.map((entry) => [entry.old_path, entry])), [plan]);

  const archive = useArchivePlan({
    active: activeTab === 'archive',
    mode: archiveMode,
    files,
    currentFolder,
    folderPath,
    selectedFolder,
  });
  const targetByPath = useMemo(
    () => new Map(archive.plan.map((entry) => [entry.old_path, entry.target_folder])),
    [archive.plan],
  );

  // ---- selection ----
  const toggleFile = useCallback((path: string) => {
    setSelection((current) => {
      const next = new Set(current);
      if (!next.delete(path)) next.add(path);
      return next;
    });
  }, []);

  // ---- rename tab ----
  const planRef = useRef(planByPath);
  planRef.current = planByPath;

  // One object for the whole life of the view, so memoised rows keep still.
  const renameActions = useMemo<RenameActions>(
    () => ({
      onPreferChange: (value) => {
        saveConfig({ prefer_date_taken: value }).catch((error) => console.error('set_config failed:', error));
      },
      onStartEdit: (path) => {
        // The field opens with what the row shows.
        const manual = latest.current.manualNames.get(path);
        setEditing({ path, text: manual !== undefined ? manual : (planRef.current.get(path)?.new_name ?? '') });
      },
      onEditText: (text) => setEditing((now) => (now ? { ...now, text } : now)),
      onCommitEdit: () => {
        const now = latest.current.editing;
        if (!now) return;
        const file = latest.current.files.find((f) => f.path === now.path);
        setManualNames((names) => new Map(names).set(now.path, now.text));
        setSelection((current) => {
          const next = new Set(current);
          if (file && now.text === file.name) next.delete(now.path);
          else next.add(now.path);
          return next;
        });
        latest.current.editing = null;
        setEditing(null);
      },
      onCancelEdit: () => {
        latest.current.editing = null;
        setEditing(null);
      },
      onTimeChoice: (path, choice) => {
        setTimeChoices((choices) => {
          const next = new Map(choices);
          if (next.get(path) === choice) next.delete(path);
          else next.set(path, choice);
          return next;
        });
      },
    }),
    [saveConfig],
  );

  const setRenameMode = (mode: RenameMode) => {
    setRenameModeState(mode);
    dropManualNames();
  };

  const analyse = () => {
    const picked = smartAnalysis(plan, {
      date_format: dateFormat,
      duplicate_suffix: duplicateSuffix,
      select_earlier: cfg(config, 'select_earlier'),
      tolerance,
    });
    setSelection(new Set(picked));
    dropManualNames();
  };

  const executeRename = () => {
    const candidates = renameCandidates(plan, selection, visiblePaths, manualNames);
    const leftOut = candidates.leftOut;
    if (candidates.length === 0) return;
    const conflicts = conflictLines(candidates, files, selection);
    if (conflicts.length > 0) {
      dialogs.showMessage('重命名冲突', '检测到以下冲突，请检查勾选状态或手动修改目标名：\n\n' + conflicts.join('\n'));
      return;
    }
    let text = `即将重命名 ${candidates.length} 个文件，此操作不可恢复，是否继续？`;
    if (leftOut > 0) text += `\n\n另有 ${leftOut} 个已勾选文件的新文件名为空，不会重命名。`;
    dialogs.confirm('确认重命名', text, () => {
      void runRename([...candidates]);
    });
  };

  const runRename = async (candidates: PlanEntry[]) => {
    const remembered = new Set(selection);
    const folder = latest.current.currentFolder;
    let succeeded = true;
    try {
      await invoke('execute_rename', { operations: candidates });
      dialogs.showMessage('重命名完成', `已成功重命名 ${candidates.length} 个文件`);
      setManualNames(new Map());
      setTimeChoices(new Map());
      setEditing(null);
    } catch (error) {
      // Some renames may be done: show the error and list the folder as it now is,
      // keeping the user's names and time choices.
      succeeded = false;
      dialogs.showMessage('重命名失败', errorText(error));
    }
    if (!folder) return;
    try {
      const list = await scan(folder);
      setSelection(selectionAfterRename(remembered, candidates, list, succeeded));
    } catch {
      // logged by scan
    }
  };

  // ---- path bar ----
  const tickedPaths = () => latest.current.files.filter((f) => latest.current.selection.has(f.path)).map((f) => f.path);

  const rescanUntickAll = async () => {
    const folder = latest.current.currentFolder;
    if (!folder) return;
    try {
      await scan(folder);
      setSelection(new Set());
    } catch {
      // logged by scan
    }
  };

  const moveTicked = async () => {
    const paths = tickedPaths();
    if (paths.length === 0) {
      dialogs.showMessage('提示', '请先选择要移动的文件');
      return;
    }
    let target: string | null;
    try {
      target = await pickFolder();
    } catch (error) {
      console.error('folder picker failed:', error);
      return;
    }
    if (!target) return;
    const targetFolder = target;
    dialogs.confirm(
      '确认移动',
      `即将移动 ${paths.length} 个文件到:\n${targetFolder}\n此操作不可恢复，是否继续？`,
      async () => {
        try {
          await invoke('move_files', { paths, targetFolder });
          dialogs.showMessage('移动完成', `已成功移动 ${paths.length} 个文件到:\n${targetFolder}`);
        } catch (error) {
          dialogs.showMessage('移动失败', errorText(error));
        }
        await rescanUntickAll();
      },
    );
  };

  const deleteTicked = () => {
    const paths = tickedPaths();
    if (paths.length === 0) {
      dialogs.showMessage('提示', '请先选择要删除的文件');
      return;
    }
    dialogs.confirm('确认删除', `即将删除 ${paths.length} 个文件到回收站，是否继续？`, async () => {
      try {
        const count = await invoke<number>('delete_files', { paths });
        dialogs.showMessage('删除完成', `已成功删除 ${count} 个文件`);
      } catch (error) {
        dialogs.showMessage('删除失败', errorText(error));
      }
      await rescanUntickAll();
    });
  };

  const refresh = () => {
    setTimeChoices(new Map());
    if (currentFolder) scanAndTickAll(currentFolder).catch(() => undefined);
  };

  const openSegment = async (path: string) => {
    try {
      const list = await scan(path);
      setSelection(new Set(list.map((file) => file.path)));
      dropManualNames();
      // The listed folder becomes the current one, so refresh and the rescans after an action list it.
      setSelectedFolder(path);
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
      return invoke<AppConfig>('get_config');
    }).then(setConfig, (error) => console.error('favourite toggle failed:', error));
  };

  const changeExpanded = (next: string[]) => {
    setExpanded(next);
    saveConfig({ expanded_paths: next }).catch((error) => console.error('set_config failed:', error));
  };

  const loading = scans > 0;
  const previewCount = activeTab === 'rename' ? plan.length : archive.plan.length;
  const showThumbnail = cfg(config, 'show_thumbnail');

  return (
    <MainLayout
      tabs={
        <>
          <Button size="sm" variant={activeTab === 'rename' ? 'default' : 'ghost'} onClick={() => setActiveTab('rename')}>
            重命名
          </Button>
          <Button size="sm" variant={activeTab === 'archive' ? 'default' : 'ghost'} onClick={() => setActiveTab('archive')}>
            归档
          </Button>
        </>
      }
      tabControls={
        activeTab === 'archive' ? (
          <ArchiveControls
            files={files}
            selection={selection}
            visiblePaths={visiblePaths}
            currentFolder={currentFolder}
            onRescan={() => scanAndTickAll(currentFolder).catch(() => undefined)}
            plan={archive.plan}
            mode={archiveMode}
            setMode={setArchiveMode}
          />
        ) : (
          <RenameControls
            mode={renameMode}
            onMode={setRenameMode}
            canAnalyse={selection.size > 0}
            canExecute={plan.length > 0}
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
              rootVersion={treeVersion}
              selectedFolder={selectedFolder}
              recent={recent}
              favorites={config.favorite_folders ?? []}
              expandedPaths={expanded}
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
          hasTicked={selection.size > 0}
          onSegment={openSegment}
          onOpenFolder={openCurrentFolder}
          onRefresh={refresh}
          onMove={moveTicked}
          onDelete={deleteTicked}
          onSettings={() => setActiveTab('settings')}
        />
      }
      content={
        <>
          <div className="flex h-9 shrink-0 items-center justify-between px-3 text-sm">
            <span className="flex items-center gap-2 font-medium" data-testid="list-title">
              文件列表 ({visible.length})
              {loading && (
                <span className="flex items-center gap-1 text-xs font-normal text-muted-foreground" data-testid="loading">
                  <Loader2 className="h-3.5 w-3.5 animate-spin" />
                  加载中...
                </span>
              )}
            </span>
            {previewCount > 0 && (
              <span className="text-xs text-muted-foreground" data-testid="preview-count">
                已预览 {previewCount} 项
              </span>
            )}
          </div>
          <FileTable
            files={visible}
            selection={selection}
            headerBox={box}
            onHeaderToggle={() => setSelection((current) => toggleVisible(visible, current))}
            onToggle={toggleFile}
            showThumbnail={showThumbnail}
            thumbnailSize={cfg(config, 'thumbnail_size')}
            columns={
              activeTab === 'archive'
                ? { kind: 'archive', targetByPath }
                : {
                    kind: 'rename',
                    planByPath,
                    manualNames,
                    timeChoices,
                    tolerance,
                    editing,
                    preferDateTaken,
                    actions: renameActions,
                  }
            }
            emptyText={folderPath ? '该文件夹下无文件' : '请从左侧选择文件夹'}
            loading={loading}
            listVersion={listVersion}
            scrollFlag={scrollFlag}
          />
          <FilterBar
            typeFilter={typeFilter}
            onlySelected={onlySelected}
            visibleCount={visible.length}
            tickedVisibleCount={tickedVisible}
            onTypeFilter={setTypeFilter}
            onOnlySelected={setOnlySelected}
          />
        </>
      }
      overlays={<UpdateDialog open={updateOpen} onClose={() => setUpdateOpen(false)} currentVersion={appVersion} />}
    />
  );
}
