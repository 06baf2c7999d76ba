// The real window (tidelark) under its own Xvfb, driven through WebKitWebDriver.
import { spawn } from 'node:child_process';
import { Builder, Capabilities, type WebDriver } from 'selenium-webdriver';
import { binaries, makeHome, type Home } from './env.ts';
import { freePort, sleep, spawnCollecting, stopTree, withTimeout } from './process.ts';
import { findWindows, startXvfb, xrun, type Display } from './xvfb.ts';

export const APP_URL = 'tidelark://app/index.html';

export interface CallResult {
  ok?: unknown;
  /** the Error's message when the promise rejected */
  error?: string;
}

export interface Window {
  driver: WebDriver;
  display: Display;
  home: Home;
  /** Calls a command through the page's real bridge: a POST to tidelark://app/ipc/NAME, as the page's own calls. */
  invoke(cmd: string, args?: unknown): Promise<CallResult>;
  /** Stops the session, the program, WebKitWebDriver and Xvfb (by PID). */
  stop(): Promise<void>;
}

export interface WindowOptions {
  home?: Home;
  /** extra environment for the program (merged over the home's) */
  env?: Record<string, string>;
}

export async function startWindow(options: WindowOptions = {}): Promise<Window> {
  const home = options.home ?? makeHome();
  const display = await startXvfb();
  const port = await freePort();
  // WebKitWebDriver starts the program with its own environment.
  const { child: webdriver, output } = spawnCollecting('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...home.env, ...options.env, DISPLAY: display.name },
  });
  const cleanup = async () => {
    await stopTree(webdriver.pid);
    await display.stop();
    if (!options.home) home.remove();
  };
  try {
    await waitForPort(port, 20_000);
    const capabilities = new Capabilities({
      browserName: 'Tidelark',
      'webkitgtk:browserOptions': { binary: binaries.window, args: ['--automation'] },
    });
    const driver = await withTimeout(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(),
      60_000,
      `WebDriver session (WebKitWebDriver said: ${output.stderr})`,
    );
    await driver.manage().setTimeouts({ script: 30_000, pageLoad: 30_000 });
    await driver.wait(
      async () => (await driver.executeScript('return document.readyState')) === 'complete',
      30_000,
      'page load',
    );
    return {
      driver,
      display,
      home,
      invoke: (cmd, args = {}) =>
        driver.executeAsyncScript<CallResult>(
          `const [cmd, args, done] = arguments;
           fetch('/ipc/' + encodeURIComponent(cmd), {method: 'POST', body: JSON.stringify(args)})
             .then(async (r) => (r.status === 200 ? {ok: await r.json()} : {error: await r.json()}))
             .then(done, (e) => done({error: String(e)}));`,
          cmd,
          args,
        ),
      stop: async () => {
        await withTimeout(driver.quit(), 10_000, 'driver.quit').catch(() => undefined);
        await cleanup();
      },
    };
  } catch (error) {
    await cleanup();
    throw error;
  }
}

async function waitForPort(port: number, ms: number): Promise<void> {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    try {
      await fetch(`http://127.0.0.1:${port}/status`);
      return;
    } catch {
      await sleep(100);
    }
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

/**
 * Answers the native folder dialog the program has open: types `folder` into
 * its location bar and accepts, or cancels it with Escape when `folder` is null.
 */
export async function answerFolderDialog(win: Window, folder: string | null, title = '选择文件夹'): Promise<void> {
  let ids: string[] = [];
  const deadline = Date.now() + 30_000;
  while (ids.length === 0 && Date.now() < deadline) {
    await sleep(200);
    ids = await findWindows(win.display, `^${title}$`);
  }
  if (ids.length === 0) throw new Error(`no dialog titled ${title}`);
  // Xvfb has no window manager: give the dialog the keyboard ourselves.
  await xrun(win.display, 'xdotool', ['windowfocus', '--sync', ids[0]]);
  if (folder === null) {
    await xrun(win.display, 'xdotool', ['key', '--clearmodifiers', 'Escape']);
    return;
  }
  // Pasted, not typed: xdotool types a character outside the keymap by
  // rebinding a key first, and GTK drops a key whose rebinding it has not seen
  // yet (a CJK folder came through without its first character).
  const clipboard = spawn('xclip', ['-selection', 'clipboard', '-quiet'], {
    env: { ...process.env, DISPLAY: win.display.name },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  clipboard.stdin?.end(folder);
  try {
    await sleep(300);
    await xrun(win.display, 'xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
    await sleep(300);
    await xrun(win.display, 'xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'ctrl+v']);
    await sleep(300);
    await xrun(win.display, 'xdotool', ['key', '--clearmodifiers', 'Return']);
  } finally {
    await stopTree(clipboard.pid);
  }
}
