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

/** The local time written in a name, or null when none is found. */
export function nameTime(name: string): Date | null {
  let m = NAME_FULL.exec(name);
  if (!m) m = NAME_MINUTES.exec(name);
  if (!m) m = NAME_DATE.exec(name);
  if (!m) return null;
  const [y, mo, d, h = 0, mi = 0, s = 0] = m.slice(1).map((g) => (g === undefined ? 0 : Number(g)));
  return localDate(y, mo, d, h, mi, s);
}

/** Seconds from the old name's time to the new name's, when both names carry one. */
function nameDelta(oldName: string, newName: string): number | null {
  if (!DATED_START.test(oldName)) return null;
  const a = nameTime(oldName);
  const b = nameTime(newName);
  if (!a || !b) return null;
  return (b.getTime() - a.getTime()) / 1000;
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
