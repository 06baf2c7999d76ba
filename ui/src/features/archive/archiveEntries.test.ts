import { describe, expect, it } from 'vitest';
import type { ArchiveOperation } from '../../lib/types';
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
    expect(archiveEntries(plan, mode, selection, visible).map((e) => e.old_path)).toEqual(expected.map((n) => `/f/${n}`));
  });
});
