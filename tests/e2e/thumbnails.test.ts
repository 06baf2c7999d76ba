// Thumbnail cells and their request queue against the real get_thumbnail.
// Answers are held back at the browser's network layer (the backend still
// makes them) so that what is outstanding at a moment can be seen.
import { join } from 'node:path';
import type { Page, Route } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { expectListed, makeFolder, patient, removeFolder, startApp, type App } from './support/view.ts';

let app: App | undefined;
const folders: string[] = [];

afterEach(async () => {
  await app?.stop();
  app = undefined;
  for (const dir of folders.splice(0)) removeFolder(dir);
});

function photos(count: number, prefix = 'P'): { dir: string; names: string[] } {
  const names = Array.from({ length: count }, (_, i) => `${prefix}${String(i + 1).padStart(3, '0')}.jpg`);
  const samples = ['canon', 'nikon', 'iphone', 'fuji', 'sony', 'tiny'];
  const dir = makeFolder(names.map((name, i) => ({ name, from: samples[i % samples.length] })));
  folders.push(dir);
  return { dir, names };
}

/** Holds every get_thumbnail answer until released; tells which file each call was for. */
function thumbnailGate() {
  const held: { filePath: string; route: Route; answer: () => Promise<void> }[] = [];
  const sentFor: string[] = [];
  return {
    install: (page: Page) =>
      page.route('**/ipc/get_thumbnail', async (route) => {
        const filePath = (route.request().postDataJSON() as { filePath: string }).filePath;
        sentFor.push(filePath);
        const response = await route.fetch();
        held.push({ filePath, route, answer: () => route.fulfill({ response }) });
      }),
    held,
    /** Files asked for, in the order the page sent the calls. */
    sentFor,
    sent: () => sentFor.length,
    /** Releases the oldest held answer. */
    releaseFirst: async () => {
      const next = held.shift()!;
      await next.answer();
      return next.filePath;
    },
    releaseAll: async () => {
      for (const next of held.splice(0)) await next.answer();
    },
  };
}

describe('thumbnail queue', () => {
  it('keeps six calls outstanding for twenty visible photos, each answer starting the next', async () => {
    const { dir, names } = photos(20);
    const gate = thumbnailGate();
    app = await startApp({
      settings: { last_folder: dir, thumbnail_size: 'small' },
      viewport: { width: 1280, height: 1400 },
      prepare: gate.install,
    });
    await expectListed(app.page, names, dir);

    await expect.poll(() => gate.sent(), patient).toBe(6);
    await expect.poll(() => gate.held.length, patient).toBe(6);
    // Nothing more is sent while six are outstanding.
    await app.page.waitForTimeout(300);
    expect(gate.sent()).toBe(6);
    expect(gate.sentFor).toEqual(names.slice(0, 6).map((n) => join(dir, n)));

    await gate.releaseFirst();
    let released = 1;
    await expect.poll(() => gate.sent(), patient).toBe(7);
    expect(gate.sentFor[6]).toBe(join(dir, names[6]));

    while (released < 20) {
      await expect.poll(() => gate.held.length, patient).toBeGreaterThan(0);
      expect(gate.sent() - released).toBeLessThanOrEqual(6);
      await gate.releaseFirst();
      released += 1;
    }
    expect(gate.sent()).toBe(20);
    // Every photo the backend makes a thumbnail for now shows it (asked again: it answers from its cache).
    const made: string[] = [];
    for (const name of names) {
      const answer = await app.server.ipc('get_thumbnail', { filePath: join(dir, name) });
      if (answer.status === 200 && answer.body) made.push(join(dir, name));
    }
    expect(made.length).toBeGreaterThan(10);
    await expect
      .poll(
        () => app!.page.locator('[data-thumb]:has(img)').evaluateAll((cells) => cells.map((c) => c.getAttribute('data-thumb'))),
        patient,
      )
      .toEqual(made);
  });

  it('draws none of the old answers after another folder is opened', async () => {
    const old = photos(12, 'OLD');
    const fresh = photos(3, 'NEW');
    const gate = thumbnailGate();
    app = await startApp({ settings: { last_folder: old.dir }, prepare: gate.install });
    await expectListed(app.page, old.names, old.dir);
    await expect.poll(() => gate.held.length, patient).toBe(6);

    await app.server.pushPicker(fresh.dir);
    await app.page.getByRole('button', { name: '选择文件夹' }).click();
    await expectListed(app.page, fresh.names, fresh.dir);

    // The old answers arrive late; the new list's requests follow them.
    await gate.releaseAll();
    await expect.poll(() => gate.held.length, patient).toBe(3);
    expect(gate.sentFor.slice(6)).toEqual(fresh.names.map((n) => join(fresh.dir, n)));
    // No old request that was still waiting was ever sent.
    expect(gate.sent()).toBe(9);
    await app.page.waitForTimeout(300);
    expect(await app.page.locator('[data-thumb] img').count()).toBe(0);

    await gate.releaseAll();
    await expect.poll(() => app!.page.locator('[data-thumb] img').count(), patient).toBe(3);
    const shownFor = await app.page
      .locator('[data-thumb]:has(img)')
      .evaluateAll((cells) => cells.map((c) => c.getAttribute('data-thumb')));
    expect(shownFor).toEqual(fresh.names.map((n) => join(fresh.dir, n)));
  });

  it('makes no request and shows no column with thumbnails switched off', async () => {
    const { dir, names } = photos(4);
    app = await startApp({ settings: { last_folder: dir, show_thumbnail: false } });
    await expectListed(app.page, names, dir);
    await app.page.waitForTimeout(500);
    expect(app.calls).not.toContain('get_thumbnail');
    expect(await app.page.getByRole('columnheader', { name: '缩略图' }).count()).toBe(0);
    expect(await app.page.locator('[data-thumb]').count()).toBe(0);
  });

  it('starts no request while the list scrolls, and asks for cells seen once it is still', async () => {
    const { dir, names } = photos(150);
    app = await startApp({ settings: { last_folder: dir }, viewport: { width: 1280, height: 700 } });
    const { page } = app;
    await page.addInitScript(() => {
      const log: { scrolls: number[]; starts: number[] } = { scrolls: [], starts: [] };
      (window as unknown as { __log: typeof log }).__log = log;
      document.addEventListener('scroll', () => log.scrolls.push(performance.now()), true);
      const original = window.fetch;
      window.fetch = (input, init) => {
        if (String(input).includes('/ipc/get_thumbnail')) log.starts.push(performance.now());
        return original(input, init);
      };
    });
    await app.reload();
    await expect.poll(() => page.locator('[role=row][data-path]').count(), patient).toBeGreaterThan(5);
    await expect.poll(() => page.locator('[data-thumb] img').count(), patient).toBeGreaterThan(5);

    const table = page.getByTestId('file-table');
    await table.hover();
    for (let i = 0; i < 30; i++) {
      await page.mouse.wheel(0, 240);
      await page.waitForTimeout(30);
    }
    const last = join(dir, names.at(-1)!);
    await table.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(() => page.locator(`[data-thumb="${last}"] img`).count(), patient).toBe(1);

    const log = await page.evaluate(() => (window as unknown as { __log: { scrolls: number[]; starts: number[] } }).__log);
    expect(log.scrolls.length).toBeGreaterThan(10);
    // A request only ever starts once the list has been still for the settle time
    // (timers fire late under load, never early; a millisecond of slack for clock rounding).
    for (const start of log.starts) {
      const lastScroll = log.scrolls.filter((t) => t <= start).at(-1);
      if (lastScroll !== undefined) expect(start - lastScroll).toBeGreaterThanOrEqual(149);
    }
    // Cells seen during the scroll asked afterwards.
    expect(log.starts.filter((t) => t > log.scrolls.at(-1)!).length).toBeGreaterThan(0);
  });
});
