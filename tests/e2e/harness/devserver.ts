// Starts tidelark-devserver with a throwaway home and talks to it.
import { binaries, makeHome, type Home } from './env.ts';
import { spawnCollecting, stopTree, withTimeout } from './process.ts';

export interface IpcAnswer {
  status: number;
  /** the parsed JSON body: the result (200) or the error text (400) */
  body: unknown;
}

export interface DevServer {
  /** "http://127.0.0.1:<port>/" */
  url: string;
  origin: string;
  token: string;
  home: Home;
  /** POST /ipc/<cmd> with the token; the raw status and parsed body. */
  ipc(cmd: string, args?: unknown): Promise<IpcAnswer>;
  /** Queues what the next folder-picker call answers (a path, or null for a cancel). */
  pushPicker(path: string | null): Promise<void>;
  /** The URL under which a page shows the file at `path` (the dev server's local-file door). */
  assetUrl(path: string): string;
  /** Everything the server wrote to stderr so far. */
  stderr(): string;
  /** Stops the server (by PID) and removes its home unless `keepHome`. */
  stop(options?: { keepHome?: boolean }): Promise<void>;
}

export async function startDevServer(options: { home?: Home; args?: string[] } = {}): Promise<DevServer> {
  const home = options.home ?? makeHome();
  const { child, output } = spawnCollecting(binaries.devserver, options.args ?? [], {
    env: { ...process.env, ...home.env },
  });
  const line = await withTimeout(
    new Promise<string>((resolve, reject) => {
      child.once('exit', (code) => reject(new Error(`tidelark-devserver exited (${code}): ${output.stderr}`)));
      child.stdout!.on('data', () => {
        const match = /^listening (\S+) token=(\S+)$/m.exec(output.stdout);
        if (match) resolve(match[0]);
      });
    }),
    20_000,
    'tidelark-devserver start',
  );
  const [, url, token] = /^listening (\S+) token=(\S+)$/.exec(line)!;
  const origin = new URL(url).origin;

  const post = async (path: string, body: unknown) => {
    const response = await fetch(origin + path, {
      method: 'POST',
      headers: { 'X-Tidelark-Token': token, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text === '' ? undefined : JSON.parse(text) };
  };

  return {
    url,
    origin,
    token,
    home,
    ipc: (cmd, args = {}) => post(`/ipc/${encodeURIComponent(cmd)}`, args),
    pushPicker: async (path) => {
      const answer = await post('/test/picker', path);
      if (answer.status !== 200) throw new Error(`picker queue refused: ${JSON.stringify(answer.body)}`);
    },
    assetUrl: (path) => `${origin}/asset?path=${encodeURIComponent(path)}&token=${token}`,
    stderr: () => output.stderr,
    stop: async ({ keepHome = false } = {}) => {
      await stopTree(child.pid);
      if (!keepHome && !options.home) home.remove();
    },
  };
}
