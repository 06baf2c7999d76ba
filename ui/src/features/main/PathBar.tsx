import clsx from 'clsx';
import { FolderInput, FolderOpen, RefreshCw, Trash2, Wrench } from 'lucide-react';
import { Fragment } from 'react';
import { IconButton } from '../../components/Button';
import { separatorOf } from '../../lib/windowsPath';
import { pathSegments } from './paths';

export interface PathBarProps {
  currentFolder: string;
  canRefresh: boolean;
  hasTicked: boolean;
  onSegment: (path: string) => void;
  onOpenFolder: () => void;
  onRefresh: () => void;
  onMove: () => void;
  onDelete: () => void;
  onSettings: () => void;
}

export function PathBar(props: PathBarProps) {
  const segments = pathSegments(props.currentFolder);
  const separator = separatorOf(props.currentFolder);
  return (
    <div className="flex h-10 shrink-0 items-center gap-2 border-b px-3" data-testid="path-bar">
      <nav className="flex min-w-0 flex-1 items-center gap-0.5 overflow-hidden text-sm" aria-label="路径">
        {segments.length === 0 ? (
          <span className="text-muted-foreground">未选择文件夹</span>
        ) : (
          segments.map((segment, index) => {
            const last = index === segments.length - 1;
            return (
              <Fragment key={segment.path}>
                {/* The root segment already reads "/"; a mark after it would double it. */}
                {index > 0 && segments[index - 1].path !== '/' && (
                  <span className="shrink-0 px-0.5 text-muted-foreground">{separator}</span>
                )}
                <button
                  type="button"
                  title={segment.path}
                  data-segment={segment.path}
                  onClick={() => props.onSegment(segment.path)}
                  className={clsx(
                    'max-w-[120px] cursor-pointer truncate rounded px-1.5 py-0.5 hover:bg-accent',
                    // Earlier segments give way first so the folder itself stays readable.
                    last ? 'shrink-0 font-semibold text-foreground' : 'min-w-6 shrink text-muted-foreground',
                  )}
                >
                  {segment.label}
                </button>
              </Fragment>
            );
          })
        )}
      </nav>
      <div className="flex shrink-0 items-center gap-1">
        <IconButton label="打开当前文件夹" disabled={!props.currentFolder} onClick={props.onOpenFolder}>
          <FolderOpen className="h-4 w-4" />
        </IconButton>
        <IconButton label="刷新当前文件夹" disabled={!props.canRefresh} onClick={props.onRefresh}>
          <RefreshCw className="h-4 w-4" />
        </IconButton>
        <span className="mx-1 h-5 border-l" />
        <IconButton label="移动选中文件到指定文件夹" disabled={!props.hasTicked} onClick={props.onMove}>
          <FolderInput className="h-4 w-4" />
        </IconButton>
        <IconButton label="删除选中文件" disabled={!props.hasTicked} onClick={props.onDelete} className="hover:text-destructive">
          <Trash2 className="h-4 w-4" />
        </IconButton>
        <span className="mx-1 h-5 border-l" />
        <IconButton label="设置" onClick={props.onSettings}>
          <Wrench className="h-4 w-4" />
        </IconButton>
      </div>
    </div>
  );
}
