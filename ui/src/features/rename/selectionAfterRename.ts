import { finish } from '../../lib/slices';
import type { RenameOperation, FileInfo } from '../../lib/types';

/** Files looked at between two pauses of selectionAfterRenameInSteps. */
const STEP = 4096;

/**
 * Ticks after a rename run and its rescan. After a success every renamed file
 * carries its tick to its new path. After a failure only some renames happened:
 * a file counts as renamed when its old path has left the folder and its new
 * path is there. Either way only paths of the new list stay.
 */
export function selectionAfterRename(
  remembered: ReadonlySet<string>,
  sent: readonly RenameOperation[],
  newList: readonly FileInfo[],
  succeeded: boolean,
): Set<string> {
  return finish(selectionAfterRenameInSteps(remembered, sent, newList, succeeded));
}

/** selectionAfterRename as steps, so a run of 100,000 files can be followed a slice at a time between frames. */
export function* selectionAfterRenameInSteps(
  remembered: ReadonlySet<string>,
  sent: readonly RenameOperation[],
  newList: readonly FileInfo[],
  succeeded: boolean,
): Generator<void, Set<string>, void> {
  const present = new Set<string>();
  for (let i = 0; i < newList.length; i++) {
    if (i % STEP === STEP - 1) yield;
    present.add(newList[i].path);
  }
  // Only ticked files matter: the others need no entry.
  const moved = new Map<string, string>();
  for (let i = 0; i < sent.length; i++) {
    if (i % STEP === STEP - 1) yield;
    const entry = sent[i];
    if (!remembered.has(entry.old_path)) continue;
    if (succeeded || (!present.has(entry.old_path) && present.has(entry.new_path))) {
      moved.set(entry.old_path, entry.new_path);
    }
  }
  const next = new Set<string>();
  let i = 0;
  for (const path of remembered) {
    if (++i % STEP === 0) yield;
    const now = moved.get(path) ?? path;
    if (present.has(now)) next.add(now);
  }
  return next;
}
