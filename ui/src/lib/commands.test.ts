import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { CommandArgs, CommandName } from './commands';
import { invoke } from './invoke';
import type { CompactFileList } from './fileList';
import type { FileInfo } from './types';

// Checked by the type check (tsc), never run: each marked line must stay an
// error, so a map that stopped checking names, keys or answers fails the build.
export function typeChecks() {
  // @ts-expect-error a name the backend does not have
  void invoke('scan_file', { folderPath: '/' });
  // @ts-expect-error a key the command does not read
  void invoke('scan_files', { folder_path: '/', compact: true });
  // @ts-expect-error a required argument left out
  void invoke('scan_files');
  // @ts-expect-error an argument of the wrong type
  void invoke('list_directories', { parentPath: 1 });
  // @ts-expect-error a key on a command that reads none
  void invoke('get_config', { force: true });
  // @ts-expect-error the answer is what the command gives, not what the caller wishes
  const wrong: Promise<FileInfo[]> = invoke('scan_files', { folderPath: '/', compact: true });
  const files: Promise<CompactFileList> = invoke('scan_files', { folderPath: '/', compact: true });
  const config: Promise<unknown> = invoke('get_config');
  return [wrong, files, config];
}

/** The top-level argument keys of each command, as the map types them. */
type ArgKeys<N extends CommandName> = string extends keyof CommandArgs<N> ? never : keyof CommandArgs<N>;

// Every command of the map with its argument keys; the type check makes the
// list complete both ways (no command or key left out, none made up).
const ARG_KEYS = {
  get_config: [],
  set_config: ['config'],
  add_recent_folder: ['folderPath'],
  add_favorite_folder: ['folderPath'],
  remove_favorite_folder: ['folderPath'],
  get_app_version: [],
  get_build_time: [],
  scan_files: ['folderPath', 'compact'],
  get_special_folders: [],
  list_drives: [],
  list_directories: ['parentPath'],
  folder_readable: ['folderPath'],
  unlisted_files: ['folderPath'],
  open_folder: ['path'],
  open_folder_and_select: ['path'],
  open_file: ['path'],
  open_url: ['url'],
  preview_rename: ['params'],
  execute_rename: ['operations'],
  preview_archive: ['params'],
  execute_archive: ['operations'],
  move_files: ['paths', 'targetFolder'],
  delete_files: ['paths'],
  plan_rename: ['params'],
  plan_archive: ['params'],
  preflight_batch: ['kind', 'operations'],
  last_batch: [],
  list_batches: [],
  undo_batch: ['batchId'],
  recover_batches: [],
  get_recovery_report: [],
  batch_progress: [],
  get_thumbnail: ['filePath', 'withVersion'],
  get_preview: ['filePath'],
  get_thumbnail_cache_size: [],
  clear_thumbnail_cache: [],
  check_remote_version: ['url'],
  download_update: ['url'],
  install_update: ['path'],
  'plugin:dialog|open': ['options'],
} as const satisfies { [N in CommandName]: readonly ArgKeys<N>[] };

type Unlisted = { [N in CommandName]: Exclude<ArgKeys<N>, (typeof ARG_KEYS)[N][number]> }[CommandName];
export const everyKeyListed: [Unlisted] extends [never] ? true : never = true;

/** The shell answers the folder picker itself; every other name is the command table's. */
const SHELL_COMMANDS = ['plugin:dialog|open'];

const sourceRoot = join(import.meta.dirname, '..', '..', '..', 'src');

/** Command name -> the top-level keys its body reads, from the C++ sources of the command table. */
function backendCommands(): Map<string, Set<string>> {
  const folder = join(sourceRoot, 'commands');
  const commands = new Map<string, Set<string>>();
  for (const file of readdirSync(folder).filter((name) => name.endsWith('.cpp'))) {
    const text = readFileSync(join(folder, file), 'utf8');
    // A body runs from its table.add to the next one (or the end of the file).
    const starts = [...text.matchAll(/table\.add\(\s*"([^"]+)"/g)];
    starts.forEach((start, i) => {
      const body = text.slice(start.index, starts[i + 1]?.index ?? text.length);
      const keys = commands.get(start[1]) ?? new Set<string>();
      for (const read of body.matchAll(/args\.(?:string|strings|get|optional|duplicated_fields)\(\s*"([^"]+)"/g)) {
        keys.add(read[1]);
      }
      commands.set(start[1], keys);
    });
  }
  return commands;
}

describe('command map', () => {
  const backend = backendCommands();

  it('names every command of the table and nothing else', () => {
    expect(backend.size).toBeGreaterThan(0);
    const mapped = Object.keys(ARG_KEYS).filter((name) => !SHELL_COMMANDS.includes(name));
    expect(mapped.sort()).toEqual([...backend.keys()].sort());
  });

  it('gives each command the argument keys its body reads', () => {
    for (const [name, keys] of backend) {
      expect([...ARG_KEYS[name as CommandName]].sort(), name).toEqual([...keys].sort());
    }
  });

  it('names the shell commands under the names the shell answers', () => {
    const folder = join(sourceRoot, 'lib');
    const shellSources = readdirSync(folder, { recursive: true, encoding: 'utf8' })
      .filter((name) => name.endsWith('.cpp') || name.endsWith('.hpp'))
      .map((name) => readFileSync(join(folder, name), 'utf8'))
      .join('\n');
    for (const name of SHELL_COMMANDS) expect(shellSources).toContain(`"${name}"`);
  });
});
