import { describe, expect, it } from 'vitest';
import { folderLabel, pathSegments } from './paths';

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
