import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { FileInfo, PlanEntry, TimeChoice } from '../../lib/types';
import { makeWallTime } from '../../lib/wallTime';
import { duplicateSuffix, formatDateName, newPathOf, planRenames, type PlannerSettings } from './planner';

const defaults: PlannerSettings = {
  prefer_date_taken: false,
  date_format: 'YYYY-MM-DD HHmmss',
  duplicate_suffix: '(c)',
};

function file(name: string, times: Partial<FileInfo> = {}, dir = '/photos'): FileInfo {
  const dot = name.lastIndexOf('.');
  return {
    path: `${dir}/${name}`,
    name,
    size: 1,
    ext: dot >= 0 ? name.slice(dot + 1) : '',
    date_taken: null,
    date_taken_source: null,
    date_created: null,
    date_modified: null,
    ...times,
  };
}

function plan(
  files: FileInfo[],
  opts: { mode?: 'ByDateTime' | 'ByFileName'; settings?: Partial<PlannerSettings>; choices?: [string, TimeChoice][] } = {},
) {
  return planRenames(
    files,
    opts.mode ?? 'ByDateTime',
    new Set(files.map((f) => f.path)),
    new Map(opts.choices ?? []),
    { ...defaults, ...opts.settings },
  );
}

describe('formatDateName', () => {
  const t = makeWallTime(2024, 1, 2, 3, 4, 5);
  it.each([
    ['YYYY-MM-DD HHmmss', '2024-01-02 030405'],
    ['', '2024-01-02 030405'],
    ['YYYYMMDD_HHmmss', '20240102_030405'],
    ['YYYY/YYYY', '2024/2024'],
    ['yyyy-mm-dd', 'yyyy-04-dd'],
    ['HH:mm:ss', '03:04:05'],
    ['YYYYY MMM', '2024Y 01M'],
    ['照片 YYYY年MM月', '照片 2024年01月'],
  ])('%j gives %j', (format, expected) => {
    expect(formatDateName(t, format)).toBe(expected);
  });

  it('agrees with replacing each token in turn, for any mix of token letters', () => {
    const t2 = makeWallTime(2031, 11, 9, 17, 8, 42);
    const reference = (f: string) =>
      (f || 'YYYY-MM-DD HHmmss')
        .replaceAll('YYYY', '2031')
        .replaceAll('MM', '11')
        .replaceAll('DD', '09')
        .replaceAll('HH', '17')
        .replaceAll('mm', '08')
        .replaceAll('ss', '42');
    const alphabet = 'YYYYMMDDHHmmss-_ yd';
    let seed = 3;
    for (let i = 0; i < 3000; i++) {
      let f = '';
      const len = i % 14;
      for (let k = 0; k < len; k++) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        f += alphabet[seed % alphabet.length];
      }
      expect(formatDateName(t2, f), f).toBe(reference(f));
    }
  });

  it('writes a year below 1000 unpadded', () => {
    expect(formatDateName(makeWallTime(999, 12, 31, 23, 59, 59), 'YYYY-MM-DD')).toBe('999-12-31');
  });

  it('reads a Date through its local fields', () => {
    expect(formatDateName(new Date(2023, 6, 8, 9, 10, 11), '')).toBe('2023-07-08 091011');
  });
});

describe('time choice in ByDateTime', () => {
  const A = '2024-01-01 10:00:00';
  const B = '2024-02-01 10:00:00';
  const C = '2024-03-01 10:00:00';
  type Case = {
    what: string;
    taken?: string | null;
    created?: string | null;
    modified?: string | null;
    choice?: TimeChoice;
    prefer?: boolean;
    name: string | null;
    source?: string;
  };
  const cases: Case[] = [
    { what: 'earliest is the taken time', taken: A, created: B, modified: C, name: '2024-01-01 100000', source: 'exif' },
    { what: 'earliest is the created time', taken: C, created: A, modified: B, name: '2024-01-01 100000', source: 'created' },
    { what: 'taken later than modified goes by modified', taken: C, created: null, modified: B, name: '2024-02-01 100000', source: 'modified' },
    { what: 'taken equal to created keeps exif', taken: A, created: A, modified: C, name: '2024-01-01 100000', source: 'exif' },
    { what: 'created equal to modified keeps created', taken: C, created: A, modified: A, name: '2024-01-01 100000', source: 'created' },
    { what: 'all equal keeps exif', taken: A, created: A, modified: A, name: '2024-01-01 100000', source: 'exif' },
    { what: 'only modified', modified: B, name: '2024-02-01 100000', source: 'modified' },
    { what: 'only created', created: B, name: '2024-02-01 100000', source: 'created' },
    { what: 'prefer takes a later taken time', taken: C, modified: A, prefer: true, name: '2024-03-01 100000', source: 'exif' },
    { what: 'prefer without a taken time falls back to earliest', created: B, modified: A, prefer: true, name: '2024-01-01 100000', source: 'modified' },
    { what: 'choice taken beats an earlier modified', taken: C, modified: A, choice: 'taken', name: '2024-03-01 100000', source: 'exif' },
    { what: 'choice modified beats prefer', taken: A, modified: C, choice: 'modified', prefer: true, name: '2024-03-01 100000', source: 'modified' },
    { what: 'choice modified beats an earlier created time', created: A, modified: C, choice: 'modified', name: '2024-03-01 100000', source: 'modified' },
    { what: 'choice taken without a taken time falls back', created: B, modified: C, choice: 'taken', name: '2024-02-01 100000', source: 'created' },
    { what: 'choice modified without a modified time falls back to prefer', taken: C, created: A, choice: 'modified', prefer: true, name: '2024-03-01 100000', source: 'exif' },
    { what: 'an unreadable text is no time', taken: '2024:01:01 09:00:00', modified: B, name: '2024-02-01 100000', source: 'modified' },
    { what: 'a text with a fraction is no time', taken: '2024-01-01 09:00:00.5', created: ' 2024-01-01 09:00:00', modified: B, name: '2024-02-01 100000', source: 'modified' },
    { what: 'out-of-range fields roll over', taken: '2024-02-30 25:00:00', name: '2024-03-02 010000', source: 'exif' },
    { what: 'no time at all gives no entry', taken: null, created: 'garbage', modified: '', name: null },
  ];
  it.each(cases)('$what', (c) => {
    const f = file('x.jpg', { date_taken: c.taken ?? null, date_created: c.created ?? null, date_modified: c.modified ?? null });
    const p = plan([f], {
      settings: { prefer_date_taken: c.prefer ?? false },
      choices: c.choice ? [[f.path, c.choice]] : [],
    });
    if (c.name === null) {
      expect(p).toEqual([]);
    } else {
      expect(p).toHaveLength(1);
      expect(p[0].new_name).toBe(`${c.name}.jpg`);
      expect(p[0].time_source).toBe(c.source);
    }
  });

  it('names the entry after the file; its new path is the old folder with "/" and the new name', () => {
    const f = file('IMG_0001.JPG', { date_taken: '2024-01-02 03:04:05', date_created: '2024-05-01 00:00:00', date_modified: '2024-06-01 00:00:00' }, '/home/u/My Photos');
    const entries = plan([f], { settings: { date_format: 'YYYYMMDD_HHmmss' } });
    expect(entries).toEqual([
      {
        old_path: '/home/u/My Photos/IMG_0001.JPG',
        old_name: 'IMG_0001.JPG',
        new_name: '20240102_030405.JPG',
        time_source: 'exif',
        is_padded: false,
      },
    ]);
    expect(newPathOf(entries[0])).toBe('/home/u/My Photos/20240102_030405.JPG');
  });

  it('keeps the folder of a Windows path, "\\" and all, for the new name and its companions', () => {
    const f = {
      ...file('IMG_0001.JPG', { date_taken: '2024-01-02 03:04:05' }),
      path: 'C:\\Users\\u\\Pics\\IMG_0001.JPG',
      companions: ['C:\\Users\\u\\Pics\\IMG_0001.xmp'],
    };
    const [entry] = plan([f], { settings: { date_format: 'YYYYMMDD_HHmmss' } });
    expect(newPathOf(entry)).toBe('C:\\Users\\u\\Pics\\20240102_030405.JPG');
    expect(entry.companions?.map((c) => c.new_path)).toEqual(['C:\\Users\\u\\Pics\\20240102_030405.xmp']);
  });

  describe('in a zone with daylight saving', () => {
    const saved = process.env.TZ;
    beforeAll(() => {
      process.env.TZ = 'Europe/Berlin';
    });
    afterAll(() => {
      process.env.TZ = saved;
    });
    it('names a time inside the spring-forward gap as written', () => {
      const p = plan([file('a.jpg', { date_taken: '2024-03-31 02:30:00' })]);
      expect(p[0].new_name).toBe('2024-03-31 023000.jpg');
    });
    it('orders times of the repeated autumn hour by their wall clock', () => {
      const p = plan([file('a.jpg', { date_taken: '2024-10-27 02:45:00', date_modified: '2024-10-27 02:15:00' })]);
      expect(p[0]).toMatchObject({ new_name: '2024-10-27 021500.jpg', time_source: 'modified' });
    });
  });
});

describe('ByFileName', () => {
  it.each([
    ['IMG_20230102_030405.jpg', '2023-01-02 030405.jpg', false],
    ['20230102030405.JPG', '2023-01-02 030405.JPG', false],
    ['2023-01-02 03.04.05 copy.heic', '2023-01-02 030405.heic', false],
    ['IMG_20230102_0304.jpg', '2023-01-02 030400.jpg', true],
    ['VID_20230102.mp4', '2023-01-02 000000.mp4', true],
    // a date must exist in the calendar
    ['Screenshot 2023-13-45 99_99_99.png', null, false],
    // the search runs on from every position, so stray digits can still form a date
    ['IMG_202301021.jpg', '0230-10-21 000000.jpg', true],
    ['DSC01234.jpg', null, false],
    ['20230102123.jpg', null, false],
    ['IMG_2023.jpg', null, false],
    ['x2023010203040599.jpg', '2023-01-02 030405.jpg', false],
  ])('%s → %s', (name, expected, padded) => {
    const p = plan([file(name, { date_taken: '2000-01-01 00:00:00' })], { mode: 'ByFileName', settings: { date_format: 'YYYY' } });
    if (expected === null) {
      expect(p).toEqual([]);
    } else {
      expect(p).toHaveLength(1);
      expect(p[0].new_name).toBe(expected);
      expect(p[0].is_padded).toBe(padded);
      expect('time_source' in p[0]).toBe(false);
    }
  });
});

describe('duplicate numbering', () => {
  const same = (n: number, ext = 'jpg') =>
    Array.from({ length: n }, (_, i) => file(`f${i}.${ext}`, { date_taken: '2024-01-02 03:04:05' }));
  it.each([
    ['(c)', ['X.jpg', 'X(1).jpg', 'X(2).jpg', 'X(3).jpg']],
    ['', ['X.jpg', 'X(1).jpg', 'X(2).jpg', 'X(3).jpg']],
    ['_c', ['X.jpg', 'X_1.jpg', 'X_2.jpg', 'X_3.jpg']],
    ['c-c', ['X.jpg', 'X1-1.jpg', 'X2-2.jpg', 'X3-3.jpg']],
    ['_dup', ['X.jpg', 'X_dup.jpg', 'X_dup(2).jpg', 'X_dup(3).jpg']],
    ['C', ['X.jpg', 'XC.jpg', 'XC(2).jpg', 'XC(3).jpg']],
  ])('suffix %j', (suffix, expected) => {
    const names = plan(same(4), { settings: { duplicate_suffix: suffix } }).map((e) => e.new_name);
    expect(names).toEqual(expected.map((n) => n.replace('X', '2024-01-02 030405')));
  });

  it('numbers the same name with another extension separately', () => {
    const files = [...same(2), ...same(1, 'JPG').map((f) => ({ ...f, path: '/photos/g.JPG', name: 'g.JPG' }))];
    expect(plan(files).map((e) => e.new_name)).toEqual([
      '2024-01-02 030405.jpg',
      '2024-01-02 030405(1).jpg',
      '2024-01-02 030405.JPG',
    ]);
  });

  it('plans a file that already has its name, and numbers it when an earlier file took that name', () => {
    const named = file('2024-01-02 030405.jpg', { date_taken: '2024-01-02 03:04:05' });
    const other = file('IMG_1.jpg', { date_taken: '2024-01-02 03:04:05' });
    expect(plan([named, other]).map((e) => [e.old_name, e.new_name])).toEqual([
      ['2024-01-02 030405.jpg', '2024-01-02 030405.jpg'],
      ['IMG_1.jpg', '2024-01-02 030405(1).jpg'],
    ]);
    expect(plan([other, named]).map((e) => e.new_name)).toEqual(['2024-01-02 030405.jpg', '2024-01-02 030405(1).jpg']);
  });

  it('keeps the last dot as the extension separator when the format has dots', () => {
    const names = plan(same(2), { settings: { date_format: 'YYYY.MM.DD' } }).map((e) => e.new_name);
    expect(names).toEqual(['2024.01.02.jpg', '2024.01.02(1).jpg']);
  });

  it('numbers a long run of one time in sequence', () => {
    const names = plan(same(2500)).map((e) => e.new_name);
    expect(names[0]).toBe('2024-01-02 030405.jpg');
    expect(names.slice(1).every((n, i) => n === `2024-01-02 030405(${i + 1}).jpg`)).toBe(true);
  });

  it('never hands out a name twice, whatever the suffix', () => {
    let seed = 7;
    const rnd = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    for (const suffix of ['(c)', 'c', '_dup', '', 'cc']) {
      const files = Array.from({ length: 300 }, (_, i) =>
        file(`f${i}.jpg`, { date_taken: `2024-01-0${1 + rnd(3)} 00:00:0${rnd(2)}` }),
      );
      const names = plan(files, { settings: { date_format: 'YYYY', duplicate_suffix: suffix } }).map((e) => e.new_name);
      expect(names).toHaveLength(300);
      expect(new Set(names).size).toBe(300);
    }
  });
});

describe('selection', () => {
  const files = [file('a.jpg', { date_modified: '2024-01-01 00:00:00' }), file('b.jpg', { date_modified: '2024-01-01 00:00:00' })];
  it('plans only selected paths, and numbers among them only', () => {
    const p = planRenames(files, 'ByDateTime', new Set(['/photos/b.jpg']), new Map(), defaults);
    expect(p.map((e) => [e.old_name, e.new_name])).toEqual([['b.jpg', '2024-01-01 000000.jpg']]);
  });
  it('an empty selection plans nothing', () => {
    expect(planRenames(files, 'ByDateTime', new Set(), new Map(), defaults)).toEqual([]);
  });
});

describe('companions', () => {
  const T = '2024-01-02 03:04:05';
  const X = '2024-01-02 030405';
  const group = (name: string, members: string[], times: Partial<FileInfo> = { date_taken: T }) =>
    file(name, { ...times, companions: members.map((m) => `/photos/${m}`) });
  const listed = (name: string, times: Partial<FileInfo> = { date_taken: T }) => file(name, { ...times, companions: [] });
  const names = (p: PlanEntry[]) => p.map((e) => [e.new_name, ...(e.companions ?? []).map((c) => c.new_name)]);

  it('plans a main with its companions, never a listed companion on its own', () => {
    // The CR2 and the MOV are listed too, with other times: they follow the main.
    const files = [
      group('IMG_1.JPG', ['IMG_1.CR2', 'IMG_1.JPG.xmp', 'img_1.MOV']),
      listed('IMG_1.CR2', { date_taken: '2020-01-01 00:00:00' }),
      listed('img_1.MOV', { date_modified: '2021-01-01 00:00:00' }),
    ];
    expect(plan(files)).toEqual([
      {
        old_path: '/photos/IMG_1.JPG',
        old_name: 'IMG_1.JPG',
        new_name: `${X}.JPG`,
        time_source: 'exif',
        is_padded: false,
        companions: [
          { old_path: '/photos/IMG_1.CR2', new_path: `/photos/${X}.CR2`, old_name: 'IMG_1.CR2', new_name: `${X}.CR2` },
          {
            old_path: '/photos/IMG_1.JPG.xmp',
            new_path: `/photos/${X}.JPG.xmp`,
            old_name: 'IMG_1.JPG.xmp',
            new_name: `${X}.JPG.xmp`,
          },
          { old_path: '/photos/img_1.MOV', new_path: `/photos/${X}.MOV`, old_name: 'img_1.MOV', new_name: `${X}.MOV` },
        ],
      },
    ]);
  });

  it('names companions from the date found in the main name', () => {
    const files = [group('IMG_20230102_0304.HEIC', ['IMG_20230102_0304.MOV'], {})];
    expect(plan(files, { mode: 'ByFileName' }).map((e) => [e.is_padded, ...names([e])[0]])).toEqual([
      [true, '2023-01-02 030400.HEIC', '2023-01-02 030400.MOV'],
    ]);
  });

  it.each([
    ['a Live Photo whose movie is missing', [listed('IMG_1.HEIC')], [[`${X}.HEIC`]]],
    ['a movie without its photo', [listed('IMG_1.MOV')], [[`${X}.MOV`]]],
    ['older data without the key', [file('IMG_1.JPG', { date_taken: T })], [[`${X}.JPG`]]],
  ])('%s is planned as a file of its own', (_what, files, expected) => {
    const p = plan(files);
    expect(names(p)).toEqual(expected);
    expect('companions' in p[0]).toBe(false);
  });

  it('keeps two mains differing only in case apart, each with its own companions', () => {
    const files = [group('IMG_1.JPG', ['IMG_1.CR2']), group('img_1.jpg', ['img_1.cr2', 'img_1.xmp'])];
    expect(names(plan(files))).toEqual([
      [`${X}.JPG`, `${X}.CR2`],
      [`${X}.jpg`, `${X}.cr2`, `${X}.xmp`],
    ]);
  });

  it('leaves out a companion whose new name would repeat another one of its group', () => {
    const p = plan([group('IMG_1.JPG', ['IMG_1.xmp', 'img_1.xmp', 'img_1.MOV'])]);
    expect(p[0].companions?.map((c) => [c.old_name, c.new_name])).toEqual([
      ['IMG_1.xmp', `${X}.xmp`],
      ['img_1.MOV', `${X}.MOV`],
    ]);
  });

  it('plans nothing for a companion ticked alone, or for the companions of an unticked main', () => {
    const files = [group('IMG_1.HEIC', ['IMG_1.MOV']), listed('IMG_1.MOV')];
    expect(planRenames(files, 'ByDateTime', new Set(['/photos/IMG_1.MOV']), new Map(), defaults)).toEqual([]);
  });

  describe('duplicate numbering of a group', () => {
    it('numbers a group at the first number free for all its names', () => {
      const files = [
        listed('lone.MOV'),
        group('A.HEIC', ['A.MOV']),
        group('B.HEIC', ['B.MOV', 'B.HEIC.xmp']),
        listed('C.HEIC'),
        listed('D.MOV'),
      ];
      expect(names(plan(files))).toEqual([
        [`${X}.MOV`],
        [`${X}(1).HEIC`, `${X}(1).MOV`],
        [`${X}(2).HEIC`, `${X}(2).MOV`, `${X}(2).HEIC.xmp`],
        [`${X}.HEIC`],
        [`${X}(3).MOV`],
      ]);
    });

    it('leaves a number one part skipped free for that part', () => {
      // The photos take the plain and the (1) name: the group goes to (2), and
      // the movies after it still get the plain and the (1) name.
      const files = [listed('a.HEIC'), listed('b.HEIC'), group('G.HEIC', ['G.MOV']), listed('c.MOV'), listed('d.MOV')];
      expect(names(plan(files, { settings: { duplicate_suffix: '_c' } }))).toEqual([
        [`${X}.HEIC`],
        [`${X}_1.HEIC`],
        [`${X}_2.HEIC`, `${X}_2.MOV`],
        [`${X}.MOV`],
        [`${X}_1.MOV`],
      ]);
    });

    it('matches handing out names in turn, first number free for the whole group', () => {
      let seed = 11;
      // The high bits: the low bits of this generator repeat every few calls.
      const rnd = (n: number) => {
        seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
        return (seed >>> 16) % n;
      };
      const RESTS = ['.MOV', '.CR2', '.xmp', '.HEIC.xmp', '.aae'];
      for (const suffix of ['(c)', '_dup', 'cc']) {
        const files = Array.from({ length: 400 }, (_, i) => {
          const taken = { date_taken: `2024-01-01 00:00:0${rnd(3)}` };
          const members = RESTS.filter(() => rnd(3) === 0).map((rest) => `f${i}${rest}`);
          return rnd(4) === 0 ? file(`f${i}.MOV`, taken) : group(`f${i}.HEIC`, members, taken);
        });
        const p = plan(files, { settings: { duplicate_suffix: suffix } });
        // The same rule written plainly: try every number from the start for each group.
        const taken = new Set<string>();
        const expected = files.map((f) => {
          const dot = f.name.lastIndexOf('.');
          const rests = [f.name.slice(dot), ...(f.companions ?? []).map((m) => m.slice(m.lastIndexOf('/') + 1 + dot))];
          const stem = `2024-01-01 00000${f.date_taken!.slice(-1)}`;
          for (let n = 0; ; n++) {
            const s = n === 0 ? '' : duplicateSuffix(suffix, n);
            if (rests.every((r) => !taken.has(stem + s + r))) {
              for (const r of rests) taken.add(stem + s + r);
              return rests.map((r) => stem + s + r);
            }
          }
        });
        expect(names(p), suffix).toEqual(expected);
      }
    });
  });
});
