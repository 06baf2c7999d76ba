// Companions: sidecars, RAW twins and Live Photo movies that go wherever
// their main file goes. The scan names them in the main's `companions`; a
// companion the scan also lists as its own entry is a member all the same,
// never a row or a plan entry of its own.
import kinds from '../../../src/utils/media_kinds.json';
import type { FileInfo } from './types';
import { lastSeparator } from './windowsPath';

const RAW_EXTS: ReadonlySet<string> = new Set(kinds.scan_raw);
const SIDECAR_EXTS: ReadonlySet<string> = new Set(kinds.sidecar);
const PHOTO_EXTS: ReadonlySet<string> = new Set(kinds.companion_photo);
const MOVIE_EXTS: ReadonlySet<string> = new Set(kinds.companion_movie);

const NONE: readonly string[] = [];

/** The last part of a path. */
export function nameOf(path: string): string {
  return path.slice(lastSeparator(path) + 1);
}

function extOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

/** Length of a main's name before its last "." (the whole name without one). */
export function stemLength(mainName: string): number {
  const dot = mainName.lastIndexOf('.');
  return dot > 0 ? dot : mainName.length;
}

/**
 * What follows the main's stem in a member's name. An export JSON named
 * otherwise (cut short, or IMG_1.JPG(1).json beside IMG_1(1).JPG) takes the
 * main's own rest and ".json", a name the backend's sidecar lookup finds.
 */
export function memberRest(memberName: string, mainName: string): string {
  const length = stemLength(mainName);
  if (memberName.toLowerCase().endsWith('.json') && memberName.length > 5) {
    const extendsStem =
      memberName.length > length &&
      memberName[length] === '.' &&
      asciiLower(memberName.slice(0, length)) === asciiLower(mainName.slice(0, length));
    if (!extendsStem) return `${mainName.slice(length)}.json`;
  }
  return memberName.slice(Math.min(length, memberName.length));
}

const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

/** The paths that go with a file. */
export function membersOf(file: FileInfo): readonly string[] {
  return file.companions ?? NONE;
}

export interface CompanionGroups {
  /** Member path → its main's path. Empty when the list has no groups. */
  mainOf: ReadonlyMap<string, string>;
  /** The files shown as rows: every file that is no member, in list order. */
  rows: readonly FileInfo[];
  /** How many files and groups the rows hold. */
  counts: ListCounts;
}

export interface ListCounts {
  /** Rows and their companions (listed or not). */
  files: number;
  /** Rows: a file with its companions is one group, a file without any a group of its own. */
  groups: number;
  /** Rows that have companions. */
  withCompanions: number;
}

const cache = new WeakMap<readonly FileInfo[], CompanionGroups>();

/** The groups of a scanned list; worked out once per list. */
export function companionGroups(files: readonly FileInfo[]): CompanionGroups {
  const known = cache.get(files);
  if (known) return known;
  const mainOf = new Map<string, string>();
  for (const file of files) {
    const members = file.companions;
    if (members === undefined || members.length === 0) continue;
    for (const member of members) mainOf.set(member, file.path);
  }
  const rows = mainOf.size === 0 ? files : files.filter((file) => !mainOf.has(file.path));
  const groups: CompanionGroups = { mainOf, rows, counts: countsOf(rows) };
  cache.set(files, groups);
  return groups;
}

export function countsOf(rows: readonly FileInfo[]): ListCounts {
  let files = rows.length;
  let withCompanions = 0;
  for (const row of rows) {
    const n = row.companions?.length ?? 0;
    files += n;
    if (n > 0) withCompanions++;
  }
  return { files, groups: rows.length, withCompanions };
}

/** How the size of a list reads; groups are named only when some row has companions. */
export function countText(counts: ListCounts): string {
  return counts.withCompanions > 0 ? `共 ${counts.files} 个文件，${counts.groups} 组` : `共 ${counts.files} 个文件`;
}

export type CompanionBadge = 'RAW' | 'XMP' | 'AAE' | 'THM' | 'JSON' | '实况';

const BADGE_ORDER: readonly CompanionBadge[] = ['RAW', 'XMP', 'AAE', 'THM', 'JSON', '实况'];

/** What a main's companions are, each kind once, in a fixed order. */
export function companionBadges(main: FileInfo): CompanionBadge[] {
  const members = membersOf(main);
  if (members.length === 0) return [];
  const found = new Set<CompanionBadge>();
  const livePhoto = PHOTO_EXTS.has(main.ext.toLowerCase());
  for (const member of members) {
    const ext = extOf(nameOf(member));
    if (RAW_EXTS.has(ext)) found.add('RAW');
    else if (SIDECAR_EXTS.has(ext)) found.add(ext.toUpperCase() as CompanionBadge);
    else if (ext === 'json') found.add('JSON');
    else if (livePhoto && MOVIE_EXTS.has(ext)) found.add('实况');
  }
  return BADGE_ORDER.filter((badge) => found.has(badge));
}

/** How many companions go along with the given rows. */
export function companionCountOf(files: readonly FileInfo[], paths: readonly string[]): number {
  const wanted = new Set(paths);
  let count = 0;
  for (const file of files) if (wanted.has(file.path)) count += file.companions?.length ?? 0;
  return count;
}
