import type { FileInfo, PlanEntry, RenameMode, TimeChoice } from '../../lib/types';
import { parseTimeText, timeTextMs, type WallTime } from '../../lib/wallTime';

export const DEFAULT_DATE_FORMAT = 'YYYY-MM-DD HHmmss';
export const DEFAULT_DUPLICATE_SUFFIX = '(c)';

export interface PlannerSettings {
  prefer_date_taken: boolean;
  date_format: string;
  duplicate_suffix: string;
}

const TWO_DIGITS = Array.from({ length: 100 }, (_, i) => String(i).padStart(2, '0'));
// Fields are below 100 except after a roll-over into a far year; those take the slow path.
const pad2 = (n: number) => TWO_DIGITS[n] ?? String(n).padStart(2, '0');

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

type Part = string | ((t: DateFields) => string);

const TOKENS: Record<string, { length: number; write: (t: DateFields) => string }> = {
  Y: { length: 4, write: (t) => String(t.year) },
  M: { length: 2, write: (t) => pad2(t.month) },
  D: { length: 2, write: (t) => pad2(t.day) },
  H: { length: 2, write: (t) => pad2(t.hour) },
  m: { length: 2, write: (t) => pad2(t.minute) },
  s: { length: 2, write: (t) => pad2(t.second) },
};

/**
 * Splits a format into literal text and fields once. Replacing "YYYY", "MM",
 * "DD", "HH", "mm", "ss" one after another at every occurrence only ever
 * touches runs of one letter, and writes digits, which never join or split
 * another run; so each run of a token letter of length L holds floor(L / k)
 * tokens followed by L mod k plain letters.
 */
function compileFormat(format: string): Part[] {
  const parts: Part[] = [];
  let literal = '';
  for (let i = 0; i < format.length; ) {
    const c = format[i];
    let j = i;
    while (j < format.length && format[j] === c) j++;
    const token = TOKENS[c];
    if (token) {
      const count = Math.floor((j - i) / token.length);
      for (let k = 0; k < count; k++) {
        if (literal) parts.push(literal);
        literal = '';
        parts.push(token.write);
      }
      literal += c.repeat((j - i) % token.length);
    } else {
      literal += format.slice(i, j);
    }
    i = j;
  }
  if (literal) parts.push(literal);
  return parts;
}

function writeParts(parts: Part[], t: DateFields): string {
  let out = '';
  for (const p of parts) out += typeof p === 'string' ? p : p(t);
  return out;
}

/** Writes a time with the date_format tokens; an empty format is the default one. */
export function formatDateName(date: Date | DateFields, format: string): string {
  return writeParts(compileFormat(format || DEFAULT_DATE_FORMAT), fieldsOf(date));
}

type Source = 'exif' | 'created' | 'modified';

/** The time a file is named after, and where it came from; null when it has none. */
function chooseTime(file: FileInfo, choice: TimeChoice | undefined, preferTaken: boolean): [string, Source] | null {
  const taken = timeTextMs(file.date_taken);
  const modified = timeTextMs(file.date_modified);
  if (choice === 'taken' && taken !== null) return [file.date_taken!, 'exif'];
  if (choice === 'modified' && modified !== null) return [file.date_modified!, 'modified'];
  if (preferTaken && taken !== null) return [file.date_taken!, 'exif'];
  // Earliest wins; a tie keeps the source listed first.
  const created = timeTextMs(file.date_created);
  let best: Source | null = taken !== null ? 'exif' : null;
  let bestMs = taken ?? 0;
  if (created !== null && (best === null || created < bestMs)) [best, bestMs] = ['created', created];
  if (modified !== null && (best === null || modified < bestMs)) [best, bestMs] = ['modified', modified];
  if (best === null) return null;
  const text = best === 'exif' ? file.date_taken! : best === 'created' ? file.date_created! : file.date_modified!;
  return [text, best];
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

/**
 * The first free name for a candidate. Names handed out are never given back,
 * so the numbers already found taken for a candidate stay taken: the search
 * resumes where it last stopped, which keeps a folder of thousands of files
 * sharing one second linear instead of quadratic.
 */
function uniqueName(candidate: string, taken: Set<string>, nextNumber: Map<string, number>, suffix: string): string {
  if (!taken.has(candidate)) return candidate;
  const dot = candidate.lastIndexOf('.');
  const stem = dot >= 0 ? candidate.slice(0, dot) : candidate;
  const ext = dot >= 0 ? candidate.slice(dot) : '';
  for (let n = nextNumber.get(candidate) ?? 1; ; n++) {
    const name = stem + duplicateSuffix(suffix, n) + ext;
    if (!taken.has(name)) {
      nextNumber.set(candidate, n + 1);
      return name;
    }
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
  const nextNumber = new Map<string, number>();
  const format = compileFormat(settings.date_format || DEFAULT_DATE_FORMAT);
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
      candidate = `${writeParts(format, parseTimeText(chosen[0])!)}.${file.ext}`;
      timeSource = chosen[1];
    }
    const newName = uniqueName(candidate, handedOut, nextNumber, settings.duplicate_suffix);
    handedOut.add(newName);
    const entry = {
      old_path: file.path,
      new_path: folderPrefix(file.path) + newName,
      old_name: file.name,
      new_name: newName,
      date_taken: file.date_taken,
      date_created: file.date_created,
      date_modified: file.date_modified,
    } as PlanEntry;
    if (timeSource !== undefined) entry.time_source = timeSource;
    entry.is_padded = padded;
    plan.push(entry);
  }
  return plan;
}
