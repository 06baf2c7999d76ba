import { describe, expect, it } from 'vitest';
import { mediaFile } from '../../lib/testFiles';
import { camerasOf, offsetSeconds, shiftFor, shiftForTrueTime, shiftText, withShift } from './timeShifts';

const canon = 'Canon EOS R5';

describe('clock corrections', () => {
  it('adds up the shifts that meet a file; a file without camera takes only those for every file', () => {
    const shifts = [
      { camera: canon, seconds: -3600 },
      { camera: null, seconds: 30 },
      { camera: 'NIKON D750', seconds: 5 },
    ];
    expect(shiftFor(shifts, canon)).toBe(-3570);
    expect(shiftFor(shifts, null)).toBe(30);
    expect(shiftFor(shifts, undefined)).toBe(30);
    expect(shiftFor(shifts, 'canon eos r5')).toBe(30);
  });

  it('keeps one shift per camera; 0 removes it', () => {
    let shifts = withShift([], canon, 60);
    shifts = withShift(shifts, null, 5);
    shifts = withShift(shifts, canon, -60);
    expect(shifts).toEqual([
      { camera: null, seconds: 5 },
      { camera: canon, seconds: -60 },
    ]);
    expect(withShift(shifts, null, 0)).toEqual([{ camera: canon, seconds: -60 }]);
  });

  it('a set true time gives its camera the offset, on top of the shift for every file', () => {
    const photo = mediaFile('a.jpg', { date_taken: '2024-01-01 10:00:00', camera: canon });
    const shifts = [{ camera: null, seconds: 30 }];
    // 2024-01-02 09:30:00 is 23.5 hours later; 30 s of it come from the shift for every file.
    expect(shiftForTrueTime(shifts, photo, '2024-01-02 09:30:00')).toEqual({ camera: canon, seconds: 84570 });
    const anonymous = mediaFile('b.jpg', { date_taken: '2024-01-01 10:00:00' });
    expect(shiftForTrueTime(shifts, anonymous, ' 2023-12-31 10:00:00 ')).toEqual({ camera: null, seconds: -86400 });
    expect(shiftForTrueTime(shifts, photo, '2024-01-02T09:30:00')).toEqual({ camera: canon, seconds: 84570 });
    expect(shiftForTrueTime(shifts, photo, '2024-01-02')).toBeNull();
    expect(shiftForTrueTime(shifts, mediaFile('c.jpg', { }), '2024-01-02 09:30:00')).toBeNull();
  });

  it('reads and writes offsets of days, hours, minutes and seconds', () => {
    expect(offsetSeconds({ sign: -1, days: 2, hours: 3, minutes: 4, seconds: 5 })).toBe(-(2 * 86400 + 3 * 3600 + 245));
    expect(offsetSeconds({ sign: 1, days: Number.NaN, hours: 1.7, minutes: -2, seconds: 0 })).toBe(3600 + 120);
    expect(shiftText(3600)).toBe('+01:00:00');
    expect(shiftText(-(2 * 86400 + 3 * 3600 + 245))).toBe('-2天 03:04:05');
  });

  it('lists each camera once, in list order, with its count', () => {
    const files = [
      mediaFile('a.jpg', { camera: canon }),
      mediaFile('b.jpg', { }),
      mediaFile('c.jpg', { camera: 'Apple iPhone 12' }),
      mediaFile('d.jpg', { camera: canon }),
    ];
    expect(camerasOf(files)).toEqual([
      { camera: canon, count: 2 },
      { camera: 'Apple iPhone 12', count: 1 },
    ]);
  });
});
