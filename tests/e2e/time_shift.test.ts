// Times a photographer can fix, through the window's page: a camera's clock
// corrected, renamed and undone; export sidecar times offered once and read.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  answerDialog,
  expectListed,
  patient,
  row,
  sample,
  sampleFolders,
  SAMPLES,
  startApp,
  storedSettings,
  type App,
} from './support/view.ts';

let app: App | undefined;
const folders = sampleFolders();
const folder = folders.make;
const answer = (a: App, button: string) => answerDialog(a.page, button);

afterEach(async () => {
  expect(app?.pageErrors ?? []).toEqual([]);
  await app?.stop();
  app = undefined;
  folders.removeAll();
});

const newName = (a: App, path: string) => row(a.page, path).locator('[data-col="new-name"]');

describe('clock corrections and sidecar times', () => {
  it('corrects one camera, renames after the corrected time and undoes it, files untouched', async () => {
    const LATER = '2025-06-01 10:00:00';
    const dir = folder([
      { name: 'canon.jpg', from: 'canon', mtime: LATER },
      { name: 'iphone.jpg', from: 'iphone', mtime: LATER },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    const page = app.page;
    await expectListed(page, ['canon.jpg', 'iphone.jpg'], dir);
    const canon = join(dir, 'canon.jpg');
    const iphone = join(dir, 'iphone.jpg');
    await expect.poll(() => newName(app!, canon).textContent(), patient).toBe('2010-12-12 124135.jpg');

    await page.getByRole('button', { name: /^时间校正/ }).click();
    const panel = page.getByRole('group', { name: '时间校正面板' });
    await panel.getByLabel('相机').selectOption('Canon EOS 7D');
    await panel.getByLabel('方向').selectOption('-1');
    await panel.getByRole('spinbutton', { name: '时', exact: true }).fill('1');
    await panel.getByRole('spinbutton', { name: '分', exact: true }).fill('2');
    await panel.getByRole('button', { name: '应用' }).click();
    await expect.poll(() => newName(app!, canon).textContent(), patient).toBe('2010-12-12 113935.jpg');
    expect(await newName(app!, iphone).textContent()).toBe('2011-01-13 143339.jpg');
    // The mark and the capture time say a correction applied, only on the corrected row.
    expect(await row(page, canon).locator('[data-col="mark"] [data-shift="-3720"]').count()).toBe(1);
    expect(await row(page, canon).locator('[data-col="taken"] [data-shift]').getAttribute('title')).toBe(
      '拍摄时间已校正 -01:02:00',
    );
    expect(await row(page, iphone).locator('[data-shift]').count()).toBe(0);
    await page.getByRole('button', { name: /^时间校正/ }).click();

    await page.getByRole('button', { name: '执行改名' }).click();
    expect((await answer(app, '确定')).title).toBe('确认重命名');
    expect(await answer(app, '撤销')).toEqual({ title: '重命名完成', text: '已成功重命名 2 个文件' });
    expect(readdirSync(dir).sort()).toEqual(['2010-12-12 113935.jpg', '2011-01-13 143339.jpg']);
    // Only names change: the photo's bytes are the sample's.
    expect(readFileSync(join(dir, '2010-12-12 113935.jpg'))).toEqual(readFileSync(sample(SAMPLES.canon)));
    expect(await storedSettings(app)).not.toHaveProperty('time_shifts');

    expect((await answer(app, '确定')).title).toBe('确认撤销');
    expect(await answer(app, '确定')).toEqual({ title: '撤销完成', text: '已撤销 2 个文件' });
    expect(readdirSync(dir).sort()).toEqual(['canon.jpg', 'iphone.jpg']);
    await expectListed(page, ['canon.jpg', 'iphone.jpg'], dir);
    // The folder keeps its correction after the rescans.
    await expect.poll(() => newName(app!, canon).textContent(), patient).toBe('2010-12-12 113935.jpg');
  });

  it('offers once to read export sidecar times, and then names the photo after its sidecar', async () => {
    const seconds = 1577880000;
    const dir = folder([
      { name: 'old.jpg', from: 'noExif', mtime: '2025-06-01 10:00:00' },
      { name: 'old.jpg.supplemental-metadata.json', text: JSON.stringify({ photoTakenTime: { timestamp: String(seconds) } }) },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    const page = app.page;
    await expectListed(page, ['old.jpg'], dir);
    const notice = page.getByRole('status').filter({ hasText: 'JSON' });
    await notice.getByRole('button', { name: '读取' }).click();
    await expect.poll(async () => (await storedSettings(app!)).read_sidecar_times, patient).toBe(true);

    const t = new Date(seconds * 1000);
    const two = (n: number) => String(n).padStart(2, '0');
    const local = `${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())} ${two(t.getHours())}${two(t.getMinutes())}${two(t.getSeconds())}`;
    const photo = join(dir, 'old.jpg');
    await expect.poll(() => newName(app!, photo).textContent(), patient).toBe(`${local}.jpg`);
    expect(await row(page, photo).locator('[data-badge="sidecar"]').count()).toBe(1);
    expect(await notice.count()).toBe(0);
  });
});
