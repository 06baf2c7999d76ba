// Starting the interface against a real dev server with a temp home, and the
// folders of real sample files the views are tested on.
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page, Request } from 'playwright-core';
import { launchChromium, makeHome, startDevServer, type Browser, type DevServer, type Home } from '../harness/index.ts';

/** A file of the sample collection (real camera and phone files) in tests/fixtures, or where TIDELARK_FIXTURES says. */
export function sample(relative: string): string {
  const root = process.env.TIDELARK_FIXTURES ?? join(import.meta.dirname, '..', '..', 'fixtures');
  return join(root, 'real', relative);
}

export const SAMPLES = {
  /** EXIF DateTimeOriginal 2009:10:10 16:47:39 or similar; what matters is that each has its own time. */
  canon: 'metadata-extractor-images/jpg/Canon EOS 7D.jpg',
  nikon: 'metadata-extractor-images/jpg/Nikon E885.jpg',
  iphone: 'metadata-extractor-images/jpg/Apple iPhone 4.jpg',
  fuji: 'metadata-extractor-images/jpg/FujiFilm DX-5.jpg',
  sony: 'metadata-extractor-images/jpg/Sony DSC-P12.jpg',
  noExif: 'exifr/test/fixtures/noexif.jpg',
  tiny: 'exifr/test/fixtures/orientation/f1t.jpg',
  mov: 'metadata-extractor-images/mov/with-gps.mov',
  mp4: 'metadata-extractor-images/mp4/with-gps.mp4',
  heic: 'metadata-extractor-images/heic/IMG_2927.HEIC',
} as const;

export interface FolderFile {
  name: string;
  /** a key of SAMPLES or a path relative to the sample collection */
  from?: string;
  /** literal content instead of a sample */
  text?: string;
  /** modified time to set, as a local "YYYY-MM-DD HH:MM:SS" */
  mtime?: string;
}

/** A temp folder holding copies of sample files under the given names (copies: the tests rename and delete them). */
export function makeFolder(files: FolderFile[], parent?: string, name?: string): string {
  const dir = parent ? join(parent, name ?? 'folder') : mkdtempSync(join(tmpdir(), 'tidelark-view-'));
  mkdirSync(dir, { recursive: true });
  for (const file of files) {
    const target = join(dir, file.name);
    if (file.text !== undefined) writeFileSync(target, file.text);
    else copyFileSync(sample(SAMPLES[file.from as keyof typeof SAMPLES] ?? file.from ?? SAMPLES.tiny), target);
    if (file.mtime) {
      const when = new Date(file.mtime.replace(' ', 'T'));
      utimesSync(target, when, when);
    }
  }
  return dir;
}

export function removeFolder(dir: string): void {
  rmSync(dir, { recursive: true, force: true });
}

/** Settings written before the server starts, as a user's earlier runs left them. */
export function writeSettings(home: Home, settings: Record<string, unknown>): void {
  mkdirSync(home.settingsDir, { recursive: true });
  writeFileSync(join(home.settingsDir, 'config.json'), JSON.stringify(settings, null, 2));
}

export interface App {
  server: DevServer;
  browser: Browser;
  page: Page;
  home: Home;
  /** Problems the page reported: uncaught errors. */
  pageErrors: string[];
  /** Every command the page called, in order. */
  calls: string[];
  /** Loads the page again (a restart of the interface against the same backend). */
  reload(): Promise<void>;
  stop(): Promise<void>;
}

export async function startApp(
  options: {
    settings?: Record<string, unknown>;
    viewport?: { width: number; height: number };
    /** Runs before the page first loads (routes, init scripts). */
    prepare?: (page: Page) => Promise<void>;
    /** A home prepared beforehand (removed when the app stops). */
    home?: Home;
  } = {},
): Promise<App> {
  const home = options.home ?? makeHome();
  if (options.settings) writeSettings(home, options.settings);
  const server = await startDevServer({ home });
  let browser: Browser | undefined;
  try {
    browser = await launchChromium();
    const page = browser.page;
    await page.setViewportSize(options.viewport ?? { width: 1280, height: 800 });
    const pageErrors: string[] = [];
    const calls: string[] = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    page.on('request', (request: Request) => {
      const url = new URL(request.url());
      if (url.pathname.startsWith('/ipc/')) calls.push(decodeURIComponent(url.pathname.slice(5)));
    });
    await options.prepare?.(page);
    await page.goto(server.url);
    await page.getByRole('button', { name: '选择文件夹' }).waitFor();
    const app: App = {
      server,
      browser,
      page,
      home,
      pageErrors,
      calls,
      reload: async () => {
        await page.reload();
        await page.getByRole('button', { name: '选择文件夹' }).waitFor();
      },
      stop: async () => {
        await browser?.close();
        await server.stop();
        home.remove();
      },
    };
    return app;
  } catch (error) {
    await browser?.close();
    await server.stop();
    home.remove();
    throw error;
  }
}

/** Full paths of the rows the table shows, in order (only rendered rows: keep test lists short). */
export async function shownPaths(page: Page): Promise<string[]> {
  return page.locator('[role=row][data-path]').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-path')!));
}

export async function tickedPaths(page: Page): Promise<string[]> {
  return page
    .locator('[role=row][data-path][data-ticked=true]')
    .evaluateAll((rows) => rows.map((row) => row.getAttribute('data-path')!));
}

/** Waits until the table lists exactly these file names, in this order. */
export async function expectListed(page: Page, names: string[], folder: string): Promise<void> {
  const want = names.map((name) => join(folder, name));
  await page.waitForFunction(
    (expected) =>
      JSON.stringify([...document.querySelectorAll('[role=row][data-path]')].map((r) => r.getAttribute('data-path'))) ===
      JSON.stringify(expected),
    want,
    { timeout: 15_000 },
  ).catch(async () => {
    throw new Error(`table shows ${JSON.stringify(await shownPaths(page))}, expected ${JSON.stringify(want)}`);
  });
}

export function row(page: Page, path: string) {
  return page.locator(`[role=row][data-path="${path.replaceAll('"', '\\"')}"]`);
}

/** The settings the backend holds now. */
export async function storedSettings(app: App): Promise<Record<string, unknown>> {
  const answer = await app.server.ipc('get_config');
  if (answer.status !== 200) throw new Error(`get_config failed: ${JSON.stringify(answer.body)}`);
  return answer.body as Record<string, unknown>;
}

/** The dialog shown on top, with its title and text. */
export async function dialogText(page: Page): Promise<{ title: string; text: string }> {
  const dialog = page.locator('[role=dialog], [role=alertdialog]').last();
  await dialog.waitFor();
  return {
    title: (await dialog.locator('h2').textContent()) ?? '',
    text: (await dialog.locator('p').textContent()) ?? '',
  };
}

/** Options for expect.poll where the backend does real work (scans, thumbnails) on a busy machine. */
export const patient = { timeout: 20_000, interval: 100 };

/** Presses a button of the dialog on top and answers the dialog's title and text. */
export async function answerDialog(page: Page, button: string): Promise<{ title: string; text: string }> {
  const shown = await dialogText(page);
  await page.locator('[role=dialog], [role=alertdialog]').last().getByRole('button', { name: button }).click();
  return shown;
}

/** Sample folders made for one test file, removed together. */
export function sampleFolders(): { make(files: FolderFile[]): string; removeAll(): void } {
  const made: string[] = [];
  return {
    make(files) {
      const dir = makeFolder(files);
      made.push(dir);
      return dir;
    },
    removeAll() {
      for (const dir of made.splice(0)) removeFolder(dir);
    },
  };
}
