import clsx from 'clsx';
import { memo } from 'react';
import type { PlanEntry, RenameMode, TimeChoice } from '../../lib/types';
import { sameTime, timeMark } from '../rename/nameTime';
import { SourceBadge } from './badges';
import { ChoiceButton, NameCell, SizeCell, takenAfterModified, TimeText } from './cells';
import type { RenameActions } from './columns';
import { MANUAL_NAME_CLASS, MARK_TITLES } from './legends';
import { Pencil } from 'lucide-react';
import { ShiftTag } from '../rename/ShiftTag';
import { NameEditor } from './NameEditor';
import { RowShell, type RowProps } from './RowShell';

export interface RenameRowProps extends RowProps {
  entry: PlanEntry | undefined;
  manualName: string | undefined;
  planPending: boolean;
  choice: TimeChoice | undefined;
  mode: RenameMode;
  tolerance: number;
  editText: string | null;
  actions: RenameActions;
}

/** A row of the rename tab: the mark, the new name (or its editor) and the time choices. */
export const RenameRow = memo(function RenameRow(props: RenameRowProps) {
  const { file, entry, manualName, planPending, choice, mode, tolerance, editText, actions } = props;
  const shown = manualName !== undefined ? manualName : entry?.new_name;
  const hasShown = shown !== undefined && shown !== '';
  const mark = hasShown ? timeMark(file.name, shown, tolerance) : null;
  const takenLater = takenAfterModified(file);
  const takenClass = takenLater
    ? 'font-bold text-red-500'
    : entry?.time_source === 'exif' || entry?.time_source === 'video' || entry?.time_source === 'sidecar'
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
      ? MANUAL_NAME_CLASS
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
        {hasShown && manualName === undefined && <ShiftTag entry={entry} short />}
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
            {hasShown && manualName !== undefined && <Pencil className="mr-0.5 inline h-3 w-3 align-[-1px]" aria-hidden="true" />}
            {hasShown ? shown : noName}
          </button>
        )}
      </div>
      <div role="cell" className="flex items-center gap-1.5 px-2 text-xs" data-col="taken">
        <SourceBadge source={file.date_taken_source} />
        <TimeText time={file.date_taken} className={takenClass} />
        <ShiftTag entry={entry} short />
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
