import { describe, expect, it } from 'vitest';
import { deleteConfirmText, moveConfirmText } from './fileActions';

describe('move and delete confirmations', () => {
  it.each([
    [3, 0, '即将移动 3 个文件到:\n/t\n是否继续？', '即将删除 3 个文件到回收站，是否继续？'],
    [
      3,
      2,
      '即将移动 3 个文件（另有 2 个附属文件随之移动）到:\n/t\n是否继续？',
      '即将删除 3 个文件（另有 2 个附属文件随之删除）到回收站，是否继续？',
    ],
  ])('%d files with %d companions', (count, companions, move, trash) => {
    expect(moveConfirmText(count, companions, '/t')).toBe(move);
    expect(deleteConfirmText(count, companions)).toBe(trash);
  });
});
