// The dev server: the embedded page, the command door and its guards, the
// picker queue and the thumbnail door, in Debian's Chromium.
import { request } from 'node:http';
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  launchChromium,
  layOutAssetCases,
  loadProbe,
  primaryColourProbe,
  startDevServer,
  type Browser,
  type DevServer,
} from './harness/index.ts';

let server: DevServer;
let browser: Browser;
const consoleErrors: string[] = [];
// Uncaught errors; a mismatch found while taking over the first render is one (React error 418 and kin).
const pageErrors: string[] = [];

beforeAll(async () => {
  server = await startDevServer();
  browser = await launchChromium();
  browser.page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  browser.page.on('pageerror', (error) => pageErrors.push(error.message));
  await browser.page.goto(server.url);
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

/** A request with full control over Host and Origin, which fetch() does not give. */
function raw(
  path: string,
  headers: Record<string, string>,
  body = '{}',
  target: DevServer = server,
): Promise<{ status: number; body: string }> {
  const url = new URL(target.origin);
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: url.port, path, method: 'POST', headers }, (res) => {
      let text = '';
      res.on('data', (chunk) => (text += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

describe('the page', () => {
  it('is the embedded interface with the token in its head', async () => {
    const page = browser.page;
    expect(await page.title()).toBe('Tidelark');
    expect(await page.getAttribute('html', 'lang')).toBe('zh-CN');
    expect(await page.getAttribute('meta[name="tidelark-ipc-token"]', 'content')).toBe(server.token);
    const script = await page.getAttribute('script[type="module"]', 'src');
    expect(script).toMatch(/^\/assets\/.+\.js$/);
    const js = await fetch(server.origin + script);
    expect(js.status).toBe(200);
    expect(js.headers.get('content-type')).toBe('text/javascript; charset=utf-8');
    // The root holds the interface (built in, then taken over; see the next test).
    expect(await page.locator('#root > *').count()).toBeGreaterThan(0);
  });

  it('holds its first render before the script runs, and the script takes it over as it is', async () => {
    const html = await (await fetch(server.origin + '/')).text();
    expect(html).toMatch(/<div id="root" inert><div class="main-grid[^"]*"/);
    expect(html).toContain('data-testid="path-bar"');
    // Taken over: no longer inert, and React found the markup it would have made itself.
    await expect.poll(() => browser.page.locator('#root').getAttribute('inert')).toBeNull();
    await browser.page.getByTestId('path-bar').waitFor();
    expect(pageErrors).toEqual([]);
    expect(consoleErrors.filter((text) => /hydrat|did(n't| not) match/i.test(text))).toEqual([]);
  });

  it.each([
    ['/', 200, 'text/html; charset=utf-8'],
    ['/index.html', 200, 'text/html; charset=utf-8'],
    ['/logo.png', 200, 'image/png'],
    ['/nope.js', 404, 'text/plain; charset=utf-8'],
    ['/assets/', 404, 'text/plain; charset=utf-8'],
  ])('GET %s answers %i %s', async (path, status, type) => {
    const response = await fetch(server.origin + path);
    expect(response.status).toBe(status);
    expect(response.headers.get('content-type')).toBe(type);
  });
});

describe('the command door', () => {
  it('answers get_config from the page with the default settings', async () => {
    const answer = await browser.page.evaluate(async () => {
      const token = document.querySelector('meta[name="tidelark-ipc-token"]')!.getAttribute('content')!;
      const response = await fetch('/ipc/get_config', {
        method: 'POST',
        headers: { 'X-Tidelark-Token': token, 'Content-Type': 'application/json' },
        body: '{}',
      });
      return { status: response.status, body: await response.json() };
    });
    expect(answer.status).toBe(200);
    expect(answer.body).toMatchObject({ theme: 'liubai', update_mode: 'dual', recent_folders: [] });
  });

  it.each([
    ['scan_file', {}, 'command scan_file not found'],
    [
      'add_recent_folder',
      {},
      'invalid args `folderPath` for command `add_recent_folder`: command add_recent_folder missing required key folderPath',
    ],
  ])('answers %s with 400 and the error text', async (cmd, args, text) => {
    expect(await server.ipc(cmd, args)).toEqual({ status: 400, body: text });
  });

  it('refuses a body that is not JSON', async () => {
    const answer = await raw('/ipc/get_config', { 'X-Tidelark-Token': server.token, Host: hostOf(server) }, '{oops');
    expect(answer.status).toBe(400);
  });

  const guards: [string, (token: string, host: string) => Record<string, string>][] = [
    ['no token', (_t, host) => ({ Host: host })],
    ['a wrong token', (t, host) => ({ Host: host, 'X-Tidelark-Token': t.replace(/./g, '0') })],
    ['a token one character short', (t, host) => ({ Host: host, 'X-Tidelark-Token': t.slice(0, -1) })],
    ['a foreign Origin', (t, host) => ({ Host: host, 'X-Tidelark-Token': t, Origin: 'http://evil.example' })],
    ['a look-alike Origin', (t, host) => ({ Host: host, 'X-Tidelark-Token': t, Origin: 'http://127.0.0.1:1' })],
    ['a foreign Host (DNS rebinding)', (t) => ({ Host: 'evil.example', 'X-Tidelark-Token': t })],
  ];
  it.each(guards)('refuses a call with %s and changes nothing', async (_name, headers) => {
    const answer = await raw(
      '/ipc/add_favorite_folder',
      headers(server.token, hostOf(server)),
      JSON.stringify({ folderPath: '/tmp' }),
    );
    expect(answer.status).toBe(403);
    const config = await server.ipc('get_config');
    expect((config.body as { favorite_folders: string[] }).favorite_folders).toEqual([]);
  });

  it('keeps a page of another origin out even when it knows the token', async () => {
    // A real page on another local port, in the same browser.
    const foreign: Server = createServer((_req, res) => res.end('<html><body>foreign</body></html>'));
    await new Promise<void>((resolve) => foreign.listen(0, '127.0.0.1', resolve));
    const port = (foreign.address() as { port: number }).port;
    const page = await browser.context.newPage();
    try {
      await page.goto(`http://127.0.0.1:${port}/`);
      const seen = await page.evaluate(
        async ({ target, token }) => {
          try {
            const response = await fetch(`${target}/ipc/add_favorite_folder`, {
              method: 'POST',
              headers: { 'X-Tidelark-Token': token, 'Content-Type': 'text/plain' },
              body: JSON.stringify({ folderPath: '/tmp' }),
            });
            return `status ${response.status}`;
          } catch (error) {
            return `blocked: ${error}`;
          }
        },
        { target: server.origin, token: server.token },
      );
      expect(seen).toMatch(/^blocked/);
      const config = await server.ipc('get_config');
      expect((config.body as { favorite_folders: string[] }).favorite_folders).toEqual([]);
    } finally {
      await page.close();
      foreign.close();
    }
  });
});

describe('behind a proxy', () => {
  it('lets the named origin in, through its own host, and nobody else', async () => {
    const proxied = await startDevServer({ args: ['--allow-origin', 'http://localhost:5173'] });
    try {
      const call = (origin: string) =>
        raw(
          '/ipc/get_app_version',
          { Host: new URL(origin).host, Origin: origin, 'X-Tidelark-Token': proxied.token },
          '{}',
          proxied,
        );
      expect(await call('http://localhost:5173')).toEqual({ status: 200, body: '"0.2.2"' });
      expect((await call('http://localhost:5174')).status).toBe(403);
    } finally {
      await proxied.stop();
    }
  });
});

describe('the folder picker', () => {
  it('answers from the queue in order, then null', async () => {
    await server.pushPicker('/tmp/first');
    await server.pushPicker(null);
    await server.pushPicker('/tmp/third');
    const pick = () => server.ipc('plugin:dialog|open', { options: { directory: true, multiple: false } });
    expect(await pick()).toEqual({ status: 200, body: '/tmp/first' });
    expect(await pick()).toEqual({ status: 200, body: null });
    expect(await pick()).toEqual({ status: 200, body: '/tmp/third' });
    expect(await pick()).toEqual({ status: 200, body: null });
  });

  it('takes only a path or null into the queue', async () => {
    const answer = await raw('/test/picker', { 'X-Tidelark-Token': server.token, Host: hostOf(server) }, '42');
    expect(answer.status).toBe(400);
  });
});

describe('the thumbnail door', () => {
  it('serves files that lie in the cache folder and nothing else', async () => {
    const cases = layOutAssetCases(server.home);
    const seen = [];
    for (const c of cases) {
      const url = c.rawUrlPath
        ? `${server.origin}/asset?path=${c.rawUrlPath}&token=${server.token}`
        : server.assetUrl(c.path);
      const probe = await browser.page.evaluate(loadProbe, url);
      seen.push({ name: c.name, status: probe.status, image: probe.image });
    }
    const expected = cases.map((c) => ({
      name: c.name,
      status: c.status,
      image: c.status === 200 ? 'loaded 8x6' : 'error',
    }));
    expect(seen).toEqual(expected);
  });

  it('gives JPEG as image/jpeg and needs the token', async () => {
    const path = `${server.home.thumbnailDir}/abc_v2.jpg`;
    const good = await fetch(server.assetUrl(path));
    expect(good.headers.get('content-type')).toBe('image/jpeg');
    const noToken = await fetch(server.assetUrl(path).replace(/&token=.*$/, ''));
    expect(noToken.status).toBe(403);
  });
});

describe('themes', () => {
  it.each([
    ['liubai', '222.2 47.4% 11.2%'],
    ['mudan', '239 84% 67%'],
  ])('data-theme %s gives the primary colour hsl(%s)', async (theme, hsl) => {
    const colour = await browser.page.evaluate(primaryColourProbe, { theme, expected: hsl });
    expect(colour.raw, 'the page defines --primary').not.toBe('');
    expect(colour.actual).toBe(colour.expected);
  });
});

function hostOf(s: DevServer): string {
  return new URL(s.origin).host;
}
