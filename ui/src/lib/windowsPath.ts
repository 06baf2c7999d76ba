/** A Windows path as the backend gives it there: "C:\..." (or "C:/...") and "\\server\share\...". */
export function isWindowsPath(path: string): boolean {
  return /^[A-Za-z]:[\\/]|^\\\\/.test(path);
}

/** The separator paths are joined with: "\\" in a Windows path, else "/". */
export function separatorOf(path: string): string {
  return isWindowsPath(path) ? '\\' : '/';
}

/** Where the last separator of a path stands (-1 for none): in a Windows path "\\" separates too. */
export function lastSeparator(path: string): number {
  return isWindowsPath(path) ? Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) : path.lastIndexOf('/');
}

/** A path up to and including its last separator; "" when it has none. */
export function folderPrefix(path: string): string {
  return path.slice(0, lastSeparator(path) + 1);
}
