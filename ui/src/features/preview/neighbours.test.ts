import { describe, expect, it } from 'vitest';
import type { FileInfo } from '../../lib/types';
import { photoNeighbours } from './neighbours';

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

describe('photoNeighbours', () => {
  const files = ['a.jpg', 'clip.mov', 'b.PNG', 'notes.txt', 'c.heic'].map(file);
  it.each([
    { at: 'a.jpg', want: { previous: null, next: '/f/b.PNG', index: 0, count: 3 } },
    { at: 'b.PNG', want: { previous: '/f/a.jpg', next: '/f/c.heic', index: 1, count: 3 } },
    { at: 'c.heic', want: { previous: '/f/b.PNG', next: null, index: 2, count: 3 } },
    { at: 'clip.mov', want: { previous: null, next: null, index: 0, count: 3 } },
  ])('$at: videos and other files are stepped over', ({ at, want }) => {
    expect(photoNeighbours(files, `/f/${at}`)).toEqual(want);
  });
});
