// A thumbnail folder with files inside and around it, for the local-file rule.
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Home } from './env.ts';
import { tinyJpeg } from './media.ts';

export interface AssetCase {
  name: string;
  /** absolute path as the page would ask for it (not yet encoded) */
  path: string;
  /** or an already encoded URL path, for cases no encoder produces */
  rawUrlPath?: string;
  status: 200 | 403 | 404;
}

/** Lays the files out in `home` and returns the cases with the answer each must get. */
export function layOutAssetCases(home: Home): AssetCase[] {
  const dir = home.thumbnailDir;
  const jpeg = tinyJpeg(8, 6);
  writeFileSync(join(dir, 'abc_v2.jpg'), jpeg);
  writeFileSync(join(dir, '名 #1%.jpg'), jpeg);
  mkdirSync(join(dir, 'sub'), { recursive: true });
  writeFileSync(join(dir, 'sub', 'inner.jpg'), jpeg);
  writeFileSync(join(home.root, 'outside.jpg'), jpeg);
  mkdirSync(join(home.root, '.cache', 'Tidelark', 'thumbnails-old'), { recursive: true });
  writeFileSync(join(home.root, '.cache', 'Tidelark', 'thumbnails-old', 'x.jpg'), jpeg);
  symlinkSync(join(home.root, 'outside.jpg'), join(dir, 'link-out.jpg'));
  symlinkSync(join(dir, 'abc_v2.jpg'), join(dir, 'link-in.jpg'));
  return [
    { name: 'a cache file', path: join(dir, 'abc_v2.jpg'), status: 200 },
    { name: 'a name with spaces, # and %', path: join(dir, '名 #1%.jpg'), status: 200 },
    { name: 'a file in a sub-folder', path: join(dir, 'sub', 'inner.jpg'), status: 200 },
    { name: 'a symlink to a cache file', path: join(dir, 'link-in.jpg'), status: 200 },
    { name: 'a file outside', path: join(home.root, 'outside.jpg'), status: 403 },
    { name: 'a sibling folder sharing the prefix', path: join(dir + '-old', 'x.jpg'), status: 403 },
    { name: 'a symlink pointing out', path: join(dir, 'link-out.jpg'), status: 403 },
    { name: 'dot-dot out of the folder', path: `${dir}/../../../outside.jpg`, status: 403 },
    {
      name: 'an encoded separator',
      path: '',
      rawUrlPath: `${encodePath(dir)}/..%2F..%2F..%2Foutside.jpg`,
      status: 403,
    },
    { name: 'a missing file', path: join(dir, 'missing.jpg'), status: 404 },
    { name: 'the folder itself', path: dir, status: 403 },
    { name: 'a system file', path: '/etc/passwd', status: 403 },
  ];
}

/** Percent-encodes each segment of an absolute path. */
export function encodePath(path: string): string {
  return path
    .split('/')
    .map((segment) => encodeURIComponent(segment))
    .join('/');
}
