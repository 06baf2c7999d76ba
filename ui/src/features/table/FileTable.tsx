import { useVirtualizer } from '@tanstack/react-virtual';
import clsx from 'clsx';
import { Check, Loader2, SquareArrowOutUpRight } from 'lucide-react';
import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { invoke } from '../../lib/invoke';
import { sizeText } from '../../lib/sizeText';
import { fileKind } from '../../lib/fileKinds';
import type { FileInfo, PlanEntry, RenameMode, TimeChoice } from '../../lib/types';
import { nameProblem } from '../rename/renameState';
import { sameTime, timeMark } from '../rename/nameTime';
import { ThumbnailCell, thumbnailPixels } from '../thumbnails/ThumbnailCell';
import type { HeaderBox } from './fileFilters';
import { useScrollFlag, type ScrollFlag } from './scrollFlag';
import { CompanionBadges, SourceBadge } from './badges';
import { Checkbox } from './Checkbox';

const HEADER_HEIGHT = 36;

/** Row actions of the rename tab; the object must stay the same between renders. */
export interface RenameActions {
  onPreferChange: (value: boolean) => void;
  onStartEdit: (path: string) => void;
  onEditText: (text: string) => void;
  /** `leaving`: the field lost focus (a name that cannot be stored is then dropped). */
  onCommitEdit: (leaving: boolean) => void;
  onCancelEdit: () => void;
  onTimeChoice: (path: string, choice: TimeChoice) => void;
}

/** Everything the rename tab adds to the table. */
export interface RenameColumns {
  kind: 'rename';
  mode: RenameMode;
  planByPath: ReadonlyMap<string, PlanEntry>;
  /** The names of a long list are still being planned; rows without one wait for it. */
  planPending: boolean;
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
  /** Shows a file large inside the window. */
  onPreview: (path: string) => void;
  showThumbnail: boolean;
  thumbnailSize: string;
  columns: RenameColumns | ArchiveColumns;
  /** What an empty list says, with an optional offer. */
  empty: { text: string; action?: { label: string; onClick: () => void } };
  loading: boolean;
  /** Changes with every new file list; thumbnail cells then start afresh. */
  listVersion: number;
  scrollFlag: ScrollFlag;
}

// Names give way first; below the sum of the minimums the table scrolls sideways.
function template(columns: RenameColumns | ArchiveColumns, thumbRem: number | null): string {
  const parts = ['2.5rem'];
  if (thumbRem !== null) parts.push(`${thumbRem}rem`);
  parts.push('minmax(8rem, 1fr)');
  if (columns.kind === 'rename') parts.push('2.5rem');
  parts.push('minmax(8rem, 1fr)', '9rem', '8rem', '5rem');
  return parts.join(' ');
}

/** Tooltip of the marks column's header: what each mark means. */
export const MARK_LEGEND =
  '原文件名与新文件名中的时间相比：\n= 相同\n≈ 相差在容差之内\n< 原文件名的时间较早\n> 原文件名的时间较晚\n- 没有新文件名';

/** Tooltip of the new-name header: what its colours mean. */
export const NAME_LEGEND =
  '新文件名的颜色：\n紫色 手动修改\n橙色 文件名中的时间不全，已补零\n灰色 与原文件名时间相同\n深色 将按此改名';

/** What the keys do in the table. */
export const TABLE_KEYS = '按键：↑↓ 选择行，Enter 勾选，空格 预览照片，F2 修改新文件名，Delete 删除已勾选文件';

export function FileTable(props: FileTableProps) {
  const { files, columns, showThumbnail, scrollFlag } = props;
  const thumb = thumbnailPixels(props.thumbnailSize);
  const rowHeight = showThumbnail ? thumb.cell + 12 : 44;
  const gridTemplateColumns = template(columns, showThumbnail ? thumb.columnRem : null);
  const scroller = useRef<HTMLDivElement>(null);
  // The row the keyboard acts on.
  const [active, setActive] = useState(0);

  // A new key function makes the virtualizer lay out every row again, so it
  // changes only with the list (not on each scroll or tick).
  const getItemKey = useCallback((index: number) => files[index].path, [files]);
  const virtualizer = useVirtualizer({
    count: files.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => rowHeight,
    getItemKey,
    overscan: 6,
    scrollMargin: HEADER_HEIGHT,
  });

  // Row height follows the thumbnail setting; positions must follow it.
  useEffect(() => {
    virtualizer.measure();
  }, [rowHeight, virtualizer]);

  // A new list starts at its top.
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
    setActive(0);
  }, [props.listVersion]);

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
      if (fileKind(activeFile.ext) === 'image') props.onPreview(activeFile.path);
    } else if (event.key === 'Enter') {
      props.onToggle(activeFile.path);
    } else if (event.key === 'F2' && columns.kind === 'rename') {
      columns.actions.onStartEdit(activeFile.path);
    } else {
      return;
    }
    event.preventDefault();
  };

  const columnCount = 6 + (columns.kind === 'rename' ? 1 : 0) + (showThumbnail ? 1 : 0);

  return (
    <div
      ref={scroller}
      className="relative min-h-0 flex-1 overflow-auto focus-visible:outline-none"
      onScroll={scrollFlag.scrolled}
      onKeyDown={onKeyDown}
      onMouseDown={(event) => {
        // The row clicked becomes the one the keys act on.
        const path = (event.target as HTMLElement).closest('[data-path]')?.getAttribute('data-path');
        const index = path ? files.findIndex((file) => file.path === path) : -1;
        if (index >= 0) setActive(index);
      }}
      tabIndex={0}
      data-testid="file-table"
      role="table"
      aria-label="文件列表"
      aria-rowcount={files.length + 1}
      aria-busy={props.loading || undefined}
      aria-activedescendant={activeFile ? rowId(activeFile.path) : undefined}
    >
      <div className="min-w-fit">
        <HeaderRow {...props} gridTemplateColumns={gridTemplateColumns} />
        {files.length > 0 && (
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
                    active={item.index === activeIndex}
                    onToggle={props.onToggle}
                    onPreview={props.onPreview}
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
      {files.length === 0 && (
        // Outside the wide grid and stuck to the left edge, so it is centred in what is seen.
        <div
          role="row"
          className="sticky left-0 flex h-32 w-full flex-col items-center justify-center gap-2 text-sm text-muted-foreground"
          data-testid="empty-row"
          aria-colspan={columnCount}
        >
          {props.loading ? (
            <span className="flex items-center gap-2">
              <Loader2 className="h-4 w-4 animate-spin" />
              加载中...
            </span>
          ) : (
            <>
              <span data-testid="empty-text">{props.empty.text}</span>
              {props.empty.action && (
                <button
                  type="button"
                  className="cursor-pointer rounded-md border border-input px-3 py-1 text-xs text-foreground hover:bg-accent"
                  onClick={props.empty.action.onClick}
                >
                  {props.empty.action.label}
                </button>
              )}
            </>
          )}
        </div>
      )}
    </div>
  );
}

function rowId(path: string): string {
  return 'row-' + encodeURIComponent(path).replaceAll('%', '_');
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
      {columns.kind === 'rename' && (
        <div role="columnheader" className={clsx(th, 'cursor-help justify-center px-0')} title={MARK_LEGEND}>
          比较
        </div>
      )}
      <div role="columnheader" className={clsx(th, columns.kind === 'rename' && 'cursor-help')} title={columns.kind === 'rename' ? NAME_LEGEND : undefined}>
        {columns.kind === 'rename' ? '新文件名' : '目标文件夹'}
      </div>
      <div
        role="columnheader"
        className={th}
        title={columns.kind === 'rename' ? '绿色：新文件名用的时间；红色：拍摄时间晚于修改时间' : undefined}
      >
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
  active: boolean;
  onToggle: (path: string) => void;
  onPreview: (path: string) => void;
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
      planPending={columns.planPending}
      mode={columns.mode}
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
  active,
  onToggle,
  onPreview,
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
      id={rowId(file.path)}
      data-path={file.path}
      data-ticked={ticked}
      data-active={active || undefined}
      aria-selected={active}
      onDoubleClick={(event) => {
        // A double click in the name field selects a word, nothing more.
        if ((event.target as HTMLElement).closest('input,button')) return;
        if (isPhoto(file)) onPreview(file.path);
      }}
      className={clsx(
        'group grid h-full items-center border-b text-sm hover:bg-muted/50',
        !ticked && 'opacity-50',
        active && 'row-active',
      )}
      style={{ gridTemplateColumns }}
    >
      <div role="cell" className="flex items-center justify-center">
        <Checkbox label={`选择 ${file.name}`} checked={ticked} onChange={() => onToggle(file.path)} tabIndex={-1} />
      </div>
      {showThumbnail && (
        <div role="cell" className="flex items-center px-2">
          <ScrollAwareThumbnail
            key={listVersion}
            file={file}
            size={thumbCell}
            scrollFlag={scrollFlag}
            onOpen={isPhoto(file) ? onPreview : undefined}
          />
        </div>
      )}
      {children}
    </div>
  );
}

function isPhoto(file: FileInfo): boolean {
  return fileKind(file.ext) === 'image';
}

function ScrollAwareThumbnail({
  file,
  size,
  scrollFlag,
  onOpen,
}: {
  file: FileInfo;
  size: number;
  scrollFlag: ScrollFlag;
  onOpen: ((path: string) => void) | undefined;
}) {
  const isScrolling = useScrollFlag(scrollFlag);
  return (
    <ThumbnailCell
      filePath={file.path}
      ext={file.ext}
      enabled
      size={size}
      isScrolling={isScrolling}
      onOpen={onOpen}
    />
  );
}

function NameCell({ file, orange }: { file: FileInfo; orange: boolean }) {
  return (
    <div role="cell" className="flex min-w-0 items-center gap-1 px-2">
      <span className={clsx('truncate', orange && 'text-orange-500')} title={file.name} data-col="name">
        {file.name}
      </span>
      <CompanionBadges file={file} />
      <button
        type="button"
        title="在文件夹中定位"
        aria-label="在文件夹中定位"
        tabIndex={-1}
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
    <span className={clsx('flex flex-col leading-4 whitespace-nowrap tabular-nums', className)}>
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
    planPending: boolean;
    choice: TimeChoice | undefined;
    mode: RenameMode;
    tolerance: number;
    editText: string | null;
    actions: RenameActions;
  },
) {
  const { file, entry, manualName, planPending, choice, mode, tolerance, editText, actions } = props;
  const shown = manualName !== undefined ? manualName : entry?.new_name;
  const hasShown = shown !== undefined && shown !== '';
  const mark = hasShown ? timeMark(file.name, shown, tolerance) : null;
  const takenLater = !!file.date_taken && !!file.date_modified && file.date_taken > file.date_modified;
  const takenClass = takenLater
    ? 'font-bold text-red-500'
    : entry?.time_source === 'exif' || entry?.time_source === 'video'
      ? 'font-bold text-green-600'
      : 'text-muted-foreground';
  // Without a planned name the row says why it shows "-"; while names are planned it says so.
  const waiting = planPending && manualName === undefined && entry === undefined;
  const noNameReason = waiting
    ? '正在生成新文件名'
    : manualName === ''
      ? '新文件名为空，不会重命名'
      : mode === 'ByFileName'
        ? '文件名中没有找到日期'
        : '没有可用的时间';
  const noName = waiting ? '…' : '-';
  const modifiedClass = entry?.time_source === 'modified' ? 'font-bold text-green-600' : 'text-muted-foreground';
  const nameClass =
    manualName !== undefined
      ? 'font-medium text-violet-600'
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
        title={hasShown ? (mark ? MARK_TITLES[mark] : undefined) : noNameReason}
      >
        {hasShown ? (mark ?? '') : noName}
      </div>
      <div role="cell" className="min-w-0 px-2" data-col="new-name">
        {editText !== null ? (
          <NameEditor text={editText} actions={actions} />
        ) : (
          <button
            type="button"
            tabIndex={-1}
            className={clsx('block max-w-full cursor-text truncate text-left', hasShown ? nameClass : 'text-muted-foreground')}
            title={hasShown ? (manualName !== undefined ? `${shown}（手动修改）` : shown) : noNameReason}
            data-manual={manualName !== undefined || undefined}
            onClick={() => actions.onStartEdit(file.path)}
          >
            {hasShown ? shown : noName}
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

const MARK_TITLES: Record<string, string> = {
  '=': '新旧文件名的时间相同',
  '≈': '新旧文件名的时间相差在容差之内',
  '<': '原文件名的时间较早',
  '>': '原文件名的时间较晚',
};

function ChoiceButton({ active, title, onClick }: { active: boolean; title: string; onClick: () => void }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      tabIndex={-1}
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
  const problem = nameProblem(text);
  const backToTable = (field: HTMLElement) => {
    const table = field.closest<HTMLElement>('[role=table]');
    // After the field is gone, the keys go on moving through the rows.
    setTimeout(() => table?.focus({ preventScroll: true }));
  };
  return (
    <span className="relative block">
      <input
        autoFocus
        aria-label="新文件名"
        aria-invalid={problem !== null}
        aria-describedby={problem ? 'name-problem' : undefined}
        value={text}
        onChange={(event) => actions.onEditText(event.target.value)}
        onFocus={(event) => event.target.select()}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            if (problem) return;
            closed.current = true;
            actions.onCommitEdit(false);
            backToTable(event.currentTarget);
          } else if (event.key === 'Escape') {
            closed.current = true;
            actions.onCancelEdit();
            backToTable(event.currentTarget);
          }
        }}
        onBlur={() => {
          if (!closed.current) actions.onCommitEdit(true);
        }}
        className={clsx(
          'h-7 w-full rounded-md border bg-background px-2 text-sm focus:outline-none focus:ring-1',
          problem ? 'border-destructive focus:ring-destructive' : 'border-input focus:ring-ring',
        )}
      />
      {problem && (
        <span
          id="name-problem"
          role="alert"
          className="absolute left-0 top-full z-20 mt-0.5 whitespace-nowrap rounded bg-destructive px-1.5 py-0.5 text-xs text-destructive-foreground"
        >
          {problem}
        </span>
      )}
    </span>
  );
}
