export type FileKind = 'image' | 'video' | 'other';

const IMAGE_EXTS = new Set([
  'jpg', 'jpeg', 'png', 'gif', 'bmp', 'webp', 'heic', 'heif', 'tiff', 'tif',
  'raw', 'cr2', 'nef', 'arw', 'dng', 'orf', 'raf', 'pef',
]);

const VIDEO_EXTS = new Set([
  'mp4', 'mov', 'avi', 'mkv', 'flv', 'wmv', 'm4v', '3gp', 'mpg', 'mpeg', 'ts', 'webm', 'm2ts', 'mts',
]);

/** Kind of a file from its extension (without the dot), any letter case. */
export function fileKind(ext: string): FileKind {
  const lower = ext.toLowerCase();
  if (IMAGE_EXTS.has(lower)) return 'image';
  if (VIDEO_EXTS.has(lower)) return 'video';
  return 'other';
}
