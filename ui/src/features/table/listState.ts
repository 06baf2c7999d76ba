import { companionGroups } from '../../lib/companions';
import type { FileInfo, PathFilter } from '../../lib/types';
import { toggleVisible, visibleFiles, type TypeFilter } from './fileFilters';

/** The listed files, the ticks and the filters that both tabs share. */
export interface ListState {
  /** The scan's answer; companions listed as their own entries are not rows (see companionGroups). */
  files: FileInfo[];
  /** Paths of ticked rows; a ticked main takes its companions along. */
  selection: Set<string>;
  typeFilter: TypeFilter;
  onlySelected: boolean;
  /** Counts lists shown; thumbnail cells and the scroll position start afresh with each. */
  listVersion: number;
  /** The folder the files are of ('' before the first list). */
  folder: string;
}

export function initialListState(): ListState {
  return { files: [], selection: new Set(), typeFilter: 'all', onlySelected: false, listVersion: 0, folder: '' };
}

/** No rows while `folder` is being listed. */
export function emptyList(state: ListState, folder: string): ListState {
  return { ...state, files: [], selection: new Set(), listVersion: state.listVersion + 1, folder };
}

/** Which files a newly shown list ticks: all of them, none, or the given paths. */
export type Ticks = 'all' | 'none' | ReadonlySet<string>;

export function showList(state: ListState, files: FileInfo[], ticks: Ticks, folder = state.folder): ListState {
  const { rows, mainOf } = companionGroups(files);
  const selection = ticks === 'all' ? new Set<string>() : ticks === 'none' ? new Set<string>() : new Set(ticks);
  if (ticks === 'all') for (const file of rows) selection.add(file.path);
  // A companion is no row, so it has no tick of its own.
  for (const member of mainOf.keys()) selection.delete(member);
  return { ...state, files, selection, listVersion: state.listVersion + 1, folder };
}

export function toggleFile(state: ListState, path: string): ListState {
  const selection = new Set(state.selection);
  if (!selection.delete(path)) selection.add(path);
  return { ...state, selection };
}

export function setTick(state: ListState, path: string, ticked: boolean): ListState {
  if (state.selection.has(path) === ticked) return state;
  const selection = new Set(state.selection);
  if (ticked) selection.add(path);
  else selection.delete(path);
  return { ...state, selection };
}

export function toggleHeader(state: ListState): ListState {
  return { ...state, selection: toggleVisible(shownFiles(state), state.selection) };
}

/** The rows the table shows. */
export function shownFiles(state: ListState): FileInfo[] {
  return visibleFiles(companionGroups(state.files).rows, state.typeFilter, state.onlySelected, state.selection);
}

/**
 * Which rows the table shows, as a test for the paths of rows (what the
 * plans' entries name). With no filter on, every row is shown, and no set of
 * every path is made.
 */
export function shownRows(state: ListState, shown: readonly FileInfo[]): PathFilter {
  const { rows, mainOf } = companionGroups(state.files);
  if (shown === rows) return { has: (path) => !mainOf.has(path) };
  return new Set(shown.map((file) => file.path));
}

/**
 * Where each shown row stands among the list's rows, for what is kept beside
 * the rows (the plan's names); null when the rows are shown as they are.
 */
export function rowPositions(state: ListState, shown: readonly FileInfo[]): Int32Array | null {
  const { rows } = companionGroups(state.files);
  if (shown === rows) return null;
  // The shown rows are some of the rows, in their order.
  const at = new Int32Array(shown.length);
  let row = 0;
  for (let i = 0; i < shown.length; i++) {
    while (row < rows.length && rows[row] !== shown[i]) row++;
    at[i] = row++;
  }
  return at;
}

/** Ticked rows of the whole list (visible or not), in list order: mains, never their companions. */
export function tickedPaths(state: ListState): string[] {
  return companionGroups(state.files)
    .rows.filter((file) => state.selection.has(file.path))
    .map((file) => file.path);
}
