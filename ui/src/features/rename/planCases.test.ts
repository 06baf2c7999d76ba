// The case table shared with the backend's plan_rename/plan_archive tests:
// both implementations of the views' planners must meet every row.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { FileInfo, RenameMode, TimeChoice, TimeShift } from '../../lib/types';
import { planArchive } from '../archive/planner';
import { sameTime, timeMark } from './nameTime';
import { planRenames, type PlannerSettings } from './planner';

interface CaseFile {
  path: string;
  taken?: string | null;
  created?: string | null;
  modified?: string | null;
  companions?: string[];
  camera?: string;
  source?: string;
}
interface RenameCase {
  what: string;
  mode: RenameMode;
  settings?: Partial<PlannerSettings>;
  choices?: Record<string, TimeChoice>;
  selected?: string[];
  shifts?: TimeShift[];
  files: CaseFile[];
  expect: ([string, string, string | null, boolean] | [string, string, string | null, boolean, number])[];
}
interface ArchiveCase {
  what: string;
  shifts?: TimeShift[];
  files: CaseFile[];
  expect: Record<'ByYear' | 'ByYearMonth', [string, string, string][]>;
}
interface CompanionCase {
  what: string;
  mode: RenameMode;
  settings?: Partial<PlannerSettings>;
  selected?: string[];
  files: CaseFile[];
  expect: [string, string, [string, string][]][];
}
interface Table {
  rename: RenameCase[];
  archive: ArchiveCase[];
  marks: [string, string, number, boolean, string | null][];
  companions: { rename: CompanionCase[]; archive: ArchiveCase[] };
}

const table = JSON.parse(
  readFileSync(new URL('../../../../tests/cases/rename_plan.json', import.meta.url), 'utf8'),
) as Table;

export function fileInfo(f: CaseFile): FileInfo {
  const name = f.path.slice(f.path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return {
    path: f.path,
    name,
    size: 1,
    ext: dot >= 0 ? name.slice(dot + 1) : '',
    date_taken: f.taken ?? null,
    date_taken_source: f.taken ? (f.source ?? 'original') : null,
    date_created: f.created ?? null,
    date_modified: f.modified ?? null,
    ...(f.companions && { companions: f.companions }),
    ...(f.camera && { camera: f.camera }),
  };
}

const defaults: PlannerSettings = { prefer_date_taken: false, date_format: 'YYYY-MM-DD HHmmss', duplicate_suffix: '(c)' };

describe('shared rename cases', () => {
  it.each(table.rename)('$what', (c) => {
    const files = c.files.map(fileInfo);
    const selected = new Set(c.selected ?? files.map((f) => f.path));
    const plan = planRenames(files, c.mode, selected, new Map(Object.entries(c.choices ?? {})), {
      ...defaults,
      ...c.settings,
      time_shifts: c.shifts,
    });
    expect(
      plan.map((e) => {
        const row = [e.old_name, e.new_name, e.time_source ?? null, e.is_padded];
        return e.time_shift === undefined ? row : [...row, e.time_shift];
      }),
    ).toEqual(c.expect);
    for (const e of plan) expect('time_source' in e).toBe(c.mode === 'ByDateTime');
  });
});

describe('shared archive cases', () => {
  it.each(table.archive)('$what', (c) => {
    const files = c.files.map(fileInfo);
    const all = new Set(files.map((f) => f.path));
    for (const mode of ['ByYear', 'ByYearMonth'] as const) {
      const plan = planArchive(files, mode, all, c.shifts).map((o) => [o.old_path, o.new_path, o.target_folder]);
      expect(plan, mode).toEqual(c.expect[mode]);
    }
  });
});

describe('shared companion cases', () => {
  it.each(table.companions.rename)('$what', (c) => {
    const files = c.files.map(fileInfo);
    const selected = new Set(c.selected ?? files.map((f) => f.path));
    const plan = planRenames(files, c.mode, selected, new Map(), { ...defaults, ...c.settings });
    expect(
      plan.map((e) => [e.old_name, e.new_name, (e.companions ?? []).map((m) => [m.old_name, m.new_name])]),
    ).toEqual(c.expect);
    for (const e of plan) {
      // Present only when there is something in it.
      if (e.companions) expect(e.companions.length).toBeGreaterThan(0);
    }
  });

  it.each(table.companions.archive)('$what', (c) => {
    const files = c.files.map(fileInfo);
    const all = new Set(files.map((f) => f.path));
    for (const mode of ['ByYear', 'ByYearMonth'] as const) {
      const plan = planArchive(files, mode, all, c.shifts).map((o) => [o.old_path, o.new_path, o.target_folder]);
      expect(plan, mode).toEqual(c.expect[mode]);
    }
  });
});

describe('shared time marks', () => {
  it.each(table.marks)('%s → %s, tolerance %d', (oldName, newName, tolerance, same, mark) => {
    expect(sameTime(oldName, newName, tolerance)).toBe(same);
    expect(timeMark(oldName, newName, tolerance)).toBe(mark);
  });
});
