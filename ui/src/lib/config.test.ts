import { describe, expect, it } from 'vitest';
import { cfg, INITIAL_CONFIG } from './config';
import type { AppConfig } from './types';

describe('cfg', () => {
  it('reads the defaults of keys the initial copy lacks', () => {
    expect(cfg(INITIAL_CONFIG, 'select_earlier')).toBe(true);
    expect(cfg(INITIAL_CONFIG, 'old_3gp_utc')).toBe(true);
    expect(cfg(INITIAL_CONFIG, 'time_tolerance_seconds')).toBe(2);
  });

  it('keeps stored values, including false and 0', () => {
    const stored: AppConfig = {
      ...INITIAL_CONFIG,
      select_earlier: false,
      time_tolerance_seconds: 0,
      show_thumbnail: false,
      theme: 'mudan',
    };
    expect(cfg(stored, 'select_earlier')).toBe(false);
    expect(cfg(stored, 'time_tolerance_seconds')).toBe(0);
    expect(cfg(stored, 'show_thumbnail')).toBe(false);
    expect(cfg(stored, 'theme')).toBe('mudan');
  });
});
