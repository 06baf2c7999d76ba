import { describe, expect, it } from 'vitest';
import type { FileInfo, PlanEntry } from '../../lib/types';
import {
  type BatchConflict,
  type ConflictKind,
  companionCount,
  confirmRenameText,
  conflictLines,
  modifiedTimeCount,
  renameCandidates,
  renameOperations,
} from './execution';

function entry(oldName: string, newName: string): PlanEntry {
  return { old_path: `/p/${oldName}`, old_name: oldName, new_name: newName, time_source: 'modified', is_padded: false };
}
const fileOf = (name: string): FileInfo => ({
  path: `/p/${name}`,
  name,
  size: 0,
  ext: 'jpg',
  date_taken: null,
  date_taken_source: null,
  date_created: null,
  date_modified: null,
});
const paths = (...names: string[]) => new Set(names.map((n) => `/p/${n}`));

describe('renameCandidates', () => {
  const plan = [entry('a.jpg', 'A.jpg'), entry('b.jpg', 'B.jpg'), entry('c.jpg', 'C.jpg'), entry('d.jpg', 'D.jpg')];
  const all = paths('a.jpg', 'b.jpg', 'c.jpg', 'd.jpg');

  it.each([
    ['ticked and visible, in plan order', paths('d.jpg', 'a.jpg'), all, new Map(), ['a.jpg→A.jpg', 'd.jpg→D.jpg'], 0],
    ['a ticked file hidden by a filter stays out', all, paths('b.jpg'), new Map(), ['b.jpg→B.jpg'], 0],
    ['a manual name replaces the name', paths('a.jpg'), all, new Map([['/p/a.jpg', 'x y.jpg']]), ['a.jpg→x y.jpg'], 0],
    ['a manual name equal to the plan changes nothing', paths('a.jpg'), all, new Map([['/p/a.jpg', 'A.jpg']]), ['a.jpg→A.jpg'], 0],
    ['an emptied name is left out and counted', all, all, new Map([['/p/b.jpg', ''], ['/p/c.jpg', '']]), ['a.jpg→A.jpg', 'd.jpg→D.jpg'], 2],
    ['an emptied name of an unticked file is not counted', paths('a.jpg'), all, new Map([['/p/b.jpg', '']]), ['a.jpg→A.jpg'], 0],
    ['nothing ticked', new Set<string>(), all, new Map(), [], 0],
  ])('%s', (_what, selection, visible, manual: Map<string, string>, expected, leftOut) => {
    const c = renameCandidates(plan, selection, visible, manual);
    expect(c.map((e) => `${e.old_name}→${e.new_name}`)).toEqual(expected);
    expect(c.leftOut).toBe(leftOut);
  });

  it('does not change the plan it was given', () => {
    renameCandidates(plan, all, all, new Map([['/p/a.jpg', 'z.jpg']]));
    expect(plan[0]).toEqual(entry('a.jpg', 'A.jpg'));
  });
});

/** A conflict as preflight_batch answers it, for the op from `from` to `to` (names in /p). */
function conflict(index: number, from: string, to: string, kind: ConflictKind, other: string | null): BatchConflict {
  return {
    index,
    old_path: `/p/${from}`,
    new_path: `/p/${to}`,
    kind,
    other: other === null ? null : `/p/${other}`,
    text: `${from}: reason ${kind}`,
  };
}

describe('conflictLines', () => {
  const files: FileInfo[] = [
    { ...fileOf('IMG_1.HEIC'), companions: ['/p/IMG_1.MOV', '/p/IMG_1.xmp'] },
    { ...fileOf('IMG_1.MOV'), companions: [] },
    { ...fileOf('x.jpg'), companions: ['/p/x.xmp'] },
    ...['a.jpg', 'b.jpg', 'c.jpg'].map(fileOf),
  ];

  it.each([
    [
      'clashes between two files of the run come first, named after both',
      [conflict(0, 'c.jpg', 'x.jpg', 'target_exists', 'x.jpg'), conflict(2, 'b.jpg', 'T.jpg', 'same_target', 'a.jpg')],
      paths('a.jpg', 'b.jpg', 'c.jpg'),
      ['"b.jpg" 与 "a.jpg" 目标文件名相同', '"c.jpg" 将覆盖未勾选的文件 "x.jpg"'],
    ],
    [
      "an unticked file's companion is unticked too, listed or not",
      [conflict(0, 'a.jpg', 'x.xmp', 'target_exists', 'x.xmp')],
      paths('a.jpg'),
      ['"a.jpg" 将覆盖未勾选的文件 "x.xmp"'],
    ],
    [
      'a ticked file the run leaves, or a companion of a ticked main, is named as outside the run',
      [conflict(0, 'a.jpg', 'b.jpg', 'target_exists', 'b.jpg'), conflict(1, 'c.jpg', 'IMG_1.MOV', 'target_exists', 'IMG_1.MOV')],
      paths('a.jpg', 'b.jpg', 'c.jpg', 'IMG_1.HEIC'),
      ['"a.jpg" 将覆盖不在本次重命名中的文件 "b.jpg"', '"c.jpg" 将覆盖不在本次重命名中的文件 "IMG_1.MOV"'],
    ],
    [
      "a file the list does not show, or a temporary name, is left to the run's own check",
      [conflict(0, 'a.jpg', 'new.jpg', 'target_exists', 'new.jpg'), conflict(1, 'b.jpg', 'a.jpg', 'temporary_taken', 'b.jpg.tmp')],
      paths('a.jpg', 'b.jpg'),
      [],
    ],
    [
      "other conflicts show the backend's words",
      [conflict(0, 'a.jpg', 'd/e.jpg', 'bad_name', null), conflict(1, 'gone.jpg', 'f.jpg', 'source_missing', null)],
      paths('a.jpg'),
      ['a.jpg: reason bad_name', 'gone.jpg: reason source_missing'],
    ],
  ])('%s', (_what, conflicts: BatchConflict[], selection: Set<string>, expected: string[]) => {
    expect(conflictLines(conflicts, files, selection)).toEqual(expected);
  });

  it('no conflicts, no lines', () => {
    expect(conflictLines([], files, paths('a.jpg'))).toEqual([]);
  });
});

describe('confirmation of a rename run', () => {
  const entry = (name: string, source: string | undefined): PlanEntry => ({
    old_path: `/f/${name}`,
    old_name: name,
    new_name: `new-${name}`,
    time_source: source,
    is_padded: false,
  });

  it('counts files named after their modified time, not hand-named ones', () => {
    const plan = [entry('a.jpg', 'modified'), entry('b.jpg', 'exif'), entry('c.jpg', 'modified'), entry('d.jpg', undefined)];
    expect(modifiedTimeCount(plan, new Map())).toBe(2);
    expect(modifiedTimeCount(plan, new Map([['/f/c.jpg', 'hand.jpg']]))).toBe(1);
  });

  it.each([
    { count: 3, leftOut: 0, modified: 0, text: '即将重命名 3 个文件，是否继续？' },
    {
      count: 3,
      leftOut: 0,
      modified: 2,
      text: '即将重命名 3 个文件，是否继续？\n\n其中 2 个文件将按修改时间命名（没有拍摄时间或已选用修改时间）。',
    },
    {
      count: 1,
      leftOut: 1,
      modified: 1,
      text:
        '即将重命名 1 个文件，是否继续？\n\n其中 1 个文件将按修改时间命名（没有拍摄时间或已选用修改时间）。' +
        '\n\n另有 1 个已勾选文件的新文件名为空，不会重命名。',
    },
  ])('$count files, $modified by modified time, $leftOut left out', ({ count, leftOut, modified, text }) => {
    expect(confirmRenameText(count, leftOut, modified)).toBe(text);
  });
});

describe('companions in a rename run', () => {
  const member = (oldName: string, newName: string) => ({
    old_path: `/p/${oldName}`,
    new_path: `/p/${newName}`,
    old_name: oldName,
    new_name: newName,
  });
  const live = (): PlanEntry => ({
    ...entry('IMG_1.HEIC', 'T.HEIC'),
    time_source: 'exif',
    companions: [member('IMG_1.MOV', 'T.MOV'), member('IMG_1.HEIC.xmp', 'T.HEIC.xmp')],
  });
  const all = paths('IMG_1.HEIC');

  it.each([
    ['Trip 1.heic', ['Trip 1.MOV', 'Trip 1.HEIC.xmp']],
    ['a.b.c', ['a.b.MOV', 'a.b.HEIC.xmp']],
    ['Trip', ['Trip.MOV', 'Trip.HEIC.xmp']],
  ])('a name typed by hand, %j, gives the companions its stem', (typed, expected) => {
    const [c] = renameCandidates([live()], all, all, new Map([['/p/IMG_1.HEIC', typed]]));
    expect(c.new_name).toBe(typed);
    expect(c.companions?.map((m) => m.new_name)).toEqual(expected);
    for (const m of c.companions ?? []) expect(m.new_path).toBe(`/p/${m.new_name}`);
  });

  it('sends the main, then each companion, as plain operations with both paths', () => {
    const [typed] = renameCandidates([live()], all, all, new Map([['/p/IMG_1.HEIC', 'Trip.heic']]));
    const ops = renameOperations([entry('a.jpg', 'A.jpg'), live(), typed]);
    expect(ops).toEqual([
      member('a.jpg', 'A.jpg'),
      member('IMG_1.HEIC', 'T.HEIC'),
      member('IMG_1.MOV', 'T.MOV'),
      member('IMG_1.HEIC.xmp', 'T.HEIC.xmp'),
      member('IMG_1.HEIC', 'Trip.heic'),
      member('IMG_1.MOV', 'Trip.MOV'),
      member('IMG_1.HEIC.xmp', 'Trip.HEIC.xmp'),
    ]);
    expect(companionCount([entry('a.jpg', 'A.jpg'), live()])).toBe(2);
  });

  it('says how many companions go along, only when there are some', () => {
    expect(confirmRenameText(3, 0, 0, 2)).toBe('即将重命名 3 个文件（另有 2 个附属文件随之重命名），是否继续？');
    expect(confirmRenameText(3, 0, 0, 0)).toBe('即将重命名 3 个文件，是否继续？');
  });
});
