// Round trip of get_app_version through the real window's bridge: CALLS calls
// one after another from the page, timed there with performance.now().
//   tests/e2e/node_modules/.bin/tsx bench/shell/roundtrip.ts [CALLS]
// Needs TIDELARK_BIN (the built tidelark); runs with WebKit's DMABUF renderer
// as it is and with WEBKIT_DISABLE_DMABUF_RENDERER=1.
import { startWindow } from '../../tests/e2e/harness/index.ts';

const calls = Number(process.argv[2] ?? 1000);

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

for (const [label, env] of [
  ['default', {}],
  ['dmabuf-off', { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }],
] as const) {
  const win = await startWindow({ env });
  try {
    const times = await win.driver.executeAsyncScript<number[]>(
      `const [n, done] = arguments;
       (async () => {
         const ipc = window.webkit.messageHandlers.ipc;
         for (let i = 0; i < 20; i++) await ipc.postMessage({cmd: 'get_app_version', args: {}});
         const times = [];
         for (let i = 0; i < n; i++) {
           const t0 = performance.now();
           const v = await ipc.postMessage({cmd: 'get_app_version', args: {}});
           times.push(performance.now() - t0);
           if (v !== '0.2.2') throw new Error('unexpected answer ' + v);
         }
         return times;
       })().then(done, (e) => done([String(e)]));`,
      calls,
    );
    const sorted = [...times].sort((a, b) => a - b);
    console.log(
      `${label.padEnd(11)} get_app_version x${calls}: median ${percentile(sorted, 50).toFixed(3)} ms, ` +
        `p99 ${percentile(sorted, 99).toFixed(3)} ms, max ${sorted[sorted.length - 1].toFixed(3)} ms`,
    );
  } finally {
    await win.stop();
  }
}
