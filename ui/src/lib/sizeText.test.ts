import { describe, expect, it } from 'vitest';
import { sizeText } from './sizeText';

describe('sizeText', () => {
  it.each([
    [0, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'], // exact half goes up
    [1536, '1.5 KB'],
    [1000000, '976.6 KB'],
    [1048575, '1024.0 KB'], // unit from the size, rounding after
    [1048576, '1.0 MB'],
    [1024 ** 3 - 1, '1024.0 MB'],
    [1024 ** 3, '1.0 GB'],
    [5368709120, '5.0 GB'],
    [1024 ** 4 - 1, '1024.0 GB'],
    [1024 ** 4, '1.0 TB'],
    [3.5 * 1024 ** 4, '3.5 TB'],
    [2048 * 1024 ** 4, '2048.0 TB'], // no unit past TB
  ])('%d bytes -> %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it('writes exact powers of 1024 in the larger unit', () => {
    // log(1024^n)/log(1024) is not always exactly n in floating point.
    for (let n = 1; n <= 4; n++) {
      expect(sizeText(1024 ** n)).toBe(`1.0 ${['KB', 'MB', 'GB', 'TB'][n - 1]}`);
    }
  });
});
