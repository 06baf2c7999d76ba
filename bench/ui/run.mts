// Times the main view over a folder of 10,000 files in Chromium against the
// real dev server: scan answer -> rows painted and -> their new names painted,
// filter click -> repaint, the page's memory, how many get_thumbnail calls are
// ever in flight at once, and the longest frame while the folder is scanned,
// renamed and archived.
//   TIDELARK_DEVSERVER=... TIDELARK_FIXTURES=... tsx bench/ui/run.mts [--files N] [--runs N] [--profile]
//                                                                    [--folder DIR [--make-only]] [--no-batches]
// --profile adds the functions that took the page's CPU during each batch, and
// what ran inside the longest task. --folder makes the folder in DIR and keeps
// it, or takes it as it is when DIR already holds files (the batches change
// it, so with --folder they run only when asked without --no-batches), so
// that one large folder serves several runs and bench/scan; --make-only
// stops once it is made (for window.mts). The page's
// processes' PSS is summed from /proc after the scan.
import { copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readdirSync, rmSync, utimesSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { pssMiB } from './pss.ts';
import { SCROLL_TO_END, type ScrollFigures } from './scroll.ts';
import { launchChromium, makeHome, startDevServer, type Browser, type DevServer } from '../../tests/e2e/harness/index.ts';
import { writeSettings } from '../../tests/e2e/support/view.ts';

const arg = (name: string, fallback: number) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const FILES = arg('--files', 10_000);
const RUNS = arg('--runs', 5);
const PROFILE = process.argv.includes('--profile');
const FOLDER = (() => {
  const at = process.argv.indexOf('--folder');
  return at > 0 ? process.argv[at + 1] : undefined;
})();
const BATCHES = !process.argv.includes('--no-batches');

const fixtures = process.env.TIDELARK_FIXTURES;
if (!fixtures) throw new Error('TIDELARK_FIXTURES is not set');
const VIDEOS = [
  'metadata-extractor-images/mp4/with-gps.mp4',
  'metadata-extractor-images/mp4/uuid540.mp4',
  'metadata-extractor-images/mp4/ftyp3gp5.mp4',
  'metadata-extractor-images/mov/with-gps.mov',
];
const EXIF_PHOTOS = [
  'metadata-extractor-images/jpg/Canon EOS 7D.jpg',
  'metadata-extractor-images/jpg/Sony DSC-P12.jpg',
  'metadata-extractor-images/jpg/Apple iPhone 4.jpg',
];
const PLAIN_PHOTOS = [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `exifr/test/fixtures/orientation/f${n}t.jpg`);

/**
 * A camera roll: one file in ten a video, one in ten a photo with EXIF
 * (hard links to the samples: their times come from their content, and
 * 100,000 copies would be gigabytes), the rest small photos without a
 * capture time, each copied with its own modified time a minute apart, so
 * most planned names differ as they do in a real folder.
 */
function makeFolder(count: number, into?: string): string {
  if (into && existsSync(into) && readdirSync(into).length > 0) return into;
  const dir = into ?? mkdtempSync(join(tmpdir(), 'tidelark-bench-ui-'));
  mkdirSync(dir, { recursive: true });
  const start = new Date(2021, 0, 1, 8, 0, 0).getTime();
  for (let i = 0; i < count; i++) {
    const index = String(i).padStart(Math.max(5, String(count - 1).length), '0');
    if (i % 10 === 0 || i % 10 === 1) {
      const source = i % 10 === 0 ? VIDEOS[(i / 10) % VIDEOS.length] : EXIF_PHOTOS[((i - 1) / 10) % EXIF_PHOTOS.length];
      const ext = source.slice(source.lastIndexOf('.') + 1);
      const to = join(dir, `${i % 10 === 0 ? 'VID' : 'IMG'}_${index}.${ext}`);
      linkSync(join(fixtures!, 'real', source), to);
    } else {
      const to = join(dir, `IMG_${index}.jpg`);
      copyFileSync(join(fixtures!, 'real', PLAIN_PHOTOS[i % PLAIN_PHOTOS.length]), to);
      const when = new Date(start + i * 60_000);
      utimesSync(to, when, when);
    }
  }
  return dir;
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const fmt = (values: number[]) =>
  `median ${median(values).toFixed(1)} ms, min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)} (n=${values.length})`;

/**
 * Main-thread CPU time between pairs of page marks, from a Chromium trace.
 * The machine is shared, so wall times carry waiting for a core; the CPU time
 * the page's thread spent is the steadier figure.
 */
async function withTrace<T>(page: Page, work: () => Promise<T>): Promise<{
  result: T;
  cpu: (from: string, to: string) => number;
  longestTask: (from: string, to: string) => LongestTask;
}> {
  const cdp = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  cdp.on('Tracing.dataCollected', (data) => events.push(...(data.value as TraceEvent[])));
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', {
    categories: 'toplevel,blink.user_timing,devtools.timeline',
    transferMode: 'ReportEvents',
  });
  const result = await work();
  await cdp.send('Tracing.end');
  await complete;
  await cdp.detach();
  // The marks tell which renderer thread ran the page.
  const marks = new Map<string, TraceEvent>();
  for (const e of events) if (e.cat?.includes('blink.user_timing') && e.name.startsWith('bench-')) marks.set(e.name, e);
  const cpu = (from: string, to: string) => {
    const start = marks.get(from);
    const end = marks.get(to);
    if (!start || !end) return NaN;
    let micros = 0;
    for (const t of events) {
      if (t.ph !== 'X' || t.name !== 'ThreadControllerImpl::RunTask' || t.pid !== start.pid || t.tid !== start.tid) continue;
      if (t.dur === undefined || t.tdur === undefined || t.dur === 0) continue;
      const overlap = Math.min(t.ts + t.dur, end.ts) - Math.max(t.ts, start.ts);
      if (overlap > 0) micros += t.tdur * (overlap / t.dur);
    }
    return micros / 1000;
  };
  /**
   * The longest task of the page's thread between two marks: its wall and CPU
   * time, and what ran inside it (trace events by name, longest first).
   */
  const longestTask = (from: string, to: string): LongestTask => {
    const start = marks.get(from);
    const end = marks.get(to);
    if (!start || !end) return { wall: NaN, cpu: NaN, parts: [], from: 0, to: 0 };
    let task: TraceEvent | undefined;
    for (const t of events) {
      // Promise continuations run in microtask checkpoints, outside any task.
      const top = t.name === 'ThreadControllerImpl::RunTask' || t.name === 'BlinkScheduler_PerformMicrotaskCheckpoint';
      if (t.ph !== 'X' || !top || t.pid !== start.pid || t.tid !== start.tid) continue;
      if (t.dur === undefined || t.ts + t.dur < start.ts || t.ts > end.ts) continue;
      if (!task || t.dur > task.dur!) task = t;
    }
    if (!task) return { wall: 0, cpu: 0, parts: [], from: 0, to: 0 };
    const byName = new Map<string, number>();
    for (const e of events) {
      if (e === task || e.name.startsWith('V8.') || e.ph !== 'X' || e.dur === undefined || e.pid !== task.pid || e.tid !== task.tid) continue;
      if (e.ts < task.ts || e.ts + e.dur > task.ts + task.dur!) continue;
      const fn = (e.args?.data as { functionName?: string } | undefined)?.functionName;
      const name = fn ? `${e.name}(${fn})` : e.name;
      byName.set(name, (byName.get(name) ?? 0) + e.dur / 1000);
    }
    const parts = [...byName.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 10)
      .map(([name, ms]) => `${ms.toFixed(1)} ms  ${name}`);
    return { wall: task.dur! / 1000, cpu: (task.tdur ?? 0) / 1000, parts, from: task.ts, to: task.ts + task.dur! };
  };
  return { result, cpu, longestTask };
}

interface LongestTask {
  wall: number;
  cpu: number;
  /** Trace events inside the task, summed by name (nested ones count in each). */
  parts: string[];
  /** Its span in microseconds, on the trace's clock. */
  from: number;
  to: number;
}

interface TraceEvent {
  name: string;
  args?: Record<string, unknown>;
  cat?: string;
  ph: string;
  ts: number;
  dur?: number;
  tdur?: number;
  pid: number;
  tid: number;
}

async function scanToPaint(
  page: Page,
  server: DevServer,
): Promise<{
  paint: number[]; named: number[]; scan: number[]; cpu: number[]; longest: number[]; tasks: number[]; hot: string[]; worst: string[];
  fromLoad: number[]; namedFromLoad: number[];
}> {
  const fromLoad: number[] = [];
  const namedFromLoad: number[] = [];
  const longest: number[] = [];
  const tasks: number[] = [];
  let worst: string[] = [];
  let hot: string[] = [];
  const paint: number[] = [];
  const named: number[] = [];
  const scan: number[] = [];
  const cpu: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await page.goto('about:blank');
    const profiled = await withProfile(page, () => withTrace(page, async () => {
    await page.goto(server.url);
    // In-page code goes as text: the TypeScript runner would wrap functions in helpers the page lacks.
    // The frames and tasks count until the new names are painted too.
    const result = await page.waitForFunction(
      `window.__bench.painted.length > 0 && window.__bench.named.length > 0 &&
       { paint: window.__bench.painted[0] - window.__bench.answered[0], scan: window.__bench.scanMs[0],
         named: window.__bench.named[0] - window.__bench.answered[0],
         fromLoad: window.__bench.painted[0], namedFromLoad: window.__bench.named[0],
         longest: window.__bench.longestFrame(window.__bench.answered[0] - window.__bench.scanMs[0], window.__bench.named[0]) }`,
      undefined,
      { timeout: 300_000, polling: 100 },
    );
    return (await result.jsonValue()) as {
      paint: number; scan: number; named: number; longest: number; fromLoad: number; namedFromLoad: number;
    };
    }));
    const traced = profiled.result;
    hot = profiled.hot;
    const task = traced.longestTask('bench-scan-answered-0', 'bench-scan-named-0');
    if (!(task.wall <= Math.max(0, ...tasks))) worst = [...task.parts, ...hottest(profiled.samples, 10, task.from, task.to)];
    tasks.push(task.wall);
    longest.push(traced.result.longest);
    paint.push(traced.result.paint);
    fromLoad.push(traced.result.fromLoad);
    namedFromLoad.push(traced.result.namedFromLoad);
    named.push(traced.result.named);
    scan.push(traced.result.scan);
    cpu.push(traced.cpu('bench-scan-answered-0', 'bench-scan-painted-0'));
  }
  return { paint, named, scan, cpu, longest, tasks, hot, worst, fromLoad, namedFromLoad };
}

/**
 * Runs a batch from the page, from the click on its button to the dialog
 * that reports it, and answers the longest frame in that span and its length.
 */
async function batchFrames(
  page: Page,
  start: () => Promise<void>,
  doneTitle: string,
): Promise<{ longest: number; ms: number; task: { wall: number; cpu: number }; hot: string[] }> {
  await start();
  const confirm = page.getByRole('alertdialog');
  await confirm.waitFor();
  const profiled = await withProfile(page, async () => {
    const traced = await withTrace(page, async () => {
      const from = (await page.evaluate(`performance.mark('bench-batch-from'), performance.now()`)) as number;
      await confirm.getByRole('button', { name: '确定' }).click();
      await page.getByRole('dialog').getByText(doneTitle).waitFor({ timeout: 600_000 });
      // The folder is listed again after the dialog shows: wait for that answer and its rendering
      // (after an archive the list may be empty, so no rows are awaited).
      await page.waitForFunction(`window.__bench.answered.some((t) => t > ${from})`, undefined, { timeout: 600_000 });
      await page.waitForTimeout(500);
      const to = (await page.evaluate(`performance.mark('bench-batch-to'), performance.now()`)) as number;
      return { from, to };
    });
    return { ...traced.result, task: traced.longestTask('bench-batch-from', 'bench-batch-to') };
  });
  const { from, to, task } = profiled.result;
  const longest = (await page.evaluate(`window.__bench.longestFrame(${from}, ${to})`)) as number;
  await page.getByRole('dialog').getByRole('button', { name: '确定' }).click();
  return {
    longest,
    ms: to - from,
    task: { ...task, parts: [...task.parts, ...hottest(profiled.samples, 10, task.from, task.to)] },
    hot: profiled.hot,
  };
}

interface Sample {
  /** Microseconds, on the trace's clock. */
  at: number;
  ms: number;
  key: string;
}

/** The functions with the most self time among the samples, top `count`. */
function hottest(samples: readonly Sample[], count: number, from = -Infinity, to = Infinity): string[] {
  const self = new Map<string, number>();
  for (const s of samples) if (s.at >= from && s.at <= to) self.set(s.key, (self.get(s.key) ?? 0) + s.ms);
  return [...self.entries()]
    .filter(([k]) => !k.startsWith('(idle)') && !k.startsWith('(program)'))
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([k, ms]) => `${ms.toFixed(1)} ms  ${k}`);
}

/** The functions that took the most of the page's CPU while `work` ran (self time, top 12), and every sample. */
async function withProfile<T>(page: Page, work: () => Promise<T>): Promise<{ result: T; hot: string[]; samples: Sample[] }> {
  if (!PROFILE) return { result: await work(), hot: [], samples: [] };
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
  await cdp.send('Profiler.start');
  const result = await work();
  const { profile } = await cdp.send('Profiler.stop');
  await cdp.detach();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const deltas = profile.timeDeltas ?? [];
  const samples: Sample[] = [];
  let at = profile.startTime;
  (profile.samples ?? []).forEach((id, i) => {
    at += deltas[i] ?? 0;
    const node = byId.get(id);
    if (!node) return;
    const f = node.callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
    samples.push({ at, ms: (deltas[i + 1] ?? 0) / 1000, key });
  });
  return { result, hot: hottest(samples, 12), samples };
}

async function filterToPaint(page: Page): Promise<{ wall: Record<string, number[]>; cpu: number[] }> {
  const rounds = RUNS * 2;
  const traced = await withTrace(page, () =>
    page.evaluate(`window.__bench.filterRounds(${rounds})`) as Promise<Record<string, number[]>>,
  );
  const cpu = Array.from({ length: rounds * 5 }, (_, n) => traced.cpu(`bench-filter-start-${n}`, `bench-filter-end-${n}`));
  return { wall: traced.result, cpu };
}

async function memory(page: Page): Promise<{ heapMiB: number; nodes: number }> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const get = (name: string) => metrics.find((m) => m.name === name)?.value ?? NaN;
  await cdp.detach();
  return { heapMiB: get('JSHeapUsedSize') / 2 ** 20, nodes: get('Nodes') };
}

async function thumbnailsInFlight(page: Page): Promise<{ max: number; calls: number; duringScroll: number }> {
  let inFlight = 0;
  let max = 0;
  let calls = 0;
  const isThumb = (url: string) => url.includes('/ipc/get_thumbnail');
  page.on('request', (r) => {
    if (!isThumb(r.url())) return;
    calls += 1;
    inFlight += 1;
    max = Math.max(max, inFlight);
  });
  const done = (r: { url(): string }) => {
    if (isThumb(r.url())) inFlight -= 1;
  };
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  const table = page.getByTestId('file-table');
  await table.hover();
  // Still pages (thumbnails load), then a fast fling (none may start while it moves).
  for (let step = 0; step < 20; step++) {
    await page.mouse.wheel(0, 1500);
    await page.waitForTimeout(400);
  }
  for (let step = 0; step < 60; step++) {
    await page.mouse.wheel(0, 600);
    await page.waitForTimeout(16);
  }
  await page.waitForTimeout(3000);
  const duringScroll = (await page.evaluate('window.__bench.startsWhileMoving()')) as number;
  return { max, calls, duringScroll };
}

/** Jumps the file list to its end: ms until the last row is painted, and the longest frame meanwhile. */
async function scrollToEnd(page: Page): Promise<ScrollFigures> {
  return (await page.evaluate(SCROLL_TO_END)) as ScrollFigures;
}

/** Clicks "智能分析" (it runs in the click): ms until the next frame is painted, and the ticked count after it. */
async function smartAnalysis(page: Page): Promise<{ ms: number; longest: number; ticked: string }> {
  return (await page.evaluate(`(async () => {
    const bar = () => document.querySelector('[data-testid=filter-bar]').textContent;
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.includes('智能分析'));
    const paint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    await paint();
    const from = performance.now();
    button.click();
    await paint();
    const ms = performance.now() - from;
    return { ms, longest: window.__bench.longestFrame(from, performance.now()), ticked: bar() };
  })()`)) as { ms: number; longest: number; ticked: string };
}

/** The folder panel's listing sent while a scan of the folder runs: ms of each, as the page sees them. */
async function panelDuringScan(page: Page, folder: string): Promise<{ scan: number; list: number; quick: number; config: number }> {
  return (await page.evaluate(`(async () => {
    const token = document.querySelector('meta[name="tidelark-ipc-token"]')?.content ?? '';
    const call = (name, args) =>
      fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Tidelark-Token': token }, body: JSON.stringify(args) })
        .then((r) => r.arrayBuffer());
    const timed = async (name, args) => {
      const from = performance.now();
      await call(name, args);
      return performance.now() - from;
    };
    const from = performance.now();
    const scan = call('scan_files', { folderPath: ${JSON.stringify(folder)} }).then(() => performance.now() - from);
    await new Promise((resolve) => setTimeout(resolve, 200));
    const list = await timed('list_directories', { parentPath: ${JSON.stringify(folder)} });
    const quick = await timed('get_special_folders', {});
    const config = await timed('get_config', {});
    return { scan: await scan, list, quick, config };
  })()`)) as { scan: number; list: number; quick: number; config: number };
}

async function main() {
  console.log(`bench/ui: making a folder of ${FILES} files...`);
  const folder = makeFolder(FILES, FOLDER);
  if (FOLDER && process.argv.includes('--make-only')) return;
  const home = makeHome();
  writeSettings(home, { last_folder: folder });
  let server: DevServer | undefined;
  let browser: Browser | undefined;
  try {
    server = await startDevServer({ home });
    browser = await launchChromium();
    const page = browser.page;
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.addInitScript({ path: join(import.meta.dirname, 'page.js') });
    // The browser's own share: its processes with a blank page.
    await page.goto('about:blank');
    const blankPss = pssMiB((cmdline) => cmdline.includes('chrom'));

    const step = (what: string) => console.log(`bench/ui: ${what}...`);
    step('scan to paint');
    const { paint, named, scan, cpu: paintCpu, longest: scanFrames, tasks: scanTasks, hot: scanHot, worst: scanWorst, fromLoad, namedFromLoad } =
      await scanToPaint(page, server);
    step('filters, memory, thumbnails');
    const { wall: filters, cpu: filterCpu } = await filterToPaint(page);
    const mem = await memory(page);
    const pss = pssMiB((cmdline) => cmdline.includes('chrom'));
    const thumbs = await thumbnailsInFlight(page);
    const panel = await panelDuringScan(page, folder);
    step('scroll to the end, smart analysis');
    const scrolled = await scrollToEnd(page);
    const smart = await smartAnalysis(page);
    // Last, as they change the folder: the picked files renamed, then archived by year.
    const batches: [string, Awaited<ReturnType<typeof batchFrames>>][] = [];
    if (BATCHES) {
      step('rename');
      batches.push([
        'the rename of the picked files',
        await batchFrames(page, () => page.getByRole('button', { name: '执行改名' }).click(), '重命名完成'),
      ]);
      await page.waitForFunction(`document.querySelectorAll('[role=row][data-path]').length > 0`);
      step('archive');
      await page.getByRole('button', { name: '归档', exact: true }).click();
      await page.getByRole('combobox', { name: '归档方式' }).selectOption({ label: '按年归档' });
      batches.push([
        'the archive by year',
        await batchFrames(page, () => page.getByRole('button', { name: '执行归档' }).click(), '归档完成'),
      ]);
    }

    const allFilters = Object.values(filters).flat();
    console.log(`\nTidelark main view, ${FILES} files, Chromium ${browser.context.browser()?.version() ?? ''}`);
    console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`);
    console.log(`scan_files round trip (backend, for context): ${fmt(scan)}`);
    console.log(`page load -> rows painted: ${fmt(fromLoad)}   target 2000 ms, ratio ${(median(fromLoad) / 2000).toFixed(2)}`);
    console.log(`page load -> new names painted: ${fmt(namedFromLoad)}   target 3000 ms, ratio ${(median(namedFromLoad) / 3000).toFixed(2)}`);
    console.log(`scan answer -> rows painted: ${fmt(paint)}   target 300 ms, ratio ${(median(paint) / 300).toFixed(2)}`);
    console.log(`  main-thread CPU in that span: ${fmt(paintCpu)}   ratio to target ${(median(paintCpu) / 300).toFixed(2)}`);
    console.log(`scan answer -> new names painted: ${fmt(named)}`);
    for (const [label, times] of Object.entries(filters)) console.log(`filter "${label}" -> repaint: ${fmt(times)}`);
    console.log(`any filter click -> repaint: ${fmt(allFilters)}   target 100 ms, ratio ${(median(allFilters) / 100).toFixed(2)}`);
    console.log(`  main-thread CPU in that span: ${fmt(filterCpu)}   ratio to target ${(median(filterCpu) / 100).toFixed(2)}`);
    console.log(`page memory after GC: JS heap ${mem.heapMiB.toFixed(1)} MiB, ${mem.nodes} DOM nodes`);
    console.log(`PSS of the browser's ${pss.processes} processes after the scan: ${pss.mib.toFixed(0)} MiB   target 300 MiB, ratio ${(pss.mib / 300).toFixed(2)}`);
    console.log(`  by process (MiB): ${pss.parts}`);
    console.log(`  the same browser on a blank page: ${blankPss.mib.toFixed(0)} MiB in ${blankPss.processes} processes`);
    console.log(
      `sent 200 ms into a scan of ${panel.scan.toFixed(0)} ms: list_directories ${panel.list.toFixed(1)} ms, get_special_folders ${panel.quick.toFixed(1)} ms, get_config ${panel.config.toFixed(1)} ms`,
    );
    console.log(`fling of 200 screens: longest frame ${scrolled.flingLongest.toFixed(1)} ms   ratio ${(scrolled.flingLongest / 100).toFixed(2)}`);
    console.log(`jump to the end -> last rows painted: ${scrolled.ms.toFixed(1)} ms, longest frame ${scrolled.longest.toFixed(1)} ms`);
    console.log(`smart analysis -> ticks painted: ${smart.ms.toFixed(1)} ms, longest frame ${smart.longest.toFixed(1)} ms   ratio ${(smart.longest / 100).toFixed(2)}  (${smart.ticked})`);
    console.log(
      `thumbnail calls: ${thumbs.calls} made, at most ${thumbs.max} in flight (target 6), ${thumbs.duringScroll} started while the list moved`,
    );
    console.log(`longest frame, scan sent -> new names painted: ${fmt(scanFrames)}   target 100 ms, ratio ${(Math.max(...scanFrames) / 100).toFixed(2)} (worst)`);
    console.log(`  longest task of the page's thread, scan answer -> new names painted: ${fmt(scanTasks)}`);
    if (PROFILE) for (const line of scanWorst) console.log(`      in the longest: ${line}`);
    for (const line of scanHot) console.log(`    ${line}`);
    for (const [label, batch] of batches) {
      console.log(
        `longest frame during ${label} and the listing after it (${batch.ms.toFixed(0)} ms): ${batch.longest.toFixed(1)} ms   ratio ${(batch.longest / 100).toFixed(2)}`,
      );
      console.log(`  longest task of the page's thread: ${batch.task.wall.toFixed(1)} ms wall, ${batch.task.cpu.toFixed(1)} ms CPU`);
      if (PROFILE) for (const line of batch.task.parts) console.log(`      in it: ${line}`);
      for (const line of batch.hot) console.log(`    ${line}`);
    }
  } finally {
    await browser?.close();
    await server?.stop();
    home.remove();
    if (!FOLDER) rmSync(folder, { recursive: true, force: true });
  }
}

await main();
