import type { FileInfo } from '../../lib/types';
import { toggleVisible, visibleFiles, type TypeFilter } from './fileFilters';

/** The listed files, the ticks and the filters that both tabs share. */
export interface ListState {
  files: FileInfo[];
  selection: Set<string>;
  typeFilter: TypeFilter;
  onlySelected: boolean;
  /** Counts lists shown; thumbnail cells and the scroll position start afresh with each. */
  listVersion: number;
}

export function initialListState(): ListState {
  return { files: [], selection: new Set(), typeFilter: 'all', onlySelected: false, listVersion: 0 };
}

/** Which files a newly shown list ticks: all of them, none, or the given paths. */
export type Ticks = 'all' | 'none' | ReadonlySet<string>;

export function showList(state: ListState, files: FileInfo[], ticks: Ticks): ListState {
  const selection =
    ticks === 'all' ? new Set(files.map((file) => file.path)) : ticks === 'none' ? new Set<string>() : new Set(ticks);
  return { ...state, files, selection, listVersion: state.listVersion + 1 };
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

export function shownFiles(state: ListState): FileInfo[] {
  return visibleFiles(state.files, state.typeFilter, state.onlySelected, state.selection);
}

/** Ticked files of the whole list (visible or not), in list order. */
export function tickedPaths(state: ListState): string[] {
  return state.files.filter((file) => state.selection.has(file.path)).map((file) => file.path);
}
