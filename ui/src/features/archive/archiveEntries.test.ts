import { describe, expect, it } from 'vitest';
import type { ArchiveOperation, FileInfo } from '../../lib/types';
import { archiveEntries } from './ArchiveControls';

const op = (name: string): ArchiveOperation => ({ old_path: `/f/${name}`, new_path: `/f/2023/${name}`, target_folder: '2023' });
const plan = ['a', 'b', 'c', 'd'].map(op);
const set = (...names: string[]) => new Set(names.map((n) => `/f/${n}`));

describe('archiveEntries', () => {
  it.each([
    ['dated: ticked and visible, in plan order', 'ByYear', set('d', 'b', 'c'), set('a', 'b', 'd'), ['b', 'd']],
    ['dated: nothing ticked', 'ByYearMonth', set(), set('a', 'b', 'c', 'd'), []],
    ['merge: every entry, whatever is ticked or shown', 'MergeSubfolders', set(), set(), ['a', 'b', 'c', 'd']],
  ] as const)('%s', (_what, mode, selection, visible, expected) => {
    expect(archiveEntries(plan, mode, selection, visible, []).map((e) => e.old_path)).toEqual(expected.map((n) => `/f/${n}`));
  });
});

describe('archiveEntries with companions', () => {
  const main: FileInfo = {
    path: '/f/a',
    name: 'a',
    size: 1,
    ext: 'heic',
    date_taken: null,
    date_taken_source: null,
    date_created: null,
    date_modified: null,
    companions: ['/f/a.mov', '/f/a.xmp'],
  };
  const grouped = ['a', 'a.mov', 'a.xmp', 'b'].map(op);

  it.each([
    ['a ticked, visible main takes its companions', set('a', 'b'), set('a', 'b'), ['a', 'a.mov', 'a.xmp', 'b']],
    ['an unticked main leaves them', set('b', 'a.mov'), set('a', 'b'), ['b']],
    ['a main hidden by a filter leaves them', set('a', 'b'), set('b', 'a.mov', 'a.xmp'), ['b']],
  ] as const)('%s', (_what, selection, visible, expected) => {
    expect(archiveEntries(grouped, 'ByYear', selection, visible, [main]).map((e) => e.old_path)).toEqual(
      expected.map((n) => `/f/${n}`),
    );
  });
});
