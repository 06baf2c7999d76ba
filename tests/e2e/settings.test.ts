// The settings view against the dev server: what Save writes to config.json,
// the lab, the theme and the thumbnail cache.
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium, makeHome, startDevServer, type Browser, type DevServer, type Home } from './harness/index.ts';
import { acceptMessage, confirmDialog, openApp, readConfig } from './support/views.ts';

let home: Home;
let server: DevServer;
let browser: Browser;

const stored = {
  exif_provider: 'exiftool',
  exiftool_path: '/opt/exiftool/exiftool',
  last_folder: '/srv/photos',
  last_selected_folder: '/srv/photos/2024',
  expanded_paths: ['/srv/photos'],
  recent_folders: ['/srv/photos'],
  favorite_folders: ['/srv/fav'],
  time_tolerance_seconds: 2,
  prefer_date_taken: false,
  date_format: 'YYYY-MM-DD HHmmss',
  duplicate_suffix: '(c)',
  old_3gp_utc: true,
  select_earlier: true,
  show_thumbnail: true,
  thumbnail_size: 'medium',
  theme: 'liubai',
  update_mode: 'dual',
  include_raw_files: false,
};

beforeAll(async () => {
  home = makeHome();
  server = await startDevServer({ home });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  home?.remove();
});

beforeEach(async () => {
  expect((await server.ipc('set_config', { config: stored })).status).toBe(200);
});

async function openSettings() {
  const page = browser.page;
  await openApp(page, server);
  await page.getByRole('button', { name: '设置' }).click();
  await page.getByRole('heading', { name: '设置' }).waitFor();
  return page;
}

const section = (name: string) => browser.page.getByRole('navigation').getByRole('button', { name, exact: true });

async function unlockLab() {
  const page = browser.page;
  await section('关于').click();
  const version = page.getByTestId('version-text');
  for (let i = 0; i < 5; i++) await version.click();
  expect(await acceptMessage(page, '提示')).toBe('实验室功能已解锁');
}

async function save() {
  const page = browser.page;
  await page.getByRole('button', { name: '保存' }).click();
  await page.getByText('已保存').waitFor();
}

describe('settings view', () => {
  it('shows the stored settings and saves every field', async () => {
    const page = await openSettings();
    await expect.poll(() => page.getByLabel('exiftool 路径').inputValue()).toBe('/opt/exiftool/exiftool');
    await page.getByLabel('exiftool 路径').fill('');
    await page.getByLabel('时间容差（秒）').fill('7');
    await page.getByLabel('优先拍摄时间').check();
    await page.getByLabel('原文件名称时间更早时，不推荐修改').uncheck();
    await page.getByLabel('3GP利旧模式').check();
    await page.getByLabel('列出 RAW 照片').check();
    await page.getByLabel('带上附属文件', { exact: false }).uncheck();
    await page.getByLabel('读取导出附带的 JSON 文件中的拍摄时间').check();

    await section('文件名格式').click();
    await page.getByLabel('目标文件名格式').fill('YYYYMMDD_HHmmss');
    await page.getByLabel('重复文件后缀').fill('_c');

    await section('缩略图').click();
    await page.getByRole('radio', { name: '大' }).click();
    await page.getByLabel('显示文件缩略图').uncheck();
    expect(await page.getByRole('radio', { name: '大' }).count()).toBe(0);

    await unlockLab();
    await section('实验室').click();
    await page.getByRole('radio', { name: /暮靛/ }).click();
    await page.getByRole('radio', { name: '内网优先' }).click();
    await page.getByText('只请求内网更新地址').waitFor();
    await save();

    expect(readConfig(home)).toEqual({
      ...stored,
      exiftool_path: null,
      time_tolerance_seconds: 7,
      prefer_date_taken: true,
      select_earlier: false,
      old_3gp_utc: false,
      date_format: 'YYYYMMDD_HHmmss',
      duplicate_suffix: '_c',
      thumbnail_size: 'large',
      show_thumbnail: false,
      theme: 'mudan',
      update_mode: 'local',
      include_raw_files: true,
      keep_companions: false,
      read_sidecar_times: true,
    });
  });

  it('"返回" asks before it throws away changes not saved, and goes at once without any', async () => {
    const page = await openSettings();
    const back = page.getByRole('button', { name: '返回' });
    await page.getByLabel('时间容差（秒）').fill('7');
    await back.click();
    const ask = confirmDialog(page, '放弃修改');
    await ask.waitFor();
    await ask.getByRole('button', { name: '取消' }).click();
    expect(await page.getByLabel('时间容差（秒）').inputValue()).toBe('7');
    await back.click();
    await ask.getByRole('button', { name: '确定' }).click();
    await page.getByRole('button', { name: '选择文件夹' }).waitFor();
    expect(readConfig(home).time_tolerance_seconds).toBe(2);
    // Saved changes, or none: no question.
    await page.getByRole('button', { name: '设置' }).click();
    await page.getByLabel('时间容差（秒）').fill('5');
    await save();
    await back.click();
    await page.getByRole('button', { name: '选择文件夹' }).waitFor();
    expect(await confirmDialog(page, '放弃修改').count()).toBe(0);
  });

  it('an emptied tolerance field saves 0, and "恢复默认" restores the name fields', async () => {
    const page = await openSettings();
    await page.getByLabel('时间容差（秒）').fill('');
    await section('文件名格式').click();
    await page.getByLabel('目标文件名格式').fill('x');
    await page.getByLabel('重复文件后缀').fill('y');
    for (const reset of await page.getByRole('button', { name: '恢复默认' }).all()) await reset.click();
    expect(await page.getByLabel('目标文件名格式').inputValue()).toBe('YYYY-MM-DD HHmmss');
    await save();
    expect(readConfig(home)).toMatchObject({ time_tolerance_seconds: 0, date_format: 'YYYY-MM-DD HHmmss', duplicate_suffix: '(c)' });
  });

  it('unlocks the lab every fifth click, until the view closes', async () => {
    const page = await openSettings();
    expect(await section('实验室').count()).toBe(0);
    await unlockLab();
    await unlockLab();
    expect(await section('实验室').count()).toBe(1);
    await page.getByRole('button', { name: '返回' }).click();
    await page.getByRole('button', { name: '设置' }).click();
    await page.getByRole('heading', { name: '设置' }).waitFor();
    expect(await section('实验室').count()).toBe(0);
  });

  it('changes the theme only when it is saved', async () => {
    const page = await openSettings();
    const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    const primary = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--primary').trim());
    expect(await theme()).toBe('liubai');
    const before = await primary();
    await unlockLab();
    await section('实验室').click();
    await page.getByRole('radio', { name: /暮靛/ }).click();
    expect(await theme()).toBe('liubai');
    expect(await primary()).toBe(before);
    await save();
    expect(await theme()).toBe('mudan');
    expect(await primary()).not.toBe(before);
    expect(readConfig(home).theme).toBe('mudan');
  });

  it('clears the thumbnail cache', async () => {
    writeFileSync(join(home.thumbnailDir, 'aaaa_v2.jpg'), Buffer.alloc(3000, 1));
    writeFileSync(join(home.thumbnailDir, 'bbbb_v2.jpg'), Buffer.alloc(3000, 2));
    const page = await openSettings();
    await section('缩略图').click();
    const size = page.getByTestId('cache-size');
    await expect.poll(() => size.innerText()).not.toBe('当前缓存: 0 B');
    expect(await size.innerText()).toMatch(/^当前缓存: \d/);

    await page.getByRole('button', { name: '清理缓存' }).click();
    expect(await acceptMessage(page, '提示')).toBe('缩略图缓存已清理');
    expect(await size.innerText()).toBe('当前缓存: 0 B');
    expect(existsSync(home.thumbnailDir) ? readdirSync(home.thumbnailDir) : []).toEqual([]);
  });
});
