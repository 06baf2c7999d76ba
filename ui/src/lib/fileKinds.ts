// The lists come from the backend's media_kinds.json, bundled when the
// interface is built, so the interface and the scan share one source.
import kinds from '../../../src/utils/media_kinds.json';

export type FileKind = 'image' | 'video' | 'other';

/** Photos: the interface's own image list, plus every photo the scan may list (RAW, heif, hif, avif). */
const IMAGE_EXTS: ReadonlySet<string> = new Set([...kinds.ui_image, ...kinds.scan_raw, ...kinds.scan_heif]);

const VIDEO_EXTS: ReadonlySet<string> = new Set(kinds.ui_video);

/** Kind of a file from its extension (without the dot), any letter case. */
export function fileKind(ext: string): FileKind {
  const lower = ext.toLowerCase();
  if (IMAGE_EXTS.has(lower)) return 'image';
  if (VIDEO_EXTS.has(lower)) return 'video';
  return 'other';
}
