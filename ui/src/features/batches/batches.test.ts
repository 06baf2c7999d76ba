import { describe, expect, it } from 'vitest';
import type { LastBatch } from '../../lib/types';
import {
  batchOfLastRun,
  progressReduce,
  progressText,
  recoveryReportText,
  undoLabel,
  undoResultText,
  type BatchSummary,
} from './batches';
import { undoTargetOf } from './undo';

const batch = (id: string, kind = 'rename', state = 'finished', count = 3): BatchSummary => ({
  id,
  kind,
  folder: '/photos',
  time: '2024-01-02 03:04:05',
  count,
  state,
});

describe('the batch a run made, by the id the backend gives', () => {
  const last = (id: string | null): LastBatch => ({ id, state: 'finished', done: 1, stopped_at: null });
  it.each([
    { name: 'its own batch, under another program\'s newer one', last: last('a'), after: [batch('x'), batch('a')], want: 'a' },
    { name: 'refused by its check: no id, nothing offered', last: last(null), after: [batch('a')], want: null },
    { name: 'nothing run yet', last: null, after: [batch('a')], want: null },
    { name: 'an undo is never offered', last: last('u'), after: [batch('u', 'undo')], want: null },
  ])('$name', ({ last, after, want }) => {
    expect(batchOfLastRun(last, after)?.id ?? null).toBe(want);
  });
});

describe('what Ctrl+Z takes back', () => {
  it.each([
    { name: 'the newest finished batch', list: [batch('b'), batch('a')], want: 'b' },
    { name: 'a failed batch', list: [batch('b', 'move', 'failed')], want: 'b' },
    { name: 'skips undos and undone batches', list: [batch('u', 'undo'), batch('b', 'rename', 'undone'), batch('a', 'trash')], want: 'a' },
    { name: 'a batch recovered after a crash', list: [batch('r', 'rename', 'recovered'), batch('a')], want: 'r' },
    {
      name: 'a batch waiting for its card, not one still running',
      list: [{ ...batch('o', 'rename', 'open'), waiting: null }, { ...batch('w', 'move', 'open'), waiting: '文件夹不在: /card' }],
      want: 'w',
    },
    { name: 'never another user\'s', list: [{ ...batch('x'), mine: false }, batch('a')], want: 'a' },
    { name: 'nothing kept', list: [], want: null },
  ])('$name', ({ list, want }) => {
    expect(undoTargetOf(list, '/photos')?.id ?? null).toBe(want);
  });
});

describe('undo texts', () => {
  it('labels the button by how the run ended', () => {
    expect(undoLabel(false)).toBe('撤销');
    expect(undoLabel(true)).toBe('撤销已完成的部分');
  });

  it('lists skipped files with their reasons', () => {
    expect(undoResultText({ id: 'u', undone: 2, skipped: [] })).toBe('已撤销 2 个文件');
    expect(
      undoResultText({
        id: 'u',
        undone: 1,
        skipped: [
          { path: '/p/b.jpg', reason: '文件已被改名或移走' },
          { path: '/p/c.jpg', reason: '原名已被占用' },
        ],
      }),
    ).toBe('已撤销 1 个文件\n\n以下 2 个文件未撤销：\n/p/b.jpg: 文件已被改名或移走\n/p/c.jpg: 原名已被占用');
  });
});

describe('recovery report text', () => {
  it('says what was recovered and what was left', () => {
    expect(recoveryReportText({ recovered: 5, left: [] })).toBe('上次未完成的操作已整理，恢复了 5 个文件。');
    expect(recoveryReportText({ recovered: 0, left: [{ path: '/p/a.jpg', reason: 'gone' }] })).toBe(
      '上次未完成的操作已整理，恢复了 0 个文件。\n\n以下 1 个文件未能处理，已保持原样：\n/p/a.jpg: gone',
    );
  });
});

describe('progress state', () => {
  it('shows a bar only above the threshold', () => {
    expect(progressReduce(null, { type: 'started', kind: 'rename', total: 200 })).toBeNull();
    expect(progressReduce(null, { type: 'started', kind: 'rename', total: 201 })).toEqual({ kind: 'rename', done: 0, total: 201 });
  });

  it('follows the answers, keeps its state on a null answer, and ends', () => {
    const started = progressReduce(null, { type: 'started', kind: 'move', total: 500 });
    const polled = progressReduce(started, { type: 'polled', answer: { kind: 'move', done: 120, total: 500 } });
    expect(polled).toEqual({ kind: 'move', done: 120, total: 500 });
    expect(progressReduce(polled, { type: 'polled', answer: null })).toBe(polled);
    expect(progressReduce(polled, { type: 'polled', answer: { kind: 'move', done: 900, total: 500 } })?.done).toBe(500);
    expect(progressReduce(polled, { type: 'ended' })).toBeNull();
    // A late answer after the end does not bring the bar back.
    expect(progressReduce(null, { type: 'polled', answer: { kind: 'move', done: 1, total: 500 } })).toBeNull();
    expect(progressText({ kind: 'move', done: 120, total: 500 })).toBe('移动中 120/500');
  });
});
