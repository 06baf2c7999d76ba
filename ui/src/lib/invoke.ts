// The one way the page talks to the backend: a POST of the arguments to
// /ipc/NAME. In the window the shell's own scheme answers it; under the dev
// server a token-guarded HTTP handler does. Both reject with an Error whose
// message is the backend's text.
import type { CommandAnswer, CommandArgsParam, CommandName } from './commands';
import { hasLargeArray, jsonInSteps } from './jsonSteps';
import { inSlices } from './slices';
import { isWindowsPath } from './windowsPath';

/** True in the program's own window (its pages come from the tidelark: scheme), not under the dev server. */
export function inProgramWindow(): boolean {
  return typeof location !== 'undefined' && location.protocol === 'tidelark:';
}

let cachedToken: string | undefined;

function devToken(): string {
  if (cachedToken === undefined) {
    const meta = document.querySelector<HTMLMetaElement>('meta[name="tidelark-ipc-token"]');
    cachedToken = meta?.content ?? '';
  }
  return cachedToken;
}

/** The text a failure shows to the user: the backend's error string as it came. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

const LARGE_BODY = 64 * 1024;

/** Calls a backend command; its name, arguments and answer are checked against the command map. */
export function invoke<Name extends CommandName>(cmd: Name, ...args: CommandArgsParam<Name>): Promise<CommandAnswer<Name>> {
  return call(cmd, args[0]) as Promise<CommandAnswer<Name>>;
}

// Under the dev server a Blob is handed to the network stack by reference;
// a large string body (10,000 rename operations are megabytes) is copied on
// the page's thread. Small calls stay strings: making a Blob has a fixed cost
// of its own. The window's scheme handler cannot read a Blob body (WebKitGTK
// 2.50 ends the program there), so the window always sends text.
function bodyOf(args: object): string | Blob {
  const text = JSON.stringify(args);
  return text.length > LARGE_BODY && !inProgramWindow() ? new Blob([text], { type: 'application/json' }) : text;
}

/** The same for arguments holding a large array: written, and made a Blob, a slice per task. */
function bodyInSlices(args: object): Promise<string | Blob> {
  const asBlob = !inProgramWindow();
  const parts: string[] = [];
  const blobs: Blob[] = [];
  const write = asBlob ? (text: string) => blobs.push(new Blob([text])) : (text: string) => parts.push(text);
  return inSlices(jsonInSteps(args, write)).then(() =>
    asBlob ? new Blob(blobs, { type: 'application/json' }) : parts.join(''),
  );
}

async function call(cmd: string, args: object | undefined): Promise<unknown> {
  const given = args ?? {};
  const response = await fetch('/ipc/' + encodeURIComponent(cmd), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Tidelark-Token': devToken() },
    body: hasLargeArray(given) ? await bodyInSlices(given) : bodyOf(given),
  });
  if (response.status === 200) return (await response.json()) as unknown;
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = `${response.status} ${response.statusText}`;
  }
  throw new Error(errorText(body));
}

/** The shell's folder picker: one folder, or null when the user cancels. */
export async function pickFolder(): Promise<string | null> {
  const picked = await invoke('plugin:dialog|open', {
    options: { directory: true, multiple: false },
  });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked || null;
}

/** Address under which the page can load a local file (a cached thumbnail). */
export function convertFileSrc(path: string): string {
  if (inProgramWindow()) {
    // A Windows path (C:\... or \\server\share\...) goes as /C:/... or //server/...
    const encoded = path
      .split(isWindowsPath(path) ? /[\\/]/ : '/')
      .map((segment) => encodeURIComponent(segment))
      .join('/');
    return 'tidelark-asset://localhost' + (encoded.startsWith('/') ? encoded : '/' + encoded);
  }
  return `/asset?path=${encodeURIComponent(path)}&token=${encodeURIComponent(devToken())}`;
}
