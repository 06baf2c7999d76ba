import type { PlanEntry } from '../../lib/types';
import { compareNames } from './nameTime';
import { DEFAULT_DATE_FORMAT, DEFAULT_DUPLICATE_SUFFIX, newPathOf } from './planner';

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
  const wanted: number[] = [];
  for (let i = 0; i < plan.length; i++) {
    const e = plan[i];
    if (e.old_name === e.new_name) continue;
    let pick = true;
    if (fits.test(stemOf(e.old_name))) {
      const { same, mark } = compareNames(e.old_name, e.new_name, opts.tolerance);
      pick = !same && !(opts.select_earlier !== false && mark === '<');
    }
    if (pick) wanted.push(i);
  }
  if (wanted.length === 0) return new Set();

  // The closure runs on entry numbers: one map from old path to the last entry
  // holding it, then plain arrays for the links, instead of maps both ways.
  const n = plan.length;
  const holder = new Map<string, number>();
  for (let i = 0; i < n; i++) holder.set(plan[i].old_path, i);
  // Entries sharing an old path are one file: each is known by the last of them.
  const key = new Int32Array(n);
  if (holder.size === n) for (let i = 0; i < n; i++) key[i] = i;
  else for (let i = 0; i < n; i++) key[i] = holder.get(plan[i].old_path)!;
  // occupant[i]: the entry whose file sits on i's new path, or -1.
  // movers of k: the entries whose new path is k's old path, in plan order.
  const occupant = new Int32Array(n);
  const firstMover = new Int32Array(n).fill(-1);
  const nextMover = new Int32Array(n).fill(-1);
  for (let i = n - 1; i >= 0; i--) {
    const o = holder.get(newPathOf(plan[i]));
    if (o === undefined) {
      occupant[i] = -1;
    } else {
      occupant[i] = o;
      nextMover[i] = firstMover[o];
      firstMover[o] = i;
    }
  }

  const seen = new Uint8Array(n);
  const order: number[] = [];
  const queue: number[] = [];
  const visit = (i: number) => {
    const k = key[i];
    if (seen[k]) return;
    seen[k] = 1;
    order.push(i);
    queue.push(i);
  };
  for (const i of wanted) visit(i);
  while (queue.length > 0) {
    const p = queue.pop()!;
    // The entry whose file this rename replaces, and the entries that move onto its old path.
    if (occupant[p] >= 0) visit(occupant[p]);
    for (let j = firstMover[key[p]]; j >= 0; j = nextMover[j]) visit(j);
  }
  const picked = new Set<string>();
  for (const i of order) picked.add(plan[i].old_path);
  return picked;
}
