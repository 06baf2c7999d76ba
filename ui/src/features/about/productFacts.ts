import type { BuildValues } from '../../lib/buildValues';

export interface ProductFact {
  label: string;
  value: string;
  /** an address the value opens when clicked */
  url?: string;
}

const MISSING = '—';

/** The about section's product facts: name, version, build time, licence and source address. */
export function productFacts(version: string, buildTime: string, build: Pick<BuildValues, 'license' | 'sourceUrl'>): ProductFact[] {
  const source: ProductFact = { label: '源代码', value: build.sourceUrl || MISSING };
  if (/^https?:\/\//.test(build.sourceUrl)) source.url = build.sourceUrl;
  return [
    { label: '名称', value: 'Tidelark' },
    { label: '版本', value: version || MISSING },
    { label: '编译时间', value: buildTime || MISSING },
    { label: '许可证', value: build.license || MISSING },
    source,
  ];
}
