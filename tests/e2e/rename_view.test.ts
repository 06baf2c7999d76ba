// The rename tab end to end: plan, marks, hand edits, smart analysis, the run
// on disk (a swap included), conflicts, a failing run, move and delete.
import { existsSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  dialogText,
  expectListed,
  makeFolder,
  removeFolder,
  row,
  sample,
  SAMPLES,
  startApp,
  tickedPaths,
  type App,
  patient,
} from './support/view.ts';

let app: App | undefined;
const folders: string[] = [];

afterEach(async () => {
  await app?.stop();
  app = undefined;
  for (const dir of folders.splice(0)) removeFolder(dir);
});

function folder(files: Parameters<typeof makeFolder>[0]): string {
  const dir = makeFolder(files);
  folders.push(dir);
  return dir;
}

const LATER = '2025-06-01 10:00:00';
const bytes = (key: keyof typeof SAMPLES) => readFileSync(sample(SAMPLES[key]));
const cell = (a: App, dir: string, name: string, col: string) =>
  row(a.page, join(dir, name)).locator(`[data-col="${col}"]`);

async function confirm(a: App, title: string): Promise<string> {
  const shown = await dialogText(a.page);
  expect(shown.title).toBe(title);
  await a.page.getByRole('alertdialog').getByRole('button', { name: '确定' }).click();
  return shown.text;
}

async function closeMessage(a: App): Promise<{ title: string; text: string }> {
  const shown = await dialogText(a.page);
  await a.page.getByRole('dialog').getByRole('button', { name: '确定' }).click();
  return shown;
}

async function editName(a: App, dir: string, name: string, text: string, key: 'Enter' | 'Escape' = 'Enter') {
  await cell(a, dir, name, 'new-name').locator('button').click();
  const input = a.page.getByRole('textbox', { name: '新文件名' });
  await input.fill(text);
  await input.press(key);
}

describe('rename tab', () => {
  it('plans, marks, takes a hand edit, analyses and renames on disk, a swap included', async () => {
    // Sony was taken 2003-08-27 13:09:56, Canon 2010-12-12 12:41:35, iPhone
    // 2011-01-13 14:33:39; the small photos have no capture time and are
    // named after their modified time.
    const dir = folder([
      { name: '2003-08-27 130956.jpg', from: 'canon', mtime: LATER },
      { name: '2010-12-12 124135.jpg', from: 'sony', mtime: LATER },
      { name: '2011-04-02 183010.jpg', from: 'tiny', mtime: '2011-04-02 18:30:11' },
      { name: 'IMG_0001.jpg', from: 'iphone', mtime: LATER },
      { name: 'keep.jpg', from: 'tiny', mtime: '2021-03-04 05:06:07' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    const names = readdirSync(dir).sort();
    await expectListed(app.page, names, dir);

    const planned = (name: string) => cell(app!, dir, name, 'new-name').textContent();
    await expect.poll(() => planned('IMG_0001.jpg'), patient).toBe('2011-01-13 143339.jpg');
    expect(await planned('2003-08-27 130956.jpg')).toBe('2010-12-12 124135.jpg');
    expect(await planned('2010-12-12 124135.jpg')).toBe('2003-08-27 130956.jpg');
    expect(await planned('2011-04-02 183010.jpg')).toBe('2011-04-02 183011.jpg');
    expect(await planned('keep.jpg')).toBe('2021-03-04 050607.jpg');
    await expect.poll(() => app!.page.getByTestId('preview-count').textContent(), patient).toBe('已预览 5 项');

    const mark = (name: string) => cell(app!, dir, name, 'mark').textContent();
    expect(await mark('2003-08-27 130956.jpg')).toBe('<');
    expect(await mark('2010-12-12 124135.jpg')).toBe('>');
    expect(await mark('2011-04-02 183010.jpg')).toBe('≈');
    expect(await mark('IMG_0001.jpg')).toBe('');
    // The capture time came from EXIF DateTimeOriginal: badge "E", green.
    const taken = cell(app, dir, 'IMG_0001.jpg', 'taken');
    expect(await taken.locator('[data-badge]').textContent()).toBe('E');
    expect(await taken.locator('[data-badge]').getAttribute('title')).toBe('EXIF 原始拍摄时间');

    // Smart analysis: the swap pair (one picked, its partner by the closure) and
    // the names that do not fit the pattern; not the one a second off.
    await app.page.getByRole('button', { name: '智能分析' }).click();
    await expect
      .poll(() => tickedPaths(app!.page), patient)
      .toEqual(['2003-08-27 130956.jpg', '2010-12-12 124135.jpg', 'IMG_0001.jpg', 'keep.jpg'].map((n) => join(dir, n)));

    // A hand edit; Escape first keeps the planned name.
    await editName(app, dir, 'keep.jpg', 'discarded.jpg', 'Escape');
    expect(await planned('keep.jpg')).toBe('2021-03-04 050607.jpg');
    await editName(app, dir, 'keep.jpg', 'edited.jpg');
    expect(await planned('keep.jpg')).toBe('edited.jpg');

    await app.page.getByRole('button', { name: '执行改名' }).click();
    expect(await confirm(app, '确认重命名')).toBe('即将重命名 4 个文件，是否继续？');
    expect(await closeMessage(app)).toEqual({ title: '重命名完成', text: '已成功重命名 4 个文件' });

    const after = ['2003-08-27 130956.jpg', '2010-12-12 124135.jpg', '2011-01-13 143339.jpg', '2011-04-02 183010.jpg', 'edited.jpg'];
    expect(readdirSync(dir).sort()).toEqual(after);
    expect(readFileSync(join(dir, '2003-08-27 130956.jpg'))).toEqual(bytes('sony'));
    expect(readFileSync(join(dir, '2010-12-12 124135.jpg'))).toEqual(bytes('canon'));
    expect(readFileSync(join(dir, '2011-01-13 143339.jpg'))).toEqual(bytes('iphone'));

    // The folder is listed again; the renamed files keep their ticks at their new names.
    await expectListed(app.page, after, dir);
    expect((await tickedPaths(app.page)).sort()).toEqual(
      ['2003-08-27 130956.jpg', '2010-12-12 124135.jpg', '2011-01-13 143339.jpg', 'edited.jpg'].map((n) => join(dir, n)),
    );
    expect(app.pageErrors).toEqual([]);
  });

  it.each([
    {
      name: 'two ticked files given the same name',
      untick: [] as string[],
      edits: [
        ['a.jpg', 'same.jpg'],
        ['b.jpg', 'same.jpg'],
      ],
      line: '"b.jpg" 与 "a.jpg" 目标文件名相同',
    },
    {
      name: 'a ticked file aimed at an unticked one',
      untick: ['a.jpg'],
      edits: [['b.jpg', 'a.jpg']],
      line: '"b.jpg" 将覆盖未勾选的文件 "a.jpg"',
    },
  ])('a conflict blocks the run: $name', async ({ untick, edits, line }) => {
    const dir = folder([
      { name: 'a.jpg', from: 'tiny', mtime: LATER },
      { name: 'b.jpg', from: 'tiny', mtime: '2020-01-01 00:00:00' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg', 'b.jpg'], dir);
    for (const [file, text] of edits) await editName(app, dir, file, text);
    for (const file of untick) await row(app.page, join(dir, file)).getByRole('checkbox').click();

    await app.page.getByRole('button', { name: '执行改名' }).click();
    const shown = await closeMessage(app);
    expect(shown.title).toBe('重命名冲突');
    expect(shown.text).toBe(`检测到以下冲突，请检查勾选状态或手动修改目标名：\n\n${line}`);
    expect(readdirSync(dir).sort()).toEqual(['a.jpg', 'b.jpg']);
    expect(app.calls).not.toContain('execute_rename');
  });

  it('a failing run shows its error and lists the folder again, keeping the hand-made names', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'tiny', mtime: '2020-01-01 00:00:00' },
      { name: 'b.jpg', from: 'tiny', mtime: '2020-01-02 00:00:00' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg', 'b.jpg'], dir);
    await editName(app, dir, 'b.jpg', 'mine.jpg');
    // Another program takes b's target after the listing.
    writeFileSync(join(dir, 'mine.jpg'), 'taken');

    await app.page.getByRole('button', { name: '执行改名' }).click();
    await confirm(app, '确认重命名');
    const shown = await closeMessage(app);
    expect(shown.title).toBe('重命名失败');
    expect(shown.text).toBe('重命名检查失败: b.jpg: 目标 mine.jpg 已存在');

    // The check stops the run before any file moves; the new listing shows that.
    expect(readdirSync(dir).sort()).toEqual(['a.jpg', 'b.jpg', 'mine.jpg']);
    await expectListed(app.page, ['a.jpg', 'b.jpg', 'mine.jpg'], dir);
    expect(await cell(app, dir, 'b.jpg', 'new-name').textContent()).toBe('mine.jpg');
    expect((await tickedPaths(app.page)).sort()).toEqual([join(dir, 'a.jpg'), join(dir, 'b.jpg')]);
  });

  it('a name typed by hand survives a refused run and a reload, while its file is still there', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'tiny', mtime: '2020-01-01 00:00:00' },
      { name: 'b.jpg', from: 'tiny', mtime: '2020-01-02 00:00:00' },
      { name: 'c.jpg', from: 'tiny', mtime: '2020-01-03 00:00:00' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg', 'b.jpg', 'c.jpg'], dir);
    await editName(app, dir, 'b.jpg', 'mine.jpg');
    await editName(app, dir, 'c.jpg', 'gone.jpg');
    await cell(app, dir, 'b.jpg', 'modified').getByRole('button').click();
    // Another program renames files after the listing.
    renameSync(join(dir, 'a.jpg'), join(dir, 'x.jpg'));
    renameSync(join(dir, 'c.jpg'), join(dir, 'y.jpg'));
    await app.page.getByRole('button', { name: '执行改名' }).click();
    const shown = await closeMessage(app);
    expect(shown.text).toContain('源文件不存在');
    await app.page.getByRole('button', { name: '刷新当前文件夹' }).click();
    await expectListed(app.page, ['b.jpg', 'x.jpg', 'y.jpg'], dir);
    expect(await cell(app, dir, 'b.jpg', 'new-name').textContent()).toBe('mine.jpg');
    expect(await cell(app, dir, 'b.jpg', 'modified').getByRole('button').getAttribute('aria-pressed')).toBe('true');
    expect(readdirSync(dir).sort()).toEqual(['b.jpg', 'x.jpg', 'y.jpg']);
  });

  it('leaves a file whose new name was emptied out of the run and says so', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'tiny', mtime: '2020-01-01 00:00:00' },
      { name: 'b.jpg', from: 'tiny', mtime: '2020-01-02 00:00:00' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg', 'b.jpg'], dir);
    await editName(app, dir, 'b.jpg', '');
    expect(await cell(app, dir, 'b.jpg', 'new-name').textContent()).toBe('-');
    expect(await cell(app, dir, 'b.jpg', 'mark').textContent()).toBe('-');

    await app.page.getByRole('button', { name: '执行改名' }).click();
    expect(await confirm(app, '确认重命名')).toBe(
      // a.jpg has no capture time: it is named after its modified time.
      '即将重命名 1 个文件，是否继续？\n\n其中 1 个文件将按修改时间命名（没有拍摄时间或已选用修改时间）。' +
        '\n\n另有 1 个已勾选文件的新文件名为空，不会重命名。',
    );
    expect((await closeMessage(app)).text).toBe('已成功重命名 1 个文件');
    expect(readdirSync(dir).sort()).toEqual(['2020-01-01 000000.jpg', 'b.jpg']);
  });

  it('leaves a ticked file hidden by the type filter out of the run', async () => {
    const dir = folder([
      { name: 'clip.mov', from: 'mov', mtime: LATER },
      { name: 'photo.jpg', from: 'tiny', mtime: '2020-01-01 00:00:00' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['clip.mov', 'photo.jpg'], dir);
    await app.page.getByRole('button', { name: '图片', exact: true }).click();
    await expectListed(app.page, ['photo.jpg'], dir);
    await expect.poll(() => app!.page.getByTestId('filter-summary').textContent(), patient).toBe('共 1 个文件，已选 1 个');

    await app.page.getByRole('button', { name: '执行改名' }).click();
    // The one file run is named after its modified time; the hidden video is not counted.
    expect(await confirm(app, '确认重命名')).toBe('即将重命名 1 个文件，是否继续？\n\n其中 1 个文件将按修改时间命名（没有拍摄时间或已选用修改时间）。');
    await closeMessage(app);
    expect(readdirSync(dir).sort()).toEqual(['2020-01-01 000000.jpg', 'clip.mov']);
  });
});

describe('move and delete', () => {
  it('moves the ticked files, numbering a taken name, then lists the folder with nothing ticked', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'canon' },
      { name: 'b.jpg', from: 'sony' },
      { name: 'c.jpg', from: 'tiny' },
    ]);
    const target = folder([{ name: 'a.jpg', from: 'tiny' }]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg', 'b.jpg', 'c.jpg'], dir);
    await row(app.page, join(dir, 'c.jpg')).getByRole('checkbox').click();

    await app.server.pushPicker(target);
    await app.page.getByRole('button', { name: '移动选中文件到指定文件夹' }).click();
    expect(await confirm(app, '确认移动')).toBe(`即将移动 2 个文件到:\n${target}\n是否继续？`);
    // The result names the file a clash numbered.
    expect(await closeMessage(app)).toEqual({
      title: '移动完成',
      text: `已成功移动 2 个文件到:\n${target}\n\n以下 1 个文件因目标处已有同名文件，改用了带编号的名称：\na.jpg → a_1.jpg`,
    });

    expect(readdirSync(target).sort()).toEqual(['a.jpg', 'a_1.jpg', 'b.jpg']);
    expect(readFileSync(join(target, 'a_1.jpg'))).toEqual(bytes('canon'));
    expect(readFileSync(join(target, 'a.jpg'))).toEqual(bytes('tiny'));
    await expectListed(app.page, ['c.jpg'], dir);
    expect(await tickedPaths(app.page)).toEqual([]);
    expect(await app.page.getByRole('button', { name: '移动选中文件到指定文件夹' }).isDisabled()).toBe(true);
  });

  it('a dismissed picker moves nothing', async () => {
    const dir = folder([{ name: 'a.jpg', from: 'tiny' }]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg'], dir);
    await app.server.pushPicker(null);
    await app.page.getByRole('button', { name: '移动选中文件到指定文件夹' }).click();
    await expect.poll(() => app!.calls.includes('plugin:dialog|open'), patient).toBe(true);
    await app.page.waitForTimeout(300);
    expect(await app.page.locator('[role=alertdialog]').count()).toBe(0);
    expect(existsSync(join(dir, 'a.jpg'))).toBe(true);
  });

  it('shows a group as one row and renames and trashes its companions with it', async () => {
    // IMG_1 is a RAW+JPEG pair with its XMP; IMG_2 a Live Photo whose movie
    // is listed by the scan but shown only as a badge. Both share a second.
    const same = '2020-01-01 00:00:00';
    const dir = folder([
      { name: 'IMG_1.jpg', from: 'tiny', mtime: same },
      { name: 'IMG_1.CR2', text: 'raw', mtime: same },
      { name: 'IMG_1.xmp', text: 'edits', mtime: same },
      { name: 'IMG_2.jpg', from: 'tiny', mtime: same },
      { name: 'IMG_2.mov', text: 'movie', mtime: same },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['IMG_1.jpg', 'IMG_2.jpg'], dir);
    const badges = (name: string) => row(app!.page, join(dir, name)).locator('[data-testid=companions] [data-badge]');
    expect(await badges('IMG_1.jpg').allTextContents()).toEqual(['RAW', 'XMP']);
    expect(await badges('IMG_2.jpg').allTextContents()).toEqual(['实况']);

    await app.page.getByRole('button', { name: '执行改名' }).click();
    expect(await confirm(app, '确认重命名')).toContain('即将重命名 2 个文件（另有 3 个附属文件随之重命名）');
    expect((await closeMessage(app)).title).toBe('重命名完成');
    expect(readdirSync(dir).sort()).toEqual([
      '2020-01-01 000000(1).jpg',
      '2020-01-01 000000(1).mov',
      '2020-01-01 000000.CR2',
      '2020-01-01 000000.jpg',
      '2020-01-01 000000.xmp',
    ]);
    expect(readFileSync(join(dir, '2020-01-01 000000.xmp'), 'utf8')).toBe('edits');
    expect(readFileSync(join(dir, '2020-01-01 000000(1).mov'), 'utf8')).toBe('movie');

    await expectListed(app.page, ['2020-01-01 000000.jpg', '2020-01-01 000000(1).jpg'], dir);
    await row(app.page, join(dir, '2020-01-01 000000(1).jpg')).getByRole('checkbox').click();
    await app.page.getByRole('button', { name: '删除选中文件' }).click();
    expect(await confirm(app, '确认删除')).toContain('另有 2 个附属文件随之删除');
    expect((await closeMessage(app)).title).toBe('删除完成');
    // The group left ticked went, RAW and XMP with it.
    expect(readdirSync(dir).sort()).toEqual(['2020-01-01 000000(1).jpg', '2020-01-01 000000(1).mov']);
    expect(app.pageErrors).toEqual([]);
  });

  it('deletes the ticked files to the trash of the home', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'tiny' },
      { name: 'b.jpg', from: 'canon' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg', 'b.jpg'], dir);
    await row(app.page, join(dir, 'a.jpg')).getByRole('checkbox').click();

    // Cancel first: nothing happens.
    await app.page.getByRole('button', { name: '删除选中文件' }).click();
    await app.page.getByRole('alertdialog').getByRole('button', { name: '取消' }).click();
    expect(readdirSync(dir).sort()).toEqual(['a.jpg', 'b.jpg']);

    await app.page.getByRole('button', { name: '删除选中文件' }).click();
    expect(await confirm(app, '确认删除')).toBe('即将删除 1 个文件到回收站，是否继续？');
    expect(await closeMessage(app)).toEqual({ title: '删除完成', text: '已成功删除 1 个文件' });
    expect(readdirSync(dir)).toEqual(['a.jpg']);
    const trash = join(app.home.env.XDG_DATA_HOME, 'Trash', 'files');
    expect(readdirSync(trash)).toEqual(['b.jpg']);
    expect(readFileSync(join(trash, 'b.jpg'))).toEqual(bytes('canon'));
    await expectListed(app.page, ['a.jpg'], dir);
    expect(await tickedPaths(app.page)).toEqual([]);
  });
});
