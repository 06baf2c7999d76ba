// Path texts as the backend gives them: absolute, "/" separated, or on
// Windows with "\\" (or "/") after a drive or a share.
import { isWindowsPath, lastSeparator } from '../../lib/windowsPath';

export interface PathSegment {
  /** Text shown on the segment's button. */
  label: string;
  /** The folder up to and including this segment. */
  path: string;
}

/**
 * Segments of the path bar; the root shows "/". Empty parts ("a//b", "a/") are
 * skipped. A Windows path ("C:\\a", "C:/a", "\\\\server\\share\\a") is split at
 * either separator and rebuilt with "\\"; its root is the drive ("C:", the
 * folder "C:\\") or the share ("\\\\server\\share").
 */
export function pathSegments(folder: string): PathSegment[] {
  if (isWindowsPath(folder)) return windowsSegments(folder);
  const segments: PathSegment[] = [];
  let path = '';
  folder.split('/').forEach((part, index) => {
    if (index === 0 && part === '' && folder.startsWith('/')) {
      segments.push({ label: '/', path: '/' });
      return;
    }
    if (part === '') return;
    path = index === 0 ? part : `${path}/${part}`;
    segments.push({ label: part, path });
  });
  return segments;
}

function windowsSegments(folder: string): PathSegment[] {
  const parts = folder.split(/[\\/]/).filter((part) => part !== '');
  const unc = /^[\\/]{2}/.test(folder);
  if (unc && parts.length < 2) return [{ label: folder, path: folder }];
  const root = unc ? `\\\\${parts[0]}\\${parts[1]}` : parts[0];
  const segments: PathSegment[] = [{ label: root, path: unc ? root : `${root}\\` }];
  let path = root;
  for (const part of parts.slice(unc ? 2 : 1)) {
    path = `${path}\\${part}`;
    segments.push({ label: part, path });
  }
  return segments;
}

/** A folder path without trailing separators; a root ("/", "C:\\") stays as it is. */
export function withoutTrailingSlash(path: string): string {
  if (!isWindowsPath(path)) return path.length > 1 ? path.replace(/\/+$/, '') : path;
  const trimmed = path.replace(/[\\/]+$/, '');
  return /^[A-Za-z]:$/.test(trimmed) ? path.slice(0, 3) : trimmed;
}

/** Whether two folder paths name one folder, a trailing separator aside. */
export function sameFolder(a: string, b: string): boolean {
  return withoutTrailingSlash(a) === withoutTrailingSlash(b);
}

/** Label of a folder: its last segment, or the whole path when there is none ("/", "C:\\"). */
export function folderLabel(path: string): string {
  const trimmed = withoutTrailingSlash(path);
  const last = trimmed.slice(lastSeparator(trimmed) + 1);
  return last || path;
}

/** The folder a path lies in; in a Windows path "\\" separates too. A root keeps its separator ("/", "C:\\"). */
export function parentFolder(path: string): string | null {
  const slash = lastSeparator(path);
  if (slash < 0) return null;
  if (slash === 0 || (slash === 2 && path[1] === ':' && isWindowsPath(path))) return path.slice(0, slash + 1);
  return path.slice(0, slash);
}
