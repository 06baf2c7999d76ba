import { convertFileSrc, invoke } from '../../lib/invoke';
import { ThumbnailQueue } from './queue';
import { ThumbnailMemory } from './store';

/** The one queue of the page and the per-path memory of the current list. */
export const thumbnailQueue = new ThumbnailQueue(
  (filePath) => invoke<string>('get_thumbnail', { filePath }),
  convertFileSrc,
);
export const thumbnailMemory = new ThumbnailMemory();

/** Called whenever the file table's list changes. */
export function beginNewList(): void {
  thumbnailQueue.newList();
  thumbnailMemory.clear();
}
