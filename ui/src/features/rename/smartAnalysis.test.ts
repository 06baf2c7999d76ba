import { describe, expect, it } from 'vitest';
import type { PlanEntry } from '../../lib/types';
import { smartAnalysis, stemPattern, type SmartOptions } from './smartAnalysis';

const opts: SmartOptions = { date_format: 'YYYY-MM-DD HHmmss', duplicate_suffix: '(c)', select_earlier: true, tolerance: 2 };

function entry(oldName: string, newName: string): PlanEntry {
  return {
    old_path: `/p/${oldName}`,
    old_name: oldName,
    new_name: newName,
    is_padded: false,
  };
}

const picked = (plan: PlanEntry[], o: Partial<SmartOptions> = {}) =>
  [...smartAnalysis(plan, { ...opts, ...o })].map((p) => p.slice(3)).sort();

describe('stemPattern', () => {
  it.each([
    ['YYYY-MM-DD HHmmss', '(c)', '2024-01-02 030405', true],
    ['YYYY-MM-DD HHmmss', '(c)', '2024-01-02 030405(12)', true],
    ['YYYY-MM-DD HHmmss', '(c)', '2024-01-02 030405()', false],
    ['YYYY-MM-DD HHmmss', '(c)', '2024-01-02 030405(1)(2)', false],
    ['YYYY-MM-DD HHmmss', '(c)', '2024-01-02 03040', false],
    ['YYYY-MM-DD HHmmss', '(c)', 'x2024-01-02 030405', false],
    ['', '', '2024-01-02 030405(3)', true],
    ['YYYYMMDD_HHmmss', '_c', '20240102_030405_7', true],
    ['YYYYMMDD_HHmmss', '_c', '20240102_030405', true],
    ['YYYY.MM.DD', '(c)', '2024.01.02', true],
    ['YYYY.MM.DD', '(c)', '2024x01x02', false],
    ['[YYYY] (MM)+', '{c}', '[2024] (01)+{5}', true],
    ['YYYY-MM-DD HHmmss', 'c-c', '2024-01-02 0304051-1', true],
    ['YYYY-MM-DD HHmmss', '_dup', '2024-01-02 030405_dup', true],
    ['YYYY-MM-DD HHmmss', '_dup', '2024-01-02 030405_dup(2)', true],
    ['YYYY-MM-DD HHmmss', '_dup', '2024-01-02 030405(2)', false],
  ])('%j with %j: %j fits %s', (format, suffix, stem, fits) => {
    expect(stemPattern(format, suffix).test(stem)).toBe(fits);
  });
});

describe('smartAnalysis', () => {
  it('picks nothing when every file carries its planned name', () => {
    expect(picked([entry('2024-01-02 030405.jpg', '2024-01-02 030405.jpg'), entry('IMG_1.jpg', 'IMG_1.jpg')])).toEqual([]);
  });

  it.each([
    ['a time within the tolerance is kept', '2024-01-02 030405.jpg', '2024-01-02 030406.jpg', {}, false],
    ['tolerance 0 picks a one-second difference', '2024-01-02 030405.jpg', '2024-01-02 030406.jpg', { tolerance: 0 }, true],
    ['an earlier old name is kept while select_earlier is on', '2023-05-01 120000.jpg', '2024-01-02 030405.jpg', {}, false],
    ['an earlier old name is picked when select_earlier is off', '2023-05-01 120000.jpg', '2024-01-02 030405.jpg', { select_earlier: false }, true],
    ['a later old name is picked', '2025-05-01 120000.jpg', '2024-01-02 030405.jpg', {}, true],
    ['a name not made by the pattern is picked', 'IMG_0001.jpg', '2024-01-02 030405.jpg', {}, true],
    ['a numbered name within the tolerance is kept', '2024-01-02 030405(1).jpg', '2024-01-02 030405.jpg', {}, false],
    ['a name of another format is picked', '20240102_030405.jpg', '2024-01-02 030405.jpg', {}, true],
    ['a name without an extension is judged on its whole text', '2024-01-02 030405', '2024-01-02 030405.jpg', {}, false],
  ])('%s', (_what, oldName, newName, o: Partial<SmartOptions>, expected) => {
    expect(picked([entry(oldName, newName)], o)).toEqual(expected ? [oldName] : []);
  });

  it('follows the configured format and suffix', () => {
    const o = { date_format: 'YYYY.MM.DD_HHmmss', duplicate_suffix: '-c' };
    expect(
      picked([entry('2024.01.02_030405-2.jpg', '2024.01.02_030406.jpg'), entry('2024-01-02 030405.jpg', '2024.01.02_030405.jpg')], o),
    ).toEqual(['2024-01-02 030405.jpg']);
    // Names without separators are never compared by time, so only an exact name is kept.
    const compact = { date_format: 'YYYYMMDD_HHmmss', duplicate_suffix: '-c' };
    expect(picked([entry('20240102_030405-2.jpg', '20240102_030405.jpg')], compact)).toEqual(['20240102_030405-2.jpg']);
  });

  it('a swap picks both files when one is picked', () => {
    const plan = [entry('a.jpg', 'b.jpg'), entry('b.jpg', 'a.jpg')];
    // b.jpg alone would not be picked: make its old name fit and agree in time.
    const swap = [entry('2024-01-02 030405.jpg', '2024-01-02 030406.jpg'), entry('IMG_9.jpg', '2024-01-02 030405.jpg')];
    expect(picked(plan)).toEqual(['a.jpg', 'b.jpg']);
    expect(picked(swap)).toEqual(['2024-01-02 030405.jpg', 'IMG_9.jpg']);
  });

  it('the closure runs along a whole chain, in either direction of the list', () => {
    // IMG_1 → T1 (picked); T1 → T2 → T3 → T4 are all within the tolerance by themselves.
    const chain = [
      entry('IMG_1.jpg', '2024-01-02 030401.jpg'),
      entry('2024-01-02 030401.jpg', '2024-01-02 030402.jpg'),
      entry('2024-01-02 030402.jpg', '2024-01-02 030403.jpg'),
      entry('2024-01-02 030403.jpg', '2024-01-02 030404.jpg'),
    ];
    const all = chain.map((e) => e.old_name).sort();
    expect(picked(chain)).toEqual(all);
    expect(picked([...chain].reverse())).toEqual(all);
    // Picking the far end pulls in the files that move onto its old path.
    const reversed = [
      entry('2024-01-02 030401.jpg', '2024-01-02 030402.jpg'),
      entry('2024-01-02 030402.jpg', '2024-01-02 030403.jpg'),
      entry('2024-01-02 030403.jpg', 'IMG_1.jpg'),
    ];
    expect(picked(reversed, { tolerance: 1 })).toEqual(reversed.map((e) => e.old_name).sort());
  });

  it('leaves unrelated files alone', () => {
    const plan = [entry('IMG_1.jpg', '2024-01-02 030401.jpg'), entry('2024-01-02 030409.jpg', '2024-01-02 030409.jpg'), entry('2020-01-01 000000.jpg', '2024-01-01 000000.jpg')];
    expect(picked(plan)).toEqual(['IMG_1.jpg']);
  });

  it('matches a plain closure on tangled plans, shared paths included', () => {
    // The closure as first written, on path maps both ways; `own` says whether an entry is picked by itself.
    const reference = (plan: PlanEntry[], own: (e: PlanEntry) => boolean) => {
      const out = new Set<string>();
      const queue: PlanEntry[] = [];
      const visit = (e: PlanEntry | undefined) => {
        if (e && !out.has(e.old_path)) {
          out.add(e.old_path);
          queue.push(e);
        }
      };
      plan.filter(own).forEach(visit);
      const byOld = new Map(plan.map((e) => [e.old_path, e]));
      while (queue.length > 0) {
        const p = queue.pop()!;
        visit(byOld.get(`/p/${p.new_name}`));
        plan.filter((e) => `/p/${e.new_name}` === p.old_path).forEach(visit);
      }
      return [...out];
    };
    let seed = 7;
    const rnd = (n: number) => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return (seed >>> 8) % n;
    };
    // Few names, so old paths repeat, new paths are shared, and swaps and chains form.
    const name = () => (rnd(3) === 0 ? `IMG_${rnd(6)}.jpg` : `2024-01-02 0304${String(rnd(8)).padStart(2, '0')}.jpg`);
    const own = (e: PlanEntry) => e.old_name !== e.new_name && smartAnalysis([e], opts).size > 0;
    for (let round = 0; round < 300; round++) {
      const plan = Array.from({ length: 1 + rnd(9) }, () => entry(name(), name()));
      expect([...smartAnalysis(plan, opts)]).toEqual(reference(plan, own));
    }
  });
});
