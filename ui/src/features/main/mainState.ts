// The main view's state in one reducer. Each feature owns its slice and the
// plain functions that change it (table: list and ticks, rename: edits); the
// events that touch several slices at once are decided here.
import type { ArchiveMode, FileInfo, RenameMode, TimeChoice } from '../../lib/types';
import {
  cancelEdit,
  commitEdit,
  dropManualNames,
  dropTimeChoices,
  editText,
  initialRenameState,
  keepEditsOf,
  setMode,
  startEdit,
  toggleTimeChoice,
  type RenameState,
} from '../rename/renameState';
import type { TypeFilter } from '../table/fileFilters';
import {
  emptyList,
  initialListState,
  setTick,
  showList,
  toggleFile,
  toggleHeader,
  type ListState,
  type Ticks,
} from '../table/listState';
import { pushRecent, RECENT_LIMIT } from './recent';

export type OpenedBy = 'picker' | 'tree' | 'quick';

export interface FolderState {
  /** The folder chosen inside the folder panel; the current folder is this, else folderPath. */
  selectedFolder: string;
  recent: string[];
  expanded: string[];
  /** Bumped when the tree must be built afresh even for the same root. */
  treeVersion: number;
  /** Bumped when the tree's listings may be out of date (a run made or removed folders). */
  treeRefresh: number;
  /** Scans under way. */
  scans: number;
  /** The folder whose last scan found it missing or unreadable. */
  unreadable: string | null;
  /** The folder opened last while scans are under way: lists of other folders are not shown meanwhile. */
  awaited: string | null;
}

export interface MainState {
  list: ListState;
  rename: RenameState;
  folders: FolderState;
  archiveMode: ArchiveMode;
  /** The file shown large, or null. */
  preview: string | null;
}

export function initialMainState(): MainState {
  return {
    list: initialListState(),
    rename: initialRenameState(),
    folders: {
      selectedFolder: '',
      recent: [],
      expanded: [],
      treeVersion: 0,
      treeRefresh: 0,
      scans: 0,
      unreadable: null,
      awaited: null,
    },
    archiveMode: 'ByYear',
    preview: null,
  };
}

export type MainAction =
  | { type: 'restored'; recent: string[]; selectedFolder: string | null; expanded: string[] | null }
  | { type: 'folderOpened'; folder: string; by: OpenedBy }
  | { type: 'segmentOpened'; folder: string }
  | { type: 'scanStarted' }
  | { type: 'scanEnded' }
  /**
   * A scan of `folder` answered: show the list. With `dropEdits` the edit
   * ends and the hand-made names and time choices of files no longer listed
   * go; those of files still there survive.
   */
  | { type: 'listed'; folder: string; files: FileInfo[]; ticks: Ticks; dropEdits: boolean }
  | { type: 'unreadable'; folder: string | null }
  | { type: 'recentRemoved'; folder: string }
  | { type: 'refreshed' }
  | { type: 'renamed' }
  | { type: 'treeChanged' }
  | { type: 'expandedChanged'; expanded: string[] }
  | { type: 'toggleFile'; path: string }
  | { type: 'toggleHeader' }
  | { type: 'setSelection'; paths: Iterable<string>; dropEdits: boolean }
  | { type: 'typeFilter'; filter: TypeFilter }
  | { type: 'onlySelected'; on: boolean }
  | { type: 'renameMode'; mode: RenameMode }
  | { type: 'archiveMode'; mode: ArchiveMode }
  | { type: 'startEdit'; path: string; plannedName: string | undefined }
  | { type: 'editText'; text: string }
  | { type: 'commitEdit'; leaving: boolean }
  | { type: 'cancelEdit' }
  | { type: 'timeChoice'; path: string; choice: TimeChoice }
  | { type: 'preview'; path: string | null };

function folders(state: MainState, change: Partial<FolderState>): MainState {
  return { ...state, folders: { ...state.folders, ...change } };
}

export function mainReducer(state: MainState, action: MainAction): MainState {
  switch (action.type) {
    case 'restored':
      return folders(state, {
        recent: action.recent.slice(0, RECENT_LIMIT),
        ...(action.selectedFolder !== null && { selectedFolder: action.selectedFolder }),
        ...(action.expanded !== null && { expanded: action.expanded }),
        treeVersion: state.folders.treeVersion + 1,
      });
    case 'folderOpened': {
      // The rows of the folder left never show under the path of the new one.
      state = action.folder === state.list.folder ? state : { ...state, list: emptyList(state.list, action.folder), preview: null };
      const remember = action.by !== 'quick' || action.folder !== '';
      return folders(state, {
        selectedFolder: action.folder,
        recent: remember ? pushRecent(state.folders.recent, action.folder) : state.folders.recent,
        // A picked folder starts with every node closed, even when it is the listed one again.
        ...(action.by === 'picker' && { expanded: [], treeVersion: state.folders.treeVersion + 1 }),
        awaited: action.folder,
      });
    }
    case 'segmentOpened':
      return folders(state, { selectedFolder: action.folder });
    case 'scanStarted':
      return folders(state, { scans: state.folders.scans + 1 });
    case 'scanEnded': {
      const scans = Math.max(0, state.folders.scans - 1);
      // Answers of other folders still on their way are dropped until the last scan ends.
      return folders(state, { scans, ...(scans === 0 && { awaited: null }) });
    }
    case 'listed': {
      // A late answer for a folder the user has left.
      if (state.folders.awaited !== null && state.folders.awaited !== action.folder) return state;
      const next = { ...state, list: showList(state.list, action.files, action.ticks, action.folder), preview: null };
      const shown = action.dropEdits ? { ...next, rename: keepEditsOf(next.rename, action.files) } : next;
      return action.files.length > 0 ? folders(shown, { unreadable: null }) : shown;
    }
    case 'unreadable':
      return folders(state, { unreadable: action.folder });
    case 'recentRemoved':
      return folders(state, {
        recent: state.folders.recent.filter((path) => path !== action.folder),
        unreadable: state.folders.unreadable === action.folder ? null : state.folders.unreadable,
      });
    case 'refreshed':
      // Hand-made names and time choices survive it for the files still there ('listed').
      return folders(state, { treeRefresh: state.folders.treeRefresh + 1 });
    case 'renamed':
      return { ...state, rename: dropTimeChoices(dropManualNames(state.rename)) };
    case 'treeChanged':
      return folders(state, { treeRefresh: state.folders.treeRefresh + 1 });
    case 'expandedChanged':
      return folders(state, { expanded: action.expanded });
    case 'toggleFile':
      return { ...state, list: toggleFile(state.list, action.path) };
    case 'toggleHeader':
      return { ...state, list: toggleHeader(state.list) };
    case 'setSelection': {
      const next = { ...state, list: { ...state.list, selection: new Set(action.paths) } };
      return action.dropEdits ? { ...next, rename: dropManualNames(next.rename) } : next;
    }
    case 'typeFilter':
      return { ...state, list: { ...state.list, typeFilter: action.filter } };
    case 'onlySelected':
      return { ...state, list: { ...state.list, onlySelected: action.on } };
    case 'renameMode':
      return { ...state, rename: setMode(state.rename, action.mode) };
    case 'archiveMode':
      return { ...state, archiveMode: action.mode };
    case 'startEdit':
      return { ...state, rename: startEdit(state.rename, action.path, action.plannedName) };
    case 'editText':
      return { ...state, rename: editText(state.rename, action.text) };
    case 'commitEdit': {
      const path = state.rename.editing?.path;
      const file = path === undefined ? undefined : state.list.files.find((f) => f.path === path);
      const done = commitEdit(state.rename, file?.name);
      if (!done.tick) {
        // Leaving the field with a name that cannot be stored keeps the old one.
        return action.leaving ? { ...state, rename: cancelEdit(state.rename) } : state;
      }
      return { ...state, rename: done.state, list: setTick(state.list, done.tick.path, done.tick.ticked) };
    }
    case 'cancelEdit':
      return { ...state, rename: cancelEdit(state.rename) };
    case 'timeChoice':
      return { ...state, rename: toggleTimeChoice(state.rename, action.path, action.choice) };
    case 'preview':
      return { ...state, preview: action.path };
  }
}

export function currentFolder(state: MainState, folderPath: string): string {
  return state.folders.selectedFolder || folderPath;
}

/** What handlers that run after an await read: the state of that moment, not of their render. */
export interface MainNow {
  state: MainState;
  currentFolder: string;
}
