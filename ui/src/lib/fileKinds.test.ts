import { describe, expect, it } from 'vitest';
import kinds from '../../../src/utils/media_kinds.json';
import { fileKind } from './fileKinds';

describe('fileKind', () => {
  it.each([
    ['jpg', 'image'],
    ['JPG', 'image'],
    ['Heic', 'image'],
    ['heif', 'image'],
    ['hif', 'image'],
    ['AVIF', 'image'],
    ['tif', 'image'],
    ['dng', 'image'],
    ['pef', 'image'],
    ['raw', 'image'],
    ['CR3', 'image'],
    ['rw2', 'image'],
    ['3fr', 'image'],
    ['mp4', 'video'],
    ['MOV', 'video'],
    ['3gp', 'video'],
    ['m2ts', 'video'],
    ['ts', 'video'],
    ['webm', 'video'],
    ['xmp', 'other'],
    ['THM', 'other'],
    ['txt', 'other'],
    ['', 'other'],
    ['jpg.bak', 'other'],
    ['mp', 'other'],
  ])('%s is %s', (ext, kind) => {
    expect(fileKind(ext)).toBe(kind);
  });

  // Whatever the scan can list, with or without RAW files, has a kind the
  // type filter and the thumbnails know.
  it('gives every extension the scan may list a photo or video kind', () => {
    for (const ext of [...kinds.scan, ...kinds.scan_raw, ...kinds.scan_heif]) {
      expect(fileKind(ext), ext).not.toBe('other');
    }
    for (const ext of [...kinds.scan_raw, ...kinds.scan_heif]) expect(fileKind(ext), ext).toBe('image');
  });

  it('never counts a sidecar as media', () => {
    for (const ext of kinds.sidecar) expect(fileKind(ext), ext).toBe('other');
  });
});
