// Times written in file names, and how an old name's time compares with a new one's.

export type TimeMark = '=' | '≈' | '<' | '>';

const NAME_FULL = /(\d{4})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})/;
const NAME_MINUTES = /(\d{4})\D?(\d{2})\D?(\d{2})\D?(\d{2})\D?(\d{2})(?!\d)/;
const NAME_DATE = /(\d{4})\D?(\d{2})\D?(\d{2})(?!\d)/;

/** Only names that start with a date and a time are compared by time. */
const DATED_START = /^\d{4}\D\d{2}\D\d{2}\D\d{4,6}/;

function localDate(y: number, mo: number, d: number, h: number, mi: number, s: number): Date {
  const date = new Date(2000, 0, 1);
  // setFullYear keeps years below 100 (the Date constructor would add 1900)
  // and, like setHours, rolls out-of-range fields over.
  date.setFullYear(y, mo - 1, d);
  date.setHours(h, mi, s, 0);
  return date;
}

function nameMatch(name: string): RegExpExecArray | null {
  return NAME_FULL.exec(name) ?? NAME_MINUTES.exec(name) ?? NAME_DATE.exec(name);
}

// Missing groups (no seconds, no time) count as zero.
const group = (m: RegExpExecArray, i: number) => (m[i] === undefined ? 0 : Number(m[i]));

function matchDate(m: RegExpExecArray): Date {
  return localDate(group(m, 1), group(m, 2), group(m, 3), group(m, 4), group(m, 5), group(m, 6));
}

/** The local time written in a name, or null when none is found. */
export function nameTime(name: string): Date | null {
  const m = nameMatch(name);
  return m ? matchDate(m) : null;
}

const digitAt = (t: string, i: number) => {
  const c = t.charCodeAt(i);
  return c >= 48 && c <= 57;
};
const num2 = (t: string, i: number) => (t.charCodeAt(i) - 48) * 10 + (t.charCodeAt(i + 1) - 48);
const LEADING_DIGITS = [0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16];

/**
 * A name that starts "dddd?dd?dd?dddddd" (each "?" one non-digit): the full
 * pattern then matches right at the start, so its fields sit at fixed places
 * and are read without running the patterns. Else NaN.
 */
function leadingTimeMs(t: string): number {
  if (t.length < 17 || digitAt(t, 4) || digitAt(t, 7) || digitAt(t, 10)) return NaN;
  for (const i of LEADING_DIGITS) if (!digitAt(t, i)) return NaN;
  return localDate(num2(t, 0) * 100 + num2(t, 2), num2(t, 5), num2(t, 8), num2(t, 11), num2(t, 13), num2(t, 15)).getTime();
}

function nameMs(name: string): number | null {
  const fast = leadingTimeMs(name);
  if (!Number.isNaN(fast)) return fast;
  const m = nameMatch(name);
  return m ? matchDate(m).getTime() : null;
}

/** Seconds from the old name's time to the new name's, when both names carry one. */
function nameDelta(oldName: string, newName: string): number | null {
  if (!DATED_START.test(oldName)) return null;
  const a = nameMs(oldName);
  if (a === null) return null;
  const b = nameMs(newName);
  if (b === null) return null;
  return (b - a) / 1000;
}

function sameFromDelta(oldName: string, newName: string, tolerance: number, d: number | null): boolean {
  if (oldName === newName) return true;
  return tolerance > 0 && d !== null && Math.abs(d) <= tolerance;
}

function markFromDelta(oldName: string, newName: string, tolerance: number, d: number | null): TimeMark | null {
  if (!(tolerance > 0)) return oldName === newName ? '=' : null;
  if (d === null) return null;
  if (d === 0) return '=';
  if (Math.abs(d) <= tolerance) return '≈';
  return d > tolerance ? '<' : '>';
}

/** Whether the old name already stands for the new name's time, within the tolerance. */
export function sameTime(oldName: string, newName: string, tolerance: number): boolean {
  if (oldName === newName) return true;
  if (!(tolerance > 0)) return false;
  return sameFromDelta(oldName, newName, tolerance, nameDelta(oldName, newName));
}

export function timeMark(oldName: string, newName: string, tolerance: number): TimeMark | null {
  if (!(tolerance > 0)) return oldName === newName ? '=' : null;
  return markFromDelta(oldName, newName, tolerance, nameDelta(oldName, newName));
}

/** Both tests at once, reading each name's time only once. */
export function compareNames(oldName: string, newName: string, tolerance: number): { same: boolean; mark: TimeMark | null } {
  const d = tolerance > 0 ? nameDelta(oldName, newName) : null;
  return { same: sameFromDelta(oldName, newName, tolerance, d), mark: markFromDelta(oldName, newName, tolerance, d) };
}
