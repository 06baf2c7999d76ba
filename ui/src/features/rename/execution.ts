import { companionGroups, memberRest, membersOf, nameOf } from '../../lib/companions';
import { finish } from '../../lib/slices';
import type { BatchConflict, RenameOperation, FileInfo, PathFilter, PlanEntry } from '../../lib/types';
import { folderPrefix } from '../../lib/windowsPath';
import { newPathOf } from './planner';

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
  visiblePaths: PathFilter,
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
      const edited = { ...e, new_name: manual };
      if (e.companions) edited.companions = withStem(e.old_name, e.companions, manual);
      out.push(edited);
    }
  }
  return Object.assign(out, { leftOut });
}

/** Companions named after a name typed by hand: its text up to the last "." is the group's stem. */
function withStem(mainName: string, companions: readonly RenameOperation[], typed: string): RenameOperation[] {
  const dot = typed.lastIndexOf('.');
  const stem = dot >= 0 ? typed.slice(0, dot) : typed;
  return companions.map((c) => {
    const name = stem + memberRest(c.old_name, mainName);
    return { ...c, new_name: name, new_path: folderPrefix(c.old_path) + name };
  });
}

/** Companion files that go along with the candidates. */
export function companionCount(candidates: readonly PlanEntry[]): number {
  let count = 0;
  for (const c of candidates) count += c.companions?.length ?? 0;
  return count;
}

/** What execute_rename receives: every main followed by its companions, each a plain operation. */
export function renameOperations(candidates: readonly PlanEntry[]): RenameOperation[] {
  return finish(renameOperationsInSteps(candidates));
}

/** Candidates turned into operations between pauses of renameOperationsInSteps. */
const OPERATION_STEP = 4096;

/**
 * renameOperations pausing every OPERATION_STEP candidates, so 100,000 are
 * made ready for the message a slice at a time. The times stay in the page:
 * sending them would add a third to a large run's message.
 */
export function* renameOperationsInSteps(candidates: readonly PlanEntry[]): Generator<void, RenameOperation[], void> {
  const operations: RenameOperation[] = [];
  for (let i = 0; i < candidates.length; i++) {
    if (i % OPERATION_STEP === OPERATION_STEP - 1) yield;
    const c = candidates[i];
    operations.push({ old_path: c.old_path, new_path: newPathOf(c), old_name: c.old_name, new_name: c.new_name });
    if (c.companions) operations.push(...c.companions);
  }
  return operations;
}

export type { BatchConflict, BatchPreflight, ConflictKind } from '../../lib/types';

/**
 * The lines of the conflict message, from the backend's check of the run
 * (preflight_batch). The message asks the user to mend ticks or names, so it
 * lists what concerns files of the list; a clash with a file the list does
 * not show (one made after the listing, or a temporary name) is left to the
 * run's own check, which reports it. Clashes between two files of the run
 * come first.
 */
export function conflictLines(
  conflicts: readonly BatchConflict[],
  files: readonly FileInfo[],
  selection: ReadonlySet<string>,
): string[] {
  // A companion is ticked when its main is, listed or not.
  const { mainOf } = companionGroups(files);
  const unticked = new Map<string, string>();
  const listed = new Set<string>();
  for (const f of files) {
    listed.add(f.path);
    for (const member of membersOf(f)) listed.add(member);
    if (selection.has(f.path) || mainOf.has(f.path)) continue;
    unticked.set(f.path, f.name);
    for (const member of membersOf(f)) unticked.set(member, nameOf(member));
  }
  const between: string[] = [];
  const others: string[] = [];
  for (const c of conflicts) {
    const name = nameOf(c.old_path);
    switch (c.kind) {
      case 'same_target':
        between.push(`"${name}" 与 "${nameOf(c.other ?? '')}" 目标文件名相同`);
        break;
      case 'target_exists': {
        const there = c.other ?? c.new_path;
        const untickedName = unticked.get(there);
        if (untickedName !== undefined) others.push(`"${name}" 将覆盖未勾选的文件 "${untickedName}"`);
        else if (listed.has(there)) others.push(`"${name}" 将覆盖不在本次重命名中的文件 "${nameOf(there)}"`);
        break;
      }
      case 'temporary_taken':
        break;
      default:
        others.push(c.text);
    }
  }
  return [...between, ...others];
}

/** Candidates named after their modified time (hand-made names not counted). */
export function modifiedTimeCount(candidates: readonly PlanEntry[], manualNames: ReadonlyMap<string, string>): number {
  let count = 0;
  for (const c of candidates) if (c.time_source === 'modified' && !manualNames.has(c.old_path)) count++;
  return count;
}

/** The text of the rename confirmation. */
export function confirmRenameText(count: number, leftOut: number, byModified: number, companions = 0): string {
  const along = companions > 0 ? `（另有 ${companions} 个附属文件随之重命名）` : '';
  let text = `即将重命名 ${count} 个文件${along}，是否继续？`;
  if (byModified > 0) text += `\n\n其中 ${byModified} 个文件将按修改时间命名（没有拍摄时间或已选用修改时间）。`;
  if (leftOut > 0) text += `\n\n另有 ${leftOut} 个已勾选文件的新文件名为空，不会重命名。`;
  return text;
}
