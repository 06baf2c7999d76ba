import { describe, expect, it } from 'vitest';
import { isNewer } from './version';

describe('isNewer(current, candidate)', () => {
  it.each([
    ['0.2.2', '0.2.3', true],
    ['0.2.3', '0.2.2', false],
    ['0.9.9', '0.10.0', true],
    ['0.10.0', '0.9.9', false],
    ['1.0', '1.0.0', false],
    ['1.0.0', '1.0', false],
    ['1.0', '1.0.1', true],
    ['1.0.0', '1.0.0-beta', false],
    ['1.0.0-beta', '1.0.0', false],
    ['1.0.0', '1.0.1-beta', false],
    ['0.2.2', '0.2.2', false],
    ['0.2.2', '0.3', true],
    ['0.2.2', '', false],
    ['', '0.0.1', true],
    ['0.2.2', 'v1.0.0', false],
    ['0.2.2', 'v0.3.0', true],
    ['0.2.2', '0.02.3', true],
    ['2.0', '10.0', true],
    ['1.99999999999999999998', '1.99999999999999999999', true],
    ['1.99999999999999999999', '1.99999999999999999998', false],
    ['1.2.3.4', '1.2.3.5', true],
  ])('%j → %j: %s', (current, candidate, newer) => {
    expect(isNewer(current, candidate)).toBe(newer);
  });
});
