import type { PlanEntry, RenameMode, TimeChoice } from '../../lib/types';

/** Row actions of the rename tab; the object must stay the same between renders. */
export interface RenameActions {
  onPreferChange: (value: boolean) => void;
  onStartEdit: (path: string) => void;
  onEditText: (text: string) => void;
  /** `leaving`: the field lost focus (a name that cannot be stored is then dropped). */
  onCommitEdit: (leaving: boolean) => void;
  onCancelEdit: () => void;
  onTimeChoice: (path: string, choice: TimeChoice) => void;
}

/** Everything the rename tab adds to the table. */
export interface RenameColumns {
  kind: 'rename';
  mode: RenameMode;
  /** The plan's entry of the shown row at this index. */
  planAt: (index: number) => PlanEntry | undefined;
  /** The names of a long list are still being planned; rows without one wait for it. */
  planPending: boolean;
  manualNames: ReadonlyMap<string, string>;
  timeChoices: ReadonlyMap<string, TimeChoice>;
  tolerance: number;
  editing: { path: string; text: string } | null;
  preferDateTaken: boolean;
  actions: RenameActions;
}

export interface ArchiveColumns {
  kind: 'archive';
  targetByPath: ReadonlyMap<string, string>;
}

export type TableColumns = RenameColumns | ArchiveColumns;

export const HEADER_HEIGHT = 36;

// The new name (or target folder) is what the user came for: it keeps room
// for a whole dated name (12 rem) and takes the larger share, the old name
// gives way first; below the sum of the minimums the table scrolls sideways.
// At 800 px with the folder panel collapsed every column fits.
export function gridTemplate(columns: TableColumns, thumbRem: number | null): string {
  const parts = ['2.5rem'];
  if (thumbRem !== null) parts.push(`${thumbRem}rem`);
  parts.push('minmax(6rem, 1fr)');
  if (columns.kind === 'rename') parts.push('2.5rem');
  parts.push('minmax(12rem, 1.4fr)', '8.5rem', '7.5rem', '4.5rem');
  return parts.join(' ');
}
