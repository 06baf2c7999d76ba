import { FileImage, Video } from 'lucide-react';
import { memo, useEffect, useRef, useState } from 'react';
import { nameOf } from '../../lib/companions';
import { fileKind } from '../../lib/fileKinds';
import { invoke } from '../../lib/invoke';
import { thumbnailMemory, thumbnailQueue } from './thumbnails';
import { whenFirstVisible } from './visibility';

export interface ThumbnailCellProps {
  filePath: string;
  ext: string;
  enabled: boolean;
  /** Square side in px. */
  size: number;
  isScrolling: boolean;
  /** Click action instead of handing the file to its program. */
  onOpen?: (filePath: string) => void;
}

function ThumbnailCellImpl({ filePath, ext, enabled, size, isScrolling, onOpen }: ThumbnailCellProps) {
  const kind = fileKind(ext);
  const wantsThumbnail = enabled && kind !== 'other';
  const box = useRef<HTMLDivElement>(null);
  const [seen, setSeen] = useState(() => thumbnailMemory.isSeen(filePath));
  const [address, setAddress] = useState(() => thumbnailMemory.address(filePath));
  const [loaded, setLoaded] = useState(false);

  useEffect(() => {
    if (!wantsThumbnail || seen || !box.current) return;
    return whenFirstVisible(box.current, () => {
      thumbnailMemory.markSeen(filePath);
      setSeen(true);
    });
  }, [wantsThumbnail, seen, filePath]);

  useEffect(() => {
    if (!wantsThumbnail || !seen || isScrolling || address !== undefined) return;
    // An answer that came while the list was moving was kept: no second call.
    const known = thumbnailMemory.address(filePath);
    if (known !== undefined) {
      setAddress(known);
      return;
    }
    let active = true;
    const request = thumbnailQueue.request(filePath);
    request.promise.then(
      (answer) => {
        // Kept for the row even if this cell is gone: scrolling back shows it at once.
        thumbnailMemory.setAddress(filePath, answer);
        if (active) setAddress(answer);
      },
      () => {
        thumbnailMemory.setAddress(filePath, '');
        if (active) setAddress('');
      },
    );
    return () => {
      // Scrolling started or the row went away: an unsent request is dropped.
      active = false;
      request.cancel();
    };
  }, [wantsThumbnail, seen, isScrolling, address, filePath]);

  if (!enabled) return null;
  const Placeholder = kind === 'video' ? Video : FileImage;
  return (
    <div
      ref={box}
      title={onOpen ? '点击预览' : '点击打开文件'}
      data-thumb={filePath}
      className="relative flex shrink-0 cursor-pointer items-center justify-center overflow-hidden rounded-md bg-muted hover:ring-2 hover:ring-ring"
      style={{ width: size, height: size }}
      onClick={() => {
        if (onOpen) onOpen(filePath);
        else invoke('open_file', { path: filePath }).catch(() => undefined);
      }}
    >
      {!(address && loaded) && (
        <Placeholder className="h-1/2 w-1/2 text-muted-foreground" strokeWidth={1.5} aria-hidden="true" />
      )}
      {address && (
        <img
          src={address}
          alt={nameOf(filePath)}
          loading="lazy"
          decoding="async"
          draggable={false}
          onLoad={() => setLoaded(true)}
          className="absolute inset-0 h-full w-full object-cover transition-opacity duration-200"
          style={{ opacity: loaded ? 1 : 0 }}
        />
      )}
    </div>
  );
}

/** Redraws only when one of its inputs changes. */
export const ThumbnailCell = memo(ThumbnailCellImpl);

export function thumbnailPixels(setting: string): { cell: number; columnRem: number } {
  if (setting === 'small') return { cell: 40, columnRem: 4 };
  if (setting === 'large') return { cell: 72, columnRem: 5 };
  return { cell: 56, columnRem: 4 };
}
