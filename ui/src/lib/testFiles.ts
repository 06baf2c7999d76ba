// Scan records for tests: a file of a folder, with no times unless given.
import type { FileInfo } from './types';

export function mediaFile(
  name: string,
  extra: Partial<FileInfo> & { dir?: string; companionNames?: string[] } = {},
): FileInfo {
  const { dir = '/p', companionNames, ...rest } = extra;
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
    ...(companionNames && { companions: companionNames.map((n) => `${dir}/${n}`) }),
    ...rest,
  };
}
