// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ArchiveOperation, FileInfo } from '../../lib/types';
import { announceArchiveRun } from './runSignal';
import { useArchivePlan, type ArchivePlanInput } from './useArchivePlan';

// The backend's preview_archive, answered by hand so the order of answers can be chosen.
const pending: { folder: string; resolve: (ops: ArchiveOperation[]) => void; reject: (e: Error) => void }[] = [];
vi.mock('../../lib/invoke', () => ({
  errorText: (e: unknown) => (e instanceof Error ? e.message : String(e)),
  invoke: (cmd: string, args: { params: { folder_path: string; mode: string } }) => {
    expect(cmd).toBe('preview_archive');
    expect(args.params.mode).toBe('MergeSubfolders');
    return new Promise((resolve, reject) => pending.push({ folder: args.params.folder_path, resolve, reject }));
  },
}));

afterEach(() => {
  cleanup();
  pending.length = 0;
});

const move = (folder: string, name: string): ArchiveOperation => ({ old_path: `${folder}/sub/${name}`, new_path: `${folder}/${name}`, target_folder: 'sub' });
const file = (path: string, modified: string): FileInfo => ({
  path,
  name: path.slice(path.lastIndexOf('/') + 1),
  size: 1,
  ext: 'jpg',
  date_taken: null,
  date_taken_source: null,
  date_created: null,
  date_modified: modified,
});

const base: ArchivePlanInput = { active: true, mode: 'MergeSubfolders', files: [], currentFolder: '/a', folderPath: '/a', selectedFolder: '' };

describe('useArchivePlan', () => {
  it('plans dated folders from the file list, and nothing while the tab is hidden', () => {
    const files = [file('/a/x.jpg', '2022-03-04 00:00:00')];
    const { result, rerender } = renderHook((p: ArchivePlanInput) => useArchivePlan(p), { initialProps: { ...base, mode: 'ByYearMonth', files } });
    expect(result.current.plan).toEqual([{ old_path: '/a/x.jpg', new_path: '/a/2022-03/x.jpg', target_folder: '2022-03' }]);
    rerender({ ...base, mode: 'ByYearMonth', files, active: false });
    expect(result.current.plan).toEqual([]);
    expect(pending).toHaveLength(0);
  });

  it('an answer for a folder the user has left is dropped', async () => {
    const { result, rerender } = renderHook((p: ArchivePlanInput) => useArchivePlan(p), { initialProps: base });
    await waitFor(() => expect(pending.length).toBeGreaterThan(0));
    rerender({ ...base, currentFolder: '/b', folderPath: '/b' });
    await waitFor(() => expect(pending.some((p) => p.folder === '/b')).toBe(true));
    await act(async () => {
      pending.find((p) => p.folder === '/b')!.resolve([move('/b', 'y.jpg')]);
    });
    await act(async () => {
      for (const p of pending.filter((q) => q.folder === '/a')) p.resolve([move('/a', 'x.jpg')]);
    });
    expect(result.current.plan).toEqual([move('/b', 'y.jpg')]);
  });

  it('a failing preview keeps the previous one; refetchMerge replaces it', async () => {
    const { result } = renderHook((p: ArchivePlanInput) => useArchivePlan(p), { initialProps: base });
    await waitFor(() => expect(pending.length).toBeGreaterThan(0));
    await act(async () => {
      for (const p of pending.splice(0)) p.resolve([move('/a', 'x.jpg')]);
    });
    expect(result.current.mergePreview).toEqual([move('/a', 'x.jpg')]);

    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    let done: Promise<void>;
    act(() => {
      done = result.current.refetchMerge();
    });
    await act(async () => {
      pending.splice(0)[0].reject(new Error('Permission denied (os error 13)'));
      await done;
    });
    expect(result.current.mergePreview).toEqual([move('/a', 'x.jpg')]);
    expect(err).toHaveBeenCalled();
    err.mockRestore();

    act(() => {
      done = result.current.refetchMerge();
    });
    await act(async () => {
      pending.splice(0)[0].resolve([]);
      await done;
    });
    expect(result.current.plan).toEqual([]);
  });

  it('asks again when a run is announced, only while merging', async () => {
    const { result, rerender } = renderHook((p: ArchivePlanInput) => useArchivePlan(p), { initialProps: base });
    await waitFor(() => expect(pending.length).toBeGreaterThan(0));
    await act(async () => {
      for (const p of pending.splice(0)) p.resolve([move('/a', 'x.jpg')]);
    });
    act(() => announceArchiveRun());
    expect(pending.map((p) => p.folder)).toEqual(['/a']);
    await act(async () => {
      pending.splice(0)[0].resolve([]);
    });
    expect(result.current.plan).toEqual([]);

    rerender({ ...base, mode: 'ByYear' });
    act(() => announceArchiveRun());
    expect(pending).toHaveLength(0);
  });

  it('leaving merge mode empties the preview', async () => {
    const { result, rerender } = renderHook((p: ArchivePlanInput) => useArchivePlan(p), { initialProps: base });
    await waitFor(() => expect(pending.length).toBeGreaterThan(0));
    await act(async () => {
      for (const p of pending.splice(0)) p.resolve([move('/a', 'x.jpg')]);
    });
    rerender({ ...base, mode: 'ByYear' });
    expect(result.current.mergePreview).toEqual([]);
  });
});
