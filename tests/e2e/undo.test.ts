// Taking batches back from the page: "撤销" after a rename, Ctrl+Z after a
// move, the recovery report at start, and the progress bar of a large run.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { makeHome, startDevServer } from './harness/index.ts';
import {
  dialogText,
  expectListed,
  makeFolder,
  patient,
  removeFolder,
  row,
  sample,
  SAMPLES,
  startApp,
  type App,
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

const bytes = (key: keyof typeof SAMPLES) => readFileSync(sample(SAMPLES[key]));
const LATER = '2025-06-01 10:00:00';

/** Presses a button of the dialog on top and answers the dialog's title and text. */
async function answer(a: App, button: string): Promise<{ title: string; text: string }> {
  const shown = await dialogText(a.page);
  await a.page.locator('[role=dialog], [role=alertdialog]').last().getByRole('button', { name: button }).click();
  return shown;
}

describe('undo', () => {
  it('"撤销" after a rename gives back the exact old names and lists them again', async () => {
    const dir = folder([
      { name: 'IMG_0001.jpg', from: 'iphone', mtime: '2025-06-01 10:00:00' },
      { name: 'keep.jpg', from: 'tiny', mtime: '2021-03-04 05:06:07' },
      { name: 'DSC 7.jpg', from: 'canon' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    const before = ['DSC 7.jpg', 'IMG_0001.jpg', 'keep.jpg'];
    await expectListed(app.page, before, dir);
    await row(app.page, join(dir, 'DSC 7.jpg')).getByRole('checkbox').click();
    const planned = row(app.page, join(dir, 'IMG_0001.jpg')).locator('[data-col="new-name"]');
    await expect.poll(() => planned.textContent(), patient).toBe('2011-01-13 143339.jpg');

    await app.page.getByRole('button', { name: '执行改名' }).click();
    expect((await answer(app, '确定')).title).toBe('确认重命名');
    // The result offers to take the run back.
    expect(await answer(app, '撤销')).toEqual({ title: '重命名完成', text: '已成功重命名 2 个文件' });
    const renamed = ['2011-01-13 143339.jpg', '2021-03-04 050607.jpg', 'DSC 7.jpg'];
    expect(readdirSync(dir).sort()).toEqual(renamed);

    const confirmation = await answer(app, '确定');
    expect(confirmation.title).toBe('确认撤销');
    expect(confirmation.text).toMatch(/^即将撤销重命名（\d{4}-\d\d-\d\d \d\d:\d\d:\d\d）：\n/);
    expect(confirmation.text).toContain(`文件夹 ${dir} 中的 2 个文件将恢复`);
    expect(await answer(app, '确定')).toEqual({ title: '撤销完成', text: '已撤销 2 个文件' });

    expect(readdirSync(dir).sort()).toEqual(before);
    expect(readFileSync(join(dir, 'IMG_0001.jpg'))).toEqual(bytes('iphone'));
    expect(readFileSync(join(dir, 'keep.jpg'))).toEqual(bytes('tiny'));
    await expectListed(app.page, before, dir);
  });

  it('"撤销已完成的部分" after a run that failed midway takes back what was done', async (ctx) => {
    const dir = folder([
      { name: 'a.jpg', from: 'tiny', mtime: '2020-01-01 00:00:00' },
      { name: 'b.jpg', from: 'canon', mtime: LATER },
      { name: 'c.jpg', from: 'tiny', mtime: '2020-01-03 00:00:00' },
    ]);
    // An immutable file cannot be renamed, not even by root: the run passes
    // its checks and stops at that file.
    const stuck = join(dir, 'b.jpg');
    if (spawnSync('chattr', ['+i', stuck]).status !== 0) ctx.skip();
    try {
      app = await startApp({ settings: { last_folder: dir } });
      await expectListed(app.page, ['a.jpg', 'b.jpg', 'c.jpg'], dir);
      await app.page.getByRole('button', { name: '执行改名' }).click();
      expect((await answer(app, '确定')).title).toBe('确认重命名');
      const failed = await answer(app, '撤销已完成的部分');
      expect(failed.title).toBe('重命名失败');
      expect(failed.text).toMatch(/^已完成 1 个，失败于 b\.jpg: /);
      expect(readdirSync(dir).sort()).toEqual(['2020-01-01 000000.jpg', 'b.jpg', 'c.jpg']);

      const confirmation = await answer(app, '确定');
      expect(confirmation.title).toBe('确认撤销');
      // What changes back is the one file done, not the three of the batch.
      expect(confirmation.text).toMatch(/^即将撤销重命名中已完成的部分（.+）：\n/);
      expect(confirmation.text).toContain(`文件夹 ${dir} 中的 1 个文件将恢复`);
      expect(await answer(app, '确定')).toEqual({ title: '撤销完成', text: '已撤销 1 个文件' });
      expect(readdirSync(dir).sort()).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
      await expectListed(app.page, ['a.jpg', 'b.jpg', 'c.jpg'], dir);
    } finally {
      spawnSync('chattr', ['-i', stuck]);
    }
  });

  it('Ctrl+Z after a move brings the files back, only in the folder moved from; with nothing left to undo it says so', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'canon' },
      { name: 'b.jpg', from: 'sony' },
      { name: 'c.jpg', from: 'tiny' },
    ]);
    const target = folder([]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg', 'b.jpg', 'c.jpg'], dir);
    await row(app.page, join(dir, 'c.jpg')).getByRole('checkbox').click();

    await app.server.pushPicker(target);
    await app.page.getByRole('button', { name: '移动选中文件到指定文件夹' }).click();
    expect(await answer(app, '确定')).toEqual({ title: '确认移动', text: `即将移动 2 个文件到:\n${target}\n是否继续？` });
    expect((await answer(app, '确定')).title).toBe('移动完成');
    expect(readdirSync(target).sort()).toEqual(['a.jpg', 'b.jpg']);
    await expectListed(app.page, ['c.jpg'], dir);

    // In the folder the files went to, the move is not that folder's batch.
    await app.server.pushPicker(target);
    await app.page.getByRole('button', { name: '选择文件夹' }).click();
    await expectListed(app.page, ['a.jpg', 'b.jpg'], target);
    await app.page.locator('body').press('Control+z');
    expect(await answer(app, '确定')).toEqual({ title: '提示', text: `文件夹 ${target} 中没有可撤销的操作` });
    await app.server.pushPicker(dir);
    await app.page.getByRole('button', { name: '选择文件夹' }).click();
    await expectListed(app.page, ['c.jpg'], dir);

    await app.page.locator('body').press('Control+z');
    const confirmation = await answer(app, '确定');
    expect(confirmation.title).toBe('确认撤销');
    expect(confirmation.text).toMatch(new RegExp(`^即将撤销移动（.+）：\n文件夹 ${dir} 中的 2 个文件将恢复`));
    expect(await answer(app, '确定')).toEqual({ title: '撤销完成', text: '已撤销 2 个文件' });

    expect(readdirSync(target)).toEqual([]);
    expect(readdirSync(dir).sort()).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    expect(readFileSync(join(dir, 'a.jpg'))).toEqual(bytes('canon'));
    expect(readFileSync(join(dir, 'b.jpg'))).toEqual(bytes('sony'));
    await expectListed(app.page, ['a.jpg', 'b.jpg', 'c.jpg'], dir);

    // The move is undone and the undo itself is not taken back by Ctrl+Z.
    await app.page.locator('body').press('Control+z');
    expect(await answer(app, '确定')).toEqual({ title: '提示', text: `文件夹 ${dir} 中没有可撤销的操作` });
  });

  it('"撤销" after a delete restores the file from the trash', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'tiny' },
      { name: 'b.jpg', from: 'canon' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    await expectListed(app.page, ['a.jpg', 'b.jpg'], dir);
    await row(app.page, join(dir, 'a.jpg')).getByRole('checkbox').click();
    await app.page.getByRole('button', { name: '删除选中文件' }).click();
    expect(await answer(app, '确定')).toEqual({ title: '确认删除', text: '即将删除 1 个文件到回收站，是否继续？' });
    expect(await answer(app, '撤销')).toEqual({ title: '删除完成', text: '已成功删除 1 个文件' });
    expect((await answer(app, '确定')).text).toMatch(new RegExp(`^即将撤销删除（.+）：\n文件夹 ${dir} 中的 1 个文件`));
    expect(await answer(app, '确定')).toEqual({ title: '撤销完成', text: '已撤销 1 个文件' });
    expect(readdirSync(dir).sort()).toEqual(['a.jpg', 'b.jpg']);
    expect(readFileSync(join(dir, 'b.jpg'))).toEqual(bytes('canon'));
    expect(readdirSync(join(app.home.env.XDG_DATA_HOME, 'Trash', 'files'))).toEqual([]);
    await expectListed(app.page, ['a.jpg', 'b.jpg'], dir);
  });
});

describe('recovery at start', () => {
  it('shows what a half-done batch left: the file settled and the one that is gone', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'canon' },
      { name: 'c.jpg', from: 'sony' },
    ]);
    const target = folder([]);
    // A real move, journaled by a first server; then its end mark is cut off,
    // as if the process had died before it, with a.jpg still under its old
    // name and c.jpg lost.
    const home = makeHome();
    const first = await startDevServer({ home });
    const moved = await first.ipc('move_files', { paths: [join(dir, 'a.jpg'), join(dir, 'c.jpg')], targetFolder: target });
    await first.stop({ keepHome: true });
    expect(moved.status).toBe(200);
    const journals = join(home.env.XDG_STATE_HOME, 'com.wendmoor.tidelark', 'journal');
    const [journal] = readdirSync(journals).filter((n) => n.endsWith('.journal'));
    const lines = readFileSync(join(journals, journal!), 'utf8').split('\n');
    while (lines.length > 0 && (lines.at(-1) === '' || /^(mark|copy) /.test(lines.at(-1)!))) lines.pop();
    writeFileSync(join(journals, journal!), lines.join('\n') + '\n');
    renameSync(join(target, 'a.jpg'), join(dir, 'a.jpg'));
    rmSync(join(target, 'c.jpg'));

    app = await startApp({ home });
    const shown = await answer(app, '确定');
    expect(shown.title).toBe('恢复未完成的操作');
    expect(shown.text).toMatch(/^上次未完成的操作已整理，恢复了 1 个文件。\n\n以下 1 个文件未能处理，已保持原样：\n/);
    expect(shown.text).toContain('c.jpg');
    // Recovery took a.jpg forward to where the batch was sending it.
    expect(readdirSync(target)).toEqual(['a.jpg']);
    expect(readFileSync(join(target, 'a.jpg'))).toEqual(bytes('canon'));
    expect(readdirSync(dir)).toEqual([]);
  });
});

describe('progress', () => {
  it('a run of more than 200 files shows a bar with done/total until it ends', async () => {
    const files = Array.from({ length: 240 }, (_, i) => ({
      name: `p${String(i).padStart(3, '0')}.jpg`,
      from: 'tiny',
      mtime: `2020-01-01 00:${String(Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`,
    }));
    const dir = folder(files);
    app = await startApp({
      settings: { last_folder: dir, show_thumbnail: false },
      // The run's request is held back a moment so the bar can be seen whatever the machine's speed.
      prepare: (page) =>
        page.route('**/ipc/move_files', async (route) => {
          await new Promise((resolve) => setTimeout(resolve, 1500));
          await route.continue();
        }),
    });
    await expect.poll(() => app!.page.getByTestId('list-title').textContent().catch(() => ''), patient).toBe('文件列表 (240)');
    const target = folder([]);
    await app.server.pushPicker(target);
    await app.page.getByRole('button', { name: '移动选中文件到指定文件夹' }).click();
    expect((await answer(app, '确定')).title).toBe('确认移动');
    const bar = app.page.getByTestId('batch-progress');
    await expect.poll(() => bar.textContent().catch(() => ''), patient).toMatch(/^移动中 \d+\/240$/);
    expect(await answer(app, '确定')).toEqual({ title: '移动完成', text: `已成功移动 240 个文件到:\n${target}` });
    expect(await bar.count()).toBe(0);
    expect(app.calls).toContain('batch_progress');
    expect(readdirSync(target)).toHaveLength(240);
  });
});
