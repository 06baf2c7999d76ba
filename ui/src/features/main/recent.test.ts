import { describe, expect, it } from 'vitest';
import type { AppConfig } from '../../lib/types';
import { forgetFolder, pushRecent } from './recent';

describe('pushRecent', () => {
  it.each([
    { name: 'into an empty list', list: [], folder: '/a', want: ['/a'] },
    { name: 'moves a third entry to the front', list: ['/a', '/b', '/c', '/d'], folder: '/c', want: ['/c', '/a', '/b', '/d'] },
    { name: 'already first stays once', list: ['/a', '/b'], folder: '/a', want: ['/a', '/b'] },
    {
      name: 'keeps five, dropping the oldest',
      list: ['/1', '/2', '/3', '/4', '/5'],
      folder: '/6',
      want: ['/6', '/1', '/2', '/3', '/4'],
    },
    {
      name: 'a longer stored list is cut to five',
      list: ['/1', '/2', '/3', '/4', '/5', '/6', '/7'],
      folder: '/3',
      want: ['/3', '/1', '/2', '/4', '/5'],
    },
    { name: 'exact text: letter case and trailing slash count', list: ['/Photos', '/a/'], folder: '/photos', want: ['/photos', '/Photos', '/a/'] },
  ])('$name', ({ list, folder, want }) => {
    const before = [...list];
    expect(pushRecent(list, folder)).toEqual(want);
    expect(list).toEqual(before);
  });
});

describe('forgetFolder', () => {
  const stored = (over: Partial<AppConfig>): AppConfig => ({
    exif_provider: 'builtin',
    exiftool_path: null,
    recent_folders: ['/gone', '/b'],
    favorite_folders: [],
    ...over,
  });

  it.each([
    { last: '/gone', selected: '/gone/x', wantLast: null, wantSelected: null },
    { last: '/b', selected: '/gone', wantLast: '/b', wantSelected: null },
    { last: '/b', selected: '/b/x', wantLast: '/b', wantSelected: '/b/x' },
  ])('last $last, selected $selected', ({ last, selected, wantLast, wantSelected }) => {
    const next = forgetFolder(stored({ last_folder: last, last_selected_folder: selected }), '/gone');
    expect(next.recent_folders).toEqual(['/b']);
    expect(next.last_folder).toBe(wantLast);
    expect(next.last_selected_folder).toBe(wantSelected);
  });
});
