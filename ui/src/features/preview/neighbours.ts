import { fileKind } from '../../lib/fileKinds';
import type { FileInfo } from '../../lib/types';

/** The photos before and after `path` among the shown files, and its place among them. */
export function photoNeighbours(
  files: readonly FileInfo[],
  path: string,
): { previous: string | null; next: string | null; index: number; count: number } {
  const photos = files.filter((file) => fileKind(file.ext) === 'image').map((file) => file.path);
  const index = photos.indexOf(path);
  if (index < 0) return { previous: null, next: null, index: 0, count: photos.length };
  return {
    previous: index > 0 ? photos[index - 1] : null,
    next: index + 1 < photos.length ? photos[index + 1] : null,
    index,
    count: photos.length,
  };
}
