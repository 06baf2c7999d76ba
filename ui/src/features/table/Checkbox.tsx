import { useEffect, useRef } from 'react';

export function Checkbox({
  checked,
  indeterminate = false,
  onChange,
  label,
  title,
  tabIndex,
}: {
  checked: boolean;
  indeterminate?: boolean;
  onChange: () => void;
  label: string;
  title?: string;
  tabIndex?: number;
}) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = indeterminate;
  }, [indeterminate]);
  return (
    <input
      ref={box}
      type="checkbox"
      aria-label={label}
      title={title}
      tabIndex={tabIndex}
      checked={checked}
      onChange={onChange}
      onClick={(event) => event.stopPropagation()}
      className="h-4 w-4 shrink-0 cursor-pointer accent-primary"
    />
  );
}
