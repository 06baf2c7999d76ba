import { companionGroups, memberRest, nameOf } from '../../lib/companions';
import type { RenameOperation, FileInfo, PathFilter, PlanEntry, RenameMode, TimeChoice, TimeShift } from '../../lib/types';
import { finish } from '../../lib/slices';
import { readTimeFields, shiftFields, timeTextMs, type WallFields, type WallTime } from '../../lib/wallTime';
import { folderPrefix } from '../../lib/windowsPath';
import { shiftFor } from './timeShifts';

export const DEFAULT_DATE_FORMAT = 'YYYY-MM-DD HHmmss';
export const DEFAULT_DUPLICATE_SUFFIX = '(c)';

export interface PlannerSettings {
  prefer_date_taken: boolean;
  date_format: string;
  duplicate_suffix: string;
  /** Camera clock corrections; none when absent. */
  time_shifts?: readonly TimeShift[];
  /**
   * Companions are kept: a stem given to one file or group is then taken for
   * every other, or camera A's "x.jpg" and camera B's "x.cr2" would be read
   * back as one group. Off when absent.
   */
  keep_companions?: boolean;
}

/** The rest that stands for a stem itself: no file name holds a "/". */
const STEM_MARK = '/';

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

// Where a naming time came from; numbers so choosing allocates nothing per file.
const NO_TIME = 0;
const FROM_TAKEN = 1;
const FROM_CREATED = 2;
const FROM_MODIFIED = 3;
const SOURCE_NAMES = ['', 'exif', 'created', 'modified'];

/** The time a file is named after, as one of the FROM_ codes; NO_TIME when it has none. `shift` moves the capture time first. */
function chooseTime(file: FileInfo, choice: TimeChoice | undefined, preferTaken: boolean, shift: number): number {
  // Each text is read only once it can decide the answer.
  const takenMs = timeTextMs(file.date_taken);
  const taken = takenMs === null ? null : takenMs + shift * 1000;
  if (choice === 'taken' && taken !== null) return FROM_TAKEN;
  const modified = timeTextMs(file.date_modified);
  if (choice === 'modified' && modified !== null) return FROM_MODIFIED;
  if (preferTaken && taken !== null) return FROM_TAKEN;
  // Earliest wins; a tie keeps the source listed first.
  const created = timeTextMs(file.date_created);
  let best = taken !== null ? FROM_TAKEN : NO_TIME;
  let bestMs = taken ?? 0;
  if (created !== null && (best === NO_TIME || created < bestMs)) {
    best = FROM_CREATED;
    bestMs = created;
  }
  if (modified !== null && (best === NO_TIME || modified < bestMs)) best = FROM_MODIFIED;
  return best;
}

function chosenText(file: FileInfo, source: number): string {
  return (source === FROM_TAKEN ? file.date_taken : source === FROM_CREATED ? file.date_created : file.date_modified)!;
}

// "u": a separator is one character, so one outside the BMP is never cut in half.
const NAME_PATTERNS: readonly { re: RegExp; padded: boolean }[] = [
  { re: /(\d{4})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})/gu, padded: false },
  { re: /(\d{4})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})(?!\d)/gu, padded: true },
  { re: /(\d{4})\D?(\d{2})\D?(\d{2})(?!\d)/gu, padded: true },
];

const DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function existsInCalendar(y: number, mo: number, d: number, h: number, mi: number, s: number): boolean {
  const leap = (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
  return mo >= 1 && mo <= 12 && d >= 1 && d <= (mo === 2 && leap ? 29 : DAYS_IN_MONTH[mo - 1]) && h < 24 && mi < 60 && s < 60;
}

/**
 * The first date written in a file name that exists in the calendar, as the
 * stem of a new name. Digits that do not form a real date are no date: the
 * search goes on after their first digit, then with the shorter patterns.
 */
function stemFromName(name: string): { stem: string; padded: boolean } | null {
  for (const { re, padded } of NAME_PATTERNS) {
    re.lastIndex = 0;
    for (let m = re.exec(name); m; m = re.exec(name)) {
      const [, y, mo, d, h = '00', mi = '00', s = '00'] = m;
      if (existsInCalendar(Number(y), Number(mo), Number(d), Number(h), Number(mi), Number(s))) {
        return { stem: `${y}-${mo}-${d} ${h}${mi}${s}`, padded };
      }
      // A match starts with an ASCII digit, so one unit on is a character boundary.
      re.lastIndex = m.index + 1;
    }
  }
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
 * Hands out the first free name for a candidate. Names handed out are never
 * given back, so the numbers already found taken for a candidate stay taken:
 * the search resumes where it last stopped, which keeps a folder of thousands
 * of files sharing one second linear instead of quadratic.
 */
function claimName(candidate: string, taken: Set<string>, nextNumber: Map<string, number>, suffix: string): string {
  // Adding and checking the size looks the name up once on the usual, free path.
  const before = taken.size;
  if (taken.add(candidate).size !== before) return candidate;
  const dot = candidate.lastIndexOf('.');
  const stem = dot >= 0 ? candidate.slice(0, dot) : candidate;
  const ext = dot >= 0 ? candidate.slice(dot) : '';
  for (let n = nextNumber.get(candidate) ?? 1; ; n++) {
    const name = stem + duplicateSuffix(suffix, n) + ext;
    if (!taken.has(name)) {
      taken.add(name);
      nextNumber.set(candidate, n + 1);
      return name;
    }
  }
}

/**
 * What a plan has handed out: names, and with companions kept the stems
 * taken. A stem is a part named stem + STEM_MARK; it is held as the stem in
 * a set of its own, so a lone file's stem needs no second text joined with
 * the mark (with 100,000 files that was as many texts more, each in the set).
 */
class Claimed {
  readonly names = new Set<string>();
  readonly stems = new Set<string>();
  has(base: string, rest: string): boolean {
    return rest === STEM_MARK ? this.stems.has(base) : this.names.has(base + rest);
  }
  add(base: string, rest: string): void {
    if (rest === STEM_MARK) this.stems.add(base);
    else this.names.add(base + rest);
  }
}

/**
 * Hands out one name for a whole group: the first number (none, then 1, 2,
 * ...) at which the name of every part is free; part i is named stem + that
 * suffix + rests[i]. Each part keeps its own resume point, which stays valid
 * because every number below it was found taken for that part. Answers the
 * names claimed, in the order of the rests.
 */
function claimGroup(
  stem: string,
  rests: readonly string[],
  claimed: Claimed,
  nextNumber: Map<string, number>,
  suffixes: SuffixTexts,
): string[] {
  if (rests.every((rest) => !claimed.has(stem, rest))) {
    for (const rest of rests) claimed.add(stem, rest);
    return rests.map((rest) => stem + rest);
  }
  // The resume points are keyed by each part's plain name.
  const plain = rests.map((rest) => stem + rest);
  // The first free number of each part from where its last search stopped.
  const firstFree: number[] = [];
  let n = 1;
  for (let i = 0; i < rests.length; i++) {
    let k = nextNumber.get(plain[i]) ?? 1;
    while (claimed.has(stem + suffixes.get(k), rests[i])) k++;
    firstFree.push(k);
    if (k > n) n = k;
  }
  for (;; n++) {
    const numbered = stem + suffixes.get(n);
    if (!rests.every((rest) => !claimed.has(numbered, rest))) continue;
    for (let i = 0; i < rests.length; i++) {
      claimed.add(numbered, rests[i]);
      nextNumber.set(plain[i], firstFree[i] === n ? n + 1 : firstFree[i]);
    }
    return rests.map((rest) => numbered + rest);
  }
}

/**
 * claimGroup for a file alone whose stem is one more part: the same numbers,
 * without the group's arrays, since with companions kept every lone file of
 * a camera roll comes this way. Every candidate has a ".".
 */
function claimWithStem(candidate: string, claimed: Claimed, nextNumber: Map<string, number>, suffixes: SuffixTexts): string {
  const { names, stems } = claimed;
  const dot = candidate.lastIndexOf('.');
  const stem = candidate.slice(0, dot);
  if (!names.has(candidate) && !stems.has(stem)) {
    names.add(candidate);
    stems.add(stem);
    return candidate;
  }
  const ext = candidate.slice(dot);
  // The stem's resume point has the key a group's stem part has.
  const mark = stem + STEM_MARK;
  let free = nextNumber.get(candidate) ?? 1;
  while (names.has(stem + suffixes.get(free) + ext)) free++;
  let freeMark = nextNumber.get(mark) ?? 1;
  while (stems.has(stem + suffixes.get(freeMark))) freeMark++;
  for (let n = Math.max(free, freeMark); ; n++) {
    const numbered = stem + suffixes.get(n);
    const name = numbered + ext;
    if (names.has(name) || stems.has(numbered)) continue;
    names.add(name);
    stems.add(numbered);
    nextNumber.set(candidate, free === n ? n + 1 : free);
    nextNumber.set(mark, freeMark === n ? n + 1 : freeMark);
    return name;
  }
}

/** The duplicate suffixes of one plan, each written once. */
class SuffixTexts {
  private readonly texts: string[] = [];
  constructor(private readonly suffix: string) {}
  get(n: number): string {
    return (this.texts[n] ??= duplicateSuffix(this.suffix, n));
  }
}

/**
 * What follows the main's stem in each member's name, after the main's own
 * rest. A rest equal to an earlier one (IMG_1.xmp beside img_1.xmp) would
 * give one name twice and no number could part them: such a member keeps
 * its name, and is left out.
 */
function groupRests(mainName: string, mainRest: string, members: readonly string[]): { rests: string[]; paths: string[] } {
  const rests = [mainRest];
  const paths: string[] = [];
  for (const path of members) {
    const rest = memberRest(nameOf(path), mainName);
    if (rests.includes(rest)) continue;
    rests.push(rest);
    paths.push(path);
  }
  return { rests, paths };
}

/** Where a planned file goes: its own folder, under the new name. */
export function newPathOf(entry: Pick<PlanEntry, 'old_path' | 'new_name'>): string {
  return folderPrefix(entry.old_path) + entry.new_name;
}

/** Every file: the view plans the whole list, and a set of 100,000 paths for it is megabytes. */
export const EVERY_FILE: PathFilter = { has: () => true };

/** The rename view's plan: one entry per selected file that can be named, in list order. */
export function planRenames(
  files: readonly FileInfo[],
  mode: RenameMode,
  selected: PathFilter,
  timeChoices: ReadonlyMap<string, TimeChoice>,
  settings: PlannerSettings,
): PlanEntry[] {
  return finish(planRenamesInSteps(files, mode, selected, timeChoices, settings));
}

/** Files planned between two pauses of planRenamesInSteps. */
export const PLAN_STEP = 256;

/**
 * planRenames as steps: pauses after every PLAN_STEP files, so a long list can
 * be planned a slice at a time between frames. The plan is the return value.
 */
export function* planRenamesInSteps(
  files: readonly FileInfo[],
  mode: RenameMode,
  selected: PathFilter,
  timeChoices: ReadonlyMap<string, TimeChoice>,
  settings: PlannerSettings,
): Generator<void, PlanEntry[], void> {
  const claimed = new Claimed();
  const nextNumber = new Map<string, number>();
  const format = compileFormat(settings.date_format || DEFAULT_DATE_FORMAT);
  // One field record and one piece list for every file: a name is joined in a
  // single step instead of through a string per piece.
  const fields: WallFields = { year: 0, month: 0, day: 0, hour: 0, minute: 0, second: 0 };
  const pieces: string[] = new Array<string>(format.length + 2).fill('.');
  const byName = mode === 'ByFileName';
  const shifts = settings.time_shifts ?? [];
  // Members are planned with their main, never alone.
  const { mainOf } = companionGroups(files);
  const grouped = mainOf.size > 0;
  const wholeStems = settings.keep_companions === true;
  const suffixes = grouped || wholeStems ? new SuffixTexts(settings.duplicate_suffix) : null;
  const plan: PlanEntry[] = [];
  let untilPause = PLAN_STEP;
  for (const file of files) {
    if (--untilPause === 0) {
      untilPause = PLAN_STEP;
      yield;
    }
    const path = file.path;
    if (!selected.has(path) || (grouped && mainOf.has(path))) continue;
    let candidate: string;
    let source = NO_TIME;
    let padded = false;
    let shift = 0;
    if (byName) {
      const found = stemFromName(file.name);
      if (!found) continue;
      candidate = `${found.stem}.${file.ext}`;
      padded = found.padded;
    } else {
      const fileShift = shifts.length === 0 ? 0 : shiftFor(shifts, file.camera);
      source = chooseTime(file, timeChoices.get(path), settings.prefer_date_taken, fileShift);
      if (source === NO_TIME) continue;
      readTimeFields(chosenText(file, source), fields);
      if (source === FROM_TAKEN && fileShift !== 0) {
        shift = fileShift;
        shiftFields(fields, shift);
      }
      for (let i = 0; i < format.length; i++) {
        const p = format[i];
        pieces[i] = typeof p === 'string' ? p : p(fields);
      }
      // pieces[format.length] stays "."; join would write a missing extension as "", not "undefined".
      pieces[format.length + 1] = `${file.ext}`;
      candidate = pieces.join('');
    }
    const members = file.companions;
    let newName: string;
    let companions: RenameOperation[] | null = null;
    if ((members === undefined || members.length === 0) && !wholeStems) {
      newName = claimName(candidate, claimed.names, nextNumber, settings.duplicate_suffix);
    } else if (members === undefined || members.length === 0) {
      newName = claimWithStem(candidate, claimed, nextNumber, suffixes!);
    } else {
      const dot = candidate.lastIndexOf('.');
      const { rests, paths } = groupRests(file.name, candidate.slice(dot), members);
      if (wholeStems) rests.push(STEM_MARK);
      const names = claimGroup(candidate.slice(0, dot), rests, claimed, nextNumber, suffixes!);
      newName = names[0];
      // A companion lives in its main's folder.
      const prefix = folderPrefix(path);
      companions = paths.map((memberPath, i) => ({
        old_path: memberPath,
        new_path: prefix + names[i + 1],
        old_name: nameOf(memberPath),
        new_name: names[i + 1],
      }));
    }
    // Both shapes are written whole, so entries never change shape after they are made.
    const entry: PlanEntry =
      source === NO_TIME
        ? { old_path: path, old_name: file.name, new_name: newName, is_padded: padded }
        : {
            old_path: path,
            old_name: file.name,
            new_name: newName,
            time_source: source === FROM_TAKEN && file.date_taken_source === 'sidecar' ? 'sidecar' : SOURCE_NAMES[source],
            is_padded: padded,
          };
    // Only a main with companions has the key, only a corrected time the shift.
    const whole = companions === null || companions.length === 0 ? entry : { ...entry, companions };
    plan.push(shift === 0 ? whole : { ...whole, time_shift: shift });
  }
  return plan;
}
