import { describe, expect, it } from 'vitest';
import { nameTime, sameTime, timeMark } from './nameTime';

const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => {
  const t = new Date(2000, 0, 1);
  t.setFullYear(y, mo - 1, d);
  t.setHours(h, mi, s, 0);
  return t.getTime();
};

describe('nameTime', () => {
  it.each([
    ['2024-01-02 030405.jpg', local(2024, 1, 2, 3, 4, 5)],
    ['IMG_20240102_030405.jpg', local(2024, 1, 2, 3, 4, 5)],
    ['IMG_20240102_0304.jpg', local(2024, 1, 2, 3, 4, 0)],
    ['VID_20240102.mp4', local(2024, 1, 2)],
    ['2024-01-02 030405(3).jpg', local(2024, 1, 2, 3, 4, 5)],
    ['2023-13-01 000000.jpg', local(2024, 1, 1)],
    ['2024-02-30 246060.jpg', local(2024, 3, 2, 1, 1, 0)],
    ['0099-01-01 000000.jpg', local(99, 1, 1)],
    // a longer pattern anywhere wins over a shorter one further on
    ['x 1999 2024-01-02.jpg', local(1999, 20, 24, 1, 2)],
    ['x 1999 a 2024-01-02.jpg', local(2024, 1, 2)],
  ])('%s', (name, expected) => {
    expect(nameTime(name)?.getTime()).toBe(expected);
  });

  it.each(['IMG_0001.jpg', 'DSC01234.jpg', '2024-1-2.jpg', ''])('%j has no time', (name) => {
    expect(nameTime(name)).toBeNull();
  });
});

describe('sameTime and timeMark', () => {
  type Row = [old: string, neu: string, tolerance: number, same: boolean, mark: string | null];
  const rows: Row[] = [
    ['2024-01-02 030405.jpg', '2024-01-02 030405.jpg', 2, true, '='],
    ['2024-01-02 030405.jpg', '2024-01-02 030406.jpg', 2, true, '≈'],
    ['2024-01-02 030405.jpg', '2024-01-02 030403.jpg', 2, true, '≈'],
    ['2024-01-02 030405.jpg', '2024-01-02 030408.jpg', 2, false, '<'],
    ['2024-01-02 030405.jpg', '2024-01-02 030402.jpg', 2, false, '>'],
    ['2024-01-02 030405.jpg', '2024-01-02 030406.jpg', 0, false, null],
    ['2024-01-02 030405.jpg', '2024-01-02 030405.jpg', 0, true, '='],
    ['2024-01-02 030405.jpg', '2024-01-02 030405.JPG', 0, false, null],
    ['2024-01-02 030405.jpg', '2024-01-02 030405.jpeg', 2, true, '='],
    ['2023-05-01 120000.jpg', '2024-01-02 030405.jpg', 2, false, '<'],
    ['2024-01-02 030405(1).jpg', '2024-01-02 030405.jpg', 2, true, '='],
    ['2024-01-02 0304.jpg', '2024-01-02 030401.jpg', 2, true, '≈'],
    ['20240102_030405.jpg', '2024-01-02 030405.jpg', 2, false, null],
    ['IMG_20240102_030405.jpg', '2024-01-02 030405.jpg', 2, false, null],
    ['IMG_0001.jpg', '2024-01-02 030405.jpg', 2, false, null],
    ['IMG_0001.jpg', 'IMG_0001.jpg', 2, true, null],
    ['2024-01-02 030405.jpg', 'holiday.jpg', 2, false, null],
    ['2024-01-02 030405.jpg', '2024-01-02 030406.jpg', -1, false, null],
    ['2024-01-02 235959.jpg', '2024-01-03 000001.jpg', 2, true, '≈'],
    ['2024-01-02 030405.jpg', '2024-01-02 030405.jpg', 1.5, true, '='],
    ['2024-01-02 030405.jpg', '2024-01-02 030406.jpg', 1.5, true, '≈'],
    // Names whose fields are not all at the usual places read the same time.
    ['2024-01-02 0304-05.jpg', '2024-01-02 030405.jpg', 2, true, '='],
    ['2024_01_02-030405x.jpg', 'VID_20240102_030406.mp4', 2, true, '≈'],
    ['2024-01-02 0304059.jpg', '2024-01-02 030405.jpg', 2, true, '='],
    ['2024-02-30 246060.jpg', '2024-03-02 010100.jpg', 2, true, '='],
    ['0099-12-31 235959.jpg', '0100-01-01 000000.jpg', 2, true, '≈'],
  ];
  it.each(rows)('%s → %s, tolerance %d', (oldName, newName, tolerance, same, mark) => {
    expect(sameTime(oldName, newName, tolerance)).toBe(same);
    expect(timeMark(oldName, newName, tolerance)).toBe(mark);
  });
});
