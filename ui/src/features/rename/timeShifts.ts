// Camera clock corrections. Each camera has at most one shift, and one more
// may cover every file (camera null); the planners add up the shifts that
// meet a file.
import type { FileInfo, TimeShift } from '../../lib/types';
import { parseTimeText, timeTextMs } from '../../lib/wallTime';

/** The sum of the shifts that meet a file of `camera` (null or absent: only those for every file). */
export function shiftFor(shifts: readonly TimeShift[], camera: string | null | undefined): number {
  let sum = 0;
  for (const shift of shifts) if (shift.camera === null || shift.camera === (camera ?? null)) sum += shift.seconds;
  return sum;
}

/** The shifts with `camera`'s set to `seconds`; 0 removes it. */
export function withShift(shifts: readonly TimeShift[], camera: string | null, seconds: number): TimeShift[] {
  const rest = shifts.filter((shift) => shift.camera !== camera);
  return seconds === 0 ? rest : [...rest, { camera, seconds }];
}

/**
 * The shift for a photo's camera that makes its capture time read `trueTime`
 * ("YYYY-MM-DD HH:MM:SS"), the shifts for every file kept; null when either
 * time is no time. A photo without a camera sets the shift for every file.
 */
export function shiftForTrueTime(shifts: readonly TimeShift[], file: FileInfo, trueTime: string): TimeShift | null {
  const taken = timeTextMs(file.date_taken);
  // "2024-01-02T09:30:00" as a date-time field writes it is read too.
  const wanted = parseTimeText(trueTime.trim().replace('T', ' '));
  if (taken === null || wanted === null) return null;
  const camera = file.camera ?? null;
  const others = camera === null ? 0 : shiftFor(shifts.filter((s) => s.camera === null), camera);
  return { camera, seconds: Math.round((wanted.ms - taken) / 1000) - others };
}

export interface OffsetParts {
  sign: 1 | -1;
  days: number;
  hours: number;
  minutes: number;
  seconds: number;
}

/** Seconds of ± days, hours, minutes and seconds; fields that are not whole numbers count as 0. */
export function offsetSeconds(parts: OffsetParts): number {
  const whole = (n: number) => (Number.isFinite(n) ? Math.trunc(Math.abs(n)) : 0);
  return parts.sign * (((whole(parts.days) * 24 + whole(parts.hours)) * 60 + whole(parts.minutes)) * 60 + whole(parts.seconds));
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "+01:00:00", "-2天 03:04:05": how a shift reads. */
export function shiftText(seconds: number): string {
  const sign = seconds < 0 ? '-' : '+';
  let rest = Math.abs(seconds);
  const days = Math.floor(rest / 86400);
  rest -= days * 86400;
  const clock = `${pad2(Math.floor(rest / 3600))}:${pad2(Math.floor((rest % 3600) / 60))}:${pad2(rest % 60)}`;
  return days > 0 ? `${sign}${days}天 ${clock}` : `${sign}${clock}`;
}

/** The cameras of a list, each once, in list order, with how many files each has. */
export function camerasOf(files: readonly FileInfo[]): { camera: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const file of files) if (file.camera) counts.set(file.camera, (counts.get(file.camera) ?? 0) + 1);
  return [...counts].map(([camera, count]) => ({ camera, count }));
}
