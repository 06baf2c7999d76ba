import { describe, expect, it } from 'vitest';
import { SLICE, hasLargeArray, jsonInSteps } from './jsonSteps';

function written(value: unknown): { text: string; steps: number } {
  let text = '';
  let steps = 0;
  const writing = jsonInSteps(value, (part) => (text += part));
  while (!writing.next().done) steps += 1;
  return { text, steps };
}

describe('jsonInSteps', () => {
  it('writes what JSON.stringify writes, large arrays in slices', () => {
    const operations = Array.from({ length: 2 * SLICE + 7 }, (_, i) => ({
      old_path: `/照片/"a"\\${i}.jpg`,
      new_name: i % 3 === 0 ? undefined : `n${i}\n.jpg`,
      time_source: null,
      when: new Date(Date.UTC(2024, 0, 2, 3, 4, i % 60)),
    }));
    const args = {
      kind: 'rename',
      skipped: undefined,
      fn: () => 1,
      operations,
      params: { files: [...operations, undefined, () => 2, Number.NaN], mode: 'ByDateTime', small: [1, undefined] },
      empty: {},
    };
    const { text, steps } = written(args);
    expect(text).toBe(JSON.stringify(args));
    expect(steps).toBe(3 + 3);
  });

  it('writes small and plain values in one piece', () => {
    for (const value of [{}, [], [1, 2], 'text', 0, null, true, { a: [{ b: 1 }] }]) {
      expect(written(value)).toEqual({ text: JSON.stringify(value), steps: 0 });
    }
  });

  it('finds a large array only where it would slice one', () => {
    expect(hasLargeArray({ params: { files: new Array(SLICE + 1).fill(0) } })).toBe(true);
    expect(hasLargeArray({ operations: new Array(SLICE).fill(0) })).toBe(false);
    // Inside a small array nothing is sliced.
    expect(hasLargeArray({ nested: [new Array(SLICE + 1).fill(0)] })).toBe(false);
    expect(hasLargeArray('x'.repeat(SLICE + 1))).toBe(false);
  });
});
