// A private X display: Xvfb picks a free display number and tells us which.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { stopTree, withTimeout } from './process.ts';

export interface Display {
  /** ":<n>" */
  name: string;
  stop(): Promise<void>;
}

export async function startXvfb(): Promise<Display> {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await withTimeout(
    new Promise<string>((resolve, reject) => {
      let text = '';
      const fd = child.stdio[3] as NodeJS.ReadableStream;
      fd.on('data', (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes('\n')) resolve(text.trim());
      });
      child.once('exit', (code) => reject(new Error(`Xvfb exited (${code})`)));
    }),
    20_000,
    'Xvfb start',
  );
  return { name: `:${number}`, stop: () => stopTree(child.pid) };
}

const run = promisify(execFile);

/** Runs an X client (xdotool, xprop, ...) on `display`; its stdout, trimmed. */
export async function xrun(display: Display, command: string, args: string[]): Promise<string> {
  const { stdout } = await run(command, args, { env: { ...process.env, DISPLAY: display.name }, timeout: 20_000 });
  return stdout.trim();
}

/** IDs of visible windows whose title matches `pattern` (a regular expression). */
export async function findWindows(display: Display, pattern: string): Promise<string[]> {
  try {
    const out = await xrun(display, 'xdotool', ['search', '--onlyvisible', '--name', pattern]);
    return out.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}
