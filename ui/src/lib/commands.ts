// Every command the backend answers: its name, the argument object it reads
// and what it answers. Names and keys are those of src/commands/ (the command
// table); invoke() takes them from here, so a misspelled name or key, or an
// argument of the wrong type, fails the type check instead of at run time.
import type {
  AppConfig,
  ArchiveMode,
  ArchiveOperation,
  BatchPreflight,
  BatchProgress,
  BatchSummary,
  DirEntry,
  FileInfo,
  LastBatch,
  PlanEntry,
  QuickAccessItem,
  RecoveryReport,
  RenameMode,
  TimeChoice,
  TimeShift,
  UndoOutcome,
  VersionedThumbnail,
} from './types';
import type { CompactFileList } from './fileList';

/** A command that reads no argument: an empty object, or none at all. */
type NoArgs = Record<string, never>;

/** One operation of `execute_rename`: the paths are acted on, the names are required, the times only checked. */
export interface RenameOperationArgs {
  old_path: string;
  new_path: string;
  old_name: string;
  new_name: string;
  date_taken?: string | null;
  date_taken_source?: string | null;
  date_created?: string | null;
  date_modified?: string | null;
  time_source?: string | null;
}

/** One entry of `preview_rename` (the backend's own plan of a folder). */
export interface RenamePreviewEntry {
  old_path: string;
  new_path: string;
  old_name: string;
  new_name: string;
  date_taken: string | null;
  date_taken_source: string | null;
  date_created: string | null;
  date_modified: string | null;
  time_source: string | null;
}

/** One entry of `plan_rename`: the page's plan entry with the new path and the file's times written out. */
export type PlanRenameEntry = PlanEntry & { new_path: string } & Pick<FileInfo, 'date_taken' | 'date_created' | 'date_modified'>;

/** A listed file as the plan commands read it: the size is not needed. */
export type PlanInputFile = Pick<FileInfo, 'path' | 'name' | 'ext'> &
  Partial<Pick<FileInfo, 'date_taken' | 'date_taken_source' | 'date_created' | 'date_modified' | 'companions' | 'camera'>>;

interface Command<Args, Answer> {
  args: Args;
  answer: Answer;
}

export interface Commands {
  // settings
  get_config: Command<NoArgs, AppConfig>;
  set_config: Command<{ config: AppConfig }, null>;
  add_recent_folder: Command<{ folderPath: string }, null>;
  add_favorite_folder: Command<{ folderPath: string }, null>;
  remove_favorite_folder: Command<{ folderPath: string }, null>;
  // the program
  get_app_version: Command<NoArgs, string>;
  get_build_time: Command<NoArgs, string>;
  // listing
  /** The page asks for the compact form; without `compact` the answer is FileInfo[]. */
  scan_files: Command<{ folderPath: string; compact: true }, CompactFileList>;
  get_special_folders: Command<NoArgs, QuickAccessItem[]>;
  list_drives: Command<NoArgs, DirEntry[]>;
  list_directories: Command<{ parentPath: string }, DirEntry[]>;
  folder_readable: Command<{ folderPath: string }, boolean>;
  /** What the folder holds that scan_files leaves out: unlisted RAW/heif photos and sidecars without a listed file. */
  unlisted_files: Command<{ folderPath: string }, { photos: number; sidecars: number }>;
  // hand-off to the desktop
  open_folder: Command<{ path: string }, null>;
  open_folder_and_select: Command<{ path: string }, null>;
  open_file: Command<{ path: string }, null>;
  open_url: Command<{ url: string }, null>;
  // rename, archive, move, delete
  preview_rename: Command<
    { params: { folder_path: string; mode: RenameMode; recursive: boolean; selected_paths?: string[] | null } },
    RenamePreviewEntry[]
  >;
  execute_rename: Command<{ operations: RenameOperationArgs[] }, null>;
  preview_archive: Command<{ params: { folder_path: string; mode: ArchiveMode } }, ArchiveOperation[]>;
  execute_archive: Command<{ operations: ArchiveOperation[] }, null>;
  /** Answers the new paths in the order given. */
  move_files: Command<{ paths: string[]; targetFolder: string }, string[]>;
  /** Answers how many files went to the trash, companions included. */
  delete_files: Command<{ paths: string[] }, number>;
  plan_rename: Command<
    {
      params: {
        files: PlanInputFile[];
        mode: RenameMode;
        selected_paths?: string[] | null;
        time_choices?: Record<string, TimeChoice> | null;
        prefer_date_taken?: boolean;
        date_format?: string;
        duplicate_suffix?: string;
        time_shifts?: readonly TimeShift[] | null;
      };
    },
    PlanRenameEntry[]
  >;
  plan_archive: Command<
    {
      params: {
        files: PlanInputFile[];
        mode: Exclude<ArchiveMode, 'MergeSubfolders'>;
        selected_paths?: string[] | null;
        time_shifts?: readonly TimeShift[] | null;
      };
    },
    ArchiveOperation[]
  >;
  /** Checks a batch as execute_rename or execute_archive will, before anything is touched. */
  preflight_batch: Command<
    { kind: 'rename'; operations: RenameOperationArgs[] } | { kind: 'archive'; operations: ArchiveOperation[] },
    BatchPreflight
  >;
  // batches
  last_batch: Command<NoArgs, LastBatch | null>;
  list_batches: Command<NoArgs, BatchSummary[]>;
  undo_batch: Command<{ batchId: string }, UndoOutcome>;
  recover_batches: Command<NoArgs, RecoveryReport>;
  get_recovery_report: Command<NoArgs, RecoveryReport | null>;
  batch_progress: Command<NoArgs, BatchProgress | null>;
  // thumbnails; without `withVersion` the answer is the bare path, which the page never asks for
  get_thumbnail: Command<{ filePath: string; withVersion: true }, VersionedThumbnail>;
  get_preview: Command<{ filePath: string }, string>;
  get_thumbnail_cache_size: Command<NoArgs, string>;
  clear_thumbnail_cache: Command<NoArgs, null>;
  // updates; the manifest comes as the endpoint served it and is checked by the page
  check_remote_version: Command<{ url: string }, unknown>;
  /** Answers the path of the downloaded installer. */
  download_update: Command<{ url: string }, string>;
  install_update: Command<{ path: string }, null>;
  // answered by the shell itself (window and dev server), not by the command table
  'plugin:dialog|open': Command<
    { options: { directory: true; multiple?: false; title?: string; defaultPath?: string } },
    string | string[] | null
  >;
}

export type CommandName = keyof Commands;
export type CommandArgs<Name extends CommandName> = Commands[Name]['args'];
export type CommandAnswer<Name extends CommandName> = Commands[Name]['answer'];

/** The arguments after the name: optional where the command reads none. */
export type CommandArgsParam<Name extends CommandName> =
  NoArgs extends CommandArgs<Name> ? [args?: CommandArgs<Name>] : [args: CommandArgs<Name>];
