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

const TIME_TEXT = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/;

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

/** The `ms` of a time text, or null: orders times without building a WallTime. */
export function timeTextMs(text: string | null | undefined): number | null {
  if (typeof text !== 'string' || !TIME_TEXT.test(text)) return null;
  const year = num2(text, 0) * 100 + num2(text, 2);
  const month = num2(text, 5);
  const day = num2(text, 8);
  const hour = num2(text, 11);
  const minute = num2(text, 14);
  const second = num2(text, 17);
  if (!validFields(year, month, day, hour, minute, second)) return makeWallTime(year, month, day, hour, minute, second).ms;
  return ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60_000 + second * 1000;
}

/** Reads "2024-01-02 03:04:05"; anything else (or null) is no time. */
export function parseTimeText(text: string | null | undefined): WallTime | null {
  if (typeof text !== 'string' || !TIME_TEXT.test(text)) return null;
  const year = num2(text, 0) * 100 + num2(text, 2);
  const month = num2(text, 5);
  const day = num2(text, 8);
  const hour = num2(text, 11);
  const minute = num2(text, 14);
  const second = num2(text, 17);
  // Out-of-range fields are rare; let the calendar roll them over.
  if (!validFields(year, month, day, hour, minute, second)) return makeWallTime(year, month, day, hour, minute, second);
  const ms = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60_000 + second * 1000;
  return { year, month, day, hour, minute, second, ms };
}
