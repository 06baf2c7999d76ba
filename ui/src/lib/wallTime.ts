// Times cross the command boundary as local wall-clock texts without a zone.
// Planning works on those wall-clock fields directly: going through a real
// local instant would move a time that falls into a daylight-saving gap by an
// hour, and the file would be named after a time it never carried.

export interface WallTime {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
  /** Milliseconds of the same fields read as UTC: orders and subtracts wall times. */
  ms: number;
}

const isDigit = (c: number) => c >= 48 && c <= 57;
const digitsAt = (t: string, i: number) => isDigit(t.charCodeAt(i)) && isDigit(t.charCodeAt(i + 1));

/** Whether a text has the "YYYY-MM-DD HH:MM:SS" form (fields may still be out of range). */
function isTimeText(text: string | null | undefined): text is string {
  return (
    typeof text === 'string' &&
    text.length === 19 &&
    text.charCodeAt(4) === 45 &&
    text.charCodeAt(7) === 45 &&
    text.charCodeAt(10) === 32 &&
    text.charCodeAt(13) === 58 &&
    text.charCodeAt(16) === 58 &&
    digitsAt(text, 0) &&
    digitsAt(text, 2) &&
    digitsAt(text, 5) &&
    digitsAt(text, 8) &&
    digitsAt(text, 11) &&
    digitsAt(text, 14) &&
    digitsAt(text, 17)
  );
}

/** Builds a wall time; out-of-range fields roll over like calendar arithmetic. */
export function makeWallTime(
  year: number,
  month: number,
  day: number,
  hour = 0,
  minute = 0,
  second = 0,
): WallTime {
  const d = new Date(0);
  // setUTCFullYear keeps years below 100 as they are (Date.UTC would add 1900).
  d.setUTCFullYear(year, month - 1, day);
  d.setUTCHours(hour, minute, second, 0);
  return {
    year: d.getUTCFullYear(),
    month: d.getUTCMonth() + 1,
    day: d.getUTCDate(),
    hour: d.getUTCHours(),
    minute: d.getUTCMinutes(),
    second: d.getUTCSeconds(),
    ms: d.getTime(),
  };
}

const DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const isLeap = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;

/** Days from 1970-01-01 to a valid proleptic Gregorian date. */
function daysFromCivil(y: number, m: number, d: number): number {
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400);
  const yoe = yy - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

const num2 = (t: string, i: number) => (t.charCodeAt(i) - 48) * 10 + (t.charCodeAt(i + 1) - 48);

function validFields(year: number, month: number, day: number, hour: number, minute: number, second: number): boolean {
  return (
    month >= 1 &&
    month <= 12 &&
    day >= 1 &&
    day <= (month === 2 && isLeap(year) ? 29 : DAYS_IN_MONTH[month - 1]) &&
    hour < 24 &&
    minute < 60 &&
    second < 60
  );
}

export type WallFields = Omit<WallTime, 'ms'>;

function setFields(
  into: WallFields,
  year: number,
  month: number,
  day: number,
  hour: number,
  minute: number,
  second: number,
): void {
  into.year = year;
  into.month = month;
  into.day = day;
  into.hour = hour;
  into.minute = minute;
  into.second = second;
}

/**
 * Reads a time text's fields into `into`, out-of-range fields rolled over by
 * the calendar, and says whether it was a time: the planners reuse one record
 * over thousands of files instead of building a WallTime for each.
 */
export function readTimeFields(text: string | null | undefined, into: WallFields): boolean {
  if (!isTimeText(text)) return false;
  const year = num2(text, 0) * 100 + num2(text, 2);
  const month = num2(text, 5);
  const day = num2(text, 8);
  const hour = num2(text, 11);
  const minute = num2(text, 14);
  const second = num2(text, 17);
  // Out-of-range fields are rare; let the calendar roll them over.
  if (validFields(year, month, day, hour, minute, second)) {
    setFields(into, year, month, day, hour, minute, second);
  } else {
    const t = makeWallTime(year, month, day, hour, minute, second);
    setFields(into, t.year, t.month, t.day, t.hour, t.minute, t.second);
  }
  return true;
}

/** The `ms` of valid fields. */
function fieldsMs(t: WallFields): number {
  return ((daysFromCivil(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute) * 60_000 + t.second * 1000;
}

const scratch: WallFields = { year: 0, month: 0, day: 0, hour: 0, minute: 0, second: 0 };

/** The `ms` of a time text, or null: orders times without building a WallTime. */
export function timeTextMs(text: string | null | undefined): number | null {
  return readTimeFields(text, scratch) ? fieldsMs(scratch) : null;
}

/** Reads "2024-01-02 03:04:05"; anything else (or null) is no time. */
export function parseTimeText(text: string | null | undefined): WallTime | null {
  const f: WallFields = { year: 0, month: 0, day: 0, hour: 0, minute: 0, second: 0 };
  if (!readTimeFields(text, f)) return null;
  return { year: f.year, month: f.month, day: f.day, hour: f.hour, minute: f.minute, second: f.second, ms: fieldsMs(f) };
}

/** Moves read fields by whole seconds, rolled over by the calendar. */
export function shiftFields(into: WallFields, seconds: number): void {
  if (seconds === 0) return;
  const t = makeWallTime(into.year, into.month, into.day, into.hour, into.minute, into.second + seconds);
  setFields(into, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

/** A time text moved by whole seconds, or null when it is no time. */
export function shiftedTime(text: string | null | undefined, seconds: number): WallTime | null {
  const t = parseTimeText(text);
  if (t === null || seconds === 0) return t;
  return makeWallTime(t.year, t.month, t.day, t.hour, t.minute, t.second + seconds);
}
