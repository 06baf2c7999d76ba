import { Eye, Play } from 'lucide-react';
import { useDialogs } from '../../app/dialogs';
import { Button } from '../../components/Button';
import { companionGroups } from '../../lib/companions';
import { errorText, invoke } from '../../lib/invoke';
import type { ArchiveMode, ArchiveOperation, FileInfo, PathFilter } from '../../lib/types';
import { runBatch, showRunResult } from '../batches/undo';
import { renumbered, renumberedLines } from '../batches/renumbered';
import { announceArchiveRun } from './runSignal';

export interface ArchiveControlsProps {
  files: FileInfo[];
  selection: Set<string>;
  visiblePaths: PathFilter;
  currentFolder: string;
  /** Scans the current folder again, ticks every file, drops manual names and ends any edit. */
  onRescan: () => Promise<void>;
  plan: ArchiveOperation[];
  mode: ArchiveMode;
  setMode: (m: ArchiveMode) => void;
}

export const ARCHIVE_MODES: { value: ArchiveMode; label: string }[] = [
  { value: 'ByYear', label: '按年归档' },
  { value: 'ByYearMonth', label: '按年月归档' },
  { value: 'MergeSubfolders', label: '合并子文件夹' },
];

/**
 * What "执行归档" sends: the whole merge preview, or the ticked and visible
 * dated entries; a companion's entry goes when its main's does.
 */
export function archiveEntries(
  plan: readonly ArchiveOperation[],
  mode: ArchiveMode,
  selection: ReadonlySet<string>,
  visiblePaths: PathFilter,
  files: readonly FileInfo[],
): ArchiveOperation[] {
  if (mode === 'MergeSubfolders') return [...plan];
  const { mainOf } = companionGroups(files);
  return plan.filter((e) => {
    const row = mainOf.get(e.old_path) ?? e.old_path;
    return selection.has(row) && visiblePaths.has(row);
  });
}

export default function ArchiveControls({
  files,
  selection,
  visiblePaths,
  currentFolder,
  onRescan,
  plan,
  mode,
  setMode,
}: ArchiveControlsProps) {
  const dialogs = useDialogs();

  const execute = () => {
    const entries = archiveEntries(plan, mode, selection, visiblePaths, files);
    if (entries.length === 0) return;
    const n = entries.length;
    const rescan = async () => {
      try {
        await onRescan();
      } catch (e) {
        console.error('[archive] rescan failed:', errorText(e));
      }
      // The merge preview is asked for again (useArchivePlan listens).
      if (mode === 'MergeSubfolders') announceArchiveRun();
    };
    dialogs.confirm('确认归档', `即将归档 ${n} 个文件\n当前文件夹：${currentFolder}\n是否继续？`, async () => {
      const outcome = await runBatch('archive', n, () => invoke('execute_archive', { operations: entries }));
      if (outcome.ok) {
        showRunResult(dialogs, '归档完成', `已成功归档 ${n} 个文件` + renumberedLines(renumbered(entries)), outcome, rescan);
      } else {
        // Moves before the failing one are done: show why and list the folder as it now is.
        showRunResult(dialogs, '归档失败', errorText(outcome.error), outcome, rescan);
      }
      await rescan();
    });
  };

  return (
    <>
      <select
        aria-label="归档方式"
        className="h-8 rounded-md border border-input bg-background px-2 text-sm"
        value={mode}
        onChange={(e) => setMode(e.target.value as ArchiveMode)}
      >
        {ARCHIVE_MODES.map((m) => (
          <option key={m.value} value={m.value}>
            {m.label}
          </option>
        ))}
      </select>
      {/* No action in this tab; kept so both tabs offer the same controls. */}
      <Button variant="secondary" size="sm" disabled={selection.size === 0}>
        <Eye className="h-4 w-4" />
        智能分析
      </Button>
      <Button size="sm" disabled={plan.length === 0} onClick={execute}>
        <Play className="h-4 w-4" />
        执行归档
      </Button>
    </>
  );
}
