import type { Virtualizer } from '@tanstack/react-virtual';
import { useEffect, useState, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import { fileKind } from '../../lib/fileKinds';
import type { FileInfo } from '../../lib/types';

export interface ActiveRowInput {
  files: readonly FileInfo[];
  scroller: RefObject<HTMLDivElement | null>;
  virtualizer: Virtualizer<HTMLDivElement, Element>;
  rowHeight: number;
  listVersion: number;
  onToggle: (path: string) => void;
  onPreview: (path: string) => void;
  /** F2; absent where names cannot be edited. */
  onStartEdit: ((path: string) => void) | undefined;
  /** Delete: the row the keys are on (with its companions), not the ticked files. */
  onDelete: (path: string) => void;
}

/** The row the keyboard acts on, the keys that move it and act on it, and the click that picks it. */
export function useActiveRow({ files, scroller, virtualizer, rowHeight, listVersion, onToggle, onPreview, onStartEdit, onDelete }: ActiveRowInput) {
  const [active, setActive] = useState(0);

  // A new list starts at its top.
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
    setActive(0);
  }, [listVersion]);

  const activeIndex = Math.min(active, Math.max(files.length - 1, 0));
  const activeFile = files.length > 0 ? files[activeIndex] : undefined;

  const moveTo = (index: number) => {
    const next = Math.max(0, Math.min(files.length - 1, index));
    setActive(next);
    virtualizer.scrollToIndex(next, { align: 'auto' });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Keys typed into the name field or a box are theirs.
    if (event.target !== event.currentTarget || !activeFile) return;
    const page = Math.max(1, Math.floor((scroller.current?.clientHeight ?? rowHeight) / rowHeight) - 1);
    const moves: Record<string, number> = {
      ArrowDown: activeIndex + 1,
      ArrowUp: activeIndex - 1,
      PageDown: activeIndex + page,
      PageUp: activeIndex - page,
      Home: 0,
      End: files.length - 1,
    };
    if (event.key in moves) {
      moveTo(moves[event.key]);
    } else if (event.key === ' ') {
      if (fileKind(activeFile.ext) === 'image') onPreview(activeFile.path);
    } else if (event.key === 'Enter') {
      onToggle(activeFile.path);
    } else if (event.key === 'F2' && onStartEdit) {
      onStartEdit(activeFile.path);
    } else if (event.key === 'Delete' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      onDelete(activeFile.path);
    } else {
      return;
    }
    event.preventDefault();
  };

  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    // The row clicked becomes the one the keys act on.
    const path = (event.target as HTMLElement).closest('[data-path]')?.getAttribute('data-path');
    const index = path ? files.findIndex((file) => file.path === path) : -1;
    if (index >= 0) setActive(index);
  };

  return { activeIndex, activeFile, onKeyDown, onMouseDown };
}
