// The archive tab against the dev server: real folders, real moves on disk.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, startDevServer, type Browser, type DevServer } from './harness/index.ts';
import { acceptMessage, confirmDialog, copySample, jpegModifiedAt, mediaFolder, openApp, pickFolder } from './support/views.ts';

let server: DevServer;
let browser: Browser;
const folders: { remove(): void }[] = [];

beforeAll(async () => {
  server = await startDevServer();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

afterEach(() => {
  for (const f of folders.splice(0)) f.remove();
});

function folder(): string {
  const f = mediaFolder();
  folders.push(f);
  return f.dir;
}

/** Camera files dated by EXIF, and a file with no EXIF dated by its modified time. */
function datedFolder(): string {
  const dir = folder();
  copySample('real/metadata-extractor-images/jpg/Canon EOS 7D.jpg', dir, 'Canon EOS 7D.jpg'); // 2010-12-12
  copySample('real/metadata-extractor-images/jpg/Apple iPhone 4.jpg', dir, 'Apple iPhone 4.jpg'); // 2011-01-13
  jpegModifiedAt(dir, 'plain.jpg', '2019-06-15 10:00:00');
  return dir;
}

async function openArchiveTab(dir: string) {
  const page = browser.page;
  await openApp(page, server);
  await pickFolder(page, server, dir);
  await page.getByText('Canon EOS 7D.jpg').or(page.getByText('x.jpg')).first().waitFor();
  await page.getByRole('button', { name: '归档', exact: true }).click();
  return page;
}

async function runArchive(expectedCount: number, dir: string) {
  const page = browser.page;
  await page.getByRole('button', { name: '执行归档' }).click();
  const confirm = confirmDialog(page, '确认归档');
  expect(await confirm.locator('p').innerText()).toBe(
    `即将归档 ${expectedCount} 个文件\n当前文件夹：${dir}\n是否继续？`,
  );
  await confirm.getByRole('button', { name: '确定' }).click();
}

const files = (dir: string) => readdirSync(dir, { recursive: true, encoding: 'utf8' }).sort();

describe('archive tab', () => {
  it.each([
    ['按年归档', ['2010/Canon EOS 7D.jpg', '2011/Apple iPhone 4.jpg', '2019/plain.jpg']],
    ['按年月归档', ['2010-12/Canon EOS 7D.jpg', '2011-01/Apple iPhone 4.jpg', '2019-06/plain.jpg']],
  ])('%s moves every ticked file into its dated folder', async (label, expected) => {
    const dir = datedFolder();
    const page = await openArchiveTab(dir);
    await page.getByRole('combobox', { name: '归档方式' }).selectOption({ label });
    await runArchive(3, dir);
    expect(await acceptMessage(page, '归档完成')).toBe('已成功归档 3 个文件');
    for (const path of expected) expect(existsSync(join(dir, path)), path).toBe(true);
    expect(existsSync(join(dir, 'Canon EOS 7D.jpg'))).toBe(false);
    // The folder was scanned again: nothing is left to archive.
    await expect.poll(() => page.getByRole('button', { name: '执行归档' }).isDisabled()).toBe(true);
  });

  it('archives only the ticked files, and only those the type filter shows', async () => {
    const dir = datedFolder();
    jpegModifiedAt(dir, 'more.jpg', '2018-02-03 04:05:06');
    jpegModifiedAt(dir, 'other.jpg', '2017-08-09 10:11:12');
    copySample('real/metadata-extractor-images/mp4/with-gps.mp4', dir, 'clip.mp4'); // 2017-02-22, UTC
    const page = await openArchiveTab(dir);
    const row = (name: string) => page.locator(`[role="row"][data-path="${join(dir, name)}"]`);
    await page.getByRole('combobox', { name: '归档方式' }).selectOption({ label: '按年月归档' });
    await expect.poll(() => row('plain.jpg').locator('[data-col="new-name"]').innerText()).toBe('2019-06');
    expect(await row('Canon EOS 7D.jpg').locator('[data-col="new-name"]').innerText()).toBe('2010-12');

    // Two of six ticked.
    await page.getByRole('checkbox', { name: '全选' }).click();
    await page.getByRole('checkbox', { name: '选择 plain.jpg' }).check();
    await page.getByRole('checkbox', { name: '选择 clip.mp4' }).check();
    await runArchive(2, dir);
    expect(await acceptMessage(page, '归档完成')).toBe('已成功归档 2 个文件');
    expect(files(dir)).toEqual([
      '2017-02',
      '2017-02/clip.mp4',
      '2019-06',
      '2019-06/plain.jpg',
      'Apple iPhone 4.jpg',
      'Canon EOS 7D.jpg',
      'more.jpg',
      'other.jpg',
    ]);

    // Everything is ticked again after the rescan; with "视频" shown no image moves.
    copySample('real/metadata-extractor-images/mp4/with-gps.mp4', dir, 'clip2.mp4');
    await page.getByRole('button', { name: '刷新当前文件夹' }).click();
    await row('clip2.mp4').waitFor();
    await page.getByRole('button', { name: '视频', exact: true }).click();
    await page.getByRole('combobox', { name: '归档方式' }).selectOption({ label: '按年归档' });
    await runArchive(1, dir);
    expect(await acceptMessage(page, '归档完成')).toBe('已成功归档 1 个文件');
    expect(existsSync(join(dir, '2017', 'clip2.mp4'))).toBe(true);
    for (const image of ['Apple iPhone 4.jpg', 'Canon EOS 7D.jpg', 'more.jpg', 'other.jpg']) {
      expect(existsSync(join(dir, image)), image).toBe(true);
    }
  });

  it('offers no merge without sub-folders', async () => {
    const dir = folder();
    jpegModifiedAt(dir, 'top.jpg', '2020-01-01 00:00:00');
    const page = browser.page;
    await openApp(page, server);
    await pickFolder(page, server, dir);
    await page.getByText('top.jpg').first().waitFor();
    await page.getByRole('button', { name: '归档', exact: true }).click();
    const run = page.getByRole('button', { name: '执行归档' });
    await expect.poll(() => run.isEnabled()).toBe(true);
    await page.getByRole('combobox', { name: '归档方式' }).selectOption({ label: '合并子文件夹' });
    await expect.poll(() => run.isDisabled()).toBe(true);
  });

  it('merges the sub-folders, then asks for the preview again', async () => {
    const dir = folder();
    const fromA = jpegModifiedAt(dir, 'A/x.jpg', '2020-01-01 00:00:00', 'red');
    const fromB = jpegModifiedAt(dir, 'B/x.jpg', '2020-01-01 00:00:00', 'blue');
    const bytesA = readFileSync(fromA);
    const bytesB = readFileSync(fromB);
    writeFileSync(join(dir, 'A', 'notes.txt'), 'kept as it is');
    jpegModifiedAt(dir, 'A/deeper/z.jpg', '2020-01-01 00:00:00');
    jpegModifiedAt(dir, 'top.jpg', '2020-01-01 00:00:00');
    const page = browser.page;
    await openApp(page, server);
    await pickFolder(page, server, dir);
    await page.getByText('top.jpg').first().waitFor();
    await page.getByRole('button', { name: '归档', exact: true }).click();
    await page.getByRole('combobox', { name: '归档方式' }).selectOption({ label: '合并子文件夹' });
    const run = page.getByRole('button', { name: '执行归档' });
    await expect.poll(() => run.isEnabled()).toBe(true);
    // Before it is confirmed, every file the merge moves is shown with its sub-folder and target.
    const shown = await page.locator('[data-merge]').evaluateAll((rows) =>
      rows.map((r) => [...r.querySelectorAll('[role=cell]')].map((c) => c.textContent)),
    );
    expect(shown.map(([sub, name]) => `${sub}/${name}`).sort()).toEqual(['A/notes.txt', 'A/x.jpg', 'B/x.jpg']);
    expect(shown.map(([, , target]) => target).sort()).toEqual(['notes.txt', 'x.jpg', 'x_1.jpg（重名，已编号）']);

    await runArchive(3, dir);
    expect(await acceptMessage(page, '归档完成')).toBe(
      '已成功归档 3 个文件\n\n以下 1 个文件因目标处已有同名文件，改用了带编号的名称：\nx.jpg → x_1.jpg',
    );
    expect(files(dir)).toEqual(['A', 'A/deeper', 'A/deeper/z.jpg', 'B', 'notes.txt', 'top.jpg', 'x.jpg', 'x_1.jpg']);
    const merged = [readFileSync(join(dir, 'x.jpg')), readFileSync(join(dir, 'x_1.jpg'))];
    expect(merged.some((b) => b.equals(bytesA)) && merged.some((b) => b.equals(bytesB))).toBe(true);
    // The moved files are no longer offered: the preview was fetched again and is empty.
    await expect.poll(() => run.isDisabled()).toBe(true);
  });

  it('a merge that would replace a file of the folder fails and leaves that file alone', async () => {
    const dir = folder();
    const kept = readFileSync(jpegModifiedAt(dir, 'x.jpg', '2020-01-01 00:00:00', 'green'));
    jpegModifiedAt(dir, 'A/x.jpg', '2020-01-01 00:00:00', 'red');
    const page = browser.page;
    await openApp(page, server);
    await pickFolder(page, server, dir);
    await page.getByText('x.jpg').first().waitFor();
    await page.getByRole('button', { name: '归档', exact: true }).click();
    await page.getByRole('combobox', { name: '归档方式' }).selectOption({ label: '合并子文件夹' });
    await expect.poll(() => page.getByRole('button', { name: '执行归档' }).isEnabled()).toBe(true);

    await runArchive(1, dir);
    expect(await acceptMessage(page, '归档失败')).toBe('归档检查失败: x.jpg: 目标 x.jpg 已存在');
    expect(readFileSync(join(dir, 'x.jpg')).equals(kept)).toBe(true);
    expect(files(dir)).toEqual(['A', 'A/x.jpg', 'x.jpg']);
  });

  it('a run that fails its check reports the error and moves nothing', async () => {
    const dir = folder();
    jpegModifiedAt(dir, 'a.jpg', '2020-03-01 00:00:00');
    jpegModifiedAt(dir, 'b.jpg', '2019-03-01 00:00:00');
    const occupant = readFileSync(jpegModifiedAt(dir, '2019/b.jpg', '2000-01-01 00:00:00', 'blue'));
    const page = browser.page;
    await openApp(page, server);
    await pickFolder(page, server, dir);
    await page.getByText('b.jpg').first().waitFor();
    await page.getByRole('button', { name: '归档', exact: true }).click();

    await runArchive(2, dir);
    expect(await acceptMessage(page, '归档失败')).toBe('归档检查失败: b.jpg: 目标 b.jpg 已存在');
    expect(files(dir)).toEqual(['2019', '2019/b.jpg', 'a.jpg', 'b.jpg']);
    expect(readFileSync(join(dir, '2019', 'b.jpg')).equals(occupant)).toBe(true);
    // Scanned again: both stay in the list.
    await expect.poll(() => page.getByText('a.jpg', { exact: true }).count()).toBeGreaterThan(0);
    expect(await page.getByText('b.jpg', { exact: true }).count()).toBeGreaterThan(0);
  });
});
