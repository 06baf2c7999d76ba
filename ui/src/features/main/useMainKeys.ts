import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../lib/invoke';

function typing(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element) return false;
  if (element instanceof HTMLInputElement) return !['checkbox', 'radio', 'button'].includes(element.type);
  return element.isContentEditable || ['TEXTAREA', 'SELECT'].includes(element.tagName);
}

function dialogOpen(): boolean {
  return document.querySelector('[aria-modal="true"]') !== null;
}

/**
 * Keys of the whole main view: F5 refreshes, Ctrl+Z undoes the folder's last
 * batch. (Delete belongs to the table's highlighted row.)
 */
export function useMainKeys({
  onRefresh,
  onUndo,
  previewOpen,
}: {
  onRefresh: () => void;
  onUndo: () => void;
  previewOpen: boolean;
}): void {
  const handlers = useRef({ onRefresh, onUndo, previewOpen });
  handlers.current = { onRefresh, onUndo, previewOpen };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || typing(event.target) || dialogOpen() || handlers.current.previewOpen) return;
      if (event.key === 'F5') {
        event.preventDefault();
        handlers.current.onRefresh();
      } else if (event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey && event.key.toLowerCase() === 'z') {
        event.preventDefault();
        handlers.current.onUndo();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

/** The folder to open for a dropped path: the folder itself, or the folder a dropped file is in. */
export async function folderOfDropped(path: string): Promise<string | null> {
  if (await invoke('folder_readable', { folderPath: path })) return path;
  const slash = path.lastIndexOf('/');
  if (slash < 0) return null;
  const parent = slash === 0 ? '/' : path.slice(0, slash);
  return (await invoke('folder_readable', { folderPath: parent })) ? parent : null;
}

/** Paths in a drop: file:// URIs of the uri-list, one a line, comments skipped. */
export function droppedPaths(uriList: string): string[] {
  const paths: string[] = [];
  for (const line of uriList.split(/\r?\n/)) {
    const uri = line.trim();
    if (!uri || uri.startsWith('#') || !uri.startsWith('file://')) continue;
    try {
      const url = new URL(uri);
      if (url.hostname && url.hostname !== 'localhost') continue;
      const path = decodeURIComponent(url.pathname);
      if (path.length > 1 && path.endsWith('/')) paths.push(path.slice(0, -1));
      else paths.push(path);
    } catch {
      // not a URI
    }
  }
  return paths;
}

declare global {
  interface Window {
    /** Called by the window shell with the paths of a drop onto the window. */
    __tidelarkDrop?: (paths: string[]) => void;
  }
}

/**
 * Opening a folder dropped onto the window. The window shell catches drops of
 * files from other programs and hands their paths to window.__tidelarkDrop;
 * a browser (the dev server) hands the page a uri-list. Answers whether a
 * drag is over the page.
 */
export function useDropOpen(open: (folder: string) => void): boolean {
  const [over, setOver] = useState(false);
  const openRef = useRef(open);
  openRef.current = open;
  useEffect(() => {
    const openFirst = async (paths: string[]) => {
      for (const path of paths) {
        try {
          const folder = await folderOfDropped(path);
          if (folder) {
            openRef.current(folder);
            return;
          }
        } catch (error) {
          console.error('dropped path failed:', error);
        }
      }
    };
    window.__tidelarkDrop = (paths) => {
      setOver(false);
      void openFirst(paths);
    };
    const hasFiles = (event: DragEvent) =>
      !!event.dataTransfer && [...event.dataTransfer.types].some((t) => t === 'Files' || t === 'text/uri-list');
    let depth = 0;
    const onEnter = (event: DragEvent) => {
      if (!hasFiles(event)) return;
      depth++;
      setOver(true);
    };
    const onLeave = () => {
      depth = Math.max(0, depth - 1);
      if (depth === 0) setOver(false);
    };
    const onOver = (event: DragEvent) => {
      if (hasFiles(event)) event.preventDefault();
    };
    const onDrop = (event: DragEvent) => {
      depth = 0;
      setOver(false);
      if (!hasFiles(event)) return;
      event.preventDefault();
      const paths = droppedPaths(event.dataTransfer?.getData('text/uri-list') ?? '');
      if (paths.length > 0) void openFirst(paths);
    };
    window.addEventListener('dragenter', onEnter);
    window.addEventListener('dragleave', onLeave);
    window.addEventListener('dragover', onOver);
    window.addEventListener('drop', onDrop);
    return () => {
      delete window.__tidelarkDrop;
      window.removeEventListener('dragenter', onEnter);
      window.removeEventListener('dragleave', onLeave);
      window.removeEventListener('dragover', onOver);
      window.removeEventListener('drop', onDrop);
    };
  }, []);
  return over;
}
