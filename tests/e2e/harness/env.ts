// Paths of the built programs (passed in by CTest) and throwaway homes.
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the suite through ctest (or set it to the built program)`);
  return value;
}

export const binaries = {
  /** tidelark-devserver */
  get devserver() {
    return required('TIDELARK_DEVSERVER');
  },
  /** the window program, tidelark */
  get window() {
    return required('TIDELARK_BIN');
  },
  /** tidelark-cli */
  get cli() {
    return required('TIDELARK_CLI');
  },
};

export interface Home {
  /** the temp folder that is HOME */
  root: string;
  /** $XDG_CONFIG_HOME/com.wendmoor.tidelark */
  settingsDir: string;
  /** $XDG_CACHE_HOME/Tidelark/thumbnails (created) */
  thumbnailDir: string;
  /** HOME and XDG_* pointing into root, to merge into a child's environment */
  env: Record<string, string>;
  remove(): void;
}

/** A fresh HOME with its XDG folders, so no test reads or writes the user's. */
export function makeHome(): Home {
  const root = mkdtempSync(join(tmpdir(), 'tidelark-e2e-'));
  const dirs = {
    XDG_CONFIG_HOME: join(root, '.config'),
    XDG_CACHE_HOME: join(root, '.cache'),
    XDG_DATA_HOME: join(root, '.local/share'),
    XDG_STATE_HOME: join(root, '.local/state'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  const thumbnailDir = join(dirs.XDG_CACHE_HOME, 'Tidelark', 'thumbnails');
  mkdirSync(thumbnailDir, { recursive: true });
  return {
    root,
    settingsDir: join(dirs.XDG_CONFIG_HOME, 'com.wendmoor.tidelark'),
    thumbnailDir,
    env: { HOME: root, ...dirs },
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}
