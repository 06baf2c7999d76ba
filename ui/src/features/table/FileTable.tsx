import { useVirtualizer } from '@tanstack/react-virtual';
import { Loader2 } from 'lucide-react';
import { useCallback, useEffect, useRef } from 'react';
import type { FileInfo } from '../../lib/types';
import { thumbnailPixels } from '../thumbnails/ThumbnailCell';
import { ArchiveRow } from './ArchiveRow';
import { gridTemplate, HEADER_HEIGHT, type TableColumns } from './columns';
import type { HeaderBox } from './fileFilters';
import { HeaderRow } from './HeaderRow';
import { RenameRow } from './RenameRow';
import { rowId, type RowProps } from './RowShell';
import type { ScrollFlag } from './scrollFlag';
import { useActiveRow } from './useActiveRow';

export interface FileTableProps {
  files: readonly FileInfo[];
  selection: ReadonlySet<string>;
  headerBox: HeaderBox;
  onHeaderToggle: () => void;
  onToggle: (path: string) => void;
  /** Shows a file large inside the window. */
  onPreview: (path: string) => void;
  /** The Delete key on a row. */
  onDeleteRow: (path: string) => void;
  showThumbnail: boolean;
  thumbnailSize: string;
  columns: TableColumns;
  /** What an empty list says, with an optional offer. */
  empty: { text: string; action?: { label: string; onClick: () => void } };
  loading: boolean;
  /** Changes with every new file list; thumbnail cells then start afresh. */
  listVersion: number;
  scrollFlag: ScrollFlag;
}

export function FileTable(props: FileTableProps) {
  const { files, columns, showThumbnail, scrollFlag } = props;
  const thumb = thumbnailPixels(props.thumbnailSize);
  const rowHeight = showThumbnail ? thumb.cell + 12 : 44;
  const gridTemplateColumns = gridTemplate(columns, showThumbnail ? thumb.columnRem : null);
  const scroller = useRef<HTMLDivElement>(null);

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

  const { activeIndex, activeFile, onKeyDown, onMouseDown } = useActiveRow({
    files,
    scroller,
    virtualizer,
    rowHeight,
    listVersion: props.listVersion,
    onToggle: props.onToggle,
    onPreview: props.onPreview,
    onStartEdit: columns.kind === 'rename' ? columns.actions.onStartEdit : undefined,
    onDelete: props.onDeleteRow,
  });

  const columnCount = 6 + (columns.kind === 'rename' ? 1 : 0) + (showThumbnail ? 1 : 0);

  return (
    <div
      ref={scroller}
      className="relative min-h-0 flex-1 overflow-auto focus-visible:outline-none"
      onScroll={scrollFlag.scrolled}
      onKeyDown={onKeyDown}
      onMouseDown={onMouseDown}
      tabIndex={0}
      data-testid="file-table"
      role="table"
      aria-label="文件列表"
      aria-rowcount={files.length + 1}
      aria-busy={props.loading || undefined}
      aria-activedescendant={activeFile ? rowId(activeFile.path) : undefined}
    >
      <div className="min-w-fit">
        <HeaderRow
          columns={columns}
          headerBox={props.headerBox}
          onHeaderToggle={props.onHeaderToggle}
          showThumbnail={showThumbnail}
          gridTemplateColumns={gridTemplateColumns}
        />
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
                    index={item.index}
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

// Picks the per-row slices of the tab's maps, so a row redraws only when its own data changes.
function RowFor(props: RowProps & { index: number; columns: TableColumns }) {
  const { columns, index, ...row } = props;
  if (columns.kind === 'archive') {
    return <ArchiveRow {...row} target={columns.targetByPath.get(row.file.path)} />;
  }
  const path = row.file.path;
  const editing = columns.editing?.path === path ? columns.editing : null;
  return (
    <RenameRow
      {...row}
      entry={columns.planAt(index)}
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
