import { companionGroups, nameOf } from '../../lib/companions';
import type { ArchiveOperation, FileInfo, TimeShift } from '../../lib/types';
import { parseTimeText, shiftedTime } from '../../lib/wallTime';
import { folderPrefix, separatorOf } from '../../lib/windowsPath';
import { shiftFor } from '../rename/timeShifts';

/**
 * Dated folders for the selected files: the capture time (moved by the
 * clock corrections), else the modified time. A capture time that is present but unreadable gives no folder rather
 * than quietly filing the file by another date. A main's companions follow
 * it into the same folder, keeping their names.
 */
export function planArchive(
  files: readonly FileInfo[],
  mode: 'ByYear' | 'ByYearMonth',
  selected: ReadonlySet<string>,
  timeShifts: readonly TimeShift[] = [],
): ArchiveOperation[] {
  const plan: ArchiveOperation[] = [];
  const { mainOf } = companionGroups(files);
  const grouped = mainOf.size > 0;
  for (const f of files) {
    if (!selected.has(f.path) || (grouped && mainOf.has(f.path))) continue;
    const t =
      f.date_taken != null ? shiftedTime(f.date_taken, shiftFor(timeShifts, f.camera)) : parseTimeText(f.date_modified);
    if (!t) continue;
    const folder =
      mode === 'ByYear' ? String(t.year) : `${t.year}-${String(t.month).padStart(2, '0')}`;
    const into = `${folderPrefix(f.path)}${folder}${separatorOf(f.path)}`;
    plan.push({ old_path: f.path, new_path: `${into}${f.name}`, target_folder: folder });
    const members = f.companions;
    if (members === undefined) continue;
    for (const member of members) {
      const memberInto = `${folderPrefix(member)}${folder}${separatorOf(member)}`;
      plan.push({ old_path: member, new_path: `${memberInto}${nameOf(member)}`, target_folder: folder });
    }
  }
  return plan;
}
