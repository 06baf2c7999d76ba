import type { FileInfo, PlanEntry, RenameMode, TimeChoice } from '../../lib/types';
import { parseTimeText, type WallTime } from '../../lib/wallTime';

export const DEFAULT_DATE_FORMAT = 'YYYY-MM-DD HHmmss';
export const DEFAULT_DUPLICATE_SUFFIX = '(c)';

export interface PlannerSettings {
  prefer_date_taken: boolean;
  date_format: string;
  duplicate_suffix: string;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

type DateFields = Pick<WallTime, 'year' | 'month' | 'day' | 'hour' | 'minute' | 'second'>;

function fieldsOf(date: Date | DateFields): DateFields {
  if (!(date instanceof Date)) return date;
  return {
    year: date.getFullYear(),
    month: date.getMonth() + 1,
    day: date.getDate(),
    hour: date.getHours(),
    minute: date.getMinutes(),
    second: date.getSeconds(),
  };
}

/** Writes a time with the date_format tokens; an empty format is the default one. */
export function formatDateName(date: Date | DateFields, format: string): string {
  const t = fieldsOf(date);
  return (format || DEFAULT_DATE_FORMAT)
    .replaceAll('YYYY', String(t.year))
    .replaceAll('MM', pad2(t.month))
    .replaceAll('DD', pad2(t.day))
    .replaceAll('HH', pad2(t.hour))
    .replaceAll('mm', pad2(t.minute))
    .replaceAll('ss', pad2(t.second));
}

interface Chosen {
  time: WallTime;
  source: 'exif' | 'created' | 'modified';
}

function chooseTime(
  file: FileInfo,
  choice: TimeChoice | undefined,
  preferTaken: boolean,
): Chosen | null {
  const taken = parseTimeText(file.date_taken);
  const created = parseTimeText(file.date_created);
  const modified = parseTimeText(file.date_modified);
  if (choice === 'taken' && taken) return { time: taken, source: 'exif' };
  if (choice === 'modified' && modified) return { time: modified, source: 'modified' };
  if (preferTaken && taken) return { time: taken, source: 'exif' };
  // Earliest wins; a tie keeps the source listed first.
  let best: Chosen | null = taken ? { time: taken, source: 'exif' } : null;
  if (created && (!best || created.ms < best.time.ms)) best = { time: created, source: 'created' };
  if (modified && (!best || modified.ms < best.time.ms)) best = { time: modified, source: 'modified' };
  return best;
}

const NAME_FULL = /(\d{4})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})/;
const NAME_MINUTES = /(\d{4})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})(?!\d)/;
const NAME_DATE = /(\d{4})\D?(\d{2})\D?(\d{2})(?!\d)/;

/** The date written in a file name, as the stem of a new name; digits are taken as they stand. */
function stemFromName(name: string): { stem: string; padded: boolean } | null {
  let m = NAME_FULL.exec(name);
  if (m) return { stem: `${m[1]}-${m[2]}-${m[3]} ${m[4]}${m[5]}${m[6]}`, padded: false };
  m = NAME_MINUTES.exec(name);
  if (m) return { stem: `${m[1]}-${m[2]}-${m[3]} ${m[4]}${m[5]}00`, padded: true };
  m = NAME_DATE.exec(name);
  if (m) return { stem: `${m[1]}-${m[2]}-${m[3]} 000000`, padded: true };
  return null;
}

/**
 * The n-th duplicate suffix: every "c" becomes n. A suffix without "c" would
 * give the same text on every try, so from the second duplicate on it is
 * followed by "(n)".
 */
export function duplicateSuffix(suffix: string, n: number): string {
  const s = suffix || DEFAULT_DUPLICATE_SUFFIX;
  if (s.includes('c')) return s.replaceAll('c', String(n));
  return n === 1 ? s : `${s}(${n})`;
}

function uniqueName(candidate: string, taken: Set<string>, suffix: string): string {
  if (!taken.has(candidate)) return candidate;
  const dot = candidate.lastIndexOf('.');
  const stem = dot >= 0 ? candidate.slice(0, dot) : candidate;
  const ext = dot >= 0 ? candidate.slice(dot) : '';
  for (let n = 1; ; n++) {
    const name = stem + duplicateSuffix(suffix, n) + ext;
    if (!taken.has(name)) return name;
  }
}

export function folderPrefix(path: string): string {
  return path.slice(0, path.lastIndexOf('/') + 1);
}

/** The rename view's plan: one entry per selected file that can be named, in list order. */
export function planRenames(
  files: readonly FileInfo[],
  mode: RenameMode,
  selected: ReadonlySet<string>,
  timeChoices: ReadonlyMap<string, TimeChoice>,
  settings: PlannerSettings,
): PlanEntry[] {
  const handedOut = new Set<string>();
  const plan: PlanEntry[] = [];
  for (const file of files) {
    if (!selected.has(file.path)) continue;
    let candidate: string;
    let timeSource: string | undefined;
    let padded = false;
    if (mode === 'ByFileName') {
      const found = stemFromName(file.name);
      if (!found) continue;
      candidate = `${found.stem}.${file.ext}`;
      padded = found.padded;
    } else {
      const chosen = chooseTime(file, timeChoices.get(file.path), settings.prefer_date_taken);
      if (!chosen) continue;
      candidate = `${formatDateName(chosen.time, settings.date_format)}.${file.ext}`;
      timeSource = chosen.source;
    }
    const newName = uniqueName(candidate, handedOut, settings.duplicate_suffix);
    handedOut.add(newName);
    const entry: PlanEntry = {
      old_path: file.path,
      new_path: folderPrefix(file.path) + newName,
      old_name: file.name,
      new_name: newName,
      date_taken: file.date_taken,
      date_created: file.date_created,
      date_modified: file.date_modified,
      ...(timeSource !== undefined && { time_source: timeSource }),
      is_padded: padded,
    };
    plan.push(entry);
  }
  return plan;
}
