import type { FileInfo, PlanEntry } from '../../lib/types';
import { folderPrefix } from './planner';

/** The entries to send to execute_rename; leftOut counts ticked files whose shown new name is empty. */
export type RenameCandidates = PlanEntry[] & { leftOut: number };

/**
 * Ticked, visible plan entries in plan order, with manual names applied. A
 * name emptied by hand would make the folder itself the target, so such a
 * file stays out of the run and is counted instead.
 */
export function renameCandidates(
  plan: readonly PlanEntry[],
  selection: ReadonlySet<string>,
  visiblePaths: ReadonlySet<string>,
  manualNames: ReadonlyMap<string, string>,
): RenameCandidates {
  const out: PlanEntry[] = [];
  let leftOut = 0;
  for (const e of plan) {
    if (!selection.has(e.old_path) || !visiblePaths.has(e.old_path)) continue;
    const manual = manualNames.get(e.old_path);
    if (manual === undefined || manual === e.new_name) {
      out.push(e);
    } else if (manual === '') {
      leftOut++;
    } else {
      out.push({ ...e, new_name: manual, new_path: folderPrefix(e.old_path) + manual });
    }
  }
  return Object.assign(out, { leftOut });
}

/** Clashes that would make a rename run fail or hit a file the user left unticked. */
export function conflictLines(
  candidates: readonly PlanEntry[],
  files: readonly FileInfo[],
  selection: ReadonlySet<string>,
): string[] {
  const lines: string[] = [];
  const firstByTarget = new Map<string, PlanEntry>();
  for (const c of candidates) {
    const earlier = firstByTarget.get(c.new_path);
    if (earlier) lines.push(`"${c.old_name}" 与 "${earlier.old_name}" 目标文件名相同`);
    else firstByTarget.set(c.new_path, c);
  }
  const unticked = new Map<string, FileInfo>();
  for (const f of files) if (!selection.has(f.path)) unticked.set(f.path, f);
  for (const c of candidates) {
    const f = unticked.get(c.new_path);
    if (f) lines.push(`"${c.old_name}" 将覆盖未勾选的文件 "${f.name}"`);
  }
  return lines;
}

/** Candidates named after their modified time (hand-made names not counted). */
export function modifiedTimeCount(candidates: readonly PlanEntry[], manualNames: ReadonlyMap<string, string>): number {
  let count = 0;
  for (const c of candidates) if (c.time_source === 'modified' && !manualNames.has(c.old_path)) count++;
  return count;
}

/** The text of the rename confirmation. */
export function confirmRenameText(count: number, leftOut: number, byModified: number): string {
  let text = `即将重命名 ${count} 个文件，是否继续？`;
  if (byModified > 0) text += `\n\n其中 ${byModified} 个文件将按修改时间命名（没有拍摄时间或已选用修改时间）。`;
  if (leftOut > 0) text += `\n\n另有 ${leftOut} 个已勾选文件的新文件名为空，不会重命名。`;
  return text;
}
