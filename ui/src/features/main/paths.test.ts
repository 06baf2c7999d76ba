import { describe, expect, it } from 'vitest';
import { folderLabel, parentFolder, pathSegments } from './paths';

describe('pathSegments', () => {
  it.each([
    { folder: '', want: [] },
    { folder: '/', want: [{ label: '/', path: '/' }] },
    {
      folder: '/home/ann/Photos',
      want: [
        { label: '/', path: '/' },
        { label: 'home', path: '/home' },
        { label: 'ann', path: '/home/ann' },
        { label: 'Photos', path: '/home/ann/Photos' },
      ],
    },
    {
      folder: '/media/usb stick//2024/',
      want: [
        { label: '/', path: '/' },
        { label: 'media', path: '/media' },
        { label: 'usb stick', path: '/media/usb stick' },
        { label: '2024', path: '/media/usb stick/2024' },
      ],
    },
  ])('$folder', ({ folder, want }) => {
    expect(pathSegments(folder)).toEqual(want);
  });
});

describe('folderLabel', () => {
  it.each([
    ['/home/ann/Photos', 'Photos'],
    ['/home/ann/Photos/', 'Photos'],
    ['/', '/'],
    ['/mnt', 'mnt'],
    ['/a/照片 2024', '照片 2024'],
  ])('%s -> %s', (path, label) => {
    expect(folderLabel(path)).toBe(label);
  });
});

describe('parentFolder', () => {
  it('finds the folder of a dropped file on either system', () => {
    const cases: [string, string | null][] = [
      ['/home/a/b.jpg', '/home/a'],
      ['/b.jpg', '/'],
      ['/home/a/b\\c.jpg', '/home/a'], // a backslash is part of a Linux name
      ['C:\\Photos\\a.jpg', 'C:\\Photos'],
      ['C:\\a.jpg', 'C:\\'],
      ['D:/Fotos/a.jpg', 'D:/Fotos'],
      ['\\\\server\\share\\a.jpg', '\\\\server\\share'],
      ['a.jpg', null],
    ];
    for (const [path, parent] of cases) expect(parentFolder(path)).toBe(parent);
  });
});
