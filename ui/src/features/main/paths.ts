// Path texts as the backend gives them: absolute, "/" separated.
import { isWindowsPath } from '../../lib/windowsPath';

export interface PathSegment {
  /** Text shown on the segment's button. */
  label: string;
  /** The folder up to and including this segment. */
  path: string;
}

/** Segments of the path bar; the root shows "/". Empty parts ("a//b", "a/") are skipped. */
export function pathSegments(folder: string): PathSegment[] {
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

/** A folder path without trailing slashes; the root "/" stays as it is. */
export function withoutTrailingSlash(path: string): string {
  return path.length > 1 ? path.replace(/\/+$/, '') : path;
}

/** Whether two folder paths name one folder, a trailing slash aside. */
export function sameFolder(a: string, b: string): boolean {
  return withoutTrailingSlash(a) === withoutTrailingSlash(b);
}

/** Label of a folder: its last segment, or the whole path when there is none ("/"). */
export function folderLabel(path: string): string {
  const trimmed = withoutTrailingSlash(path);
  const last = trimmed.slice(trimmed.lastIndexOf('/') + 1);
  return last || path;
}

/** The folder a path lies in; in a Windows path "\\" separates too. A root keeps its separator ("/", "C:\\"). */
export function parentFolder(path: string): string | null {
  const windows = isWindowsPath(path);
  const slash = windows ? Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) : path.lastIndexOf('/');
  if (slash < 0) return null;
  if (slash === 0 || (windows && slash === 2 && path[1] === ':')) return path.slice(0, slash + 1);
  return path.slice(0, slash);
}
