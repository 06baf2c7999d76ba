import type { PlanEntry } from '../../lib/types';
import { compareNames } from './nameTime';
import { DEFAULT_DATE_FORMAT, DEFAULT_DUPLICATE_SUFFIX } from './planner';

export interface SmartOptions {
  date_format: string;
  duplicate_suffix: string;
  select_earlier: boolean;
  tolerance: number;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Matches a whole stem made by the naming pattern, with at most one duplicate suffix. */
export function stemPattern(dateFormat: string, duplicateSuffix: string): RegExp {
  const date = escapeRegExp(dateFormat || DEFAULT_DATE_FORMAT)
    .replaceAll('YYYY', '\\d{4}')
    .replaceAll('MM', '\\d{2}')
    .replaceAll('DD', '\\d{2}')
    .replaceAll('HH', '\\d{2}')
    .replaceAll('mm', '\\d{2}')
    .replaceAll('ss', '\\d{2}');
  const rawSuffix = duplicateSuffix || DEFAULT_DUPLICATE_SUFFIX;
  let suffix = escapeRegExp(rawSuffix).replaceAll('c', '\\d+');
  // The planner numbers further duplicates of a suffix without "c" as suffix(n).
  if (!rawSuffix.includes('c')) suffix += '(?:\\(\\d+\\))?';
  return new RegExp(`^(?:${date})(?:${suffix})?$`);
}

const stemOf = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(0, dot) : name;
};

/**
 * The files that need renaming: names not made by the pattern, or whose time is
 * off by more than the tolerance; then every file whose rename frees or takes a
 * path another picked rename needs, so swaps and chains are never cut in half.
 */
export function smartAnalysis(plan: readonly PlanEntry[], opts: SmartOptions): Set<string> {
  const fits = stemPattern(opts.date_format, opts.duplicate_suffix);
  const picked = new Set<string>();
  const queue: PlanEntry[] = [];
  for (const e of plan) {
    if (e.old_name === e.new_name) continue;
    let pick = true;
    if (fits.test(stemOf(e.old_name))) {
      const { same, mark } = compareNames(e.old_name, e.new_name, opts.tolerance);
      pick = !same && !(opts.select_earlier !== false && mark === '<');
    }
    if (pick && !picked.has(e.old_path)) {
      picked.add(e.old_path);
      queue.push(e);
    }
  }

  if (queue.length === 0) return picked;
  // One entry per file, so old paths are unique; several entries may share a new path.
  const byOld = new Map<string, PlanEntry>();
  const byNew = new Map<string, PlanEntry | PlanEntry[]>();
  for (const e of plan) {
    byOld.set(e.old_path, e);
    const seen = byNew.get(e.new_path);
    if (seen === undefined) byNew.set(e.new_path, e);
    else if (Array.isArray(seen)) seen.push(e);
    else byNew.set(e.new_path, [seen, e]);
  }
  const visit = (e: PlanEntry | undefined) => {
    if (e === undefined || picked.has(e.old_path)) return;
    picked.add(e.old_path);
    queue.push(e);
  };
  while (queue.length > 0) {
    const p = queue.pop()!;
    // The entry whose file this rename replaces, and the entries that move onto its old path.
    visit(byOld.get(p.new_path));
    const onto = byNew.get(p.old_path);
    if (Array.isArray(onto)) onto.forEach(visit);
    else visit(onto);
  }
  return picked;
}
