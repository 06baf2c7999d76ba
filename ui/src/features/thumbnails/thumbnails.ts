import { convertFileSrc, invoke } from '../../lib/invoke';
import { ThumbnailQueue } from './queue';
import { ThumbnailMemory } from './store';
import type { VersionedThumbnail } from '../../lib/types';

export type { VersionedThumbnail } from '../../lib/types';

/**
 * The address of a cache file with its source's version in it: the cache file
 * keeps its name when it is remade for another picture (two files swapping
 * names), and the page must not show an image it loaded under the old address.
 */
export function thumbnailAddress(answer: VersionedThumbnail, toAddress: (path: string) => string = convertFileSrc) {
  const address = toAddress(answer.path);
  if (!answer.version) return address;
  return address + (address.includes('?') ? '&' : '?') + 'v=' + encodeURIComponent(answer.version);
}

/** The one queue of the page and the per-path memory of the current list. */
export const thumbnailQueue = new ThumbnailQueue<VersionedThumbnail>(
  (filePath) => invoke('get_thumbnail', { filePath, withVersion: true }),
  (answer) => thumbnailAddress(answer),
);
export const thumbnailMemory = new ThumbnailMemory();

/** Called whenever the file table's list changes. */
export function beginNewList(): void {
  thumbnailQueue.newList();
  thumbnailMemory.clear();
}
