// Page loads in Debian's chromium against the real server on loopback: the
// demo page, the small load page and the floor (a static page that loads
// vue.js and the whole UI library directly, no bootstrap page and no init),
// each on a first visit (fresh profile) and a repeat visit (same profile).
// Prints medians of time until the app's first control is visible, bytes on
// the wire and requests, with ratios to the floor, and to the same page of
// another build when one is named.
//
//   node bench/pageload/pageload.mjs [loads]    (default 10 loads of each)
//
// QUIBO_BUILD_DIR names the build folder (default build/ of the checkout);
// QUIBO_BASELINE_BUILD_DIR another build (of an earlier commit, say) whose
// server serves the same pages, loaded in turn with this one's.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const checkout = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(process.env.QUIBO_BUILD_DIR ?? path.join(checkout, 'build'));
process.env.QUIBO_BASE_DIR ??= path.join(buildDir, 'base');
const baselineDir = process.env.QUIBO_BASELINE_BUILD_DIR && path.resolve(process.env.QUIBO_BASELINE_BUILD_DIR);
const { launchBrowser, recordNetwork, startServer } = await import('../../tests/browser/harness.mjs');

const loads = Number(process.argv[2] ?? 10);
if (!(loads >= 1 && loads <= 100)) throw new Error('loads: 1 to 100');
// Every wait is bounded, and so is the whole run.
const waitMs = 20000;
const runLimit = setTimeout(() => { console.error('page-load benchmark: over 15 minutes, stopped'); process.exit(1); },
  15 * 60 * 1000);
runLimit.unref();

// The first control: an Element button that Vue has rendered and that shows
// (the app page also holds a hidden dialog with buttons).
const control = '#app .el-button';

// The floor: one Element button in a Vue app, loading vue.js and the whole
// UI library.
function floorPage(prefix) {
  return `<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<script src="/${prefix}/vue.js" type="text/javascript"></script>
<script src="/${prefix}/index.js" type="text/javascript"></script>
<link rel="stylesheet" type="text/css" href="/${prefix}/theme-chalk/index.css" />
</head>
<body>
<div id="app"><el-button id="Button1">Count</el-button></div>
<script>new Vue({ el: '#app' });</script>
</body>
</html>
`;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const apps = (buildDir) => ({
  allVcls: true,
  plugins: ['apps/demo.so', { from: path.join(buildDir, 'bench/apps/load.so'), to: 'apps/load.so' }],
});
const server = await startServer(apps(buildDir));
const baseline = baselineDir && await startServer({ ...apps(baselineDir), from: path.join(baselineDir, 'base') });
const { browser, close } = await launchBrowser();
try {
  const bootstrap = await (await fetch(server.url('/load'))).text();
  const prefix = bootstrap.match(/<script src="([^"]*)\/quibo\.js"/)?.[1];
  if (!prefix) throw new Error('no resource prefix in the bootstrap page');
  writeFileSync(path.join(server.base, 'dist/floor.html'), floorPage(prefix));

  const pages = [
    { name: 'floor (static page)', target: '/dist/floor.html', server },
    { name: 'demo page', target: '/demo', server },
    { name: 'small load page', target: '/load', server },
  ];
  if (baseline) {
    pages.push({ name: 'demo page', target: '/demo', server: baseline, baseline: true });
    pages.push({ name: 'small load page', target: '/load', server: baseline, baseline: true });
  }
  const key = (page) => (page.baseline ? `${page.name} (baseline)` : page.name);
  const results = new Map(pages.map((page) => [key(page), { first: [], repeat: [] }]));

  const visit = async (page, network, { target, server: at }) => {
    network.reset();
    const start = Date.now();
    await page.goto(at.url(target), { waitUntil: 'commit', timeout: waitMs });
    await page.waitForFunction((selector) => [...document.querySelectorAll(selector)]
      .some((element) => element.checkVisibility() && element.getBoundingClientRect().width > 0),
    control, { polling: 'raf', timeout: waitMs });
    const ms = Date.now() - start;
    // Whatever the page still asks for once the control shows counts too.
    await page.waitForLoadState('networkidle', { timeout: waitMs }).catch(() => {});
    const wire = network.onWire();
    return { ms, bytes: wire.reduce((sum, request) => sum + request.bytes, 0), requests: wire.length };
  };

  // Interleaved, so that a slow moment of the machine falls on every page alike.
  for (let i = 0; i < loads; ++i) {
    for (const entry of pages) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      try {
        const page = await context.newPage();
        const network = await recordNetwork(context, page);
        results.get(key(entry)).first.push(await visit(page, network, entry));
        results.get(key(entry)).repeat.push(await visit(page, network, entry));
      } finally {
        await context.close();
      }
    }
  }

  const figures = (runs) => ({
    ms: median(runs.map((run) => run.ms)),
    bytes: median(runs.map((run) => run.bytes)),
    requests: median(runs.map((run) => run.requests)),
  });
  const floor = results.get(pages[0].name);
  const floorFigures = { first: figures(floor.first), repeat: figures(floor.repeat) };
  const ratio = (value, base) => (base > 0 ? (value / base).toFixed(2) : '—');
  const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
  console.log(`Page loads in chromium on loopback, medians of ${loads} loads each, resources under ${prefix}/`);
  if (baseline) console.log(`baseline: the build in ${baselineDir}`);
  console.log('');
  console.log('| page | visit | first control visible | bytes on the wire | requests | time / floor | time / baseline |');
  console.log('|---|---|---|---|---|---|---|');
  for (const entry of pages) {
    for (const visitKind of ['first', 'repeat']) {
      const f = figures(results.get(key(entry))[visitKind]);
      const base = floorFigures[visitKind];
      const before = baseline && !entry.baseline ? results.get(`${entry.name} (baseline)`) : undefined;
      console.log(`| ${key(entry)} | ${visitKind} | ${Math.round(f.ms)} ms | ${kb(f.bytes)} | ${f.requests} | ` +
        `${ratio(f.ms, base.ms)} | ${before ? ratio(f.ms, figures(before[visitKind]).ms) : '—'} |`);
    }
  }
} finally {
  await close();
  await server.stop();
  await baseline?.stop();
}
