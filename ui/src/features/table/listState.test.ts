import { describe, expect, it } from 'vitest';
import { mediaFile } from '../../lib/testFiles';
import type { FileInfo } from '../../lib/types';
import { initialListState, rowPositions, shownFiles, shownRows, showList, tickedPaths, toggleHeader } from './listState';

const file = (name: string, companions: string[] = []): FileInfo => mediaFile(name, { companionNames: companions });

// A Live Photo with its listed movie and an unlisted sidecar, a RAW pair with
// the RAW listed, and a movie of its own.
const files = [
  file('IMG_1.HEIC', ['IMG_1.MOV', 'IMG_1.aae']),
  file('IMG_1.MOV'),
  file('IMG_2.CR2'),
  file('IMG_2.JPG', ['IMG_2.CR2']),
  file('VID_3.MP4'),
];
const names = (list: readonly FileInfo[]) => list.map((f) => f.name);
const paths = (...ns: string[]) => new Set(ns.map((n) => `/p/${n}`));

describe('a list with companions', () => {
  it('shows one row per group and ticks rows only', () => {
    const state = showList(initialListState(), files, 'all');
    expect(names(shownFiles(state))).toEqual(['IMG_1.HEIC', 'IMG_2.JPG', 'VID_3.MP4']);
    expect(state.selection).toEqual(paths('IMG_1.HEIC', 'IMG_2.JPG', 'VID_3.MP4'));
    expect(tickedPaths(state)).toEqual(['/p/IMG_1.HEIC', '/p/IMG_2.JPG', '/p/VID_3.MP4']);
  });

  it('drops a companion from the ticks a list is shown with', () => {
    // After a rename the remembered ticks may name a file that is now a companion.
    const state = showList(initialListState(), files, paths('IMG_1.MOV', 'IMG_2.JPG', 'IMG_2.CR2'));
    expect(tickedPaths(state)).toEqual(['/p/IMG_2.JPG']);
    expect(state.selection).toEqual(paths('IMG_2.JPG'));
  });

  it('the header box ticks and unticks the rows, never a companion', () => {
    const none = showList(initialListState(), files, 'none');
    const ticked = toggleHeader(none);
    expect(ticked.selection).toEqual(paths('IMG_1.HEIC', 'IMG_2.JPG', 'VID_3.MP4'));
    expect(toggleHeader(ticked).selection.size).toBe(0);
  });

  it('filters rows by the main kind: a Live Photo is a photo', () => {
    const state = showList(initialListState(), files, 'all');
    expect(names(shownFiles({ ...state, typeFilter: 'video' }))).toEqual(['VID_3.MP4']);
    expect(names(shownFiles({ ...state, typeFilter: 'image' }))).toEqual(['IMG_1.HEIC', 'IMG_2.JPG']);
  });

  it('tells which rows are shown, filtered or not, and never counts a companion as one', () => {
    const state = showList(initialListState(), files, paths('IMG_2.JPG'));
    const rows = ['IMG_1.HEIC', 'IMG_2.JPG', 'VID_3.MP4'];
    const cases = [
      { filters: {}, shown: rows },
      { filters: { typeFilter: 'video' as const }, shown: ['VID_3.MP4'] },
      { filters: { onlySelected: true }, shown: ['IMG_2.JPG'] },
    ];
    for (const { filters, shown } of cases) {
      const filtered = { ...state, ...filters };
      const test = shownRows(filtered, shownFiles(filtered));
      for (const name of [...rows, 'IMG_1.MOV', 'IMG_2.CR2']) {
        expect(test.has(`/p/${name}`), `${JSON.stringify(filters)} ${name}`).toBe(shown.includes(name));
      }
    }
  });

  it('tells where each shown row stands among the rows', () => {
    const state = showList(initialListState(), files, paths('IMG_2.JPG', 'VID_3.MP4'));
    const cases = [
      { filters: {}, at: null },
      { filters: { typeFilter: 'image' as const }, at: [0, 1] },
      { filters: { typeFilter: 'video' as const }, at: [2] },
      { filters: { onlySelected: true }, at: [1, 2] },
    ];
    for (const { filters, at } of cases) {
      const filtered = { ...state, ...filters };
      const positions = rowPositions(filtered, shownFiles(filtered));
      expect(positions && [...positions], JSON.stringify(filters)).toEqual(at);
    }
  });
});
