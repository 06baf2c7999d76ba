// Records exchanged with the backend. Optional texts are null when absent.

export interface FileInfo {
  path: string;
  name: string;
  size: number;
  ext: string;
  date_taken: string | null;
  date_taken_source: string | null;
  date_created: string | null;
  date_modified: string | null;
  /** Paths of the files that go along with this one; [] or absent when none. */
  companions?: string[];
  /** Make and model of the camera, tidied; null or absent when unknown. */
  camera?: string | null;
}

/** A correction of a camera's clock: added to the capture time of every file of `camera` (of every file when null). */
export interface TimeShift {
  camera: string | null;
  seconds: number;
}

// The interface's copy of the settings. get_config always answers all 20 keys;
// the copy used before that answer lacks some, so those are optional here.
export interface AppConfig {
  exif_provider: string;
  exiftool_path: string | null;
  last_folder?: string | null;
  last_selected_folder?: string | null;
  expanded_paths?: string[];
  recent_folders: string[];
  favorite_folders: string[];
  time_tolerance_seconds?: number;
  prefer_date_taken?: boolean;
  date_format?: string;
  duplicate_suffix?: string;
  old_3gp_utc?: boolean;
  select_earlier?: boolean;
  show_thumbnail?: boolean;
  thumbnail_size?: string;
  theme?: string;
  update_mode?: string;
  include_raw_files?: boolean;
  keep_companions?: boolean;
  read_sidecar_times?: boolean;
}

export interface DirEntry {
  name: string;
  path: string;
  is_dir: boolean;
}

export interface QuickAccessItem {
  name: string;
  path: string;
}

/** Which paths a step takes: a Set, or a test that needs no set of 100,000 paths. */
export type PathFilter = Pick<ReadonlySet<string>, 'has'>;

export type RenameMode = 'ByDateTime' | 'ByFileName';
export type ArchiveMode = 'ByYear' | 'ByYearMonth' | 'MergeSubfolders';
export type TimeChoice = 'taken' | 'modified';

/**
 * A planned rename as the page keeps it. The file's times stay on its record
 * and the new path is the old path's folder + new_name (newPathOf): with
 * 100,000 files, copies of them in every entry were megabytes.
 */
export interface PlanEntry {
  old_path: string;
  old_name: string;
  new_name: string;
  time_source?: string;
  is_padded: boolean;
  /** The files renamed along with this one; present only when there are some. */
  companions?: RenameOperation[];
  /** Seconds a clock correction added to the capture time the name came from; present only when not 0. */
  time_shift?: number;
}

/** One rename with both paths: a companion's, and each operation of a run. */
export interface RenameOperation {
  old_path: string;
  new_path: string;
  old_name: string;
  new_name: string;
}

export interface ArchiveOperation {
  old_path: string;
  new_path: string;
  target_folder: string;
}

export interface UpdateInfo {
  version: string;
  downloadUrl: string;
  releaseNotes?: string;
}

export type ActiveTab = 'rename' | 'archive' | 'settings';

/** One entry of `list_batches`, newest first. */
export interface BatchSummary {
  id: string;
  kind: string;
  folder: string;
  time: string;
  count: number;
  state: string;
  /** Files it changed, what an undo takes back (absent from older backends). */
  done?: number;
  /** An open batch: why recovery waits for it (a card that is out); null while it runs. */
  waiting?: string | null;
  /** The journal belongs to the user running the program. */
  mine?: boolean;
}

export interface LeftFile {
  path: string;
  reason: string;
}

/** The answer of `undo_batch`. */
export interface UndoOutcome {
  id: string;
  undone: number;
  skipped: LeftFile[];
}

/** The answer of `get_recovery_report` when it is not null. */
export interface RecoveryReport {
  recovered: number;
  left: LeftFile[];
}

/** The answer of `batch_progress` when a batch runs. */
export interface BatchProgress {
  kind: string;
  done: number;
  total: number;
}

/** The answer of `get_thumbnail` asked with its version. */
export interface VersionedThumbnail {
  path: string;
  /** Changes whenever the source file does (size, time, device, inode). */
  version: string;
}

/** What stands in an operation's way, as preflight_batch answers it. */
export type ConflictKind =
  | 'bad_path'
  | 'bad_name'
  | 'source_missing'
  | 'source_twice'
  | 'same_target'
  | 'target_folder'
  | 'target_exists'
  | 'temporary_taken'
  | 'waits_for_copy';

/** One conflict of preflight_batch's answer: the operation (by index, with its paths) and the other path it concerns. */
export interface BatchConflict {
  index: number;
  old_path: string;
  new_path: string;
  kind: ConflictKind;
  other: string | null;
  /** The backend's own wording: "<file name>: <reason>". */
  text: string;
}

export interface BatchPreflight {
  conflicts: BatchConflict[];
}

/** The batch this process ran last, as last_batch answers it. */
export interface LastBatch {
  id: string | null;
  state: 'finished' | 'failed';
  done: number;
  stopped_at: { old_path: string; new_path: string } | null;
}
