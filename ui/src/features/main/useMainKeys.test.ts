import { describe, expect, it } from 'vitest';
import { droppedPaths } from './useMainKeys';

describe('droppedPaths', () => {
  it.each([
    ['file:///home/u/Pictures\r\n', ['/home/u/Pictures']],
    ['file:///home/u/Pictures/\n', ['/home/u/Pictures']],
    ['file:///', ['/']],
    ['# comment\nfile:///a/%E7%85%A7%E7%89%87%20b.jpg\nfile:///c', ['/a/照片 b.jpg', '/c']],
    ['file://localhost/x', ['/x']],
    ['file://otherhost/x\nhttps://example.invalid/y', []],
    ['', []],
  ])('%j', (list, want) => {
    expect(droppedPaths(list)).toEqual(want);
  });
});
