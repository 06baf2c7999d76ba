// Bundles plan_bench.ts with the interface's own Vite (ui/ must have had
// `npm ci`) and runs it in a fresh Node: timed in this process, the runs would
// share a heap with everything the build left behind and pay for its garbage
// collection, which the page never does.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', '..', 'ui');
const require = createRequire(join(ui, 'package.json'));
const { build } = await import(pathToFileURL(require.resolve('vite')).href);

const out = mkdtempSync(join(tmpdir(), 'tidelark-bench-plan-'));
try {
  await build({
    root: here,
    configFile: false,
    logLevel: 'warn',
    build: { ssr: join(here, 'plan_bench.ts'), outDir: out, minify: false, emptyOutDir: true },
  });
  const built = readdirSync(out).find((f) => /^plan_bench\.m?js$/.test(f));
  const entry = pathToFileURL(join(out, built)).href;
  const run = spawnSync(process.execPath, ['--input-type=module', '-e', `(await import(${JSON.stringify(entry)})).main();`], {
    stdio: 'inherit',
  });
  if (run.status !== 0) process.exitCode = run.status ?? 1;
} finally {
  rmSync(out, { recursive: true, force: true });
}
