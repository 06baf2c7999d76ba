import { serializeConfigWrite } from '../../lib/configWrites';
import { invoke } from '../../lib/invoke';
import type { AppConfig } from '../../lib/types';

export const RECENT_LIMIT = 5;

/** The folder goes first, its older occurrence goes, at most five remain. */
export function pushRecent(list: readonly string[], folder: string): string[] {
  return [folder, ...list.filter((path) => path !== folder)].slice(0, RECENT_LIMIT);
}

/**
 * Forgets a folder that can no longer be read: out of the recent list, and no
 * longer the folder opened at start.
 */
export function forgetFolder(stored: AppConfig, folder: string): AppConfig {
  const next: AppConfig = { ...stored, recent_folders: stored.recent_folders.filter((path) => path !== folder) };
  if (next.last_folder === folder) {
    next.last_folder = null;
    next.last_selected_folder = null;
  } else if (next.last_selected_folder === folder) {
    next.last_selected_folder = null;
  }
  return next;
}

/** Stores `forgetFolder` of the store's own record; answers what was stored. */
export function removeRecentFolder(folder: string): Promise<AppConfig> {
  return serializeConfigWrite(async () => {
    const next = forgetFolder(await invoke('get_config'), folder);
    await invoke('set_config', { config: next });
    return next;
  });
}
