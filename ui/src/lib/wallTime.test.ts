import { describe, expect, it } from 'vitest';
import { parseTimeText, readTimeFields, timeTextMs, type WallFields } from './wallTime';

const utc = (y: number, mo: number, d: number, h: number, mi: number, s: number) => {
  const t = new Date(0);
  t.setUTCFullYear(y, mo - 1, d);
  t.setUTCHours(h, mi, s, 0);
  return t.getTime();
};

describe('time texts', () => {
  it.each([
    ['2024-01-02 03:04:05', [2024, 1, 2, 3, 4, 5]],
    ['0099-12-31 23:59:59', [99, 12, 31, 23, 59, 59]],
    ['2024-02-29 00:00:00', [2024, 2, 29, 0, 0, 0]],
    // Out-of-range fields roll over.
    ['2023-02-29 00:00:00', [2023, 3, 1, 0, 0, 0]],
    ['2024-12-31 24:00:60', [2025, 1, 1, 0, 1, 0]],
    ['2024-13-00 00:00:00', [2024, 12, 31, 0, 0, 0]],
  ])('%j is read field by field', (text, [year, month, day, hour, minute, second]) => {
    const ms = utc(year, month, day, hour, minute, second);
    expect(parseTimeText(text)).toEqual({ year, month, day, hour, minute, second, ms });
    expect(timeTextMs(text)).toBe(ms);
    const into: WallFields = { year: 0, month: 0, day: 0, hour: 0, minute: 0, second: 0 };
    expect(readTimeFields(text, into)).toBe(true);
    expect(into).toEqual({ year, month, day, hour, minute, second });
  });

  it.each([
    null,
    undefined,
    '',
    '2024-01-02',
    '2024-01-02T03:04:05',
    '2024/01/02 03:04:05',
    '2024-01-02 03-04-05',
    '2024-01-02 03:04:05\n',
    ' 2024-01-02 03:04:05',
    '2024-01-02 03:04:5',
    '2024-1-02 03:04:05',
    '2024-0a-02 03:04:05',
    '2024-01-02 03:04:0\u0665',
    '2024-01-02 03:04:05.123',
  ])('%j is no time', (text) => {
    expect(parseTimeText(text)).toBeNull();
    expect(timeTextMs(text)).toBeNull();
    const into: WallFields = { year: 1, month: 1, day: 1, hour: 1, minute: 1, second: 1 };
    expect(readTimeFields(text, into)).toBe(false);
    expect(into).toEqual({ year: 1, month: 1, day: 1, hour: 1, minute: 1, second: 1 });
  });
});
