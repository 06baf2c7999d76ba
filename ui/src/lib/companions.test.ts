import { describe, expect, it } from 'vitest';
import { companionBadges, companionCountOf, companionGroups, countText, memberRest, stemLength } from './companions';
import { mediaFile } from './testFiles';
import type { FileInfo } from './types';

const file = (name: string, companions?: string[]): FileInfo => mediaFile(name, { companionNames: companions });

describe('companionGroups', () => {
  // A Live Photo whose movie is listed, a RAW pair whose RAW is not, a lone
  // movie and a file from older data without the key.
  const files = [
    file('IMG_1.HEIC', ['IMG_1.MOV', 'IMG_1.aae']),
    file('IMG_1.MOV', []),
    file('IMG_2.JPG', ['IMG_2.CR2', 'IMG_2.JPG.xmp']),
    file('IMG_3.MOV', []),
    file('old.jpg'),
  ];

  it('hides listed companions as rows and counts every file and row', () => {
    const groups = companionGroups(files);
    expect(groups.rows.map((f) => f.name)).toEqual(['IMG_1.HEIC', 'IMG_2.JPG', 'IMG_3.MOV', 'old.jpg']);
    expect(groups.mainOf).toEqual(
      new Map([
        ['/p/IMG_1.MOV', '/p/IMG_1.HEIC'],
        ['/p/IMG_1.aae', '/p/IMG_1.HEIC'],
        ['/p/IMG_2.CR2', '/p/IMG_2.JPG'],
        ['/p/IMG_2.JPG.xmp', '/p/IMG_2.JPG'],
      ]),
    );
    expect(groups.counts).toEqual({ files: 8, groups: 4, withCompanions: 2 });
    expect(countText(groups.counts)).toBe('共 8 个文件，4 组');
  });

  it('leaves a list without companions as it is', () => {
    const plain = [file('a.jpg', []), file('b.mov'), file('a.MOV', [])];
    const groups = companionGroups(plain);
    expect(groups.rows).toEqual(plain);
    expect(groups.mainOf.size).toBe(0);
    expect(countText(groups.counts)).toBe('共 3 个文件');
  });

  it('counts the companions of the given rows only', () => {
    expect(companionCountOf(files, ['/p/IMG_2.JPG', '/p/IMG_3.MOV'])).toBe(2);
    expect(companionCountOf(files, ['/p/IMG_1.HEIC', '/p/IMG_2.JPG'])).toBe(4);
    expect(companionCountOf(files, [])).toBe(0);
  });
});

describe('companionBadges', () => {
  it.each([
    ['RAW twin', 'IMG_1.JPG', ['IMG_1.CR2'], ['RAW']],
    ['Live Photo', 'IMG_1.HEIC', ['IMG_1.MOV'], ['实况']],
    ['Live Photo as mp4 beside a jpeg', 'a.jpeg', ['a.mp4'], ['实况']],
    ['everything, in a fixed order', 'IMG_1.JPG', ['IMG_1.aae', 'IMG_1.MOV', 'IMG_1.JPG.xmp', 'IMG_1.nef', 'IMG_1.THM'], ['RAW', 'XMP', 'AAE', 'THM', '实况']],
    ['one badge per kind', 'IMG_1.JPG', ['IMG_1.CR2', 'IMG_1.CR2.xmp', 'IMG_1.JPG.xmp', 'IMG_1.xmp'], ['RAW', 'XMP']],
    ['a movie with its thumbnail sidecar is no Live Photo', 'MVI_1.MOV', ['MVI_1.THM'], ['THM']],
    ['a RAW main with its sidecar', 'DSC_1.NEF', ['DSC_1.xmp'], ['XMP']],
    ['no companions', 'IMG_1.HEIC', [], []],
  ])('%s', (_what, main, members, badges) => {
    expect(companionBadges(file(main, members))).toEqual(badges);
  });

  it('gives no badge to a file of older data without the key', () => {
    expect(companionBadges(file('IMG_1.JPG'))).toEqual([]);
  });
});

describe('member names', () => {
  it.each([
    ['IMG_1.HEIC', 'IMG_1.MOV', 'X', 'X.MOV'],
    ['IMG_1.JPG', 'img_1.cr2', 'X', 'X.cr2'],
    ['IMG_1.JPG', 'IMG_1.JPG.xmp', 'X', 'X.JPG.xmp'],
    ['IMG_1.JPG', 'IMG_1.CR2.XMP', '2024 (1)', '2024 (1).CR2.XMP'],
    ['a.b.jpg', 'a.b.mov', 'X', 'X.mov'],
  ])('%s with %s renamed to stem %j', (main, member, stem, expected) => {
    expect(stem + memberRest(member, main)).toBe(expected);
  });

  it('reads a name without a dot, or with only a leading one, as all stem', () => {
    expect(stemLength('README')).toBe(6);
    expect(stemLength('.hidden')).toBe(7);
  });
});
