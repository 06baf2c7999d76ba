// The folder's list as the page keeps it. scan_files answers it compact (one
// array per key over all files), so the answer makes no object per file of
// its own; the records are made here, with the texts that repeat across
// files (extensions, time sources, cameras, capture and created times of
// copies) held once.
import type { FileInfo } from './types';

/** scan_files with `compact`: a column per key. */
export interface CompactFileList {
  path: string[];
  name: string[];
  size: number[];
  date_taken: (string | null)[];
  date_taken_source: (string | null)[];
  date_created: (string | null)[];
  date_modified: (string | null)[];
  camera: (string | null)[];
  /** [index, paths] of each file that has companions. */
  companions: [number, string[]][];
}

/** One list for every file without companions; never changed. */
const NO_COMPANIONS: string[] = Object.freeze([]) as unknown as string[];

/**
 * The records of a compact answer, in its order. Made in one go: in WebKit
 * the same records made a slice at a time left the page tens of megabytes
 * larger, and 100,000 of them take a few tens of milliseconds.
 */
export function filesOfList(list: CompactFileList): FileInfo[] {
  const held = new Map<string, string>();
  const once = (text: string | null): string | null => {
    if (text === null) return null;
    const known = held.get(text);
    if (known !== undefined) return known;
    held.set(text, text);
    return text;
  };
  const companions = new Map(list.companions);
  const files: FileInfo[] = [];
  for (let i = 0; i < list.path.length; i++) {
    // Not a slice of the path: in WebKit a slice costs more than a text of its own.
    const name = list.name[i];
    files.push({
      path: list.path[i],
      name,
      size: list.size[i],
      ext: once(name.slice(name.lastIndexOf('.') + 1))!,
      date_taken: once(list.date_taken[i]),
      date_taken_source: once(list.date_taken_source[i]),
      date_created: once(list.date_created[i]),
      date_modified: list.date_modified[i],
      companions: companions.get(i) ?? NO_COMPANIONS,
      camera: once(list.camera[i]),
    });
  }
  return files;
}
