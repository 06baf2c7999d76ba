import { describe, expect, it } from 'vitest';
import { buildValuesFrom } from '../../lib/buildValues';
import { productFacts } from './productFacts';

describe('buildValuesFrom', () => {
  it.each([
    ['nothing set: a self-updating build without facts', {}, { selfUpdate: true, license: '', sourceUrl: '' }],
    ['a packaged build', { VITE_SELF_UPDATE: '0', VITE_LICENSE: 'MIT', VITE_SOURCE_URL: 'https://src.example/t' }, { selfUpdate: false, license: 'MIT', sourceUrl: 'https://src.example/t' }],
    ['self-update on', { VITE_SELF_UPDATE: '1' }, { selfUpdate: true, license: '', sourceUrl: '' }],
    ['blanks around values', { VITE_SELF_UPDATE: ' 0 ', VITE_LICENSE: ' MIT ' }, { selfUpdate: false, license: 'MIT', sourceUrl: '' }],
    ['values of the wrong type are ignored', { VITE_SELF_UPDATE: 0, VITE_LICENSE: 3 }, { selfUpdate: true, license: '', sourceUrl: '' }],
  ])('%s', (_what, env, expected) => {
    expect(buildValuesFrom(env)).toEqual(expected);
  });
});

describe('productFacts', () => {
  it('lists name, version, build time, licence and source in that order', () => {
    expect(productFacts('0.2.2', '2026-06-20 14:20:11', { license: 'MIT', sourceUrl: 'https://src.example/t' })).toEqual([
      { label: '名称', value: 'Tidelark' },
      { label: '版本', value: '0.2.2' },
      { label: '编译时间', value: '2026-06-20 14:20:11' },
      { label: '许可证', value: 'MIT' },
      { label: '源代码', value: 'https://src.example/t', url: 'https://src.example/t' },
    ]);
  });

  it('shows a dash for what is not known yet, and opens only web addresses', () => {
    const facts = productFacts('', '', { license: '', sourceUrl: '' });
    expect(facts.map((f) => f.value)).toEqual(['Tidelark', '—', '—', '—', '—']);
    expect(facts.some((f) => f.url)).toBe(false);
    expect(productFacts('1', '2', { license: 'MIT', sourceUrl: 'file:///etc/passwd' })[4]).toEqual({ label: '源代码', value: 'file:///etc/passwd' });
  });
});
