import { EyeOff } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../../lib/invoke';

export interface UnlistedCounts {
  photos: number;
  sidecars: number;
}

/** The hint's sentences: how many files on disk the list leaves out, and why. */
export function unlistedText(counts: UnlistedCounts): string[] {
  const lines: string[] = [];
  if (counts.photos > 0) lines.push(`另有 ${counts.photos} 个 RAW/HEIF 照片未列出（未开启"列出 RAW 照片"）`);
  if (counts.sidecars > 0) lines.push(`${counts.sidecars} 个附属文件（XMP/AAE/THM）没有对应的照片，未列出`);
  return lines;
}

/**
 * A line over the list when the folder holds files the list leaves out
 * (RAW photos while they are not listed, sidecars of nothing), with a way
 * to show them. Asked again with every new list.
 */
export function UnlistedHint({
  folder,
  listVersion,
  onShowPhotos,
  onShowFolder,
}: {
  folder: string;
  listVersion: number;
  /** Lists RAW photos from now on (the setting) and lists the folder again. */
  onShowPhotos: () => void;
  onShowFolder: () => void;
}) {
  const [counts, setCounts] = useState<{ folder: string; counts: UnlistedCounts } | null>(null);
  useEffect(() => {
    if (!folder) return;
    let live = true;
    invoke('unlisted_files', { folderPath: folder }).then(
      (answer) => live && setCounts({ folder, counts: answer }),
      (error) => console.error('unlisted_files failed:', error),
    );
    return () => {
      live = false;
    };
  }, [folder, listVersion]);
  if (!counts || counts.folder !== folder) return null;
  const lines = unlistedText(counts.counts);
  if (lines.length === 0) return null;
  return (
    <div className="flex shrink-0 flex-wrap items-center gap-x-3 gap-y-1 border-b bg-muted/50 px-3 py-1.5 text-xs text-muted-foreground" data-testid="unlisted" role="status">
      <EyeOff className="h-3.5 w-3.5 shrink-0" aria-hidden="true" />
      {counts.counts.photos > 0 && (
        <span className="flex items-center gap-2">
          {lines[0]}
          <button type="button" className="cursor-pointer rounded border border-input bg-background px-2 py-0.5 text-foreground hover:bg-accent" onClick={onShowPhotos}>
            列出这些照片
          </button>
        </span>
      )}
      {counts.counts.sidecars > 0 && (
        <span className="flex items-center gap-2">
          {lines[lines.length - 1]}
          <button type="button" className="cursor-pointer rounded border border-input bg-background px-2 py-0.5 text-foreground hover:bg-accent" onClick={onShowFolder}>
            在文件管理器中查看
          </button>
        </span>
      )}
    </div>
  );
}
