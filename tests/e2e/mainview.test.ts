// The main window against the real dev server: start-up, opening folders, the
// folder panel, the path bar, the settings saves and the themes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  expectListed,
  makeFolder,
  removeFolder,
  row,
  shownPaths,
  startApp,
  storedSettings,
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

function folder(...args: Parameters<typeof makeFolder>): string {
  const dir = makeFolder(...args);
  if (!args[1]) folders.push(dir);
  return dir;
}

/** Sub-folders a, a/a1, a/a1/deep, b beside three photos. */
function treeFolder(): string {
  const root = folder([
    { name: 'IMG_1.jpg', from: 'canon' },
    { name: 'IMG_2.jpg', from: 'nikon' },
    { name: 'clip.mov', from: 'mov' },
  ]);
  for (const sub of ['a/a1/deep', 'a/a2', 'b']) mkdirSync(join(root, sub), { recursive: true });
  makeFolder([{ name: 'inner.jpg', from: 'tiny' }], root, 'a');
  return root;
}

const treeRow = (a: App, path: string) => a.page.locator(`[data-tree-path="${path}"]`);
const expander = (a: App, path: string) => treeRow(a, path).locator('button').first();

describe('start-up', () => {
  it('lists nothing on a first run without a last folder', async () => {
    app = await startApp();
    const { page } = app;
    await expect.poll(() => page.getByTestId('path-bar').textContent(), patient).toContain('未选择文件夹');
    await expect.poll(() => page.getByTestId('empty-row').textContent(), patient).toBe('请从左侧选择文件夹');
    expect(await page.getByText('当前文件夹').count()).toBe(0);
    expect(await page.getByText('最近访问').count()).toBe(0);
    expect(await page.getByRole('button', { name: '打开当前文件夹' }).isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: '刷新当前文件夹' }).isDisabled()).toBe(true);
    expect(app.calls).not.toContain('scan_files');
    expect(app.pageErrors).toEqual([]);
  });

  it('reopens the last selected folder, restores open tree nodes and shows five recent folders', async () => {
    const root = treeFolder();
    const selected = join(root, 'a');
    const recent = ['/r1', '/r2', '/r3', '/r4', '/r5', '/r6', '/r7'];
    app = await startApp({
      settings: {
        last_folder: root,
        last_selected_folder: selected,
        expanded_paths: [join(root, 'a')],
        recent_folders: [root, ...recent.slice(0, 4)],
      },
    });
    const { page } = app;
    await expectListed(page, ['inner.jpg'], selected);
    expect(await tickedPaths(page)).toEqual([join(selected, 'inner.jpg')]);
    await expect.poll(() => page.getByTestId('path-bar').locator('[data-segment]').last().textContent(), patient).toBe('a');

    // Recent rows: the stored list, at most five.
    const panel = page.getByTestId('folder-panel');
    await expect.poll(() => panel.locator('[title="/r4"]').count(), patient).toBe(1);

    // The restored node is open but unlisted: open chevron, no children until toggled.
    const a = join(root, 'a');
    await expect.poll(() => treeRow(app!, a).getAttribute('data-expanded'), patient).toBe('true');
    expect(await treeRow(app, join(a, 'a1')).count()).toBe(0);
    await expander(app, a).click();
    await expect.poll(() => treeRow(app!, join(a, 'a1')).count(), patient).toBe(1);
    expect(await treeRow(app, a).getAttribute('data-expanded')).toBe('true');
    expect(app.pageErrors).toEqual([]);
  });

  it('shows only the first five of seven stored recent folders', async () => {
    const recent = ['/r1', '/r2', '/r3', '/r4', '/r5', '/r6', '/r7'].map((p) => join(folder([]), p));
    app = await startApp({ settings: { recent_folders: recent } });
    const panel = app.page.getByTestId('folder-panel');
    await expect.poll(() => panel.locator(`[title="${recent[4]}"]`).count(), patient).toBe(1);
    expect(await panel.locator(`[title="${recent[5]}"]`).count()).toBe(0);
    expect(await panel.locator(`[title="${recent[6]}"]`).count()).toBe(0);
  });

  it('shows that the list is loading while a scan is under way', async () => {
    const dir = folder([{ name: 'a.jpg', from: 'canon' }]);
    app = await startApp();
    const { page, server } = app;
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/ipc/scan_files', async (route) => {
      const response = await route.fetch();
      await held;
      await route.fulfill({ response });
    });
    await server.pushPicker(dir);
    await page.getByRole('button', { name: '选择文件夹' }).click();
    await expect.poll(() => page.getByTestId('empty-row').textContent(), patient).toBe('加载中...');
    expect(await page.getByTestId('loading').isVisible()).toBe(true);
    expect(await page.getByTestId('file-table').getAttribute('aria-busy')).toBe('true');
    release();
    await expectListed(page, ['a.jpg'], dir);
    expect(await page.getByTestId('loading').count()).toBe(0);
  });

  it('opening another folder never shows the rows of the one left under its path, even when the old answer comes last', async () => {
    const first = folder([{ name: 'old.jpg', from: 'canon' }]);
    const second = folder([{ name: 'new.jpg', from: 'tiny' }]);
    const third = folder([{ name: 'third.jpg', from: 'tiny' }]);
    app = await startApp({ settings: { last_folder: first } });
    const { page, server } = app;
    await expectListed(page, ['old.jpg'], first);
    // The scan of `second` is held; `third` answers at once, then `second` late.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/ipc/scan_files', async (route) => {
      const response = await route.fetch();
      if (route.request().postData()?.includes(second)) await held;
      await route.fulfill({ response });
    });
    await server.pushPicker(second);
    await page.getByRole('button', { name: '选择文件夹' }).click();
    await expect.poll(() => page.getByTestId('empty-row').textContent(), patient).toBe('加载中...');
    expect(await shownPaths(page)).toEqual([]);
    await server.pushPicker(third);
    await page.getByRole('button', { name: '选择文件夹' }).click();
    await expectListed(page, ['third.jpg'], third);
    release();
    await page.waitForTimeout(500);
    expect(await shownPaths(page)).toEqual([join(third, 'third.jpg')]);
  });

  it('returning from the settings view lands on the rename tab and lists the last selected folder afresh', async () => {
    const root = treeFolder();
    const a = join(root, 'a');
    app = await startApp({ settings: { last_folder: root, last_selected_folder: a } });
    const { page } = app;
    await expectListed(page, ['inner.jpg'], a);
    // Another folder listed, a tick removed, the archive tab chosen.
    await page.locator(`[data-segment="${root}"]`).click();
    await expectListed(page, ['IMG_1.jpg', 'IMG_2.jpg', 'clip.mov'], root);
    await row(page, join(root, 'IMG_1.jpg')).getByRole('checkbox').click();
    await page.getByRole('button', { name: '归档', exact: true }).click();

    await page.getByRole('button', { name: '设置' }).click();
    await page.getByRole('button', { name: '返回' }).click();
    await expectListed(page, ['inner.jpg'], a);
    expect(await tickedPaths(page)).toEqual([join(a, 'inner.jpg')]);
    expect(await page.getByRole('button', { name: '执行改名' }).count()).toBe(1);
  });
});

describe('opening folders', () => {
  it('picks a folder through the picker: lists and ticks every file, records it as recent', async () => {
    const dir = folder([
      { name: 'IMG_10.jpg', from: 'canon' },
      { name: 'IMG_9.jpg', from: 'nikon' },
      { name: 'notes.txt', text: 'not media' },
    ]);
    app = await startApp();
    const { page, server } = app;

    // A dismissed picker changes nothing.
    await server.pushPicker(null);
    await page.getByRole('button', { name: '选择文件夹' }).click();
    await expect.poll(() => app!.calls.filter((c) => c === 'plugin:dialog|open').length, patient).toBe(1);
    expect(app.calls).not.toContain('scan_files');

    await server.pushPicker(dir);
    await page.getByRole('button', { name: '选择文件夹' }).click();
    await expectListed(page, ['IMG_9.jpg', 'IMG_10.jpg'], dir);
    expect(await tickedPaths(page)).toEqual([join(dir, 'IMG_9.jpg'), join(dir, 'IMG_10.jpg')]);
    await expect.poll(() => page.getByTestId('filter-summary').textContent(), patient).toBe('共 2 个文件，已选 2 个');

    await expect.poll(async () => (await storedSettings(app!)).last_folder, patient).toBe(dir);
    expect((await storedSettings(app)).recent_folders).toEqual([dir]);
    const panel = page.getByTestId('folder-panel');
    await expect.poll(() => panel.getByText('最近访问').count(), patient).toBe(1);
    expect(await panel.locator(`[title="${dir}"]`).count()).toBeGreaterThan(0);
  });

  it('a path-bar segment lists that folder and makes it the current one', async () => {
    const parent = folder([{ name: 'top.jpg', from: 'fuji' }]);
    const child = makeFolder([{ name: 'low.jpg', from: 'sony' }], parent, 'child');
    app = await startApp({ settings: { last_folder: child } });
    const { page } = app;
    await expectListed(page, ['low.jpg'], child);

    await page.locator(`[data-segment="${parent}"]`).click();
    await expectListed(page, ['top.jpg'], parent);
    expect(await tickedPaths(page)).toEqual([join(parent, 'top.jpg')]);
    await expect.poll(() => page.getByTestId('path-bar').locator('[data-segment]').last().textContent(), patient).toBe(
      parent.slice(parent.lastIndexOf('/') + 1),
    );

    // Refresh lists the folder the user sees, not the tree's root.
    makeFolder([{ name: 'later.jpg', from: 'tiny' }], parent, '.');
    await page.getByRole('button', { name: '刷新当前文件夹' }).click();
    await expectListed(page, ['later.jpg', 'top.jpg'], parent);
  });

  it('the root segment shows "/" and lists the root folder', async () => {
    const dir = folder([{ name: 'x.jpg', from: 'tiny' }]);
    app = await startApp({ settings: { last_folder: dir } });
    const root = app.page.locator('[data-segment="/"]');
    await expect.poll(() => root.textContent(), patient).toBe('/');
    expect(await root.getAttribute('title')).toBe('/');
  });
});

describe('folder panel', () => {
  it('loads the tree one level at a time and saves the open nodes', async () => {
    const root = treeFolder();
    app = await startApp({ settings: { last_folder: root } });
    const a = join(root, 'a');
    const a1 = join(a, 'a1');

    await expect.poll(() => treeRow(app!, a).count(), patient).toBe(1);
    expect(await treeRow(app, join(root, 'b')).count()).toBe(1);
    // Nothing below the first level is listed before a toggle.
    const listed = () => app!.calls.filter((c) => c === 'list_directories').length;
    expect(listed()).toBe(1);
    expect(await treeRow(app, a1).count()).toBe(0);

    await expander(app, a).click();
    await expect.poll(() => treeRow(app!, a1).count(), patient).toBe(1);
    expect(listed()).toBe(2);
    expect(await treeRow(app, join(a1, 'deep')).count()).toBe(0);
    await expect.poll(async () => (await storedSettings(app!)).expanded_paths, patient).toEqual([a]);

    await expander(app, a1).click();
    await expect.poll(() => treeRow(app!, join(a1, 'deep')).count(), patient).toBe(1);
    await expect.poll(async () => (await storedSettings(app!)).expanded_paths, patient).toEqual([a, a1]);

    // Closing and reopening a listed node does not list it again.
    await expander(app, a).click();
    await expect.poll(() => treeRow(app!, a1).count(), patient).toBe(0);
    await expect.poll(async () => (await storedSettings(app!)).expanded_paths, patient).toEqual([a1]);
    await expander(app, a).click();
    await expect.poll(() => treeRow(app!, a1).count(), patient).toBe(1);
    expect(listed()).toBe(3);

    // After a restart the open nodes come back open, unlisted.
    await app.reload();
    await expect.poll(() => treeRow(app!, a).getAttribute('data-expanded'), patient).toBe('true');
    expect(await treeRow(app, a1).count()).toBe(0);

    // A folder of the tree clicked: listed, highlighted, remembered as last selected and as recent.
    const b = join(root, 'b');
    await treeRow(app, b).getByText('b', { exact: true }).click();
    await expect.poll(() => app!.page.getByTestId('empty-row').textContent(), patient).toBe('该文件夹下无文件');
    expect(await shownPaths(app.page)).toEqual([]);
    expect(await treeRow(app, b).getAttribute('data-active')).toBe('true');
    expect(await treeRow(app, a).getAttribute('data-active')).toBeNull();
    await expect.poll(async () => (await storedSettings(app!)).last_selected_folder, patient).toBe(b);
    expect((await storedSettings(app)).recent_folders).toEqual([b]);
  });

  it('a tree root of "/" is labelled "/" and shows the drive icon', async () => {
    app = await startApp({ settings: { last_folder: '/', last_selected_folder: folder([]) } });
    const rootRow = treeRow(app, '/');
    await expect.poll(() => rootRow.count(), patient).toBe(1);
    expect(await rootRow.textContent()).toBe('/');
    expect(await rootRow.locator('svg.lucide-hard-drive').count()).toBe(1);
  });

  it('stars a recent folder into the favourites and takes it out again', async () => {
    const dir = folder([{ name: 'a.jpg', from: 'tiny' }]);
    app = await startApp({ settings: { recent_folders: [dir] } });
    const { page } = app;
    const panel = page.getByTestId('folder-panel');
    const recentRow = panel.locator(`[title="${dir}"]`).first();
    await recentRow.hover();
    await recentRow.getByRole('button', { name: '收藏' }).click();
    await expect.poll(async () => (await storedSettings(app!)).favorite_folders, patient).toEqual([dir]);
    // Now one row under quick access and the recent row with a filled star.
    await expect.poll(() => panel.locator(`[title="${dir}"]`).count(), patient).toBe(2);
    expect(await panel.locator(`[title="${dir}"]`).getByRole('button', { name: '取消收藏' }).count()).toBe(2);

    // Clicking the favourite opens it as a quick-access entry: it becomes the tree root.
    await panel.locator(`[title="${dir}"]`).first().click();
    await expectListed(page, ['a.jpg'], dir);
    await expect.poll(() => treeRow(app!, dir).count(), patient).toBe(1);

    await panel.locator(`[title="${dir}"]`).first().hover();
    await panel.locator(`[title="${dir}"]`).first().getByRole('button', { name: '取消收藏' }).click();
    await expect.poll(async () => (await storedSettings(app!)).favorite_folders, patient).toEqual([]);
    await expect.poll(() => panel.locator(`[title="${dir}"]`).getByRole('button', { name: '收藏' }).count(), patient).toBe(1);
  });
});

describe('settings saves', () => {
  it('never roll back the recent folders and last folder that add_recent_folder stored', async () => {
    const root = treeFolder();
    const other = folder([{ name: 'o.jpg', from: 'tiny' }]);
    app = await startApp({ settings: { last_folder: root } });
    const { page, server } = app;
    await expect.poll(() => treeRow(app!, join(root, 'a')).count(), patient).toBe(1);

    // Picking a folder stores it as recent and last; the interface's copy is not refreshed.
    await server.pushPicker(other);
    await page.getByRole('button', { name: '选择文件夹' }).click();
    await expectListed(page, ['o.jpg'], other);
    await expect.poll(async () => (await storedSettings(app!)).last_folder, patient).toBe(other);

    // Saves of the whole copy: a tree toggle and the prefer box.
    await expect.poll(() => treeRow(app!, other).count(), patient).toBe(1);
    await page.getByRole('checkbox', { name: '优先使用拍摄时间命名' }).click();
    await expect.poll(async () => (await storedSettings(app!)).prefer_date_taken, patient).toBe(true);

    const stored = await storedSettings(app);
    expect(stored.last_folder).toBe(other);
    expect(stored.recent_folders).toEqual([other]);

    // And the next start opens the folder picked last.
    await app.reload();
    await expectListed(page, ['o.jpg'], other);
  });
});

describe('themes', () => {
  it.each([
    { theme: 'liubai', primary: '222.2 47.4% 11.2%', background: '0 0% 100%' },
    { theme: 'mudan', primary: '239 84% 67%', background: '222 47% 97%' },
    { theme: '', primary: '222.2 47.4% 11.2%', background: '0 0% 100%' },
  ])('theme "$theme" colours the page', async ({ theme, primary, background }) => {
    app = await startApp({ settings: { theme } });
    const { page } = app;
    await expect.poll(() => page.getAttribute('html', 'data-theme'), patient).toBe(theme || 'liubai');
    const expected = await page.evaluate(
      (channels) =>
        channels.map((hsl) => {
          const probe = document.createElement('div');
          document.body.appendChild(probe);
          probe.style.backgroundColor = `hsl(${hsl})`;
          const rgb = getComputedStyle(probe).backgroundColor;
          probe.remove();
          return rgb;
        }),
      [primary, background],
    );
    // The active tab is filled with the primary colour (polled: buttons ease colour changes).
    await expect
      .poll(() => page.evaluate(() => getComputedStyle(document.querySelector('header button[aria-pressed=true]')!).backgroundColor), patient)
      .toBe(expected[0]);
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(expected[1]);
  });
});
