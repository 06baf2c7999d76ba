// The real window under Xvfb: a folder or a file dragged in from another
// program opens its folder and never takes the window away from its page,
// its dialogs answer the keyboard alone, and a scaled display still fits
// the window.
import { spawn, type ChildProcess } from 'node:child_process';
import { By, Key } from 'selenium-webdriver';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { findWindows, makeHome, sleep, startWindow, stopTree, withTimeout, xrun, type Home, type Window } from './harness/index.ts';
import { APP_URL } from './harness/window.ts';
import { makeFolder, removeFolder } from './support/view.ts';

const listed = (win: Window) =>
  win.driver.executeScript<string[]>(
    'return [...document.querySelectorAll("[role=row][data-path]")].map((r) => r.getAttribute("data-path"));',
  );

async function waitFor<T>(what: string, read: () => Promise<T>, want: (value: T) => boolean): Promise<T> {
  const deadline = Date.now() + 30_000;
  let value = await read();
  while (!want(value) && Date.now() < deadline) {
    await sleep(200);
    value = await read();
  }
  if (!want(value)) throw new Error(`${what}: still ${JSON.stringify(value)}`);
  return value;
}

/** What a drag source offers, as file managers, editors and browsers do. */
interface DragKind {
  /** COPY only, or COPY|MOVE|LINK|ASK */
  actions: 'copy' | 'all';
  /** text/plain besides text/uri-list */
  text: boolean;
  /** a quick flick that lets go as soon as it is over the window */
  quick: boolean;
}

const PLAIN: DragKind = { actions: 'copy', text: false, quick: false };

/** Drags `path` from a drag-source window at (900, 100) onto the middle of the program's window. */
async function dragIn(win: Window, path: string, kind: DragKind = PLAIN): Promise<void> {
  const flags = ['--actions', kind.actions, ...(kind.text ? ['--text'] : [])];
  const source: ChildProcess = spawn('python3', [join(import.meta.dirname, 'harness', 'drag_source.py'), ...flags, '900', '100', path], {
    env: { ...process.env, DISPLAY: win.display.name },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    await withTimeout(
      new Promise<void>((resolve, reject) => {
        source.stdout!.on('data', (chunk: Buffer) => chunk.toString().includes('ready') && resolve());
        source.once('exit', (code) => reject(new Error(`drag source ended (${code})`)));
      }),
      20_000,
      'drag source start',
    );
    await waitFor('drag source window', () => findWindows(win.display, '^drag-source$'), (ids) => ids.length > 0);
    const x = (args: string[]) => xrun(win.display, 'xdotool', args);
    await x(['mousemove', '--sync', '960', '160']);
    await sleep(200);
    await x(['mousedown', '1']);
    // Past GTK's drag threshold, then across to the target in steps, as a hand moves.
    const steps = kind.quick ? [[950, 165], [930, 170], [400, 330]] : [[950, 165], [930, 170], [880, 190], [700, 250], [500, 300], [420, 320], [400, 330]];
    for (const [px, py] of steps) {
      await x(['mousemove', String(px), String(py)]);
      await sleep(kind.quick ? 40 : 150);
    }
    await sleep(kind.quick ? 40 : 400);
    await x(['mouseup', '1']);
  } finally {
    await sleep(500);
    await stopTree(source.pid);
  }
}

describe('dropping onto the window', () => {
  let home: Home;
  let win: Window;
  let dir: string;

  beforeAll(async () => {
    home = makeHome();
    dir = makeFolder([
      { name: 'IMG_1.jpg', from: 'canon' },
      { name: 'IMG_2.jpg', from: 'nikon' },
    ]);
    makeFolder([{ name: 'inner.jpg', from: 'tiny' }], dir, 'inner');
    win = await startWindow({ home });
    await waitFor('page', () => win.driver.executeScript<number>('return document.querySelectorAll("button").length;'), (n) => n > 0);
  });

  afterAll(async () => {
    await win?.stop();
    home?.remove();
    if (dir) removeFolder(dir);
  });

  it('a dropped folder is listed, its path handed over by the shell', async () => {
    // WebKit shows the page that files were dropped, never their paths: the
    // shell reads the drop's uri-list and hands the paths over.
    // The page installs its hand-over in an effect, which may run after the
    // first buttons are painted: wrap it only once it is there.
    await waitFor('hand-over', () => win.driver.executeScript<string>('return typeof window.__tidelarkDrop;'), (t) => t === 'function');
    await win.driver.executeScript(`
      const hand = window.__tidelarkDrop;
      window.__handed = [];
      window.__tidelarkDrop = (paths) => { window.__handed.push(...paths); hand(paths); };`);
    await dragIn(win, dir);
    const rows = await waitFor('rows', () => listed(win), (paths) => paths.length === 2);
    expect(rows).toEqual([join(dir, 'IMG_1.jpg'), join(dir, 'IMG_2.jpg')]);
    expect(await win.driver.executeScript<string[]>('return window.__handed;')).toEqual([dir]);
  });

  // Each kind once took the window to a file:// listing of the folder, and
  // the interface was gone until a restart.
  it.each([
    { actions: 'copy', text: false, quick: true },
    { actions: 'all', text: false, quick: false },
    { actions: 'all', text: true, quick: true },
  ] as DragKind[])('a drop offering %o stays on the page and opens the folder', async (kind) => {
    const other = makeFolder([{ name: `k-${kind.actions}-${kind.text}.jpg`, from: 'tiny' }], dir, `kind-${kind.actions}-${kind.text}-${kind.quick}`);
    await dragIn(win, other, kind);
    const rows = await waitFor('rows', () => listed(win), (paths) => paths[0]?.startsWith(other + '/') ?? false);
    expect(rows).toHaveLength(1);
    expect(await win.driver.getCurrentUrl()).toBe(APP_URL);
    expect(await win.driver.executeScript<string>('return typeof window.__tidelarkDrop;')).toBe('function');
  });

  it('the page cannot be navigated away, whatever starts it', async () => {
    await win.driver.executeScript('location.href = "file:///";');
    await sleep(500);
    await win.driver.executeScript('const a = document.createElement("a"); a.href = "https://example.invalid/"; document.body.append(a); a.click(); a.remove();');
    await sleep(500);
    expect(await win.driver.getCurrentUrl()).toBe(APP_URL);
    expect(await win.driver.executeScript<number>('return document.querySelectorAll("button").length;')).toBeGreaterThan(0);
  });

  it('a confirmation takes the keyboard: focus on the safe button, Tab kept inside, Escape back to the table', async () => {
    await waitFor('rows', () => listed(win), (paths) => paths.length > 0);
    const focused = () =>
      win.driver.executeScript<string>(
        'const el = document.activeElement; return el?.closest("[data-testid=file-table]") ? "table" : (el?.textContent ?? "").trim();',
      );
    await win.driver.executeScript('document.querySelector("[data-testid=file-table]").focus();');
    const keys = (...pressed: string[]) => win.driver.actions().sendKeys(...pressed).perform();
    await keys(Key.DELETE);
    await waitFor('dialog', () => win.driver.executeScript<number>('return document.querySelectorAll("[role=alertdialog]").length;'), (n) => n === 1);
    const stops = [await focused()];
    for (const key of [Key.TAB, Key.TAB, Key.TAB]) {
      await keys(key);
      stops.push(await focused());
    }
    expect(stops).toEqual(['取消', '确定', '取消', '确定']);
    await keys(Key.ESCAPE);
    await waitFor('closed', () => win.driver.executeScript<number>('return document.querySelectorAll("[role=alertdialog]").length;'), (n) => n === 0);
    expect(await focused()).toBe('table');
    expect(await listed(win)).not.toEqual([]);
  });

  it('a double click on a thumbnail leaves the preview open', async () => {
    const [first] = await waitFor('rows', () => listed(win), (paths) => paths.length > 0);
    const thumb = await win.driver.findElement(By.css(`[data-thumb="${first}"]`));
    await win.driver.actions().doubleClick(thumb).perform();
    const open = () => win.driver.executeScript<number>('return document.querySelectorAll("[data-testid=preview]").length;');
    await waitFor('preview', open, (n) => n === 1);
    await sleep(500);
    expect(await open()).toBe(1);
    await win.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor('preview closed', open, (n) => n === 0);
  });

  it('a dropped file opens the folder it is in', async () => {
    await dragIn(win, join(dir, 'inner', 'inner.jpg'));
    const rows = await waitFor('rows', () => listed(win), (paths) => paths[0]?.endsWith('inner.jpg') ?? false);
    expect(rows).toEqual([join(dir, 'inner', 'inner.jpg')]);
  });
});

describe('a scaled display', () => {
  it('with GDK_SCALE=2 the window still fits the 1280 x 1024 screen', async () => {
    const home = makeHome();
    const win = await startWindow({ home, env: { GDK_SCALE: '2' } });
    try {
      const ids = await waitFor('window', () => findWindows(win.display, '^Tidelark v'), (found) => found.length > 0);
      const geometry = await xrun(win.display, 'xdotool', ['getwindowgeometry', ids[0]]);
      const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(geometry)!.map(Number);
      expect(w).toBeLessThanOrEqual(1280);
      expect(h).toBeLessThanOrEqual(1024);
      // Still as large as the screen allows: 90 % of the work area.
      expect(w).toBeGreaterThan(1000);
    } finally {
      await win.stop();
      home.remove();
    }
  });
});
