// Random file lists through both implementations of the views' planners:
// planRenames/planArchive here and plan_rename/plan_archive of the backend,
// run through the real tidelark-cli. Every entry must be equal, once the
// page's is written out as the backend answers it (new path and times).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { FileInfo, RenameMode, TimeChoice, TimeShift } from '../../lib/types';
import { planArchive } from '../archive/planner';
import { newPathOf, planRenames, type PlannerSettings } from './planner';

const cli = process.env.TIDELARK_CLI;
if (!cli) throw new Error('TIDELARK_CLI must name the tidelark-cli to compare with');
// A fresh seed each run, printed so a failure can be replayed with PLAN_SEED.
const seed = Number(process.env.PLAN_SEED ?? Math.floor(Math.random() * 2 ** 31));
console.log(`plan differential: PLAN_SEED=${seed}`);

let state = seed || 1;
function rnd(n: number): number {
  // xorshift32
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  return (state >>> 0) % n;
}
const pick = <T,>(xs: readonly T[]): T => xs[rnd(xs.length)];
const digits = (n: number) => Array.from({ length: n }, () => String(rnd(10))).join('');
const two = (max: number) => String(rnd(max)).padStart(2, '0');

const SEPARATORS = ['', '', '-', '_', ' ', '.', '😀', '𝄞', '年', 'x'];
const EXTS = ['jpg', 'JPG', 'jpeg', 'mov', 'mp4', 'heic', 'Png', ''];

// Times near each other, so names clash; some out of range, some malformed.
function timeText(): string | null {
  switch (rnd(8)) {
    case 0:
      return null;
    case 1:
      return pick(['', 'garbage', '2024:01:02 03:04:05', '2024-01-02 03:04:05.5', ' 2024-01-02 03:04:05']);
    case 2:
      return `${digits(4)}-${digits(2)}-${digits(2)} ${digits(2)}:${digits(2)}:${digits(2)}`;
    default:
      return `202${rnd(3)}-0${1 + rnd(2)}-0${1 + rnd(3)} 0${rnd(2)}:00:0${rnd(3)}`;
  }
}

function datedName(): string {
  const sep = () => pick(SEPARATORS);
  const y = rnd(4) === 0 ? digits(4) : `20${two(30)}`;
  const fields = [y, two(14), two(32), two(25), two(61), two(61)];
  const count = pick([3, 5, 6, 6]);
  let name = pick(['', 'IMG_', 'VID_', '📷', 'x 1999 ', digits(3)]);
  for (let i = 0; i < count; i++) name += (i > 0 ? sep() : '') + fields[i];
  return name + pick(['', '', '(1)', digits(1), ' copy']);
}

function fileName(): string {
  const stem = rnd(3) === 0 ? pick(['DSC0', 'IMG_', 'a', '']) + digits(rnd(9)) : datedName();
  const ext = pick(EXTS);
  return ext ? `${stem}.${ext}` : stem;
}

const CAMERAS = [null, null, 'Canon EOS R5', 'NIKON D750', 'Apple iPhone 12'];
const camera = () => pick(CAMERAS);
const source = (taken: string | null) => (taken === null ? null : pick(['original', 'original', 'sidecar', 'media']));

/** Corrections per camera and for every file, of seconds up to days either way. */
function randomShifts(): TimeShift[] | undefined {
  if (rnd(3) === 0) return undefined;
  return Array.from({ length: rnd(4) }, () => ({
    camera: camera(),
    seconds: (rnd(2) === 0 ? -1 : 1) * pick([rnd(120), rnd(86400), rnd(86400 * 800)]),
  }));
}

function randomFiles(): FileInfo[] {
  const count = 1 + rnd(150);
  const dir = pick(['/p', '/home/u/My Photos', '']);
  const seen = new Set<string>();
  const files: FileInfo[] = [];
  for (let i = 0; i < count; i++) {
    const name = fileName();
    if (seen.has(name)) continue;
    seen.add(name);
    const dot = name.lastIndexOf('.');
    const taken = timeText();
    files.push({
      path: `${dir}/${name}`,
      name,
      size: rnd(5000),
      ext: dot > 0 ? name.slice(dot + 1) : '',
      date_taken: taken,
      date_taken_source: source(taken),
      date_created: timeText(),
      date_modified: timeText(),
      companions: [],
      camera: camera(),
    });
  }
  return withCompanions(files, seen);
}

const PHOTO_MAINS = new Set(['jpg', 'jpeg', 'heic']);
const SIDECAR_RESTS = ['.xmp', '.XMP', '.AAE', '.THM'];
const PHOTO_RESTS = ['.MOV', '.mov', '.mp4', '.CR2', '.dng', '.JPG.xmp', ...SIDECAR_RESTS];
// Companions the scan lists as their own entries too.
const LISTED_RESTS = new Set(['.MOV', '.mov', '.mp4', '.CR2', '.dng']);
const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

/**
 * Gives some files companions the way the scan would: members named after the
 * main's stem (sometimes in other letter case), movies and RAWs of a photo
 * also listed with times of their own. Two members never share what follows
 * the stem, so no group asks for one name twice.
 */
function withCompanions(files: FileInfo[], seen: Set<string>): FileInfo[] {
  const out: FileInfo[] = [];
  const listedLater: FileInfo[] = [];
  for (const main of files) {
    out.push(main);
    const dot = main.name.lastIndexOf('.');
    if (dot <= 0 || rnd(3) !== 0) continue;
    const stem = main.name.slice(0, dot);
    const rests = PHOTO_MAINS.has(main.ext.toLowerCase()) ? PHOTO_RESTS : SIDECAR_RESTS;
    const used = new Set([main.name.slice(dot)]);
    const members: string[] = [];
    for (let k = 1 + rnd(3); k > 0; k--) {
      let rest = pick(rests);
      let name = (rnd(4) === 0 ? asciiLower(stem) : stem) + rest;
      if (rnd(5) === 0) {
        // An export sidecar, named in full or cut short: both take the main's rest and ".json".
        rest = `${main.name.slice(dot)}.json`;
        name = rnd(2) === 0 ? stem + rest : `${stem.slice(0, Math.max(1, stem.length - 2))}.json`;
      }
      if (used.has(rest) || seen.has(name)) continue;
      used.add(rest);
      seen.add(name);
      const path = main.path.slice(0, main.path.length - main.name.length) + name;
      members.push(path);
      if (!LISTED_RESTS.has(rest) || rnd(2) === 0) continue;
      const taken = timeText();
      const listed: FileInfo = {
        path,
        name,
        size: rnd(5000),
        ext: name.slice(name.lastIndexOf('.') + 1),
        date_taken: taken,
        date_taken_source: source(taken),
        date_created: timeText(),
        date_modified: timeText(),
        companions: [],
        camera: camera(),
      };
      if (rnd(2) === 0) out.push(listed);
      else listedLater.push(listed);
    }
    main.companions = members;
  }
  return [...out, ...listedLater];
}

function randomFormat(): string {
  if (rnd(3) === 0) return pick(['', 'YYYY-MM-DD HHmmss', 'YYYYMMDD_HHmmss', 'YYYY.MM.DD']);
  const alphabet = 'YYYYMMDDHHmmss-_ .yd照';
  return Array.from({ length: rnd(16) }, () => pick([...alphabet])).join('');
}

const home = mkdtempSync(join(tmpdir(), 'tidelark-plan-diff-'));
afterAll(() => rmSync(home, { recursive: true, force: true }));

function backend(command: string, params: unknown): unknown {
  const run = spawnSync(cli!, ['invoke', command, '-'], {
    input: JSON.stringify({ params }),
    encoding: 'utf8',
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache') },
  });
  if (run.status !== 0) throw new Error(`${command} failed (${run.status}): ${run.stderr}`);
  return JSON.parse(run.stdout);
}

describe(`views' planners against plan_rename and plan_archive (PLAN_SEED=${seed})`, () => {
  it('gives equal entries for random lists', () => {
    // Each round is two runs of the CLI: few rounds, long lists.
    for (let round = 0; round < 12; round++) {
      const files = randomFiles();
      const mode: RenameMode = rnd(3) === 0 ? 'ByFileName' : 'ByDateTime';
      const selected = files.filter(() => rnd(6) !== 0).map((f) => f.path);
      const choices: Record<string, TimeChoice> = {};
      for (const f of files) if (rnd(4) === 0) choices[f.path] = pick(['taken', 'modified'] as const);
      const settings: PlannerSettings = {
        prefer_date_taken: rnd(2) === 0,
        date_format: randomFormat(),
        duplicate_suffix: pick(['(c)', '', '_c', 'c-c', '_dup', 'C', 'cc']),
        time_shifts: randomShifts(),
        // Given either way: the backend's own default would be the stored setting.
        keep_companions: rnd(2) === 0,
      };
      const fileAt = new Map(files.map((f) => [f.path, f]));
      const ours = planRenames(files, mode, new Set(selected), new Map(Object.entries(choices)), settings).map((e) => {
        const { date_taken, date_created, date_modified } = fileAt.get(e.old_path)!;
        return { ...e, new_path: newPathOf(e), date_taken, date_created, date_modified };
      });
      const theirs = backend('plan_rename', { files, mode, selected_paths: selected, time_choices: choices, ...settings });
      expect(theirs, `round ${round}: ${JSON.stringify({ files, mode, selected, choices, settings })}`).toStrictEqual(ours);

      const archiveMode = rnd(2) === 0 ? 'ByYear' : 'ByYearMonth';
      const archive = planArchive(files, archiveMode, new Set(selected), settings.time_shifts);
      expect(
        backend('plan_archive', { files, mode: archiveMode, selected_paths: selected, time_shifts: settings.time_shifts }),
        `round ${round}`,
      ).toStrictEqual(archive);
    }
  }, 180_000);
});
