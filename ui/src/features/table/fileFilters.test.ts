import { describe, expect, it } from 'vitest';
import type { FileInfo } from '../../lib/types';
import { countTicked, headerBox, toggleVisible, visibleFiles, type TypeFilter } from './fileFilters';

const file = (name: string): FileInfo => ({
  path: `/f/${name}`,
  name,
  size: 1,
  ext: name.slice(name.lastIndexOf('.') + 1),
  date_taken: null,
  date_taken_source: null,
  date_created: null,
  date_modified: null,
});

const files = ['a.jpg', 'b.MOV', 'c.png', 'd.mp4', 'e.tif'].map(file);
const paths = (list: FileInfo[]) => list.map((f) => f.name);

describe('visibleFiles', () => {
  it.each<{ filter: TypeFilter; only: boolean; ticked: string[]; want: string[] }>([
    { filter: 'all', only: false, ticked: [], want: ['a.jpg', 'b.MOV', 'c.png', 'd.mp4', 'e.tif'] },
    { filter: 'image', only: false, ticked: [], want: ['a.jpg', 'c.png', 'e.tif'] },
    { filter: 'video', only: false, ticked: [], want: ['b.MOV', 'd.mp4'] },
    { filter: 'all', only: true, ticked: ['d.mp4', 'a.jpg'], want: ['a.jpg', 'd.mp4'] },
    { filter: 'video', only: true, ticked: ['a.jpg', 'd.mp4'], want: ['d.mp4'] },
    { filter: 'image', only: true, ticked: [], want: [] },
  ])('$filter, only ticked $only', ({ filter, only, ticked, want }) => {
    const selection = new Set(ticked.map((n) => `/f/${n}`));
    expect(paths(visibleFiles(files, filter, only, selection))).toEqual(want);
  });
});

describe('header box', () => {
  it.each([
    { visible: files, ticked: [], want: 'unchecked' },
    { visible: files, ticked: ['a.jpg'], want: 'indeterminate' },
    { visible: files, ticked: files.map((f) => f.name), want: 'checked' },
    { visible: [], ticked: ['a.jpg'], want: 'unchecked' },
    // Ticks of hidden files do not count.
    { visible: files.slice(0, 2), ticked: ['a.jpg', 'b.MOV', 'c.png'], want: 'checked' },
  ])('$want', ({ visible, ticked, want }) => {
    expect(headerBox(visible, new Set(ticked.map((n) => `/f/${n}`)))).toBe(want);
  });

  it('ticks all visible files when not all are ticked, keeping hidden ticks', () => {
    const visible = visibleFiles(files, 'video', false, new Set());
    const next = toggleVisible(visible, new Set(['/f/a.jpg', '/f/b.MOV']));
    expect([...next].sort()).toEqual(['/f/a.jpg', '/f/b.MOV', '/f/d.mp4']);
    expect(countTicked(visible, next)).toBe(2);
  });

  it('unticks only the visible files when all of them are ticked', () => {
    const visible = visibleFiles(files, 'video', false, new Set());
    const next = toggleVisible(visible, new Set(['/f/a.jpg', '/f/b.MOV', '/f/d.mp4']));
    expect([...next]).toEqual(['/f/a.jpg']);
  });
});
