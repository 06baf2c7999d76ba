import clsx from 'clsx';
import { nameOf } from '../../lib/companions';
import type { ArchiveOperation } from '../../lib/types';
import { lastSeparator, separatorOf } from '../../lib/windowsPath';

/** Where a merged file comes from, as seen from the current folder: "A" for current/A. */
export function subFolderOf(entry: ArchiveOperation, currentFolder: string): string {
  const from = entry.old_path.slice(0, lastSeparator(entry.old_path));
  const endsInSeparator = lastSeparator(currentFolder) === currentFolder.length - 1;
  const prefix = endsInSeparator ? currentFolder : currentFolder + separatorOf(currentFolder);
  return from.startsWith(prefix) ? from.slice(prefix.length) : from;
}

/**
 * What "合并子文件夹" will move, before it is confirmed: every file of the
 * sub-folders with the sub-folder it comes from and the name it gets in the
 * current folder (a numbered one where the name is taken).
 */
export function MergeList({ entries, currentFolder }: { entries: readonly ArchiveOperation[]; currentFolder: string }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="merge-list">
      <div className="flex h-9 shrink-0 items-center px-3 text-sm font-medium">
        将从子文件夹移到当前文件夹的文件 ({entries.length})
      </div>
      <div className="min-h-0 flex-1 overflow-auto" role="table" aria-label="将合并的文件" tabIndex={0}>
        <div role="row" className="sticky top-0 z-10 grid grid-cols-[minmax(6rem,1fr)_minmax(8rem,1.5fr)_minmax(8rem,1.5fr)] border-b bg-background text-xs font-medium text-muted-foreground">
          <div role="columnheader" className="px-3 py-2">子文件夹</div>
          <div role="columnheader" className="px-3 py-2">文件</div>
          <div role="columnheader" className="px-3 py-2">移到当前文件夹后的名称</div>
        </div>
        {entries.length === 0 ? (
          <div role="row" className="flex h-32 items-center justify-center text-sm text-muted-foreground">
            没有可合并的子文件夹
          </div>
        ) : (
          entries.map((entry) => {
            const name = nameOf(entry.old_path);
            const target = nameOf(entry.new_path);
            return (
              <div
                key={entry.old_path}
                role="row"
                data-merge={entry.old_path}
                className="grid grid-cols-[minmax(6rem,1fr)_minmax(8rem,1.5fr)_minmax(8rem,1.5fr)] border-b text-sm [content-visibility:auto] [contain-intrinsic-size:auto_2.25rem]"
              >
                <div role="cell" className="truncate px-3 py-2 text-muted-foreground" title={entry.target_folder}>
                  {subFolderOf(entry, currentFolder)}
                </div>
                <div role="cell" className="truncate px-3 py-2" title={entry.old_path}>
                  {name}
                </div>
                <div
                  role="cell"
                  className={clsx('truncate px-3 py-2 font-medium', target === name ? 'text-primary' : 'text-orange-500')}
                  title={target === name ? entry.new_path : `${entry.new_path}（重名，已编号）`}
                >
                  {target}
                  {target !== name && <span className="ml-1 text-xs font-normal">（重名，已编号）</span>}
                </div>
              </div>
            );
          })
        )}
      </div>
    </div>
  );
}
