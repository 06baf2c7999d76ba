import { Eye, Play } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button } from '../../components/Button';
import type { RenameMode } from '../../lib/types';

export function ModeSelect<T extends string>({
  value,
  options,
  onChange,
  label,
}: {
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
  label: string;
}) {
  return (
    <select
      aria-label={label}
      value={value}
      onChange={(event) => onChange(event.target.value as T)}
      className="h-8 cursor-pointer rounded-md border border-input bg-background px-2 text-sm focus:outline-none focus:ring-1 focus:ring-ring"
    >
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

const RENAME_MODES = [
  { value: 'ByDateTime', label: '按时间日期' },
  { value: 'ByFileName', label: '按文件名称' },
] as const;

export function RenameControls({
  mode,
  onMode,
  canAnalyse,
  canExecute,
  onAnalyse,
  onExecute,
  timeShift,
}: {
  /** The time-correction control, shown while naming after times. */
  timeShift?: ReactNode;
  mode: RenameMode;
  onMode: (mode: RenameMode) => void;
  canAnalyse: boolean;
  canExecute: boolean;
  onAnalyse: () => void;
  onExecute: () => void;
}) {
  return (
    <>
      <ModeSelect label="重命名方式" value={mode} options={RENAME_MODES} onChange={onMode} />
      {mode === 'ByDateTime' && timeShift}
      <Button variant="secondary" size="sm" disabled={!canAnalyse} onClick={onAnalyse}>
        <Eye className="h-4 w-4" />
        智能分析
      </Button>
      <Button size="sm" disabled={!canExecute} onClick={onExecute}>
        <Play className="h-4 w-4" />
        执行改名
      </Button>
    </>
  );
}
