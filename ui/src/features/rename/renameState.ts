import type { FileInfo, RenameMode, TimeChoice } from '../../lib/types';

export interface Editing {
  path: string;
  text: string;
}

/** The rename tab's own inputs: its mode and the user's per-file edits. */
export interface RenameState {
  mode: RenameMode;
  manualNames: Map<string, string>;
  timeChoices: Map<string, TimeChoice>;
  editing: Editing | null;
}

export function initialRenameState(): RenameState {
  return { mode: 'ByDateTime', manualNames: new Map(), timeChoices: new Map(), editing: null };
}

export function dropManualNames(state: RenameState): RenameState {
  if (state.manualNames.size === 0 && state.editing === null) return state;
  return { ...state, manualNames: new Map(), editing: null };
}

/** A list shown again: the edits of files still in it stay, those of files that are gone go. */
export function keepEditsOf(state: RenameState, files: readonly FileInfo[]): RenameState {
  // Most lists come without edits: no set of every path for them.
  if (state.manualNames.size === 0 && state.timeChoices.size === 0) return { ...state, editing: null };
  const present = new Set(files.map((f) => f.path));
  const keep = <V>(map: Map<string, V>) => new Map([...map].filter(([path]) => present.has(path)));
  return { ...state, manualNames: keep(state.manualNames), timeChoices: keep(state.timeChoices), editing: null };
}

export function dropTimeChoices(state: RenameState): RenameState {
  return state.timeChoices.size === 0 ? state : { ...state, timeChoices: new Map() };
}

/** A new mode drops the hand-made names; time choices stay. */
export function setMode(state: RenameState, mode: RenameMode): RenameState {
  return dropManualNames({ ...state, mode });
}

/** The field opens with what the row shows: the manual name, else the planned one. */
export function startEdit(state: RenameState, path: string, plannedName: string | undefined): RenameState {
  const manual = state.manualNames.get(path);
  return { ...state, editing: { path, text: manual !== undefined ? manual : (plannedName ?? '') } };
}

export function editText(state: RenameState, text: string): RenameState {
  return state.editing ? { ...state, editing: { ...state.editing, text } } : state;
}

/** A name the file system cannot take as one file name; null when it is fine. */
export function nameProblem(text: string): string | null {
  if (text.includes('/')) return '文件名不能包含 "/"';
  if (text.includes('\0')) return '文件名不能包含空字符';
  if (text === '.' || text === '..') return '文件名不能是 "." 或 ".."';
  return null;
}

export interface Committed {
  state: RenameState;
  /** The edited file and whether it is ticked now; null when nothing was stored. */
  tick: { path: string; ticked: boolean } | null;
}

/**
 * Stores the typed text as the file's manual name and says whether the file
 * is ticked: a name equal to the current one unticks it. A name that cannot
 * be a file name keeps the field open.
 */
export function commitEdit(state: RenameState, currentName: string | undefined): Committed {
  const now = state.editing;
  if (!now || nameProblem(now.text) !== null) return { state, tick: null };
  return {
    state: { ...state, manualNames: new Map(state.manualNames).set(now.path, now.text), editing: null },
    tick: { path: now.path, ticked: !(currentName !== undefined && now.text === currentName) },
  };
}

export function cancelEdit(state: RenameState): RenameState {
  return state.editing ? { ...state, editing: null } : state;
}

/** Sets the file's time choice, or removes it when it already is that time. */
export function toggleTimeChoice(state: RenameState, path: string, choice: TimeChoice): RenameState {
  const timeChoices = new Map(state.timeChoices);
  if (timeChoices.get(path) === choice) timeChoices.delete(path);
  else timeChoices.set(path, choice);
  return { ...state, timeChoices };
}
