import { describe, expect, it } from 'vitest';
import { filesOfList, type CompactFileList } from './fileList';
import type { FileInfo } from './types';

const record = (path: string, name: string, ext: string, more: Partial<FileInfo> = {}): FileInfo => ({
  path,
  name,
  size: 7,
  ext,
  date_taken: null,
  date_taken_source: null,
  date_created: '2024-01-02 03:04:05',
  date_modified: '2024-01-02 03:04:06',
  companions: [],
  camera: null,
  ...more,
});

/** A compact answer from rows of [path, size, taken, source, created, modified, camera, companions]. */
function listOf(prefix: string, rows: [string, number, string | null, string | null, string | null, string | null, (string | null)?, string[]?][]): CompactFileList {
  return {
    path: rows.map((r) => r[0]),
    name: rows.map((r) => r[0].slice(prefix.length)),
    size: rows.map((r) => r[1]),
    date_taken: rows.map((r) => r[2]),
    date_taken_source: rows.map((r) => r[3]),
    date_created: rows.map((r) => r[4]),
    date_modified: rows.map((r) => r[5]),
    camera: rows.map((r) => r[6] ?? null),
    companions: rows.flatMap((r, i): [number, string[]][] => (r[7] ? [[i, r[7]]] : [])),
  };
}

describe('filesOfList', () => {
  it('makes the records of the full form from the columns', () => {
    const times = ['2024-01-02 03:04:05', '2024-01-02 03:04:06'] as const;
    const cases: { name: string; list: CompactFileList; want: FileInfo[] }[] = [
      { name: 'an empty folder', list: listOf('', []), want: [] },
      {
        name: 'names with more than one dot, times, camera and companions',
        list: listOf('/d/', [
          ['/d/x.1.jpg', 7, null, null, ...times],
          ['/d/IMG_1.JPG', 7, '2023-05-06 07:08:09', 'original', ...times, 'Canon EOS R5'],
          ['/d/IMG_2.JPG', 7, null, null, ...times, null, ['/d/IMG_2.xmp', '/d/IMG_2.CR2']],
        ]),
        want: [
          record('/d/x.1.jpg', 'x.1.jpg', 'jpg'),
          record('/d/IMG_1.JPG', 'IMG_1.JPG', 'JPG', {
            date_taken: '2023-05-06 07:08:09',
            date_taken_source: 'original',
            camera: 'Canon EOS R5',
          }),
          record('/d/IMG_2.JPG', 'IMG_2.JPG', 'JPG', { companions: ['/d/IMG_2.xmp', '/d/IMG_2.CR2'] }),
        ],
      },
      {
        // A dot in the folder is no extension.
        name: 'a Windows folder with a dot',
        list: listOf('C:\\a.b\\', [['C:\\a.b\\p.png', 7, null, null, ...times]]),
        want: [record('C:\\a.b\\p.png', 'p.png', 'png')],
      },
    ];
    for (const c of cases) expect(filesOfList(c.list), c.name).toEqual(c.want);
  });
});
