/** A Windows path as the backend gives it there: "C:\..." (or "C:/...") and "\\server\share\...". */
export function isWindowsPath(path: string): boolean {
  return /^[A-Za-z]:[\\/]|^\\\\/.test(path);
}
