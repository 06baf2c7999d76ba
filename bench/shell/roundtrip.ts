// Round trip of get_app_version through the real window's bridge: CALLS calls
// one after another from the page, timed there with performance.now(). Then a
// large answer: scan_files of a folder of FILES empty .jpg files, 5 times.
//   tests/e2e/node_modules/.bin/tsx bench/shell/roundtrip.ts [CALLS] [FILES]
// Needs TIDELARK_BIN (the built tidelark); runs with WebKit's DMABUF renderer
// on and off (WEBKIT_DISABLE_DMABUF_RENDERER=0 / 1).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startWindow } from '../../tests/e2e/harness/index.ts';

const calls = Number(process.argv[2] ?? 1000);
const files = Number(process.argv[3] ?? 10000);

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function main(): Promise<void> {
const folder = mkdtempSync(join(tmpdir(), 'tidelark-roundtrip-'));
for (let i = 0; i < files; i++) writeFileSync(join(folder, `IMG_${i}.jpg`), '');
try {
for (const [label, env] of [
  ['dmabuf-on', { WEBKIT_DISABLE_DMABUF_RENDERER: '0' }],
  ['dmabuf-off', { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }],
] as const) {
  const win = await startWindow({ env });
  try {
    // WebKit rounds performance.now() to whole milliseconds on pages that
    // are not cross-origin isolated, so single calls are timed in groups of
    // ten and the whole run gives the mean.
    const result = await win.driver.executeAsyncScript<{ total: number; groups: number[] } | string>(
      `const [n, done] = arguments;
       (async () => {
         // The page's own way of calling: a POST to /ipc/NAME.
         const ipc = {postMessage: async ({cmd, args}) => {
           const r = await fetch('/ipc/' + cmd, {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(args)});
           if (r.status !== 200) throw new Error(await r.json());
           return r.json();
         }};
         for (let i = 0; i < 20; i++) await ipc.postMessage({cmd: 'get_app_version', args: {}});
         const groups = [];
         const start = performance.now();
         for (let g = 0; g < n / 10; g++) {
           const t0 = performance.now();
           for (let i = 0; i < 10; i++) {
             const v = await ipc.postMessage({cmd: 'get_app_version', args: {}});
             if (v !== '0.2.2') throw new Error('unexpected answer ' + v);
           }
           groups.push((performance.now() - t0) / 10);
         }
         return {total: performance.now() - start, groups};
       })().then(done, (e) => done(String(e)));`,
      calls,
    );
    if (typeof result === 'string') throw new Error(result);
    const sorted = [...result.groups].sort((a, b) => a - b);
    console.log(
      `${label.padEnd(11)} get_app_version x${calls}: mean ${(result.total / calls).toFixed(3)} ms; ` +
        `per call in groups of 10: median ${percentile(sorted, 50).toFixed(2)} ms, ` +
        `p99 ${percentile(sorted, 99).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms`,
    );
    const times = await win.driver.executeAsyncScript<number[] | string>(
      `const [folder, n, done] = arguments;
       (async () => {
         const times = [];
         for (let i = 0; i < 5; i++) {
           const t0 = performance.now();
           const r = await fetch('/ipc/scan_files', {method: 'POST', body: JSON.stringify({folderPath: folder})});
           const list = await r.json();
           if (list.length !== n) throw new Error('scan gave ' + JSON.stringify(list).slice(0, 200));
           times.push(performance.now() - t0);
         }
         return times;
       })().then(done, (e) => done(String(e)));`,
      folder,
      files,
    );
    if (typeof times === 'string') throw new Error(times);
    const sortedTimes = [...times].sort((a, b) => a - b);
    console.log(
      `${label.padEnd(11)} scan_files of ${files} files x5: median ${percentile(sortedTimes, 50).toFixed(0)} ms, ` +
        `all ${times.map((t) => t.toFixed(0)).join(' ')} ms`,
    );
  } finally {
    await win.stop();
  }
}
} finally {
  rmSync(folder, { recursive: true, force: true });
}
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
