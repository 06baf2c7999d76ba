import { invoke } from './invoke';
import type { AppConfig } from './types';

// Every write to the settings store from this page goes through one chain, so a
// whole-copy save never races an add_recent_folder or a favourite toggle.
let chain: Promise<unknown> = Promise.resolve();

export function serializeConfigWrite<T>(write: () => Promise<T>): Promise<T> {
  const run = chain.then(write, write);
  chain = run.catch(() => undefined);
  return run;
}

// Keys that the backend changes on its own (add_recent_folder, the favourite
// commands); a whole-copy save takes them from the store, never from the copy.
const STORE_OWNED = ['recent_folders', 'last_folder', 'favorite_folders'] as const;

/**
 * Saves the whole settings copy with `patch` applied. The copy's recent
 * folders, last folder and favourites may be older than the store's, so they
 * are re-read first; sending them stale would undo add_recent_folder.
 * Resolves with the record that was stored.
 */
export function saveWholeConfig(copy: AppConfig, patch: Partial<AppConfig>): Promise<AppConfig> {
  return serializeConfigWrite(async () => {
    const stored = await invoke('get_config');
    const next: AppConfig = { ...copy };
    for (const key of STORE_OWNED) {
      if (key in stored) (next as unknown as Record<string, unknown>)[key] = stored[key];
    }
    Object.assign(next, patch);
    await invoke('set_config', { config: next });
    return next;
  });
}

export function addRecentFolder(folderPath: string): Promise<null> {
  return serializeConfigWrite(() => invoke('add_recent_folder', { folderPath }));
}
