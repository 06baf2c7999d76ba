import clsx from 'clsx';
import { Checkbox } from './Checkbox';
import { HEADER_HEIGHT, type TableColumns } from './columns';
import type { HeaderBox } from './fileFilters';
import { MARK_LEGEND, NAME_LEGEND } from './legends';

export interface HeaderRowProps {
  columns: TableColumns;
  headerBox: HeaderBox;
  onHeaderToggle: () => void;
  showThumbnail: boolean;
  gridTemplateColumns: string;
}

export function HeaderRow(props: HeaderRowProps) {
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
