import { fileKind } from '../../lib/fileKinds';
import type { FileInfo } from '../../lib/types';

export type TypeFilter = 'all' | 'image' | 'video';

/** The files the table shows: kind filter first, then the ticked-only filter; order kept. */
export function visibleFiles(
  files: readonly FileInfo[],
  typeFilter: TypeFilter,
  onlySelected: boolean,
  selection: ReadonlySet<string>,
): FileInfo[] {
  if (typeFilter === 'all' && !onlySelected) return files as FileInfo[];
  return files.filter(
    (file) =>
      (typeFilter === 'all' || fileKind(file.ext) === typeFilter) && (!onlySelected || selection.has(file.path)),
  );
}

export type HeaderBox = 'checked' | 'indeterminate' | 'unchecked';

export function countTicked(visible: readonly FileInfo[], selection: ReadonlySet<string>): number {
  let ticked = 0;
  for (const file of visible) if (selection.has(file.path)) ticked += 1;
  return ticked;
}

export function headerBox(visible: readonly FileInfo[], selection: ReadonlySet<string>): HeaderBox {
  const ticked = countTicked(visible, selection);
  if (visible.length > 0 && ticked === visible.length) return 'checked';
  return ticked > 0 ? 'indeterminate' : 'unchecked';
}

/** Header box click: untick every visible file when all are ticked, else tick them all. Others keep their tick. */
export function toggleVisible(visible: readonly FileInfo[], selection: ReadonlySet<string>): Set<string> {
  const next = new Set(selection);
  if (headerBox(visible, selection) === 'checked') {
    for (const file of visible) next.delete(file.path);
  } else {
    for (const file of visible) next.add(file.path);
  }
  return next;
}
