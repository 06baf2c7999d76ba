// Where the page's memory goes with a large folder listed, in Chromium over
// the dev server: what the page allocated from load until the new names are
// painted, by function (the peak, which the engine keeps as its heap, is
// made of these, freed or not); then a heap snapshot: objects grouped by
// their keys (a FileInfo, a plan entry, a row's props are each one shape),
// strings by the key they hang from, and the rest by V8's own node type and
// name. Self sizes; a string is counted once, under the first key that
// reaches it.
//   TIDELARK_DEVSERVER=... tsx bench/ui/heap.mts --folder DIR [--top N]
// Make DIR once with run.mts --folder DIR --make-only.
import { launchChromium, makeHome, startDevServer } from '../../tests/e2e/harness/index.ts';
import { writeSettings } from '../../tests/e2e/support/view.ts';

const arg = (name: string) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : undefined;
};
const FOLDER = arg('--folder');
const TOP = Number(arg('--top') ?? 25);
if (!FOLDER) throw new Error('--folder DIR is needed');

interface Snapshot {
  snapshot: { meta: { node_fields: string[]; node_types: [string[]]; edge_fields: string[]; edge_types: [string[]] } };
  nodes: number[];
  edges: number[];
  strings: string[];
}

function summarise(heap: Snapshot): string[] {
  const meta = heap.snapshot.meta;
  const nf = meta.node_fields.length;
  const ef = meta.edge_fields.length;
  const nodeTypes = meta.node_types[0];
  const edgeTypes = meta.edge_types[0];
  const at = (field: string) => meta.node_fields.indexOf(field);
  const [typeAt, nameAt, sizeAt, edgesAt] = [at('type'), at('name'), at('self_size'), at('edge_count')];
  const [edgeTypeAt, edgeNameAt, edgeToAt] = ['type', 'name_or_index', 'to_node'].map((f) => meta.edge_fields.indexOf(f));
  const count = heap.nodes.length / nf;
  const isString = (node: number) => {
    const t = nodeTypes[heap.nodes[node * nf + typeAt]];
    return t === 'string' || t === 'concatenated string' || t === 'sliced string';
  };
  const buckets = new Map<string, { bytes: number; count: number }>();
  const add = (key: string, bytes: number) => {
    const b = buckets.get(key) ?? { bytes: 0, count: 0 };
    b.bytes += bytes;
    b.count += 1;
    buckets.set(key, b);
  };
  const counted = new Uint8Array(count);
  let edge = 0;
  for (let node = 0; node < count; node++) {
    const base = node * nf;
    const type = nodeTypes[heap.nodes[base + typeAt]];
    const edges = heap.nodes[base + edgesAt];
    const keys: string[] = [];
    for (let e = 0; e < edges; e++, edge += ef) {
      if (edgeTypes[heap.edges[edge + edgeTypeAt]] !== 'property') continue;
      const key = heap.strings[heap.edges[edge + edgeNameAt]];
      keys.push(key);
      const to = heap.edges[edge + edgeToAt] / nf;
      if (isString(to) && !counted[to]) {
        counted[to] = 1;
        add(`string at .${key}`, heap.nodes[to * nf + sizeAt]);
      }
    }
    if (type === 'object' && heap.strings[heap.nodes[base + nameAt]] === 'Object' && keys.length > 0) {
      counted[node] = 1;
      add(`{${keys.slice(0, 6).join(',')}${keys.length > 6 ? ',…' : ''}}`, heap.nodes[base + sizeAt]);
    }
  }
  for (let node = 0; node < count; node++) {
    if (counted[node]) continue;
    const base = node * nf;
    const type = nodeTypes[heap.nodes[base + typeAt]];
    const name = isString(node) ? '' : ` ${heap.strings[heap.nodes[base + nameAt]].slice(0, 40)}`;
    add(`(${type})${name}`, heap.nodes[base + sizeAt]);
  }
  const total = [...buckets.values()].reduce((sum, b) => sum + b.bytes, 0);
  return [
    `total ${(total / 2 ** 20).toFixed(1)} MiB in ${count} nodes`,
    ...[...buckets.entries()]
      .sort((a, b) => b[1].bytes - a[1].bytes)
      .slice(0, TOP)
      .map(([key, b]) => `${(b.bytes / 2 ** 20).toFixed(2).padStart(7)} MiB ${String(b.count).padStart(8)}  ${key}`),
  ];
}

interface SampledNode {
  callFrame: { functionName: string; url: string; lineNumber: number; columnNumber: number };
  selfSize: number;
  children: SampledNode[];
}

function allocations(head: SampledNode): string[] {
  const bySite = new Map<string, number>();
  const walk = (node: SampledNode) => {
    const f = node.callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    bySite.set(key, (bySite.get(key) ?? 0) + node.selfSize);
    node.children.forEach(walk);
  };
  walk(head);
  const total = [...bySite.values()].reduce((a, b) => a + b, 0);
  return [
    `total ${(total / 2 ** 20).toFixed(1)} MiB`,
    ...[...bySite.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, TOP)
      .map(([key, bytes]) => `${(bytes / 2 ** 20).toFixed(2).padStart(7)} MiB  ${key}`),
  ];
}

async function main() {
  const home = makeHome();
  writeSettings(home, { last_folder: FOLDER });
  const server = await startDevServer({ home });
  const browser = await launchChromium();
  try {
    const page = browser.page;
    await page.setViewportSize({ width: 1280, height: 800 });
    const sampling = await page.context().newCDPSession(page);
    await sampling.send('HeapProfiler.enable');
    await sampling.send('HeapProfiler.startSampling', {
      samplingInterval: 4096,
      includeObjectsCollectedByMajorGC: true,
      includeObjectsCollectedByMinorGC: true,
    });
    await page.goto(server.url);
    await page.waitForFunction(
      `(() => { const n = document.querySelector('[role=row][data-path] [data-col=new-name]'); return n && n.textContent !== '…'; })()`,
      undefined,
      { timeout: 300_000, polling: 100 },
    );
    const { profile } = await sampling.send('HeapProfiler.stopSampling');
    await sampling.detach();
    console.log('allocated from load to the new names, by function:');
    for (const line of allocations(profile.head)) console.log(line);
    await page.waitForTimeout(1000);
    const cdp = await page.context().newCDPSession(page);
    const chunks: string[] = [];
    cdp.on('HeapProfiler.addHeapSnapshotChunk', (c) => chunks.push(c.chunk));
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
    await cdp.detach();
    console.log(`heap of the page with ${FOLDER} listed:`);
    for (const line of summarise(JSON.parse(chunks.join('')) as Snapshot)) console.log(line);
  } finally {
    await browser.close();
    await server.stop();
    home.remove();
  }
}

await main();
