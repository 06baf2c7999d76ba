import { ChevronLeft, ChevronRight, ExternalLink, Loader2, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { IconButton } from '../../components/Button';
import { useModalFocus } from '../../components/Modal';
import { convertFileSrc, errorText, invoke } from '../../lib/invoke';
import type { FileInfo } from '../../lib/types';
import { photoNeighbours } from './neighbours';

type Shown = { path: string; src: string } | { path: string; problem: string };

/**
 * One photo large inside the window: left and right step through the photos
 * of the list, Escape closes. The picture is a screen-sized copy the backend
 * makes once and keeps beside the thumbnails.
 */
export function PreviewOverlay({
  files,
  path,
  onShow,
}: {
  files: readonly FileInfo[];
  path: string;
  /** Another file to show, or null to close. */
  onShow: (path: string | null) => void;
}) {
  const [shown, setShown] = useState<Shown | null>(null);
  const [loaded, setLoaded] = useState<string | null>(null);
  const { previous, next, index, count } = useMemo(() => photoNeighbours(files, path), [files, path]);
  const card = useRef<HTMLDivElement>(null);
  useModalFocus(card, () => onShow(null));
  // The second click of the double click that opened the preview lands on
  // it: only a click of its own closes it.
  const closeOnClick = (event: MouseEvent) => {
    if (event.target === event.currentTarget && event.detail < 2) onShow(null);
  };

  useEffect(() => {
    let live = true;
    invoke('get_preview', { filePath: path }).then(
      (cache) => {
        if (!live) return;
        setShown(cache ? { path, src: convertFileSrc(cache) } : { path, problem: '无法预览此文件' });
      },
      (error) => live && setShown({ path, problem: errorText(error) }),
    );
    return () => {
      live = false;
    };
  }, [path]);

  const name = path.slice(path.lastIndexOf('/') + 1);
  const current = shown && shown.path === path ? shown : null;

  return (
    <div
      ref={card}
      role="dialog"
      aria-modal="true"
      aria-label={`预览 ${name}`}
      tabIndex={-1}
      data-autofocus
      data-testid="preview"
      className="fixed inset-0 z-50 flex flex-col bg-black/90 text-white focus-visible:outline-none"
      onKeyDown={(event) => {
        if (event.key === 'Escape' || event.key === ' ') onShow(null);
        else if (event.key === 'ArrowLeft' && previous) onShow(previous);
        else if (event.key === 'ArrowRight' && next) onShow(next);
        else return;
        event.preventDefault();
        event.stopPropagation();
      }}
      onClick={closeOnClick}
    >
      <div className="flex h-10 shrink-0 items-center gap-2 px-3 text-sm">
        <span className="min-w-0 flex-1 truncate" data-testid="preview-name" title={path}>
          {name}
        </span>
        <span className="text-xs text-white/70" data-testid="preview-position">
          {index + 1} / {count}
        </span>
        <IconButton
          label="用默认程序打开"
          className="text-white hover:bg-white/20 hover:text-white"
          onClick={() => invoke('open_file', { path }).catch((error) => console.error('open_file failed:', error))}
        >
          <ExternalLink className="h-4 w-4" />
        </IconButton>
        <IconButton label="关闭" className="text-white hover:bg-white/20 hover:text-white" onClick={() => onShow(null)}>
          <X className="h-4 w-4" />
        </IconButton>
      </div>
      <div
        className="relative flex min-h-0 flex-1 items-center justify-center p-2"
        onClick={closeOnClick}
      >
        {current && 'src' in current ? (
          <img
            key={current.src}
            src={current.src}
            alt={name}
            data-testid="preview-image"
            onLoad={() => setLoaded(current.path)}
            className="max-h-full max-w-full object-contain transition-opacity duration-150"
            style={{ opacity: loaded === current.path ? 1 : 0 }}
          />
        ) : current ? (
          <span className="text-sm text-white/80" role="alert">
            {current.problem}
          </span>
        ) : null}
        {(!current || ('src' in current && loaded !== current.path)) && (
          <Loader2 className="absolute h-6 w-6 animate-spin text-white/70" aria-label="加载中" />
        )}
        <IconButton
          label="上一张"
          disabled={!previous}
          className="absolute left-2 text-white hover:bg-white/20 hover:text-white"
          onClick={() => previous && onShow(previous)}
        >
          <ChevronLeft className="h-5 w-5" />
        </IconButton>
        <IconButton
          label="下一张"
          disabled={!next}
          className="absolute right-2 text-white hover:bg-white/20 hover:text-white"
          onClick={() => next && onShow(next)}
        >
          <ChevronRight className="h-5 w-5" />
        </IconButton>
      </div>
    </div>
  );
}
