// Results name the files that a clash in the target gave a numbered name.
import { nameOf } from '../../lib/companions';

/** One file of a run that got a numbered name because its own was taken there. */
export interface Renumbered {
  from: string;
  to: string;
}

/** Files given a name other than their own: the old and the new name. */
export function renumbered(pairs: readonly { old_path: string; new_path: string }[]): Renumbered[] {
  return pairs
    .filter((p) => p.old_path !== p.new_path && nameOf(p.old_path) !== nameOf(p.new_path))
    .map((p) => ({ from: nameOf(p.old_path), to: nameOf(p.new_path) }));
}

/** The lines a result adds for the files that were numbered. */
export function renumberedLines(files: readonly Renumbered[]): string {
  if (files.length === 0) return '';
  return `\n\n以下 ${files.length} 个文件因目标处已有同名文件，改用了带编号的名称：\n` + files.map((f) => `${f.from} → ${f.to}`).join('\n');
}
