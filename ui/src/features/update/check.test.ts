import { describe, expect, it } from 'vitest';
import { runUpdateCheck, type UpdateCheckDeps } from './check';
import { manualUpdateCheck, NO_SERVER_TEXT } from './manualCheck';

const PUB = 'https://pub.example';
const LAN = 'http://lan.example:8000';
const T = 1700000000123;
const pubUrl = `${PUB}/tidelark/version.json?t=${T}`;
const lanUrl = `${LAN}/tidelark/version.json?t=${T}`;

type Answer = unknown | Error;

/** A backend that answers check_remote_version per address, and records what it was asked. */
function backend(answers: Record<string, Answer | Answer[]>) {
  const asked: string[] = [];
  const logged: unknown[][] = [];
  const counts = new Map<string, number>();
  const deps: UpdateCheckDeps = {
    bases: { public: PUB, local: LAN },
    selfUpdate: true,
    now: () => T,
    logError: (...parts) => logged.push(parts),
    invoke: async (cmd, args) => {
      expect(cmd).toBe('check_remote_version');
      const url = String(args.url);
      asked.push(url);
      const list = answers[url];
      const n = counts.get(url) ?? 0;
      counts.set(url, n + 1);
      const a = Array.isArray(list) ? list[Math.min(n, list.length - 1)] : list;
      if (a === undefined) throw new Error(`网络请求失败: no answer for ${url}`);
      if (a instanceof Error) throw a;
      return a;
    },
  };
  return { deps, asked, logged };
}

const manifest = (version: string, extra: Record<string, unknown> = {}) => ({
  version,
  downloadUrl: `https://dl.example/Setup_${version}.exe`,
  ...extra,
});

describe('runUpdateCheck', () => {
  it.each([
    ['both answer the same version: public is used', manifest('0.3.0', { releaseNotes: 'pub' }), manifest('0.3.0', { releaseNotes: 'lan' }), 'pub', 0],
    ['local newer wins', manifest('0.3.0', { releaseNotes: 'pub' }), manifest('0.3.1', { releaseNotes: 'lan' }), 'lan', 0],
    ['public newer wins', manifest('0.4.0', { releaseNotes: 'pub' }), manifest('0.3.1', { releaseNotes: 'lan' }), 'pub', 0],
    ['public failing: local is used', new Error('HTTP 503: x'), manifest('0.3.0', { releaseNotes: 'lan' }), 'lan', 1],
    ['local failing: public is used', manifest('0.3.0', { releaseNotes: 'pub' }), new Error('网络请求失败: refused'), 'pub', 1],
    ['both failing: nothing', new Error('a'), new Error('b'), null, 2],
    ['a manifest without a version counts as failed', { downloadUrl: 'x' }, manifest('0.1.0', { releaseNotes: 'lan' }), 'lan', 1],
    ['an array counts as failed', [1, 2], null, null, 2],
  ])('dual: %s', async (_what, pub, lan, notesOfWinner, failures) => {
    const b = backend({ [pubUrl]: pub, [lanUrl]: lan });
    const info = await runUpdateCheck('dual', b.deps);
    expect(b.asked.sort()).toEqual([lanUrl, pubUrl].sort());
    expect(info?.releaseNotes ?? null).toBe(notesOfWinner);
    expect(b.logged).toHaveLength(failures);
    for (const line of b.logged) expect(String(line[0])).toMatch(/^\[update\] check failed for (https?:\/\/\S+):$/);
  });

  it('dual logs the failing address and its error text', async () => {
    const b = backend({ [pubUrl]: new Error('HTTP 404: nope'), [lanUrl]: manifest('0.1.0') });
    await runUpdateCheck('dual', b.deps);
    expect(b.logged).toEqual([[`[update] check failed for ${pubUrl}:`, 'HTTP 404: nope']]);
  });

  it('any mode other than public and local asks both', async () => {
    const b = backend({ [pubUrl]: manifest('0.3.0'), [lanUrl]: manifest('0.3.1') });
    expect((await runUpdateCheck('something', b.deps))?.version).toBe('0.3.1');
    expect(b.asked).toHaveLength(2);
  });

  it.each([
    ['public', pubUrl, '[update] public check failed:'],
    ['local', lanUrl, '[update] local check failed:'],
  ])('mode %s asks one endpoint', async (mode, url, failText) => {
    const ok = backend({ [url]: manifest('0.5.0', { releaseNotes: 'a\nb', extra: 1 }) });
    expect(await runUpdateCheck(mode, ok.deps)).toEqual({
      version: '0.5.0',
      downloadUrl: 'https://dl.example/Setup_0.5.0.exe',
      releaseNotes: 'a\nb',
    });
    expect(ok.asked).toEqual([url]);
    const bad = backend({ [url]: new Error('JSON 解析失败: bad') });
    expect(await runUpdateCheck(mode, bad.deps)).toBeNull();
    expect(bad.logged).toEqual([[failText, 'JSON 解析失败: bad']]);
  });

  it.each(['dual', 'public', 'local'])('mode %s asks nothing in a build that does not update itself', async (mode) => {
    const b = backend({ [pubUrl]: manifest('9.0.0'), [lanUrl]: manifest('9.0.0') });
    expect(await runUpdateCheck(mode, { ...b.deps, selfUpdate: false })).toBeNull();
    expect(b.asked).toEqual([]);
    expect(b.logged).toEqual([]);
  });

  it('leaves releaseNotes out when the manifest has none', async () => {
    const b = backend({ [pubUrl]: manifest('0.5.0') });
    expect(await runUpdateCheck('public', b.deps)).toEqual({ version: '0.5.0', downloadUrl: 'https://dl.example/Setup_0.5.0.exe' });
  });
});

describe('manualUpdateCheck', () => {
  it.each([
    ['a newer version', '0.2.2', manifest('0.3.0'), 'has-update', '0.3.0'],
    ['the same version', '0.2.2', manifest('0.2.2'), 'latest', null],
    ['an older version', '0.2.2', manifest('0.1.0'), 'latest', null],
    ['no current version yet', '', manifest('9.0.0'), 'latest', null],
  ])('%s', async (_what, current, answer, state, version) => {
    const b = backend({ [pubUrl]: answer });
    const r = await manualUpdateCheck('public', current, b.deps);
    expect(r.state).toBe(state);
    expect(r.errorText).toBe('');
    expect(r.updateInfo === null ? null : r.updateInfo?.version).toBe(version);
  });

  it('when nothing answers, runs again and shows the lines that run logged', async () => {
    const b = backend({ [pubUrl]: new Error('HTTP 503: a'), [lanUrl]: new Error('网络请求失败: b') });
    const r = await manualUpdateCheck('dual', '0.2.2', b.deps);
    expect(r).toEqual({
      state: 'error',
      errorText: `[update] check failed for ${pubUrl}: HTTP 503: a\n[update] check failed for ${lanUrl}: 网络请求失败: b`,
    });
    expect(b.asked).toHaveLength(4);
    // the recorded lines still reach the log, both runs' worth
    expect(b.logged).toHaveLength(4);
  });

  it('says it could not reach the server when the second run logs nothing', async () => {
    const b = backend({ [lanUrl]: [new Error('down'), manifest('0.1.0')] });
    const r = await manualUpdateCheck('local', '0.2.2', b.deps);
    expect(r).toEqual({ state: 'error', errorText: NO_SERVER_TEXT });
  });

  it('an unexpected failure becomes the error text', async () => {
    const b = backend({});
    const r = await manualUpdateCheck('public', '0.2.2', {
      ...b.deps,
      now: () => {
        throw new Error('clock broke');
      },
    });
    expect(r).toEqual({ state: 'error', errorText: 'clock broke' });
  });
});
