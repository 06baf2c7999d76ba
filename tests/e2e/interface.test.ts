// What a new user trips over, the keyboard paths and the in-window preview,
// against the real dev server and real files.
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import {
  dialogText,
  expectListed,
  makeFolder,
  patient,
  removeFolder,
  row,
  startApp,
  storedSettings,
  tickedPaths,
  type App,
} from './support/view.ts';

let app: App | undefined;
const folders: string[] = [];

afterEach(async () => {
  await app?.stop();
  app = undefined;
  for (const dir of folders.splice(0)) removeFolder(dir);
});

function folder(...args: Parameters<typeof makeFolder>): string {
  const dir = makeFolder(...args);
  if (!args[1]) folders.push(dir);
  return dir;
}

/** Where keyboard focus is: the region and a short description of the element. */
async function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return 'body';
    const region = el.closest('[data-testid=path-bar]')
      ? 'path'
      : el.closest('aside')
        ? 'panel'
        : el.closest('header')
          ? 'top'
          : el.closest('[data-testid=file-table]')
            ? 'table'
            : el.closest('[data-testid=list-header]')
              ? 'list'
              : el.closest('[data-testid=filter-bar]')
                ? 'filters'
                : 'other';
    return `${region}:${el.getAttribute('data-tree-path') ?? el.getAttribute('aria-label') ?? el.textContent?.trim()}`;
  });
}

const cameraFolder = () =>
  folder([
    { name: 'IMG_1.jpg', from: 'canon' },
    { name: 'IMG_2.jpg', from: 'nikon' },
    { name: 'IMG_3.jpg', from: 'iphone' },
    { name: 'clip.mov', from: 'mov' },
  ]);

describe('stale or misleading views', () => {
  it('the tree shows the year folders an archive run made, and refresh lists new sub-folders', async () => {
    const dir = cameraFolder();
    app = await startApp({ settings: { last_folder: dir } });
    const { page } = app;
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg', 'clip.mov'], dir);
    const treeRows = () =>
      page.locator('[data-tree-path]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-tree-path')));
    await expect.poll(treeRows, patient).toEqual([dir]);

    await page.getByRole('button', { name: '归档', exact: true }).click();
    await page.getByRole('button', { name: '执行归档' }).click();
    await page.getByRole('alertdialog', { name: '确认归档' }).getByRole('button', { name: '确定' }).click();
    await page.getByRole('dialog', { name: '归档完成' }).getByRole('button', { name: '确定' }).click();
    await expect.poll(async () => (await treeRows()).length, patient).toBeGreaterThan(1);
    const years = (await treeRows()).slice(1);
    for (const year of years) expect(year).toMatch(new RegExp(`^${dir}/\\d{4}$`));

    mkdirSync(join(dir, 'made-later'));
    await page.getByRole('button', { name: '刷新当前文件夹' }).click();
    await expect.poll(treeRows, patient).toContain(join(dir, 'made-later'));
  });

  it('a folder that is gone says so and offers to leave the recent list', async () => {
    const gone = folder([{ name: 'a.jpg', from: 'tiny' }]);
    const empty = folder([]);
    app = await startApp({ settings: { last_folder: gone, recent_folders: [gone, empty] } });
    const { page } = app;
    await expectListed(page, ['a.jpg'], gone);
    rmSync(gone, { recursive: true });
    await page.getByRole('button', { name: '刷新当前文件夹' }).click();
    await expect.poll(() => page.getByTestId('empty-text').textContent(), patient).toBe('文件夹不存在或无法读取');

    await page.getByRole('button', { name: '从最近访问中移除' }).click();
    const panel = page.getByTestId('folder-panel');
    await expect.poll(() => panel.locator(`[role=button][title="${gone}"]`).count(), patient).toBe(0);
    // The list on the page changes first; the settings file is written after it.
    await expect.poll(async () => (await storedSettings(app!)).recent_folders, patient).toEqual([empty]);
    expect((await storedSettings(app)).last_folder).toBeNull();

    // An empty folder still reads as empty.
    await panel.locator(`[role=button][title="${empty}"]`).click();
    await expect.poll(() => page.getByTestId('empty-text').textContent(), patient).toBe('该文件夹下无文件');
    expect(await page.getByRole('button', { name: '从最近访问中移除' }).count()).toBe(0);
  });

  it('files on disk the list leaves out are counted, with why, and RAW photos can be listed from there', async () => {
    const dir = folder([
      { name: 'IMG_1.jpg', from: 'canon' },
      { name: 'IMG_1.CR2', text: 'raw twin' },
      { name: 'IMG_2.CR2', text: 'a lone raw' },
      { name: 'lone.xmp', text: '<x:xmpmeta/>' },
      { name: 'notes.txt', text: 'not media' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    const { page } = app;
    await expectListed(page, ['IMG_1.jpg'], dir);
    const hint = page.getByTestId('unlisted');
    await expect.poll(() => hint.textContent(), patient).toContain('另有 1 个 RAW/HEIF 照片未列出');
    expect(await hint.textContent()).toContain('1 个附属文件（XMP/AAE/THM）没有对应的照片，未列出');
    await hint.getByRole('button', { name: '列出这些照片' }).click();
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.CR2'], dir);
    expect((await storedSettings(app)).include_raw_files).toBe(true);
    await expect.poll(() => hint.textContent(), patient).not.toContain('RAW/HEIF');
    expect(await hint.textContent()).toContain('1 个附属文件');
  });

  it('a new list starts at its top', async () => {
    const many = folder(Array.from({ length: 60 }, (_, i) => ({ name: `p${String(i).padStart(2, '0')}.jpg`, from: 'tiny' })));
    const other = folder(Array.from({ length: 60 }, (_, i) => ({ name: `q${String(i).padStart(2, '0')}.jpg`, from: 'tiny' })));
    app = await startApp({ settings: { last_folder: many, recent_folders: [other], show_thumbnail: false } });
    const { page } = app;
    const table = page.getByTestId('file-table');
    await expect.poll(() => table.locator('[data-path]').count(), patient).toBeGreaterThan(0);
    await table.evaluate((el) => (el.scrollTop = 1500));
    await expect.poll(() => table.evaluate((el) => el.scrollTop), patient).toBeGreaterThan(1000);
    await page.getByTestId('folder-panel').locator(`[role=button][title="${other}"]`).click();
    await expect.poll(() => page.locator(`[data-path="${join(other, 'q00.jpg')}"]`).count(), patient).toBe(1);
    expect(await table.evaluate((el) => el.scrollTop)).toBe(0);
  });

  it('a thumbnail size saved in the settings applies to the list at once', async () => {
    const dir = cameraFolder();
    app = await startApp({ settings: { last_folder: dir, thumbnail_size: 'small' } });
    const { page } = app;
    const cell = page.locator(`[data-thumb="${join(dir, 'IMG_1.jpg')}"]`);
    await expect.poll(() => cell.evaluate((el) => el.getBoundingClientRect().width), patient).toBe(40);
    await page.getByRole('button', { name: '设置' }).click();
    await page.getByRole('navigation').getByRole('button', { name: '缩略图', exact: true }).click();
    await page.getByRole('radio', { name: '大' }).click();
    await page.getByRole('button', { name: '保存' }).click();
    await page.getByText('已保存').waitFor();
    await page.getByRole('button', { name: '返回' }).click();
    await expect.poll(() => cell.evaluate((el) => el.getBoundingClientRect().width), patient).toBe(72);
    const rowHeight = await row(page, join(dir, 'IMG_1.jpg')).evaluate((el) => el.getBoundingClientRect().height);
    expect(rowHeight).toBeGreaterThanOrEqual(72);
  });
});

describe('controls that explain themselves', () => {
  it('"执行改名" is off with nothing ticked; "-", marks, badges and edited names are explained', async () => {
    const dir = folder([
      { name: '2024-01-02 030405.jpg', from: 'noExif', mtime: '2024-01-02 03:04:06' },
      { name: 'IMG_2.jpg', from: 'canon' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    const { page } = app;
    await expectListed(page, ['2024-01-02 030405.jpg', 'IMG_2.jpg'], dir);
    const execute = page.getByRole('button', { name: '执行改名' });
    expect(await execute.isDisabled()).toBe(false);
    await page.getByRole('checkbox', { name: '全选' }).click();
    expect(await tickedPaths(page)).toEqual([]);
    await expect.poll(() => execute.isDisabled(), patient).toBe(true);

    // The marks column has a header whose tooltip explains the marks; each mark has its own.
    const header = page.getByRole('columnheader', { name: '比较' });
    expect(await header.getAttribute('title')).toContain('≈ 相差在容差之内');
    const mark = row(page, join(dir, '2024-01-02 030405.jpg')).locator('[data-col=mark]');
    expect(await mark.textContent()).toBe('≈');
    expect(await mark.getAttribute('title')).toBe('新旧文件名的时间相差在容差之内');
    expect(await page.locator('[data-badge=original]').first().getAttribute('title')).toBe('EXIF 原始拍摄时间');
    // The legend opens from the keyboard and explains every badge, colour and mark.
    await page.getByTestId('legend').focus();
    await page.keyboard.press('Enter');
    const legend = page.getByRole('dialog', { name: '图例' });
    const explained = await legend.innerText();
    for (const line of ['EXIF 原始拍摄时间', 'EXIF 文件时间（DateTime）', 'Apple 媒体创建时间', 'QuickTime 创建时间', '3GP 本地时间',
      '原文件名也显示为橙色', '手动修改', '已补零', 'RAW 文件', '实况照片的视频', 'XMP 附属文件', 'Ctrl+Z']) {
      expect(explained, line).toContain(line);
    }
    // The two "M" badges differ in more than colour.
    const shapes = await legend.locator('[data-badge=media], [data-badge=mvhd]').evaluateAll((els) =>
      els.map((el) => getComputedStyle(el).boxShadow),
    );
    expect(shapes[0]).not.toBe(shapes[1]);
    await page.keyboard.press('Escape');
    expect(await legend.count()).toBe(0);
    expect(await focused(page)).toBe('list:图例');

    // A hand-edited name is not drawn red, and differs from a proposed one in more than colour.
    await row(page, join(dir, 'IMG_2.jpg')).locator('[data-col=new-name] button').click();
    await page.getByRole('textbox', { name: '新文件名' }).fill('by hand.jpg');
    await page.keyboard.press('Enter');
    const edited = row(page, join(dir, 'IMG_2.jpg')).locator('[data-manual=true]');
    await expect.poll(() => edited.textContent(), patient).toBe('by hand.jpg');
    const colour = await edited.evaluate((el) => getComputedStyle(el).color);
    const red = await page.evaluate(() => {
      const probe = document.createElement('span');
      probe.className = 'text-red-500';
      document.body.append(probe);
      const c = getComputedStyle(probe).color;
      probe.remove();
      return c;
    });
    expect(colour).not.toBe(red);
    expect(await edited.evaluate((el) => getComputedStyle(el).fontStyle)).toBe('italic');
    const proposed = row(page, join(dir, '2024-01-02 030405.jpg')).locator('[data-col=new-name] button');
    expect(await proposed.evaluate((el) => getComputedStyle(el).fontStyle)).toBe('normal');

    // By file name, a name without a date shows "-" and says why.
    await page.getByRole('combobox', { name: '重命名方式' }).selectOption('ByFileName');
    const dash = row(page, join(dir, 'IMG_2.jpg')).locator('[data-col=new-name] button');
    await expect.poll(() => dash.textContent(), patient).toBe('-');
    expect(await dash.getAttribute('title')).toBe('文件名中没有找到日期');
    expect(await row(page, join(dir, 'IMG_2.jpg')).locator('[data-col=mark]').getAttribute('title')).toBe(
      '文件名中没有找到日期',
    );
  });

  it('the confirmation says how many files are named after their modified time', async () => {
    const dir = folder([
      { name: 'a.jpg', from: 'noExif', mtime: '2020-05-06 07:08:09' },
      { name: 'b.jpg', from: 'noExif', mtime: '2021-05-06 07:08:09' },
      { name: 'c.jpg', from: 'canon' },
    ]);
    app = await startApp({ settings: { last_folder: dir } });
    const { page } = app;
    await expectListed(page, ['a.jpg', 'b.jpg', 'c.jpg'], dir);
    await page.getByRole('button', { name: '执行改名' }).click();
    const { title, text } = await dialogText(page);
    expect(title).toBe('确认重命名');
    expect(text).toBe(
      '即将重命名 3 个文件，是否继续？\n\n其中 2 个文件将按修改时间命名（没有拍摄时间或已选用修改时间）。',
    );
  });

  it('the name editor refuses "/" while it is typed', async () => {
    const dir = folder([{ name: 'IMG_1.jpg', from: 'canon' }]);
    app = await startApp({ settings: { last_folder: dir } });
    const { page } = app;
    await expectListed(page, ['IMG_1.jpg'], dir);
    const cell = row(page, join(dir, 'IMG_1.jpg')).locator('[data-col=new-name]');
    const planned = await cell.locator('button').textContent();
    await cell.locator('button').click();
    const field = page.getByRole('textbox', { name: '新文件名' });
    await field.fill('sub/x.jpg');
    expect(await page.getByRole('alert').textContent()).toBe('文件名不能包含 "/"');
    expect(await field.getAttribute('aria-invalid')).toBe('true');
    await page.keyboard.press('Enter');
    expect(await field.count()).toBe(1);
    await field.fill('x.jpg');
    expect(await page.getByRole('alert').count()).toBe(0);
    await field.fill('a/b');
    await page.locator('[data-testid=list-title]').click();
    await expect.poll(() => cell.locator('button').textContent(), patient).toBe(planned);
  });
});

describe('layout', () => {
  it.each(['liubai', 'mudan'])('fits 800 x 600 in the %s theme', async (theme) => {
    const dir = cameraFolder();
    app = await startApp({ settings: { last_folder: dir, theme }, viewport: { width: 800, height: 600 } });
    const { page } = app;
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg', 'clip.mov'], dir);
    // Nothing of the page runs past the window; the table scrolls sideways instead.
    expect(await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight])).toEqual([
      800, 600,
    ]);
    const table = page.getByTestId('file-table');
    const size = await table.evaluate((el) => {
      const box = el.getBoundingClientRect();
      return { right: box.right, bottom: box.bottom, scrolls: el.scrollWidth > el.clientWidth };
    });
    expect(size.right).toBeLessThanOrEqual(800);
    expect(size.bottom).toBeLessThanOrEqual(600);
    for (const name of ['执行改名', '智能分析', '设置', '删除选中文件']) {
      const box = await page.getByRole('button', { name }).boundingBox();
      expect(box!.x + box!.width, name).toBeLessThanOrEqual(800);
    }
    // The new name gets its width first: a whole dated name is never cut, even with the panel open.
    const newName = row(page, join(dir, 'IMG_1.jpg')).locator('[data-col=new-name] button');
    await expect.poll(() => newName.textContent(), patient).toMatch(/^\d{4}-\d\d-\d\d \d{6}\.jpg$/);
    const cut = (el: Element) => el.scrollWidth > el.clientWidth;
    expect(await newName.evaluate(cut)).toBe(false);
    // Folding the panel away leaves room for every column: nothing scrolls sideways.
    await page.getByRole('button', { name: '收起文件夹面板' }).click();
    expect(await page.locator('aside').isVisible()).toBe(false);
    const sizeCell = row(page, join(dir, 'IMG_1.jpg')).locator('[data-col=size]');
    await expect.poll(async () => (await sizeCell.boundingBox())!.x + (await sizeCell.boundingBox())!.width, patient).toBeLessThanOrEqual(800);
    expect(await table.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
    if (process.env.TIDELARK_SCREENSHOTS) {
      await page.screenshot({ path: join(process.env.TIDELARK_SCREENSHOTS, `main-${theme}-800x600-folded.png`) });
      await page.getByTestId('legend').click();
      await page.screenshot({ path: join(process.env.TIDELARK_SCREENSHOTS, `legend-${theme}.png`) });
      await page.keyboard.press('Escape');
      await table.focus();
      await page.keyboard.press('Delete');
      await page.getByRole('alertdialog').waitFor();
      await page.screenshot({ path: join(process.env.TIDELARK_SCREENSHOTS, `confirm-${theme}.png`) });
      await page.keyboard.press('Escape');
    }
    await page.getByRole('button', { name: '展开文件夹面板' }).click();
    expect(await page.locator('aside').isVisible()).toBe(true);
    if (process.env.TIDELARK_SCREENSHOTS) {
      // For a look by eye: the layout, then the focus ring on the table and a tree row.
      await page.screenshot({ path: join(process.env.TIDELARK_SCREENSHOTS, `main-${theme}-800x600.png`) });
      await table.focus();
      await page.keyboard.press('ArrowDown');
      await page.screenshot({ path: join(process.env.TIDELARK_SCREENSHOTS, `focus-table-${theme}.png`) });
      await page.locator(`[data-tree-path="${dir}"]`).focus();
      await page.keyboard.press('Tab');
      await page.keyboard.press('Shift+Tab');
      await page.screenshot({ path: join(process.env.TIDELARK_SCREENSHOTS, `focus-tree-${theme}.png`) });
    }

    // The empty list's text sits in the middle of what is seen.
    await page.getByRole('button', { name: '视频' }).click();
    await page.getByRole('button', { name: '仅显示已选' }).click();
    await row(page, join(dir, 'clip.mov')).getByRole('checkbox').click();
    const text = page.getByTestId('empty-text');
    await expect.poll(() => text.textContent(), patient).toBe('该文件夹下无文件');
    const [textBox, tableBox] = [await text.boundingBox(), await table.boundingBox()];
    expect(Math.abs(textBox!.x + textBox!.width / 2 - (tableBox!.x + tableBox!.width / 2))).toBeLessThan(20);
  });
});

describe('keyboard', () => {
  it('Tab goes path bar, folder panel, tabs, table; the tree is one stop and arrows move in it', async () => {
    const root = cameraFolder();
    for (const sub of ['a/deep', 'b', 'c']) mkdirSync(join(root, sub), { recursive: true });
    makeFolder([{ name: 'in-b.jpg', from: 'tiny' }], root, 'b');
    app = await startApp({ settings: { last_folder: root } });
    const { page } = app;
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg', 'clip.mov'], root);
    await expect.poll(() => page.locator('[data-tree-path]').count(), patient).toBe(4);

    const regions: string[] = [];
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    for (let i = 0; i < 30; i++) {
      await page.keyboard.press('Tab');
      const now = await focused(page);
      regions.push(now);
      if (now.startsWith('table:')) break;
    }
    const order = regions.map((r) => r.split(':')[0]).filter((r, i, all) => i === 0 || all[i - 1] !== r);
    expect(order).toEqual(['path', 'panel', 'top', 'list', 'table']);
    expect(regions).toContain('list:图例');
    // One stop for the whole tree.
    expect(regions.filter((r) => r.startsWith(`panel:${root}`)).length).toBe(1);

    // Back into the tree: down to "b", Enter lists it.
    await page.locator(`[data-tree-path="${root}"]`).focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await focused(page)).toBe(`panel:${join(root, 'b')}`);
    await page.keyboard.press('Enter');
    await expectListed(page, ['in-b.jpg'], join(root, 'b'));
    // Right opens a folder's node and lists it; left closes it again.
    await page.keyboard.press('ArrowUp');
    expect(await focused(page)).toBe(`panel:${join(root, 'a')}`);
    const a = page.locator(`[data-tree-path="${join(root, 'a')}"]`);
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => page.locator(`[data-tree-path="${join(root, 'a', 'deep')}"]`).count(), patient).toBe(1);
    expect(await a.getAttribute('data-expanded')).toBe('true');
    await page.keyboard.press('ArrowLeft');
    await expect.poll(() => a.getAttribute('data-expanded'), patient).toBe('false');
  });

  it('the table: arrows move, Enter ticks, F2 edits, Delete asks before trashing the highlighted file', async () => {
    const dir = cameraFolder();
    app = await startApp({ settings: { last_folder: dir } });
    const { page } = app;
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg', 'clip.mov'], dir);
    const table = page.getByTestId('file-table');
    await table.focus();
    const activeRow = () => page.locator('[data-active=true][data-path]').getAttribute('data-path');
    expect(await activeRow()).toBe(join(dir, 'IMG_1.jpg'));
    await page.keyboard.press('ArrowDown');
    expect(await activeRow()).toBe(join(dir, 'IMG_2.jpg'));
    await page.keyboard.press('End');
    expect(await activeRow()).toBe(join(dir, 'clip.mov'));
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');

    await page.keyboard.press('Enter');
    expect(await tickedPaths(page)).toEqual([join(dir, 'IMG_1.jpg'), join(dir, 'IMG_3.jpg'), join(dir, 'clip.mov')]);

    await page.keyboard.press('F2');
    const field = page.getByRole('textbox', { name: '新文件名' });
    await field.waitFor();
    expect(await row(page, join(dir, 'IMG_2.jpg')).getByRole('textbox').count()).toBe(1);
    await page.keyboard.press('Escape');
    expect(await field.count()).toBe(0);
    await expect.poll(() => focused(page), patient).toMatch(/^table:/);

    // Delete: the highlighted row only, though three others are ticked.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Delete');
    const { title, text } = await dialogText(page);
    expect([title, text]).toEqual(['确认删除', '即将删除 "IMG_3.jpg"到回收站，是否继续？']);
    // Keyboard alone: the safe button has the focus, Tab stays in the dialog, Escape cancels.
    expect(await focused(page)).toBe('other:取消');
    const stops: string[] = [];
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      stops.push(await focused(page));
    }
    expect(stops).toEqual(['other:确定', 'other:取消', 'other:确定', 'other:取消', 'other:确定']);
    await page.keyboard.press('Escape');
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    expect(await focused(page)).toMatch(/^table:/);
    // Enter right away takes the safe choice.
    await page.keyboard.press('Delete');
    await page.getByRole('alertdialog').waitFor();
    await page.keyboard.press('Enter');
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    expect(existsSync(join(dir, 'IMG_3.jpg'))).toBe(true);
    // Tab to "确定" and Enter: the file goes; the result dialog closes with Enter too.
    await page.keyboard.press('Delete');
    await page.getByRole('alertdialog').waitFor();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    const result = page.getByRole('dialog', { name: '删除完成' });
    await result.waitFor();
    expect(await focused(page)).toBe('other:确定');
    await page.keyboard.press('Enter');
    expect(await result.count()).toBe(0);
    await expect.poll(() => focused(page), patient).toMatch(/^table:/);
    expect(existsSync(join(dir, 'IMG_3.jpg'))).toBe(false);
    expect(existsSync(join(dir, 'IMG_1.jpg'))).toBe(true);
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'clip.mov'], dir);
    expect(await tickedPaths(page)).toEqual([join(dir, 'IMG_1.jpg'), join(dir, 'clip.mov')]);
  });

  it('icon buttons and thumbnails have names', async () => {
    const dir = cameraFolder();
    app = await startApp({ settings: { last_folder: dir } });
    const { page } = app;
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg', 'clip.mov'], dir);
    const unnamed = await page.evaluate(() =>
      [...document.querySelectorAll('button, [role=button]')]
        .filter((b) => !(b.getAttribute('aria-label') || b.textContent?.trim()))
        .map((b) => b.outerHTML.slice(0, 80)),
    );
    expect(unnamed).toEqual([]);
    const img = page.locator(`[data-thumb="${join(dir, 'IMG_1.jpg')}"] img`);
    await expect.poll(() => img.getAttribute('alt'), patient).toBe('IMG_1.jpg');
  });
});

describe('preview', () => {
  it('Space or a double click shows a photo large; arrows step over videos, Escape closes', async () => {
    const dir = cameraFolder();
    app = await startApp({ settings: { last_folder: dir } });
    const { page } = app;
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg', 'clip.mov'], dir);
    await page.getByTestId('file-table').focus();
    await page.keyboard.press(' ');
    const preview = page.getByTestId('preview');
    await preview.waitFor();
    expect(await page.getByTestId('preview-name').textContent()).toBe('IMG_1.jpg');
    expect(await page.getByTestId('preview-position').textContent()).toBe('1 / 3');
    const image = page.getByTestId('preview-image');
    // Larger than a thumbnail, no larger than the screen-sized box.
    await expect.poll(() => image.evaluate((el: HTMLImageElement) => el.naturalWidth), patient).toBeGreaterThan(120);
    expect(await image.evaluate((el: HTMLImageElement) => Math.max(el.naturalWidth, el.naturalHeight))).toBeLessThanOrEqual(1920);
    expect(app.calls).toContain('get_preview');

    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    expect(await page.getByTestId('preview-name').textContent()).toBe('IMG_3.jpg');
    await page.keyboard.press('ArrowRight');
    expect(await page.getByTestId('preview-name').textContent()).toBe('IMG_3.jpg');
    await page.keyboard.press('ArrowLeft');
    expect(await page.getByTestId('preview-name').textContent()).toBe('IMG_2.jpg');
    // Delete does nothing while the preview is up.
    await page.keyboard.press('Delete');
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    await page.keyboard.press('Escape');
    expect(await preview.count()).toBe(0);
    await expect.poll(() => focused(page), patient).toMatch(/^table:/);

    await row(page, join(dir, 'IMG_3.jpg')).locator('[data-col=size]').dblclick();
    await preview.waitFor();
    expect(await page.getByTestId('preview-name').textContent()).toBe('IMG_3.jpg');
    await page.getByRole('button', { name: '关闭' }).click();
    // A double click on a thumbnail opens the preview and leaves it open.
    await page.locator(`[data-thumb="${join(dir, 'IMG_1.jpg')}"]`).dblclick();
    await preview.waitFor();
    await page.waitForTimeout(300);
    expect(await preview.count()).toBe(1);
    expect(await page.getByTestId('preview-name').textContent()).toBe('IMG_1.jpg');
    // A click of its own on the dark background still closes it.
    await preview.click({ position: { x: 5, y: 300 } });
    expect(await preview.count()).toBe(0);
    // A video opens no preview.
    await row(page, join(dir, 'clip.mov')).locator('[data-col=size]').dblclick();
    expect(await preview.count()).toBe(0);
  });

  it('a folder dropped onto the page opens; a dropped file opens its folder', async () => {
    const dir = cameraFolder();
    const sub = makeFolder([{ name: 'inner.jpg', from: 'tiny' }], dir, 'inner');
    app = await startApp();
    const { page } = app;
    const drop = (uri: string) =>
      page.evaluate((list) => {
        const data = new DataTransfer();
        data.setData('text/uri-list', list);
        for (const type of ['dragenter', 'dragover', 'drop']) {
          window.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
        }
      }, uri);
    await drop(`file://${encodeURI(dir)}\r\n`);
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'IMG_3.jpg', 'clip.mov'], dir);
    await drop(`file://${encodeURI(join(sub, 'inner.jpg'))}\r\n`);
    await expectListed(page, ['inner.jpg'], sub);
    await expect.poll(async () => (await storedSettings(app!)).last_folder, patient).toBe(sub);
  });
});
