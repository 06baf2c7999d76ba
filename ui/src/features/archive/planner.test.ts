import { describe, expect, it } from 'vitest';
import type { FileInfo } from '../../lib/types';
import { planArchive } from './planner';

function file(path: string, taken: string | null, modified: string | null, created: string | null = null): FileInfo {
  const name = path.slice(path.lastIndexOf('/') + 1);
  return { path, name, size: 1, ext: 'jpg', date_taken: taken, date_taken_source: null, date_created: created, date_modified: modified };
}

describe('planArchive', () => {
  it.each([
    ['taken time wins over modified', '2023-05-06 10:00:00', '2024-01-01 08:00:00', '2023', '2023-05'],
    ['no taken time goes by modified', null, '2024-01-01 08:00:00', '2024', '2024-01'],
    ['an unreadable taken time gives no folder', '2023:05:06 10:00:00', '2024-01-01 08:00:00', null, null],
    ['an empty taken time gives no folder', '', '2024-01-01 08:00:00', null, null],
    ['neither time gives no folder', null, null, null, null],
    ['a rolled-over month moves to the next year', '2023-13-02 00:00:00', null, '2024', '2024-01'],
    ['the last second of a year stays in it', '1999-12-31 23:59:59', null, '1999', '1999-12'],
  ])('%s', (_what, taken, modified, year, yearMonth) => {
    const f = file('/home/u/Pics/IMG 1.JPG', taken, modified, '2000-01-01 00:00:00');
    const byYear = planArchive([f], 'ByYear', new Set([f.path]));
    const byMonth = planArchive([f], 'ByYearMonth', new Set([f.path]));
    if (year === null) {
      expect(byYear).toEqual([]);
      expect(byMonth).toEqual([]);
      return;
    }
    expect(byYear).toEqual([{ old_path: f.path, new_path: `/home/u/Pics/${year}/IMG 1.JPG`, target_folder: year }]);
    expect(byMonth).toEqual([{ old_path: f.path, new_path: `/home/u/Pics/${yearMonth}/IMG 1.JPG`, target_folder: yearMonth }]);
  });

  it('keeps list order, plans only selected files and handles no clashes', () => {
    const files = [
      file('/a/x.jpg', '2023-01-01 00:00:00', null),
      file('/a/y.jpg', null, '2022-07-01 00:00:00'),
      file('/a/z.jpg', '2023-01-05 00:00:00', null),
    ];
    const plan = planArchive(files, 'ByYear', new Set(['/a/z.jpg', '/a/x.jpg']));
    expect(plan.map((o) => o.new_path)).toEqual(['/a/2023/x.jpg', '/a/2023/z.jpg']);
    expect(planArchive(files, 'ByYear', new Set())).toEqual([]);
  });

  it('a file in the root folder goes to a dated folder under the root', () => {
    expect(planArchive([file('/x.jpg', null, '2021-02-03 04:05:06')], 'ByYearMonth', new Set(['/x.jpg']))).toEqual([
      { old_path: '/x.jpg', new_path: '/2021-02/x.jpg', target_folder: '2021-02' },
    ]);
  });
});

describe('planArchive of Windows paths', () => {
  it.each([
    ['C:\\a\\x.jpg', 'C:\\a\\2023\\x.jpg'],
    ['C:\\x.jpg', 'C:\\2023\\x.jpg'],
    ['\\\\server\\share\\x.jpg', '\\\\server\\share\\2023\\x.jpg'],
  ])('%s goes to %s, its companion beside it', (path, target) => {
    const f = { ...file(path, '2023-01-01 00:00:00', null), name: 'x.jpg', companions: [path.replace('.jpg', '.xmp')] };
    expect(planArchive([f], 'ByYear', new Set([path])).map((o) => o.new_path)).toEqual([
      target,
      target.replace('x.jpg', 'x.xmp'),
    ]);
  });
});

describe('planArchive with companions', () => {
  const withCompanions = (f: FileInfo, members: string[]): FileInfo => ({ ...f, companions: members });
  const files = [
    withCompanions(file('/a/IMG_1.HEIC', '2023-05-06 10:00:00', null), ['/a/IMG_1.MOV', '/a/IMG_1.HEIC.xmp']),
    // Listed too, with a time of another year: it follows its main all the same.
    withCompanions(file('/a/IMG_1.MOV', null, '2024-01-01 00:00:00'), []),
    withCompanions(file('/a/IMG_2.JPG', null, null), ['/a/IMG_2.CR2']),
    file('/a/z.jpg', null, '2022-02-02 00:00:00'),
  ];
  const all = new Set(files.map((f) => f.path));

  it('moves companions right after their main into its folder, names kept', () => {
    expect(planArchive(files, 'ByYearMonth', all)).toEqual([
      { old_path: '/a/IMG_1.HEIC', new_path: '/a/2023-05/IMG_1.HEIC', target_folder: '2023-05' },
      { old_path: '/a/IMG_1.MOV', new_path: '/a/2023-05/IMG_1.MOV', target_folder: '2023-05' },
      { old_path: '/a/IMG_1.HEIC.xmp', new_path: '/a/2023-05/IMG_1.HEIC.xmp', target_folder: '2023-05' },
      { old_path: '/a/z.jpg', new_path: '/a/2022-02/z.jpg', target_folder: '2022-02' },
    ]);
  });

  it('plans nothing for a companion ticked alone', () => {
    expect(planArchive(files, 'ByYear', new Set(['/a/IMG_1.MOV', '/a/IMG_2.CR2']))).toEqual([]);
  });
});
