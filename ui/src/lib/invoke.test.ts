import { afterEach, describe, expect, it, vi } from 'vitest';
import { convertFileSrc } from './invoke';

describe('convertFileSrc in the program window', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('gives each system path the address the window serves it under', () => {
    vi.stubGlobal('location', { protocol: 'tidelark:' });
    const cases: [string, string][] = [
      ['/home/a/.cache/Tidelark/thumbnails/ab_v2.jpg', 'tidelark-asset://localhost/home/a/.cache/Tidelark/thumbnails/ab_v2.jpg'],
      ['/home/a/名 #1\\x.jpg', 'tidelark-asset://localhost/home/a/%E5%90%8D%20%231%5Cx.jpg'],
      ['C:\\Users\\a\\AppData\\Local\\Tidelark\\thumbnails\\ab_v2.jpg', 'tidelark-asset://localhost/C%3A/Users/a/AppData/Local/Tidelark/thumbnails/ab_v2.jpg'],
      ['D:/Fotos/ab_v2.jpg', 'tidelark-asset://localhost/D%3A/Fotos/ab_v2.jpg'],
      ['\\\\server\\share\\ab_v2.jpg', 'tidelark-asset://localhost//server/share/ab_v2.jpg'],
    ];
    for (const [path, address] of cases) expect(convertFileSrc(path)).toBe(address);
  });
});
