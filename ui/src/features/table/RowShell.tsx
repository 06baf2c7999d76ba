import clsx from 'clsx';
import type { ReactNode } from 'react';
import { fileKind } from '../../lib/fileKinds';
import type { FileInfo } from '../../lib/types';
import { Checkbox } from './Checkbox';
import { ScrollAwareThumbnail } from './ScrollAwareThumbnail';
import type { ScrollFlag } from './scrollFlag';

/** What every row gets, whichever tab shows it. */
export interface RowProps {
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

/** The element id of a file's row, for aria-activedescendant. */
export function rowId(path: string): string {
  return 'row-' + encodeURIComponent(path).replaceAll('%', '_');
}

export function isPhoto(file: FileInfo): boolean {
  return fileKind(file.ext) === 'image';
}

/** The row itself with its tick box and thumbnail; the tab's cells come as children. */
export function RowShell({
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
