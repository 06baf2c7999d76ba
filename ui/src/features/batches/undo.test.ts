import { describe, expect, it } from 'vitest';
import type { BatchSummary } from '../../lib/types';
import { undoConfirmation, undoTargetOf } from './undo';

const batch = (id: string, folder: string, kind = 'rename', state = 'finished', done?: number): BatchSummary => ({
  id,
  kind,
  folder,
  time: '2024-01-02 03:04:05',
  count: 12,
  state,
  done,
});

describe('Ctrl+Z', () => {
  // Newest first, as list_batches answers.
  const batches = [
    batch('7', '/other'),
    batch('6', '/f', 'undo'),
    batch('5', '/f/', 'move', 'undone'),
    batch('4', '/f', 'archive', 'recovered', 3),
    batch('3', '/f', 'rename', 'failed', 5),
  ];

  it.each([
    { folder: '/f', want: '4', why: 'the newest of the folder on screen, recovered too; no undo, nothing undone' },
    { folder: '/f/', want: '4', why: 'a trailing slash is the same folder' },
    { folder: '/other', want: '7', why: 'another folder has its own' },
    { folder: '/none', want: null, why: 'a folder without batches offers none' },
    { folder: '', want: null, why: 'no folder on screen' },
  ])('$folder: $why', ({ folder, want }) => {
    expect(undoTargetOf(batches, folder)?.id ?? null).toBe(want);
  });

  it('the confirmation names the folder and the files that change back', () => {
    expect(undoConfirmation(batch('3', '/f', 'rename', 'failed', 5))).toBe(
      '即将撤销重命名中已完成的部分（2024-01-02 03:04:05）：\n文件夹 /f 中的 5 个文件将恢复到原来的位置和名称，是否继续？',
    );
    expect(undoConfirmation(batch('4', '/f', 'move', 'finished'))).toBe(
      '即将撤销移动（2024-01-02 03:04:05）：\n文件夹 /f 中的 12 个文件将恢复到原来的位置和名称，是否继续？',
    );
  });
});
