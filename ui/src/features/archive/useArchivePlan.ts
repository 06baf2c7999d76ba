import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText, invoke } from '../../lib/invoke';
import type { ArchiveMode, ArchiveOperation, FileInfo, TimeShift } from '../../lib/types';
import { planArchive } from './planner';
import { subscribeArchiveRuns } from './runSignal';

export interface ArchivePlanInput {
  active: boolean;
  mode: ArchiveMode;
  files: FileInfo[];
  currentFolder: string;
  folderPath: string;
  selectedFolder: string;
  /** The folder's camera clock corrections. */
  timeShifts?: readonly TimeShift[];
}

export interface ArchivePlan {
  plan: ArchiveOperation[];
  mergePreview: ArchiveOperation[];
  refetchMerge: () => Promise<void>;
}

/**
 * The archive tab's plan: the merge preview from the backend for
 * MergeSubfolders, the dated plan of every listed file otherwise, and nothing
 * while the tab is not shown.
 */
export function useArchivePlan({
  active,
  mode,
  files,
  currentFolder,
  folderPath,
  selectedFolder,
  timeShifts,
}: ArchivePlanInput): ArchivePlan {
  const [mergePreview, setMergePreview] = useState<ArchiveOperation[]>([]);
  // Only the latest request may set the preview: an answer for a folder the
  // user has left would otherwise offer to move that folder's files.
  const request = useRef(0);
  const wanted = active && mode === 'MergeSubfolders' && currentFolder !== '';

  const fetchMerge = useCallback(async (folder: string) => {
    const id = ++request.current;
    try {
      const ops = await invoke('preview_archive', {
        params: { folder_path: folder, mode: 'MergeSubfolders' },
      });
      if (id === request.current) setMergePreview(ops);
    } catch (e) {
      console.error('[archive] preview_archive failed:', errorText(e));
    }
  }, []);

  // The current folder follows folderPath and the selected folder; the file
  // list changing alone does not ask again.
  const folderRef = useRef(currentFolder);
  folderRef.current = currentFolder;
  useEffect(() => {
    if (wanted) {
      void fetchMerge(folderRef.current);
    } else {
      request.current++;
      setMergePreview([]);
    }
  }, [wanted, active, mode, folderPath, selectedFolder, fetchMerge]);

  const wantedRef = useRef(wanted);
  wantedRef.current = wanted;
  const refetchMerge = useCallback(async () => {
    if (wantedRef.current) await fetchMerge(folderRef.current);
  }, [fetchMerge]);

  // After a run the old preview names files that have moved.
  useEffect(() => subscribeArchiveRuns(() => void refetchMerge()), [refetchMerge]);

  const plan = useMemo(() => {
    if (!active) return [];
    if (mode === 'MergeSubfolders') return mergePreview;
    return planArchive(files, mode, new Set(files.map((f) => f.path)), timeShifts);
  }, [active, mode, files, mergePreview, timeShifts]);

  return { plan, mergePreview, refetchMerge };
}
