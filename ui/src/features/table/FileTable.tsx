import { useVirtualizer } from '@tanstack/react-virtual';
import clsx from 'clsx';
import { Check, Loader2, SquareArrowOutUpRight } from 'lucide-react';
import { memo, useEffect, useRef, type ReactNode } from 'react';
import { invoke } from '../../lib/invoke';
import { sizeText } from '../../lib/sizeText';
import type { FileInfo, PlanEntry, TimeChoice } from '../../lib/types';
import { sameTime, timeMark } from '../rename/nameTime';
import { ThumbnailCell, thumbnailPixels } from '../thumbnails/ThumbnailCell';
import type { HeaderBox } from '../main/fileFilters';
import { useScrollFlag, type ScrollFlag } from '../main/scrollFlag';
import { SourceBadge } from './badges';
import { Checkbox } from './Checkbox';

const HEADER_HEIGHT = 36;

/** Row actions of the rename tab; the object must stay the same between renders. */
export interface RenameActions {
  onPreferChange: (value: boolean) => void;
  onStartEdit: (path: string) => void;
  onEditText: (text: string) => void;
  onCommitEdit: () => void;
  onCancelEdit: () => void;
  onTimeChoice: (path: string, choice: TimeChoice) => void;
}

/** Everything the rename tab adds to the table. */
export interface RenameColumns {
  kind: 'rename';
  planByPath: ReadonlyMap<string, PlanEntry>;
  manualNames: ReadonlyMap<string, string>;
  timeChoices: ReadonlyMap<string, TimeChoice>;
  tolerance: number;
  editing: { path: string; text: string } | null;
  preferDateTaken: boolean;
  actions: RenameActions;
}

export interface ArchiveColumns {
  kind: 'archive';
  targetByPath: ReadonlyMap<string, string>;
}

export interface FileTableProps {
  files: readonly FileInfo[];
  selection: ReadonlySet<string>;
  headerBox: HeaderBox;
  onHeaderToggle: () => void;
  onToggle: (path: string) => void;
  showThumbnail: boolean;
  thumbnailSize: string;
  columns: RenameColumns | ArchiveColumns;
  emptyText: string;
  loading: boolean;
  /** Changes with every new file list; thumbnail cells then start afresh. */
  listVersion: number;
  scrollFlag: ScrollFlag;
}

function template(columns: RenameColumns | ArchiveColumns, thumbRem: number | null): string {
  const parts = ['2.5rem'];
  if (thumbRem !== null) parts.push(`${thumbRem}rem`);
  parts.push('minmax(9rem, 1fr)');
  if (columns.kind === 'rename') parts.push('2.5rem');
  parts.push('minmax(9rem, 1fr)', '9rem', '9rem', '6rem');
  return parts.join(' ');
}

export function FileTable(props: FileTableProps) {
  const { files, columns, showThumbnail, scrollFlag } = props;
  const thumb = thumbnailPixels(props.thumbnailSize);
  const rowHeight = showThumbnail ? thumb.cell + 12 : 44;
  const gridTemplateColumns = template(columns, showThumbnail ? thumb.columnRem : null);
  const scroller = useRef<HTMLDivElement>(null);

  const virtualizer = useVirtualizer({
    count: files.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => rowHeight,
    getItemKey: (index) => files[index].path,
    overscan: 6,
    scrollMargin: HEADER_HEIGHT,
  });

  // Row height follows the thumbnail setting; positions must follow it.
  useEffect(() => {
    virtualizer.measure();
  }, [rowHeight, virtualizer]);

  const columnCount = 6 + (columns.kind === 'rename' ? 1 : 0) + (showThumbnail ? 1 : 0);

  return (
    <div
      ref={scroller}
      className="relative min-h-0 flex-1 overflow-auto"
      onScroll={scrollFlag.scrolled}
      data-testid="file-table"
      role="table"
      aria-rowcount={files.length + 1}
      aria-busy={props.loading || undefined}
    >
      <div className="min-w-fit">
        <HeaderRow {...props} gridTemplateColumns={gridTemplateColumns} />
        {files.length === 0 ? (
          <div
            role="row"
            className="flex h-32 items-center justify-center gap-2 text-sm text-muted-foreground"
            data-testid="empty-row"
            aria-colspan={columnCount}
          >
            {props.loading ? (
              <>
                <Loader2 className="h-4 w-4 animate-spin" />
                加载中...
              </>
            ) : (
              props.emptyText
            )}
          </div>
        ) : (
          <div className="relative" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((item) => {
              const file = files[item.index];
              return (
                <div
                  key={item.key}
                  className="absolute left-0 right-0"
                  style={{ top: item.start - HEADER_HEIGHT, height: item.size }}
                >
                  <RowFor
                    file={file}
                    ticked={props.selection.has(file.path)}
                    onToggle={props.onToggle}
                    showThumbnail={showThumbnail}
                    thumbCell={thumb.cell}
                    gridTemplateColumns={gridTemplateColumns}
                    columns={columns}
                    listVersion={props.listVersion}
                    scrollFlag={scrollFlag}
                  />
                </div>
              );
            })}
          </div>
        )}
      </div>
    </div>
  );
}

function HeaderRow(props: FileTableProps & { gridTemplateColumns: string }) {
  const { columns } = props;
  const th = 'flex items-center gap-1.5 px-2 text-xs font-medium text-muted-foreground';
  return (
    <div
      role="row"
      className="sticky top-0 z-10 grid border-b bg-background"
      style={{ gridTemplateColumns: props.gridTemplateColumns, height: HEADER_HEIGHT }}
    >
      <div role="columnheader" className="flex items-center justify-center">
        <Checkbox
          label="全选"
          checked={props.headerBox === 'checked'}
          indeterminate={props.headerBox === 'indeterminate'}
          onChange={props.onHeaderToggle}
        />
      </div>
      {props.showThumbnail && (
        <div role="columnheader" className={th}>
          缩略图
        </div>
      )}
      <div role="columnheader" className={th}>
        {columns.kind === 'rename' ? '原文件名' : '文件名'}
      </div>
      {columns.kind === 'rename' && <div role="columnheader" />}
      <div role="columnheader" className={th}>
        {columns.kind === 'rename' ? '新文件名' : '目标文件夹'}
      </div>
      <div role="columnheader" className={th}>
        {columns.kind === 'rename' && (
          <Checkbox
            label="优先使用拍摄时间命名"
            title="优先使用拍摄时间命名"
            checked={columns.preferDateTaken}
            onChange={() => columns.actions.onPreferChange(!columns.preferDateTaken)}
          />
        )}
        拍摄时间
      </div>
      <div role="columnheader" className={th}>
        修改时间
      </div>
      <div role="columnheader" className={th}>
        大小
      </div>
    </div>
  );
}

interface RowProps {
  file: FileInfo;
  ticked: boolean;
  onToggle: (path: string) => void;
  showThumbnail: boolean;
  thumbCell: number;
  gridTemplateColumns: string;
  listVersion: number;
  scrollFlag: ScrollFlag;
}

// Picks the per-row slices of the tab's maps, so a row redraws only when its own data changes.
function RowFor(props: RowProps & { columns: RenameColumns | ArchiveColumns }) {
  const { columns, ...row } = props;
  if (columns.kind === 'archive') {
    return <ArchiveRow {...row} target={columns.targetByPath.get(row.file.path)} />;
  }
  const path = row.file.path;
  const editing = columns.editing?.path === path ? columns.editing : null;
  return (
    <RenameRow
      {...row}
      entry={columns.planByPath.get(path)}
      manualName={columns.manualNames.get(path)}
      choice={columns.timeChoices.get(path)}
      tolerance={columns.tolerance}
      editText={editing ? editing.text : null}
      actions={columns.actions}
    />
  );
}

function RowShell({
  file,
  ticked,
  onToggle,
  showThumbnail,
  thumbCell,
  gridTemplateColumns,
  listVersion,
  scrollFlag,
  children,
}: RowProps & { children: ReactNode }) {
  return (
    <div
      role="row"
      data-path={file.path}
      data-ticked={ticked}
      className={clsx(
        'group grid h-full items-center border-b text-sm hover:bg-muted/50',
        !ticked && 'opacity-50',
      )}
      style={{ gridTemplateColumns }}
    >
      <div role="cell" className="flex items-center justify-center">
        <Checkbox label={`选择 ${file.name}`} checked={ticked} onChange={() => onToggle(file.path)} />
      </div>
      {showThumbnail && (
        <div role="cell" className="flex items-center px-2">
          <ScrollAwareThumbnail key={listVersion} file={file} size={thumbCell} scrollFlag={scrollFlag} />
        </div>
      )}
      {children}
    </div>
  );
}

function ScrollAwareThumbnail({ file, size, scrollFlag }: { file: FileInfo; size: number; scrollFlag: ScrollFlag }) {
  const isScrolling = useScrollFlag(scrollFlag);
  return <ThumbnailCell filePath={file.path} ext={file.ext} enabled size={size} isScrolling={isScrolling} />;
}

function NameCell({ file, orange }: { file: FileInfo; orange: boolean }) {
  return (
    <div role="cell" className="flex min-w-0 items-center gap-1 px-2">
      <span className={clsx('truncate', orange && 'text-orange-500')} title={file.name} data-col="name">
        {file.name}
      </span>
      <button
        type="button"
        title="在文件夹中定位"
        aria-label="在文件夹中定位"
        className="shrink-0 cursor-pointer rounded p-0.5 text-muted-foreground opacity-0 group-hover:opacity-100 hover:bg-accent focus-visible:opacity-100"
        onClick={() => {
          invoke('open_folder_and_select', { path: file.path }).catch((error) =>
            console.error('open_folder_and_select failed:', error),
          );
        }}
      >
        <SquareArrowOutUpRight className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}

function TimeText({ time, className }: { time: string | null; className?: string }) {
  if (!time) return <span className="text-muted-foreground">-</span>;
  const [date, clock] = time.split(' ');
  return (
    <span className={clsx('flex flex-col leading-4 tabular-nums', className)}>
      <span>{date}</span>
      {clock && <span>{clock}</span>}
    </span>
  );
}

function SizeCell({ size }: { size: number }) {
  return (
    <div role="cell" className="px-2 text-xs tabular-nums text-muted-foreground" data-col="size">
      {sizeText(size)}
    </div>
  );
}

const ArchiveRow = memo(function ArchiveRow(props: RowProps & { target: string | undefined }) {
  const { file, target } = props;
  const takenLater = !!file.date_taken && !!file.date_modified && file.date_taken > file.date_modified;
  return (
    <RowShell {...props}>
      <NameCell file={file} orange={false} />
      <div role="cell" className="min-w-0 truncate px-2" data-col="new-name" title={target}>
        {target ? (
          <span className="font-medium text-primary">{target}</span>
        ) : (
          <span className="text-muted-foreground">-</span>
        )}
      </div>
      <div role="cell" className="flex items-center gap-1.5 px-2 text-xs" data-col="taken">
        <SourceBadge source={file.date_taken_source} />
        <TimeText time={file.date_taken} className={takenLater ? 'font-bold text-red-500' : 'text-muted-foreground'} />
      </div>
      <div role="cell" className="px-2 text-xs" data-col="modified">
        <TimeText time={file.date_modified} className="text-muted-foreground" />
      </div>
      <SizeCell size={file.size} />
    </RowShell>
  );
});

const RenameRow = memo(function RenameRow(
  props: RowProps & {
    entry: PlanEntry | undefined;
    manualName: string | undefined;
    choice: TimeChoice | undefined;
    tolerance: number;
    editText: string | null;
    actions: RenameActions;
  },
) {
  const { file, entry, manualName, choice, tolerance, editText, actions } = props;
  const shown = manualName !== undefined ? manualName : entry?.new_name;
  const hasShown = shown !== undefined && shown !== '';
  const mark = hasShown ? timeMark(file.name, shown, tolerance) : null;
  const takenLater = !!file.date_taken && !!file.date_modified && file.date_taken > file.date_modified;
  const takenClass = takenLater
    ? 'font-bold text-red-500'
    : entry?.time_source === 'exif' || entry?.time_source === 'video'
      ? 'font-bold text-green-600'
      : 'text-muted-foreground';
  const modifiedClass = entry?.time_source === 'modified' ? 'font-bold text-green-600' : 'text-muted-foreground';
  const nameClass =
    manualName !== undefined
      ? 'font-medium text-red-500'
      : entry?.is_padded
        ? 'font-medium text-orange-500'
        : hasShown && sameTime(file.name, shown, tolerance)
          ? 'text-muted-foreground'
          : 'font-medium text-primary';

  return (
    <RowShell {...props}>
      <NameCell file={file} orange={mark === '<'} />
      <div
        role="cell"
        data-col="mark"
        className={clsx('px-1 text-center font-mono text-sm', mark === '<' ? 'text-orange-500' : 'text-muted-foreground')}
      >
        {hasShown ? (mark ?? '') : '-'}
      </div>
      <div role="cell" className="min-w-0 px-2" data-col="new-name">
        {editText !== null ? (
          <NameEditor text={editText} actions={actions} />
        ) : (
          <button
            type="button"
            className={clsx('block max-w-full cursor-text truncate text-left', hasShown ? nameClass : 'text-muted-foreground')}
            title={hasShown ? shown : undefined}
            onClick={() => actions.onStartEdit(file.path)}
          >
            {hasShown ? shown : '-'}
          </button>
        )}
      </div>
      <div role="cell" className="flex items-center gap-1.5 px-2 text-xs" data-col="taken">
        <SourceBadge source={file.date_taken_source} />
        <TimeText time={file.date_taken} className={takenClass} />
        {file.date_taken && (
          <ChoiceButton
            active={choice === 'taken'}
            title={choice === 'taken' ? '取消使用拍摄时间' : '使用拍摄时间命名'}
            onClick={() => actions.onTimeChoice(file.path, 'taken')}
          />
        )}
      </div>
      <div role="cell" className="flex items-center gap-1.5 px-2 text-xs" data-col="modified">
        <TimeText time={file.date_modified} className={modifiedClass} />
        {file.date_modified && (
          <ChoiceButton
            active={choice === 'modified'}
            title={choice === 'modified' ? '取消使用修改时间' : '使用修改时间命名'}
            onClick={() => actions.onTimeChoice(file.path, 'modified')}
          />
        )}
      </div>
      <SizeCell size={file.size} />
    </RowShell>
  );
});

function ChoiceButton({ active, title, onClick }: { active: boolean; title: string; onClick: () => void }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      onClick={onClick}
      className={clsx(
        'ml-auto shrink-0 cursor-pointer rounded p-0.5 hover:bg-accent',
        active ? 'text-green-600' : 'text-muted-foreground opacity-0 group-hover:opacity-100 focus-visible:opacity-100',
      )}
    >
      <Check className="h-3.5 w-3.5" strokeWidth={active ? 3 : 2} />
    </button>
  );
}

function NameEditor({ text, actions }: { text: string; actions: RenameActions }) {
  // Escape closes without storing; the blur that follows must not store either.
  const closed = useRef(false);
  return (
    <input
      autoFocus
      aria-label="新文件名"
      value={text}
      onChange={(event) => actions.onEditText(event.target.value)}
      onFocus={(event) => event.target.select()}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          closed.current = true;
          actions.onCommitEdit();
        } else if (event.key === 'Escape') {
          closed.current = true;
          actions.onCancelEdit();
        }
      }}
      onBlur={() => {
        if (!closed.current) actions.onCommitEdit();
      }}
      className="h-7 w-full rounded-md border border-input bg-background px-2 text-sm focus:outline-none focus:ring-1 focus:ring-ring"
    />
  );
}
