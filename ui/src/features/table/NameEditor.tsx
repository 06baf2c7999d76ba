import clsx from 'clsx';
import { useRef } from 'react';
import { nameProblem } from '../rename/renameState';
import type { RenameActions } from './columns';

/** The field that edits a new name in place: Enter stores, Escape drops, leaving stores what can be stored. */
export function NameEditor({ text, actions }: { text: string; actions: RenameActions }) {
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
