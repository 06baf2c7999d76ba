// Helpers for the interface's view suites: sample files, settings files on
// disk, and the page with its dialogs.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import { tinyJpeg, type DevServer, type Home } from '../harness/index.ts';

const here = dirname(fileURLToPath(import.meta.url));

/** The sample media in tests/fixtures (or where TIDELARK_FIXTURES says), read in place. */
export function fixture(relative: string): string {
  const root = process.env.TIDELARK_FIXTURES ?? join(here, '..', '..', 'fixtures');
  return join(root, relative);
}

/** A throwaway folder of media; `remove()` deletes it. */
export function mediaFolder(): { dir: string; remove(): void } {
  const dir = mkdtempSync(join(tmpdir(), 'tidelark-media-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Copies a sample file into `dir` under `name`. */
export function copySample(relative: string, dir: string, name: string): string {
  const target = join(dir, name);
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(fixture(relative), target);
  return target;
}

/** A JPEG without EXIF whose modified time is `localTime` ("2019-06-15 10:00:00"). */
export function jpegModifiedAt(dir: string, name: string, localTime: string, color = 'red'): string {
  const target = join(dir, name);
  mkdirSync(dirname(target), { recursive: true });
  writeFileSync(target, tinyJpeg(8, 6, color));
  const when = new Date(localTime.replace(' ', 'T'));
  utimesSync(target, when, when);
  return target;
}

export function configPath(home: Home): string {
  return join(home.settingsDir, 'config.json');
}

export function readConfig(home: Home): Record<string, unknown> {
  return JSON.parse(readFileSync(configPath(home), 'utf8'));
}

export function writeConfig(home: Home, config: Record<string, unknown>): void {
  mkdirSync(home.settingsDir, { recursive: true });
  writeFileSync(configPath(home), JSON.stringify(config, null, 2));
}

/**
 * Opens the page. `updateBases` points the update check at local servers: the
 * interface reads that override only when served by the dev server.
 */
export async function openApp(page: Page, server: DevServer, updateBases?: { public: string; local: string }): Promise<void> {
  // Storage is set on a page of the same origin that runs no interface code,
  // so the start-up check of the page opened next sees it from the start.
  await page.goto(new URL('/logo.png', server.url).href);
  await page.evaluate((bases) => {
    localStorage.clear();
    if (bases) localStorage.setItem('tidelark.updateBases', JSON.stringify(bases));
  }, updateBases ?? null);
  await page.goto(server.url);
  await page.getByRole('button', { name: '选择文件夹' }).waitFor();
}

/** Opens `folder` through "选择文件夹" and the dev server's picker queue. */
export async function pickFolder(page: Page, server: DevServer, folder: string): Promise<void> {
  await server.pushPicker(folder);
  await page.getByRole('button', { name: '选择文件夹' }).click();
}

export const messageDialog = (page: Page, title: string): Locator => page.getByRole('dialog', { name: title });
export const confirmDialog = (page: Page, title: string): Locator => page.getByRole('alertdialog', { name: title });

/** Reads the message dialog's text, then closes it with "确定". */
export async function acceptMessage(page: Page, title: string): Promise<string> {
  const dialog = messageDialog(page, title);
  await dialog.waitFor();
  const text = await dialog.locator('p').innerText();
  await dialog.getByRole('button', { name: '确定' }).click();
  await expect.poll(() => dialog.count()).toBe(0);
  return text;
}
