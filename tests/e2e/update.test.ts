// The update check, the red button, the update dialog and the download flow,
// against manifests and an installer served on 127.0.0.1.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium, makeHome, startDevServer, type Browser, type DevServer, type Home } from './harness/index.ts';
import { acceptMessage, openApp } from './support/views.ts';

let home: Home;
let server: DevServer;
let browser: Browser;
let updates: Server;
let base = '';

/** What each endpoint serves; a number is an HTTP status with no manifest. */
const served: Record<'pub' | 'lan', unknown> = { pub: 404, lan: 404 };
const requests: { path: string; agent: string | undefined }[] = [];
// An installer that would leave a mark if it were ever started. It has no signature.
const INSTALLER = Buffer.from('#!/bin/sh\ntouch "$0.ran"\n');

function manifest(version: string, notes?: string) {
  return { version, downloadUrl: `${base}/files/Setup_${version}.bin`, ...(notes !== undefined && { releaseNotes: notes }) };
}

function answer(req: IncomingMessage, res: import('node:http').ServerResponse) {
  const url = new URL(req.url ?? '/', 'http://127.0.0.1');
  requests.push({ path: req.url ?? '', agent: req.headers['user-agent'] });
  const endpoint = /^\/(pub|lan)\/tidelark\/version\.json$/.exec(url.pathname);
  if (endpoint) {
    const body = served[endpoint[1] as 'pub' | 'lan'];
    if (typeof body === 'number') {
      res.writeHead(body).end();
    } else {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
    }
    return;
  }
  if (/^\/files\/Setup_[\d.]+\.bin$/.test(url.pathname)) {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(INSTALLER);
    return;
  }
  res.writeHead(404).end();
}

beforeAll(async () => {
  updates = createServer(answer);
  await new Promise<void>((resolve) => updates.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(updates.address() as AddressInfo).port}`;
  home = makeHome();
  server = await startDevServer({ home });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  home?.remove();
  await new Promise((resolve) => updates?.close(resolve));
});

beforeEach(async () => {
  requests.length = 0;
  served.pub = 404;
  served.lan = 404;
  const config = (await server.ipc('get_config')).body as Record<string, unknown>;
  await server.ipc('set_config', { config: { ...config, update_mode: 'dual' } });
});

const bases = () => ({ public: `${base}/pub`, local: `${base}/lan` });
const manifestRequests = () => requests.filter((r) => r.path.includes('/tidelark/version.json'));

async function openSettingsAbout() {
  const page = browser.page;
  await page.getByRole('button', { name: '设置' }).click();
  await page.getByRole('navigation').getByRole('button', { name: '关于', exact: true }).click();
  await page.getByTestId('version-text').waitFor();
  await expect.poll(() => page.getByTestId('version-text').innerText()).toBe('当前版本：0.2.2');
  return page;
}

describe('update check at start-up and the update dialog', () => {
  it('asks both endpoints, offers the newer answer, downloads it and refuses the unsigned installer', async () => {
    served.pub = manifest('0.3.0', 'public notes');
    served.lan = manifest('0.3.1', '修复若干问题\n新增归档功能');
    const page = browser.page;
    await openApp(page, server, bases());
    const red = page.getByRole('button', { name: '发现新版本 v0.3.1' });
    await red.waitFor();
    expect(await red.getAttribute('title')).toBe('发现新版本，点击查看详情');

    const asked = manifestRequests();
    expect(asked.map((r) => r.path.replace(/\?t=\d+$/, '?t=N')).sort()).toEqual([
      '/lan/tidelark/version.json?t=N',
      '/pub/tidelark/version.json?t=N',
    ]);
    expect(asked.every((r) => r.agent === 'Tidelark')).toBe(true);
    const t = Number(/\?t=(\d+)$/.exec(asked[0].path)![1]);
    expect(Math.abs(t - Date.now())).toBeLessThan(10 * 60_000);

    await red.click();
    const dialog = page.getByRole('dialog', { name: '发现新版本' });
    await dialog.waitFor();
    const text = await dialog.innerText();
    expect(text).toContain('当前版本\nv0.2.2');
    expect(text).toContain('最新版本\nv0.3.1');
    expect(text).toMatch(/更新内容：\n+修复若干问题\n新增归档功能/);

    await dialog.getByRole('button', { name: '立即更新' }).click();
    const refused = await acceptMessage(page, '安装失败');
    expect(refused).toMatch(/签名/);
    const saved = join(home.root, '.cache', 'Tidelark', 'updates', 'Setup_0.3.1.bin');
    expect(readFileSync(saved).equals(INSTALLER)).toBe(true);
    expect(existsSync(saved + '.ran')).toBe(false);
    expect(requests.some((r) => r.path === '/files/Setup_0.3.1.bin')).toBe(true);
    // Back to idle: the user may try again or leave.
    await dialog.getByRole('button', { name: '立即更新' }).waitFor();
    await dialog.getByRole('button', { name: '取消' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    // The overlay closes it too.
    await red.click();
    await dialog.waitFor();
    await page.getByTestId('update-overlay').click({ position: { x: 5, y: 5 } });
    await expect.poll(() => dialog.count()).toBe(0);
  });

  it('with the same version on both endpoints the public answer is used, and a failed download is reported', async () => {
    served.pub = { ...manifest('0.4.0', 'from public'), downloadUrl: `${base}/files/missing.bin` };
    served.lan = manifest('0.4.0', 'from lan');
    const page = browser.page;
    await openApp(page, server, bases());
    await page.getByRole('button', { name: '发现新版本 v0.4.0' }).click();
    const dialog = page.getByRole('dialog', { name: '发现新版本' });
    expect(await dialog.innerText()).toContain('from public');
    await dialog.getByRole('button', { name: '立即更新' }).click();
    expect(await acceptMessage(page, '下载失败')).toBe(`HTTP 404: ${base}/files/missing.bin`);
  });

  it('shows no red button when one endpoint fails and the other has nothing newer', async () => {
    served.pub = 503;
    served.lan = manifest('0.2.2');
    const page = browser.page;
    await openApp(page, server, bases());
    await expect.poll(() => manifestRequests().length).toBe(2);
    await page.getByRole('button', { name: '设置' }).waitFor();
    expect(await page.getByRole('button', { name: /^发现新版本/ }).count()).toBe(0);
  });
});

describe('manual check in the about section', () => {
  it('finds a newer version and offers the download there', async () => {
    const page = browser.page;
    await openApp(page, server, bases());
    await openSettingsAbout();
    served.pub = manifest('0.2.9', '关于页的说明');
    await page.getByRole('button', { name: '检查更新' }).click();
    const panel = page.getByTestId('update-panel');
    await panel.waitFor();
    expect(await panel.innerText()).toMatch(/^发现新版本：0\.2\.9\n+关于页的说明\n/);
    await panel.getByRole('button', { name: '立即更新' }).click();
    expect(await acceptMessage(page, '安装失败')).toMatch(/签名/);
    // The shared state keeps it: the main view shows the red button after "返回".
    await page.getByRole('button', { name: '返回' }).click();
    await page.getByRole('button', { name: '发现新版本 v0.2.9' }).waitFor();
  });

  it('says the version is the latest', async () => {
    served.pub = manifest('0.2.2');
    served.lan = manifest('0.1.0');
    const page = browser.page;
    await openApp(page, server, bases());
    await openSettingsAbout();
    await page.getByRole('button', { name: '检查更新' }).click();
    await page.getByText('当前已是最新版本').waitFor();
  });

  it('shows the lines the failed checks logged', async () => {
    const page = browser.page;
    await openApp(page, server, bases());
    await openSettingsAbout();
    served.pub = 503;
    served.lan = 500;
    await page.getByRole('button', { name: '检查更新' }).click();
    await page.getByText('检查失败，请检查网络连接').waitFor();
    const lines = (await page.getByTestId('check-error').innerText()).split('\n');
    expect(lines).toHaveLength(2);
    expect(lines[0]).toMatch(new RegExp(`^\\[update\\] check failed for ${base}/pub/tidelark/version\\.json\\?t=\\d+: HTTP 503: ${base}/pub/tidelark/version\\.json\\?t=\\d+$`));
    expect(lines[1]).toMatch(new RegExp(`^\\[update\\] check failed for ${base}/lan/tidelark/version\\.json\\?t=\\d+: HTTP 500: `));
  });

  it('asks only the endpoint of the chosen mode', async () => {
    const config = (await server.ipc('get_config')).body as Record<string, unknown>;
    await server.ipc('set_config', { config: { ...config, update_mode: 'local' } });
    served.pub = manifest('9.9.9');
    served.lan = manifest('0.2.2');
    const page = browser.page;
    await openApp(page, server, bases());
    await openSettingsAbout();
    requests.length = 0;
    await page.getByRole('button', { name: '检查更新' }).click();
    await page.getByText('当前已是最新版本').waitFor();
    expect(manifestRequests().map((r) => r.path.split('?')[0])).toEqual(['/lan/tidelark/version.json']);
  });
});
