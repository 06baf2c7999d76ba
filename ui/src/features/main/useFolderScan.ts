import { startTransition, useCallback, useRef, type Dispatch } from 'react';
import { filesOfList } from '../../lib/fileList';
import { invoke } from '../../lib/invoke';
import { nextTask } from '../../lib/slices';
import type { FileInfo } from '../../lib/types';
import type { Ticks } from '../table/listState';
import { beginNewList } from '../thumbnails/thumbnails';
import type { MainAction } from './mainState';

export interface FolderScan {
  /** Lists a folder and shows the list; a failed scan rejects and changes nothing. */
  scan: (folder: string, ticks: (files: FileInfo[]) => Ticks | Promise<Ticks>, dropEdits: boolean) => Promise<FileInfo[]>;
  /** Lists a folder with every file ticked and the edits dropped. */
  scanAndTickAll: (folder: string) => Promise<FileInfo[]>;
}

export function useFolderScan(dispatch: Dispatch<MainAction>): FolderScan {
  // An empty answer is either an empty folder or one that is gone or unreadable.
  const checkReadable = useCallback(
    async (folder: string) => {
      try {
        const readable = await invoke('folder_readable', { folderPath: folder });
        dispatch({ type: 'unreadable', folder: readable ? null : folder });
      } catch (error) {
        console.error('folder_readable failed:', error);
      }
    },
    [dispatch],
  );

  // Answers are numbered as they arrive: ticks may be worked out in slices,
  // and an answer that arrived before one already shown is not shown after it.
  const arrived = useRef(0);
  const shown = useRef(0);

  const scan = useCallback(
    async (folder: string, ticks: (files: FileInfo[]) => Ticks | Promise<Ticks>, dropEdits: boolean): Promise<FileInfo[]> => {
      dispatch({ type: 'scanStarted' });
      try {
        const label = `[扫描] ${folder}`;
        console.time(label);
        const list = await invoke('scan_files', { folderPath: folder, compact: true });
        const arrival = ++arrived.current;
        // Not in the task that read the answer: the two would make one long frame.
        await nextTask();
        const files = filesOfList(list);
        console.timeEnd(label);
        const listedTicks = await ticks(files);
        if (arrival < shown.current) {
          dispatch({ type: 'scanEnded' });
          return files;
        }
        shown.current = arrival;
        // Before the new rows render: their requests belong to the new generation.
        beginNewList();
        // A large list renders in slices, so the page keeps painting meanwhile.
        startTransition(() => {
          dispatch({ type: 'listed', folder, files, ticks: listedTicks, dropEdits });
          dispatch({ type: 'scanEnded' });
        });
        if (files.length === 0) void checkReadable(folder);
        return files;
      } catch (error) {
        console.error('scan_files failed:', error);
        dispatch({ type: 'scanEnded' });
        throw error;
      }
    },
    [dispatch, checkReadable],
  );

  const scanAndTickAll = useCallback((folder: string) => scan(folder, () => 'all', true), [scan]);
  return { scan, scanAndTickAll };
}
