// @vitest-environment jsdom
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { mediaFile } from '../../lib/testFiles';
import type { FileInfo } from '../../lib/types';
import { planRenames } from './planner';
import { SLICED_ABOVE, useRenamePlan, type RenamePlanInput } from './useRenamePlan';

afterEach(cleanup);

// Every fourth file shares its second with the one before, so the duplicate
// numbering runs across the pauses between slices.
function roll(count: number, dir = '/p'): FileInfo[] {
  return Array.from({ length: count }, (_, i) => {
    const second = i - Math.floor(i / 4);
    const minute = Math.floor(second / 60);
    const text = `2021-01-${String(1 + Math.floor(minute / 1440)).padStart(2, '0')} ${String(Math.floor(minute / 60) % 24).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}:${String(second % 60).padStart(2, '0')}`;
    return mediaFile(`IMG_${String(i).padStart(5, '0')}.jpg`, { dir, date_taken: text, date_taken_source: 'exif' });
  });
}

const input = (files: FileInfo[], extra: Partial<RenamePlanInput> = {}): RenamePlanInput => ({
  active: true,
  files,
  mode: 'ByDateTime',
  timeChoices: new Map(),
  preferDateTaken: true,
  dateFormat: 'YYYY-MM-DD HHmmss',
  duplicateSuffix: '(c)',
  ...extra,
});

const planOf = (p: RenamePlanInput) =>
  planRenames(p.files, p.mode, new Set(p.files.map((f) => f.path)), p.timeChoices, {
    prefer_date_taken: p.preferDateTaken,
    date_format: p.dateFormat,
    duplicate_suffix: p.duplicateSuffix,
  });

describe('useRenamePlan', () => {
  it('plans a short list within the render, and nothing while the tab is hidden', () => {
    const files = roll(10);
    const { result, rerender } = renderHook((p: RenamePlanInput) => useRenamePlan(p), { initialProps: input(files) });
    expect(result.current.pending).toBe(false);
    expect(result.current.plan.entries).toEqual(planOf(input(files)));
    expect(result.current.plan.byRow[4]?.new_name).toBe('2021-01-01 000003(1).jpg');
    rerender(input(files, { active: false }));
    expect(result.current.plan.entries).toEqual([]);
  });

  it('sets each entry beside its row: a listed companion is no row, a row without a name has none', () => {
    const files = [
      mediaFile('IMG_1.JPG', { date_taken: '2021-01-01 00:00:00', companionNames: ['IMG_1.CR2'] }),
      mediaFile('IMG_1.CR2', { date_taken: '2021-01-01 00:00:00' }),
      mediaFile('b.jpg'),
      mediaFile('c.jpg', { date_taken: '2021-01-02 00:00:00' }),
    ];
    const { result } = renderHook((p: RenamePlanInput) => useRenamePlan(p), { initialProps: input(files) });
    expect(result.current.plan.byRow.map((e) => e?.new_name)).toEqual(['2021-01-01 000000.JPG', undefined, '2021-01-02 000000.jpg']);
  });

  it('plans a long list in slices to the same plan, and answers the exact plan to actions meanwhile', async () => {
    const files = roll(SLICED_ABOVE * 2);
    const first = input(files);
    const { result, rerender } = renderHook((p: RenamePlanInput) => useRenamePlan(p), { initialProps: first });
    // Nothing planned yet: the rows paint first.
    expect(result.current.pending).toBe(true);
    expect(result.current.plan.entries).toEqual([]);
    const expected = planOf(first);
    expect(result.current.current().entries).toEqual(expected);
    await waitFor(() => expect(result.current.pending).toBe(false));
    expect(result.current.plan.entries).toEqual(expected);
    expect(result.current.plan.byRow).toEqual(expected);

    // Other settings over the same list: the old names stay shown until the new plan is done,
    // but an action gets the new plan.
    const other = input(files, { duplicateSuffix: '_c' });
    rerender(other);
    expect(result.current.pending).toBe(true);
    expect(result.current.plan.entries).toEqual(expected);
    const expectedOther = planOf(other);
    expect(expectedOther[4].new_name).toBe('2021-01-01 000003_1.jpg');
    expect(result.current.current().entries).toEqual(expectedOther);
    await waitFor(() => expect(result.current.pending).toBe(false));
    expect(result.current.plan.entries).toEqual(expectedOther);

    // Another list never shows the names planned for the last one.
    const moved = roll(SLICED_ABOVE * 2, '/q');
    rerender(input(moved));
    expect(result.current.plan.entries).toEqual([]);
    await waitFor(() => expect(result.current.plan.entries).toEqual(planOf(input(moved))));
  });

  it('drops a plan whose input changed before its slices finished', async () => {
    const files = roll(SLICED_ABOVE * 2);
    const { result, rerender } = renderHook((p: RenamePlanInput) => useRenamePlan(p), { initialProps: input(files) });
    const byName = input(files, { mode: 'ByFileName' });
    rerender(byName);
    await waitFor(() => expect(result.current.pending).toBe(false));
    // The file names hold no date: the by-name plan is empty, the first plan never shows.
    expect(result.current.plan.entries).toEqual([]);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(result.current.plan.entries).toEqual([]);
  });
});
