export const RECENT_LIMIT = 5;

/** The folder goes first, its older occurrence goes, at most five remain. */
export function pushRecent(list: readonly string[], folder: string): string[] {
  return [folder, ...list.filter((path) => path !== folder)].slice(0, RECENT_LIMIT);
}
