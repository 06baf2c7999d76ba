// The real window under Xvfb, driven through WebKitWebDriver: title, the
// embedded page, the bridge, the local-file scheme, themes and links.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  answerFolderDialog,
  APP_URL,
  binaries,
  encodePath,
  findWindows,
  layOutAssetCases,
  loadProbe,
  makeHome,
  primaryColourProbe,
  sleep,
  spawnCollecting,
  startWindow,
  startXvfb,
  stopTree,
  waitForExit,
  xrun,
  type AssetCase,
  type Home,
  type Window,
} from './harness/index.ts';

const inPage = (fn: (arg: never) => unknown) => `return (${fn.toString()})(arguments[0]);`;
const inPageAsync = (fn: (arg: never) => Promise<unknown>) =>
  `const done = arguments[arguments.length - 1]; (${fn.toString()})(arguments[0]).then(done, (e) => done(String(e)));`;

describe('the window', () => {
  let home: Home;
  let win: Window;
  let cases: AssetCase[];
  let launched: string;

  beforeAll(async () => {
    home = makeHome();
    // A broken settings file must not stop the start: defaults are used.
    mkdirSync(home.settingsDir, { recursive: true });
    writeFileSync(join(home.settingsDir, 'config.json'), '{"theme": "mudan", broken');
    cases = layOutAssetCases(home);
    launched = installUrlCatcher(home);
    win = await startWindow({ home });
  });

  afterAll(async () => {
    await win?.stop();
    home?.remove();
  });

  it('is titled "Tidelark v0.2.2" and is 800 x 600', async () => {
    const ids = await findWindows(win.display, '^Tidelark v0\\.2\\.2$');
    expect(ids).toHaveLength(1);
    const geometry = await xrun(win.display, 'xdotool', ['getwindowgeometry', ids[0]]);
    expect(geometry).toMatch(/Geometry: 800x600/);
    expect(await findWindows(win.display, '^Tidelark$')).toEqual([]);
  });

  it('shows the embedded page from its own origin', async () => {
    expect(await win.driver.getCurrentUrl()).toBe(APP_URL);
    expect(await win.driver.getTitle()).toBe('Tidelark');
    const page = await win.driver.executeAsyncScript<Record<string, unknown>>(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const script = document.querySelector('script[type="module"]').src;
        const js = await fetch(script);
        const missing = await fetch('/no-such-file.js');
        const logo = await fetch('/logo.png');
        done({
          script, jsStatus: js.status, jsType: js.headers.get('content-type'),
          missing: missing.status, logoType: logo.headers.get('content-type'),
          secure: window.isSecureContext, mounted: document.querySelector('#root').childElementCount,
        });
      })().catch((e) => done({ error: String(e) }));`);
    expect(page).toEqual({
      script: expect.stringMatching(/^tidelark:\/\/app\/assets\/.+\.js$/),
      jsStatus: 200,
      jsType: 'text/javascript; charset=utf-8',
      missing: 404,
      logoType: 'image/png',
      secure: true,
      mounted: expect.any(Number),
    });
    expect(page.mounted).toBeGreaterThan(0);
  });

  it('answers commands through the bridge', async () => {
    const config = await win.invoke('get_config');
    // The broken file gave the defaults, theme included.
    expect(config.ok).toMatchObject({ theme: 'liubai', update_mode: 'dual' });
    expect(await win.invoke('get_app_version')).toEqual({ ok: '0.2.2' });
    expect(await win.invoke('add_favorite_folder', { folderPath: '/srv/photos' })).toEqual({ ok: null });
    expect((await win.invoke('get_config')).ok).toMatchObject({ favorite_folders: ['/srv/photos'] });
    expect(JSON.parse(readFileSync(join(home.settingsDir, 'config.json'), 'utf8')).favorite_folders).toEqual([
      '/srv/photos',
    ]);
  });

  it.each([
    ['an unknown command', 'POST', 'scan_file', '{}', 400, 'command scan_file not found'],
    [
      'a missing argument',
      'POST',
      'add_recent_folder',
      '{}',
      400,
      'invalid args `folderPath` for command `add_recent_folder`: command add_recent_folder missing required key folderPath',
    ],
    ['arguments that are not JSON', 'POST', 'get_config', '{oops', 400, 'the arguments are not valid JSON'],
    ['an empty command name', 'POST', '', '{}', 400, 'malformed command name'],
    ['a GET', 'GET', 'get_config', null, 405, 'use POST'],
    [
      'picker options it cannot honour',
      'POST',
      'plugin%3Adialog%7Copen',
      JSON.stringify({ options: { multiple: true } }),
      400,
      'the dialog only picks one folder',
    ],
  ])('refuses %s with its status and text', async (_name, method, encodedName, body, status, text) => {
    const seen = await win.driver.executeAsyncScript(
      `const [method, name, body, done] = arguments;
       fetch('/ipc/' + name, body === null ? {method} : {method, body})
         .then(async (r) => done({status: r.status, text: await r.json()}), (e) => done({failed: String(e)}));`,
      method,
      encodedName,
      body,
    );
    expect(seen).toEqual({ status, text });
  });

  it('takes a request body of megabytes, as a rename batch sends', async () => {
    // Sent as text, as the page does in the window: the list is made in the page.
    const seen = await win.driver.executeAsyncScript<{ status: number; size: number }>(
      `const [done] = arguments;
       const folders = Array.from({length: 20000}, (_, i) => '/srv/photos/' + 'x'.repeat(80) + '/' + i);
       const body = JSON.stringify({folderPath: folders[folders.length - 1], extra: folders});
       fetch('/ipc/add_favorite_folder', {method: 'POST', body})
         .then((r) => done({status: r.status, size: body.length}), (e) => done({failed: String(e)}));`,
    );
    expect(seen.status).toBe(200);
    expect(seen.size).toBeGreaterThan(1024 * 1024);
    expect((await win.invoke('get_config')).ok.favorite_folders).toContain(`/srv/photos/${'x'.repeat(80)}/19999`);
  });

  it('loads cache files through tidelark-asset:// and refuses everything else', async () => {
    const seen = [];
    for (const c of cases) {
      const url = `tidelark-asset://localhost${c.rawUrlPath ?? encodePath(c.path)}`;
      const probe = await win.driver.executeAsyncScript<{ image: string; status: number; type: string }>(
        inPageAsync(loadProbe),
        url,
      );
      seen.push({ name: c.name, status: probe.status, image: probe.image, jpeg: probe.type === 'image/jpeg' });
    }
    expect(seen).toEqual(
      cases.map((c) => ({
        name: c.name,
        status: c.status,
        image: c.status === 200 ? 'loaded 8x6' : 'error',
        jpeg: c.status === 200,
      })),
    );
  });

  it('serves the local-file scheme only for host localhost', async () => {
    const url = `tidelark-asset://elsewhere${encodePath(cases[0].path)}`;
    const probe = await win.driver.executeAsyncScript<{ status: number }>(inPageAsync(loadProbe), url);
    expect(probe.status).toBe(404);
  });

  it.each([
    ['liubai', '222.2 47.4% 11.2%'],
    ['mudan', '239 84% 67%'],
  ])('data-theme %s gives the primary colour hsl(%s)', async (theme, expected) => {
    const colour = await win.driver.executeScript<{ actual: string; expected: string; raw: string }>(
      inPage(primaryColourProbe),
      { theme, expected },
    );
    expect(colour.raw, 'the page defines --primary').not.toBe('');
    expect(colour.actual).toBe(colour.expected);
  });

  it.each([
    ['a chosen folder', 'Photos 2024/三月', true],
    ['a cancel', null, false],
  ])('answers the folder picker with %s', async (_name, folder, chosen) => {
    const path = folder === null ? null : join(home.root, folder);
    if (path !== null) mkdirSync(path, { recursive: true });
    // Started without waiting: the dialog blocks the answer until it closes.
    await win.driver.executeScript(
      `window.__pick = fetch('/ipc/' + encodeURIComponent('plugin:dialog|open'),
                             {method: 'POST', body: JSON.stringify({options: {directory: true, multiple: false}})})
         .then(async (r) => (r.status === 200 ? {ok: await r.json()} : {error: await r.json()}));`,
    );
    await answerFolderDialog(win, path);
    const answer = await win.driver.executeAsyncScript('window.__pick.then(arguments[0]);');
    expect(answer).toEqual({ ok: chosen ? path : null });
  });

  it('hands target=_blank links to the system and stays on the page', async () => {
    await win.driver.executeScript(`
      for (const [id, href, target] of [['out', 'https://example.invalid/a?b=1', '_blank'],
                                        ['file', 'file:///etc/passwd', '_blank']]) {
        const a = document.createElement('a');
        a.id = id; a.href = href; a.target = target; a.textContent = id;
        a.style.cssText = 'position:fixed;top:' + (id === 'out' ? 10 : 60) + 'px;left:10px;z-index:99999;font-size:30px;background:#ff0';
        document.body.appendChild(a);
      }`);
    await win.driver.findElement({ id: 'file' }).click();
    await win.driver.findElement({ id: 'out' }).click();
    const deadline = Date.now() + 20_000;
    while (!existsSync(launched) && Date.now() < deadline) await sleep(100);
    await sleep(500); // a wrongly handed-out file: link would show up after the https one
    expect(readFileSync(launched, 'utf8').trim().split('\n')).toEqual(['https://example.invalid/a?b=1']);
    expect(await win.driver.getCurrentUrl()).toBe(APP_URL);
  });
});

describe('the program on its own', () => {
  it('starts silently, creates the settings folder, and ends when its window is closed', async () => {
    const home = makeHome();
    const display = await startXvfb();
    const { child, output } = spawnCollecting(binaries.window, [], {
      env: { ...process.env, ...home.env, DISPLAY: display.name },
    });
    try {
      let ids: string[] = [];
      const deadline = Date.now() + 60_000;
      while (ids.length === 0 && Date.now() < deadline) {
        await sleep(200);
        ids = await findWindows(display, '^Tidelark v0\\.2\\.2$');
      }
      expect(ids).toHaveLength(1);
      expect(existsSync(home.settingsDir)).toBe(true);
      // No settings file until something is saved.
      expect(existsSync(join(home.settingsDir, 'config.json'))).toBe(false);
      await sleep(2000); // let the page load and render
      await new Promise<void>((resolve, reject) => {
        const close = spawn('python3', [join(__dirname, 'harness', 'close_window.py'), ids[0]], {
          env: { ...process.env, DISPLAY: display.name },
          stdio: 'inherit',
        });
        close.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`close_window: ${code}`))));
      });
      expect(await waitForExit(child, 30_000)).toBe(0);
      expect(output).toEqual({ stdout: '', stderr: '' });
    } finally {
      await stopTree(child.pid);
      await display.stop();
      home.remove();
    }
  });
});

/** Registers a handler for https links in the home that writes each URL it gets to a file. */
function installUrlCatcher(home: Home): string {
  const out = join(home.root, 'launched.txt');
  const script = join(home.root, 'catch-url.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${out}'\n`);
  chmodSync(script, 0o755);
  const apps = join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'tidelark-test-catcher.desktop'),
    `[Desktop Entry]\nType=Application\nName=Catcher\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/file;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=tidelark-test-catcher.desktop\n' +
      'x-scheme-handler/https=tidelark-test-catcher.desktop\nx-scheme-handler/file=tidelark-test-catcher.desktop\n',
  );
  return out;
}
