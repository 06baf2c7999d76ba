import type { FileInfo, PlanEntry } from '../../lib/types';

/**
 * Ticks after a rename run and its rescan. After a success every renamed file
 * carries its tick to its new path. After a failure only some renames happened:
 * a file counts as renamed when its old path has left the folder and its new
 * path is there. Either way only paths of the new list stay.
 */
export function selectionAfterRename(
  remembered: ReadonlySet<string>,
  sent: readonly PlanEntry[],
  newList: readonly FileInfo[],
  succeeded: boolean,
): Set<string> {
  const present = new Set(newList.map((file) => file.path));
  const moved = new Map<string, string>();
  for (const entry of sent) {
    if (succeeded || (!present.has(entry.old_path) && present.has(entry.new_path))) {
      moved.set(entry.old_path, entry.new_path);
    }
  }
  const next = new Set<string>();
  for (const path of remembered) {
    const now = moved.get(path) ?? path;
    if (present.has(now)) next.add(now);
  }
  return next;
}
