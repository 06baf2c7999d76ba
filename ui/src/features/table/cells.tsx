import clsx from 'clsx';
import { Check, SquareArrowOutUpRight } from 'lucide-react';
import { invoke } from '../../lib/invoke';
import { sizeText } from '../../lib/sizeText';
import type { FileInfo } from '../../lib/types';
import { CompanionBadges } from './badges';

/** The file's own name, its companions and a button that shows it in the file manager. */
export function NameCell({ file, orange }: { file: FileInfo; orange: boolean }) {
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

/** A time as date over clock, or "-" without one. */
export function TimeText({ time, className }: { time: string | null; className?: string }) {
  if (!time) return <span className="text-muted-foreground">-</span>;
  const [date, clock] = time.split(' ');
  return (
    <span className={clsx('flex flex-col leading-4 whitespace-nowrap tabular-nums', className)}>
      <span>{date}</span>
      {clock && <span>{clock}</span>}
    </span>
  );
}

export function SizeCell({ size }: { size: number }) {
  return (
    <div role="cell" className="px-2 text-xs tabular-nums text-muted-foreground" data-col="size">
      {sizeText(size)}
    </div>
  );
}

/** Picks (or drops) one of a file's times for its new name. */
export function ChoiceButton({ active, title, onClick }: { active: boolean; title: string; onClick: () => void }) {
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

/** The taken time is later than the modified one: both rows show it in red. */
export function takenAfterModified(file: FileInfo): boolean {
  return !!file.date_taken && !!file.date_modified && file.date_taken > file.date_modified;
}
