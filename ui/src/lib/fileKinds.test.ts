import { describe, expect, it } from 'vitest';
import { fileKind } from './fileKinds';

describe('fileKind', () => {
  it.each([
    ['jpg', 'image'],
    ['JPG', 'image'],
    ['Heic', 'image'],
    ['heif', 'image'],
    ['tif', 'image'],
    ['dng', 'image'],
    ['pef', 'image'],
    ['mp4', 'video'],
    ['MOV', 'video'],
    ['3gp', 'video'],
    ['m2ts', 'video'],
    ['ts', 'video'],
    ['webm', 'video'],
    ['txt', 'other'],
    ['', 'other'],
    ['jpg.bak', 'other'],
    ['mp', 'other'],
  ])('%s is %s', (ext, kind) => {
    expect(fileKind(ext)).toBe(kind);
  });
});
