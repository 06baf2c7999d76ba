// The folders' camera clock corrections, for the life of the page: kept with
// the folder's view, never in config.json.
import { useSyncExternalStore } from 'react';
import type { TimeShift } from '../../lib/types';

// The store: folder path → its shifts.
const NONE: readonly TimeShift[] = [];
let byFolder = new Map<string, readonly TimeShift[]>();
const listeners = new Set<() => void>();

export function shiftsOf(folder: string): readonly TimeShift[] {
  return byFolder.get(folder) ?? NONE;
}

export function setShifts(folder: string, shifts: readonly TimeShift[]): void {
  const next = new Map(byFolder);
  if (shifts.length === 0) next.delete(folder);
  else next.set(folder, shifts);
  byFolder = next;
  for (const listener of listeners) listener();
}

/** The shifts of `folder`, re-rendering when they change. */
export function useTimeShifts(folder: string): readonly TimeShift[] {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => shiftsOf(folder),
    () => NONE,
  );
}
