import { describe, expect, it } from 'vitest';
import type { FileInfo, RenameOperation } from '../../lib/types';
import { selectionAfterRename } from './selectionAfterRename';

const entry = (from: string, to: string): RenameOperation => ({
  old_path: `/d/${from}`,
  new_path: `/d/${to}`,
  old_name: from,
  new_name: to,
});

const list = (...names: string[]): FileInfo[] =>
  names.map((name) => ({
    path: `/d/${name}`,
    name,
    size: 0,
    ext: 'jpg',
    date_taken: null,
    date_taken_source: null,
    date_created: null,
    date_modified: null,
  }));

const ticks = (...names: string[]) => new Set(names.map((n) => `/d/${n}`));
const names = (set: Set<string>) => [...set].map((p) => p.slice(3)).sort();

describe('selectionAfterRename', () => {
  it.each([
    {
      name: 'success: renamed ticks follow their files, others stay',
      remembered: ticks('a.jpg', 'b.jpg', 'x.jpg'),
      sent: [entry('a.jpg', 'A.jpg'), entry('b.jpg', 'B.jpg')],
      after: list('A.jpg', 'B.jpg', 'x.jpg', 'y.jpg'),
      succeeded: true,
      want: ['A.jpg', 'B.jpg', 'x.jpg'],
    },
    {
      name: 'success: a swap keeps both ticked',
      remembered: ticks('a.jpg', 'b.jpg'),
      sent: [entry('a.jpg', 'b.jpg'), entry('b.jpg', 'a.jpg')],
      after: list('a.jpg', 'b.jpg', 'c.jpg'),
      succeeded: true,
      want: ['a.jpg', 'b.jpg'],
    },
    {
      name: 'success: a file gone from the folder drops out',
      remembered: ticks('a.jpg', 'gone.jpg'),
      sent: [entry('a.jpg', 'A.jpg')],
      after: list('A.jpg'),
      succeeded: true,
      want: ['A.jpg'],
    },
    {
      name: 'failure: only files that really moved carry their tick over',
      remembered: ticks('a.jpg', 'b.jpg', 'c.jpg'),
      sent: [entry('a.jpg', 'A.jpg'), entry('b.jpg', 'B.jpg'), entry('c.jpg', 'C.jpg')],
      after: list('A.jpg', 'b.jpg', 'c.jpg', 'z.jpg'),
      succeeded: false,
      want: ['A.jpg', 'b.jpg', 'c.jpg'],
    },
    {
      name: 'failure: an unticked file that holds a target keeps its own state',
      remembered: ticks('a.jpg'),
      sent: [entry('a.jpg', 'z.jpg')],
      after: list('a.jpg', 'z.jpg'),
      succeeded: false,
      want: ['a.jpg'],
    },
  ])('$name', ({ remembered, sent, after, succeeded, want }) => {
    expect(names(selectionAfterRename(remembered, sent, after, succeeded))).toEqual(want);
  });
});
