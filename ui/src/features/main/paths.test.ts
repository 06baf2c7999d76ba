import { describe, expect, it } from 'vitest';
import { folderLabel, parentFolder, pathSegments, sameFolder } from './paths';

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
    {
      folder: 'C:\\Users\\ann\\照片\\',
      want: [
        { label: 'C:', path: 'C:\\' },
        { label: 'Users', path: 'C:\\Users' },
        { label: 'ann', path: 'C:\\Users\\ann' },
        { label: '照片', path: 'C:\\Users\\ann\\照片' },
      ],
    },
    { folder: 'D:/', want: [{ label: 'D:', path: 'D:\\' }] },
    {
      folder: 'D:/Fotos//2024',
      want: [
        { label: 'D:', path: 'D:\\' },
        { label: 'Fotos', path: 'D:\\Fotos' },
        { label: '2024', path: 'D:\\Fotos\\2024' },
      ],
    },
    {
      folder: '\\\\nas\\photos\\2024',
      want: [
        { label: '\\\\nas\\photos', path: '\\\\nas\\photos' },
        { label: '2024', path: '\\\\nas\\photos\\2024' },
      ],
    },
    // A Linux name may hold a backslash: it is no separator there.
    { folder: '/a\\b', want: [{ label: '/', path: '/' }, { label: 'a\\b', path: '/a\\b' }] },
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
    ['C:\\Users\\ann\\Photos', 'Photos'],
    ['C:\\Users\\ann\\Photos\\', 'Photos'],
    ['D:/Fotos', 'Fotos'],
    ['C:\\', 'C:\\'],
    ['\\\\nas\\photos', 'photos'],
    ['/a\\b', 'a\\b'],
  ])('%s -> %s', (path, label) => {
    expect(folderLabel(path)).toBe(label);
  });
});

describe('sameFolder', () => {
  it.each([
    ['/a/b', '/a/b/', true],
    ['/', '/', true],
    ['/a', '/b', false],
    ['C:\\Photos', 'C:\\Photos\\', true],
    ['C:\\', 'C:\\', true],
    ['C:\\', 'C:', false],
  ])('%s and %s: %s', (a, b, same) => {
    expect(sameFolder(a, b)).toBe(same);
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
