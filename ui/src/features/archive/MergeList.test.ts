import { describe, expect, it } from 'vitest';
import { subFolderOf } from './MergeList';

describe('subFolderOf', () => {
  it.each([
    ['/p/A/x.jpg', '/p', 'A'],
    ['/p/A/B/x.jpg', '/p/', 'A/B'],
    ['C:\\p\\A\\x.jpg', 'C:\\p', 'A'],
    ['C:\\A\\x.jpg', 'C:\\', 'A'],
    ['/q/A/x.jpg', '/p', '/q/A'],
  ])('%s from %s is %s', (path, current, sub) => {
    expect(subFolderOf({ old_path: path, new_path: '', target_folder: '' }, current)).toBe(sub);
  });
});
