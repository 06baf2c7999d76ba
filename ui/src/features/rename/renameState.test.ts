import { describe, expect, it } from 'vitest';
import { nameProblem } from './renameState';

describe('nameProblem', () => {
  it.each([
    ['2024-01-02 030405.jpg', null],
    ['中文 名字.jpg', null],
    ['a/b.jpg', '文件名不能包含 "/"'],
    ['/', '文件名不能包含 "/"'],
    ['a\0b', '文件名不能包含空字符'],
    ['.', '文件名不能是 "." 或 ".."'],
    ['..', '文件名不能是 "." 或 ".."'],
    ['...', null],
  ])('%j', (text, problem) => {
    expect(nameProblem(text)).toBe(problem);
  });
});
