// The real window (WebKitGTK under Xvfb, through WebKitWebDriver) opening a
// large folder at start-up, as after "选择文件夹" and a restart: page load to
// rows painted and to new names painted, the PSS of all the window's
// processes, and the longest frame of a fling down the list.
//   TIDELARK_BIN=... tsx bench/ui/window.mts --folder DIR [--runs N]
// Make DIR once with run.mts --folder DIR --make-only. The page is polled for
// the rows every 20 ms, so the times are up to that much late.
import { readFileSync } from 'node:fs';
import { loadavg, cpus } from 'node:os';
import { join } from 'node:path';
import { makeHome, startWindow } from '../../tests/e2e/harness/index.ts';
import { writeSettings } from '../../tests/e2e/support/view.ts';
import { pssMiB } from './pss.ts';
import { SCROLL_TO_END, type ScrollFigures } from './scroll.ts';

const arg = (name: string) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : undefined;
};
const FOLDER = arg('--folder');
const RUNS = Number(arg('--runs') ?? 3);
if (!FOLDER) throw new Error('--folder DIR is needed');

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const all = (values: number[]) => values.map((v) => v.toFixed(0)).join(' ');

const ROWS = `return document.querySelector('[role=row][data-path]') ? performance.now() : null;`;
const NAMED = `const name = document.querySelector('[role=row][data-path] [data-col=new-name]');
  return name && name.textContent !== '…' ? performance.now() : null;`;
// The program and its WebKit processes; not WebKitWebDriver, nor this script.
const windowProcess = (cmdline: string) =>
  !cmdline.includes('WebKitWebDriver') && !cmdline.includes('window.mts') && (cmdline.includes('tidelark') || cmdline.includes('WebKit'));

async function main() {
  const rows: number[] = [];
  const named: number[] = [];
  const pss: number[] = [];
  const flings: number[] = [];
  let processes = 0;
  let parts = '';
  let others = 0;
  for (let run = 0; run < RUNS; run++) {
    const home = makeHome();
    writeSettings(home, { last_folder: FOLDER });
    const win = await startWindow({ home });
    try {
      const poll = async (script: string) => {
        for (;;) {
          const at = await win.driver.executeScript<number | null>(script);
          if (at !== null) return at;
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
      };
      rows.push(await poll(ROWS));
      named.push(await poll(NAMED));
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const memory = pssMiB(windowProcess);
      pss.push(memory.mib);
      processes = memory.processes;
      parts = memory.parts;
      others = Math.max(others, memory.others);
      // The frame log of page.js, started now.
      await win.driver.executeScript(readFileSync(join(import.meta.dirname, 'page.js'), 'utf8'));
      const scrolled = await win.driver.executeAsyncScript<ScrollFigures>(
        `const done = arguments[arguments.length - 1]; ${SCROLL_TO_END}.then(done);`,
      );
      flings.push(scrolled.flingLongest);
    } finally {
      await win.stop();
      home.remove();
    }
  }
  console.log(`\nTidelark window, ${FOLDER}, ${RUNS} runs`);
  console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`);
  console.log(`page load -> rows painted: median ${median(rows).toFixed(0)} ms (${all(rows)})   target 2000 ms, ratio ${(median(rows) / 2000).toFixed(2)}`);
  console.log(`page load -> new names painted: median ${median(named).toFixed(0)} ms (${all(named)})   target 3000 ms, ratio ${(median(named) / 3000).toFixed(2)}`);
  console.log(`PSS of the window's ${processes} processes: median ${median(pss).toFixed(0)} MiB (${all(pss)})   target 300 MiB, ratio ${(median(pss) / 300).toFixed(2)}`);
  console.log(`  by process, last run (MiB): ${parts}`);
  console.log(`  like processes of others running meanwhile (they share library pages, which lowers PSS): ${others}`);
  console.log(`fling of 200 screens, longest frame: median ${median(flings).toFixed(0)} ms (${all(flings)})   target 100 ms, ratio ${(median(flings) / 100).toFixed(2)}`);
}

await main();
