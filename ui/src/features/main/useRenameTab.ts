import { useCallback, useMemo, type Dispatch, type RefObject } from 'react';
import { cfg } from '../../app/AppProvider';
import type { Dialogs } from '../../app/dialogs';
import type { AppConfig, FileInfo, PathFilter, TimeShift } from '../../lib/types';
import { startRename } from '../rename/renameRun';
import { smartAnalysis } from '../rename/smartAnalysis';
import { useRenamePlan } from '../rename/useRenamePlan';
import type { RenameActions, RenameColumns } from '../table/columns';
import { rowPositions } from '../table/listState';
import type { MainAction, MainNow, MainState } from './mainState';
import type { FolderScan } from './useFolderScan';

export interface RenameTabInput {
  active: boolean;
  state: MainState;
  /** The rows the table shows. */
  visible: readonly FileInfo[];
  visiblePaths: PathFilter;
  config: AppConfig;
  saveConfig: (patch: Partial<AppConfig>) => Promise<void>;
  dialogs: Dialogs;
  dispatch: Dispatch<MainAction>;
  folderScan: FolderScan;
  latest: RefObject<MainNow>;
  /** The current folder's camera clock corrections. */
  timeShifts: readonly TimeShift[];
}

/** The rename tab: its plan, the table's rename columns, and the analysis and run of its controls. */
export function useRenameTab({
  active,
  state,
  visible,
  visiblePaths,
  config,
  saveConfig,
  dialogs,
  dispatch,
  folderScan,
  latest,
  timeShifts,
}: RenameTabInput) {
  const { list, rename } = state;
  const { files } = list;
  const preferDateTaken = cfg(config, 'prefer_date_taken');
  const dateFormat = cfg(config, 'date_format');
  const duplicateSuffix = cfg(config, 'duplicate_suffix');
  const keepCompanions = cfg(config, 'keep_companions');
  const tolerance = cfg(config, 'time_tolerance_seconds');

  const renamePlan = useRenamePlan({
    active,
    files,
    mode: rename.mode,
    timeChoices: rename.timeChoices,
    preferDateTaken,
    dateFormat,
    duplicateSuffix,
    timeShifts,
    keepCompanions,
  });
  const { entries: plan, byRow } = renamePlan.plan;
  const currentPlan = renamePlan.current;
  const positions = useMemo(() => rowPositions(list, visible), [list, visible]);
  const planAt = useCallback((index: number) => byRow[positions === null ? index : positions[index]], [byRow, positions]);

  // One object for the whole life of the view, so memoised rows keep still.
  const actions = useMemo<RenameActions>(
    () => ({
      onPreferChange: (value) => {
        saveConfig({ prefer_date_taken: value }).catch((error) => console.error('set_config failed:', error));
      },
      onStartEdit: (path) =>
        dispatch({ type: 'startEdit', path, plannedName: currentPlan().entries.find((e) => e.old_path === path)?.new_name }),
      onEditText: (text) => dispatch({ type: 'editText', text }),
      onCommitEdit: (leaving) => dispatch({ type: 'commitEdit', leaving }),
      onCancelEdit: () => dispatch({ type: 'cancelEdit' }),
      onTimeChoice: (path, choice) => dispatch({ type: 'timeChoice', path, choice }),
    }),
    [saveConfig, currentPlan, dispatch],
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

  const execute = () =>
    startRename(
      { plan: currentPlan().entries, files, selection: list.selection, visiblePaths, manualNames: rename.manualNames },
      {
        dialogs,
        selection: () => latest.current.state.list.selection,
        currentFolder: () => latest.current.currentFolder,
        rescan: (folder, ticks) => folderScan.scan(folder, ticks, false),
        renamed: () => dispatch({ type: 'renamed' }),
      },
    );

  const columns: RenameColumns = {
    kind: 'rename',
    mode: rename.mode,
    planAt,
    planPending: renamePlan.pending,
    manualNames: rename.manualNames,
    timeChoices: rename.timeChoices,
    tolerance,
    editing: rename.editing,
    preferDateTaken,
    actions,
  };

  return {
    plan,
    columns,
    analyse,
    execute,
    /** Some ticked, visible file has a planned name. */
    canExecute: () => plan.some((e) => list.selection.has(e.old_path) && visiblePaths.has(e.old_path)),
  };
}
