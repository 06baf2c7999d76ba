import { memo } from 'react';
import { NameCell, SizeCell, takenAfterModified, TimeText } from './cells';
import { RowShell, type RowProps } from './RowShell';
import { SourceBadge } from './badges';

/** A row of the archive tab: the folder the file goes to. */
export const ArchiveRow = memo(function ArchiveRow(props: RowProps & { target: string | undefined }) {
  const { file, target } = props;
  const takenLater = takenAfterModified(file);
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
