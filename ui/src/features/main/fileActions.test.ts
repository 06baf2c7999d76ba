import { describe, expect, it } from 'vitest';
import { deleteConfirmText, deleteRowConfirmText, moveConfirmText, moveResultText } from './fileActions';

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

describe('move result', () => {
  const companions = (path: string) => (path === '/a/IMG_2.JPG' ? 2 : 0);
  it.each([
    {
      what: 'every file moved, companions counted',
      moved: ['/t/IMG_1.JPG', '/t/IMG_2.JPG', '/t/IMG_3.JPG'],
      text: '已成功移动 5 个文件到:\n/t',
    },
    {
      what: 'a clash numbered a name',
      moved: ['/t/IMG_1.JPG', '/t/IMG_2_1.JPG', '/t/IMG_3.JPG'],
      text: '已成功移动 5 个文件到:\n/t\n\n以下 1 个文件因目标处已有同名文件，改用了带编号的名称：\nIMG_2.JPG → IMG_2_1.JPG',
    },
    {
      what: 'a file already there stays and is not counted',
      moved: ['/t/IMG_1.JPG', '/t/IMG_2.JPG', '/a/IMG_3.JPG'],
      text: '已成功移动 4 个文件到:\n/t\n\n1 个文件本来就在该文件夹中，未移动。',
    },
  ])('$what', ({ moved, text }) => {
    expect(moveResultText(['/a/IMG_1.JPG', '/a/IMG_2.JPG', '/a/IMG_3.JPG'], moved, companions, '/t')).toBe(text);
  });

  it('the Delete key names the one file it trashes', () => {
    expect(deleteRowConfirmText('IMG_2.JPG', 2)).toBe('即将删除 "IMG_2.JPG"（另有 2 个附属文件随之删除）到回收站，是否继续？');
  });
});
