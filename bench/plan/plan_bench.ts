// The interface's planners over 10,000 scanned files: typing a name or
// toggling a time choice re-runs them, so each run must stay well inside a frame
// budget. Figures only; nothing here passes or fails.
import { planArchive } from '../../ui/src/features/archive/planner';
import { planRenames, type PlannerSettings } from '../../ui/src/features/rename/planner';
import { smartAnalysis } from '../../ui/src/features/rename/smartAnalysis';
import type { FileInfo, PlanEntry, TimeChoice } from '../../ui/src/lib/types';

const N = 10_000;
const FOLDER = '/home/user/Pictures/2024 trip';
const settings: PlannerSettings = { prefer_date_taken: false, date_format: 'YYYY-MM-DD HHmmss', duplicate_suffix: '(c)' };
const smartOpts = { date_format: 'YYYY-MM-DD HHmmss', duplicate_suffix: '(c)', select_earlier: true, tolerance: 2 };

let seed = 20240102;
function rnd(n: number): number {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return seed % n;
}
const pad = (n: number, w = 2) => String(n).padStart(w, '0');
const text = (t: Date) =>
  `${t.getUTCFullYear()}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())} ${pad(t.getUTCHours())}:${pad(t.getUTCMinutes())}:${pad(t.getUTCSeconds())}`;
const nameOf = (t: Date) => text(t).replaceAll(':', '').replace(/^(\d{4}-\d{2}-\d{2} )/, '$1');

/** A camera-roll-like folder: bursts in one second, files already renamed, videos, names without dates. */
function folder(): FileInfo[] {
  const files: FileInfo[] = [];
  let t = Date.UTC(2019, 0, 1);
  for (let i = 0; i < N; i++) {
    t += rnd(10) < 2 ? 0 : rnd(3600) * 1000; // one in five shares its second with the one before
    const taken = new Date(t);
    const kind = rnd(100);
    let name: string;
    if (kind < 40) name = `IMG_${pad(i, 5)}.JPG`;
    else if (kind < 70) name = `${nameOf(new Date(t + (rnd(4) - 1) * 1000))}${rnd(10) === 0 ? '(1)' : ''}.jpg`;
    else if (kind < 85) name = `VID_${nameOf(taken).replace(/[- ]/g, '')}.mp4`;
    else name = `DSC${pad(i, 5)}.jpg`;
    const ext = name.slice(name.lastIndexOf('.') + 1);
    const hasTaken = rnd(10) < 7;
    files.push({
      path: `${FOLDER}/${name}`,
      name,
      size: 1_000_000 + rnd(5_000_000),
      ext,
      date_taken: hasTaken ? text(taken) : null,
      date_taken_source: hasTaken ? 'original' : null,
      date_created: text(new Date(t + rnd(86_400) * 1000)),
      date_modified: text(new Date(t + rnd(600) * 1000)),
    });
  }
  return files;
}

// Wall time suffers when other work shares the cores; the process's own CPU
// time per run is shown beside it.
function time(label: string, run: () => unknown): void {
  for (let i = 0; i < 10; i++) run();
  const wall: number[] = [];
  const cpu: number[] = [];
  const until = performance.now() + 3000;
  while (wall.length < 30 || (wall.length < 300 && performance.now() < until)) {
    const c0 = process.cpuUsage();
    const t0 = performance.now();
    run();
    wall.push(performance.now() - t0);
    const c = process.cpuUsage(c0);
    cpu.push((c.user + c.system) / 1000);
  }
  const q = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(p * xs.length))].toFixed(2).padStart(8);
  console.log(`${label.padEnd(52)} ${String(wall.length).padStart(5)} ${q(wall, 0)} ${q(wall, 0.5)} ${q(wall, 0.95)} ${q(cpu, 0.5)}`);
}

export function main(): void {
  const files = folder();
  const all = new Set(files.map((f) => f.path));
  const choices = new Map<string, TimeChoice>(files.filter((_, i) => i % 10 === 0).map((f, i) => [f.path, i % 2 ? 'taken' : 'modified']));
  const plan = planRenames(files, 'ByDateTime', all, new Map(), settings);

  const sameSecond = files.map((f) => ({ ...f, date_taken: '2024-01-02 03:04:05' }));
  // A chain where each file takes the next one's name; only the last needs it, so the closure walks all of it.
  const chain: PlanEntry[] = Array.from({ length: N }, (_, i) => ({
    old_path: `${FOLDER}/2024-01-02 ${pad(i, 6)}.jpg`,
    new_path: `${FOLDER}/2024-01-02 ${pad(i + 1, 6)}.jpg`,
    old_name: `2024-01-02 ${pad(i, 6)}.jpg`,
    new_name: `2024-01-02 ${pad(i + 1, 6)}.jpg`,
    date_taken: null,
    date_created: null,
    date_modified: null,
    is_padded: false,
  }));
  chain[N - 1] = { ...chain[N - 1], new_path: `${FOLDER}/x.jpg`, new_name: 'x.jpg' };
  chain.reverse();

  console.log(`node ${process.version}, ${N} files; plan has ${plan.length} entries, smart analysis picks ${smartAnalysis(plan, smartOpts).size}`);
  console.log(`${'case (ms per run)'.padEnd(52)} ${'runs'.padStart(5)} ${'wall min'.padStart(8)} ${'median'.padStart(8)} ${'p95'.padStart(8)} ${'cpu med'.padStart(8)}`);
  time('planRenames ByDateTime', () => planRenames(files, 'ByDateTime', all, new Map(), settings));
  time('planRenames ByDateTime, 1,000 time choices, prefer', () =>
    planRenames(files, 'ByDateTime', all, choices, { ...settings, prefer_date_taken: true }),
  );
  time('planRenames ByFileName', () => planRenames(files, 'ByFileName', all, new Map(), settings));
  time('planRenames, all 10,000 in one second', () => planRenames(sameSecond, 'ByDateTime', all, new Map(), settings));
  time('smartAnalysis over the ByDateTime plan', () => smartAnalysis(plan, smartOpts));
  time('smartAnalysis, closure along a 10,000-file chain', () => smartAnalysis(chain, smartOpts));
  time('planArchive ByYearMonth', () => planArchive(files, 'ByYearMonth', all));
}
