import { describe, expect, it } from 'vitest';
import { ThumbnailQueue } from './queue';
import { thumbnailAddress } from './thumbnails';

const windowAddress = (path: string) => 'tidelark-asset://localhost' + path;
const devAddress = (path: string) => `/asset?path=${encodeURIComponent(path)}&token=t`;

describe('thumbnailAddress', () => {
  it.each([
    [windowAddress, '/c/1_v2.jpg', '0123abcd0123abcd', 'tidelark-asset://localhost/c/1_v2.jpg?v=0123abcd0123abcd'],
    [devAddress, '/c/1_v2.jpg', 'ffff000011112222', '/asset?path=%2Fc%2F1_v2.jpg&token=t&v=ffff000011112222'],
    [windowAddress, '/c/1_v2.jpg', '', 'tidelark-asset://localhost/c/1_v2.jpg'],
  ])('puts the version into the address (%#)', (toAddress, path, version, expected) => {
    expect(thumbnailAddress({ path, version }, toAddress)).toBe(expected);
  });

  it('gives a cache file remade for another picture a new address', () => {
    const before = thumbnailAddress({ path: '/c/1_v2.jpg', version: 'aaaaaaaaaaaaaaaa' }, windowAddress);
    const after = thumbnailAddress({ path: '/c/1_v2.jpg', version: 'bbbbbbbbbbbbbbbb' }, windowAddress);
    expect(after).not.toBe(before);
  });
});

describe('ThumbnailQueue with versioned answers', () => {
  it('turns a versioned answer into its address and an empty path into no picture', async () => {
    const answers: Record<string, { path: string; version: string }> = {
      '/p/a.jpg': { path: '/c/a_v2.jpg', version: '1111111111111111' },
      '/p/notes.txt': { path: '', version: '' },
    };
    const queue = new ThumbnailQueue(
      (filePath: string) => Promise.resolve(answers[filePath]),
      (answer) => thumbnailAddress(answer, windowAddress),
    );
    await expect(queue.request('/p/a.jpg').promise).resolves.toBe(
      'tidelark-asset://localhost/c/a_v2.jpg?v=1111111111111111',
    );
    await expect(queue.request('/p/notes.txt').promise).resolves.toBe('');
  });
});
