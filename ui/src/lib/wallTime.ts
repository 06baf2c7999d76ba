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

/** Reads "2024-01-02 03:04:05"; anything else (or null) is no time. */
export function parseTimeText(text: string | null | undefined): WallTime | null {
  if (typeof text !== 'string') return null;
  const m = TIME_TEXT.exec(text);
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  return makeWallTime(y, mo, d, h, mi, s);
}
