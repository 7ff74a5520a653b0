// Push latency in Debian's chromium against the real server on loopback:
// two browser contexts show a page of the live benchmark's app; a click on
// "Say" in one changes the label of the other, which hears of it through
// its push channel. The time from the click to the other page's label
// changing is set against the floor of the same run: a click on "Mine",
// until the clicking page's own label changes with the reply.
//
//   node bench/live/push_latency.mjs [clicks]    (default 100 of each)
//
// QUIBO_BUILD_DIR names the build folder (default build/ of the checkout).
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const checkout = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(process.env.QUIBO_BUILD_DIR ?? path.join(checkout, 'build'));
process.env.QUIBO_BASE_DIR ??= path.join(buildDir, 'base');
const { launchBrowser, startServer } = await import('../../tests/browser/harness.mjs');

const clicks = Number(process.argv[2] ?? 100);
if (!(clicks >= 1 && clicks <= 1000)) throw new Error('clicks: 1 to 1000');
const waitMs = 10000;
const runLimit = setTimeout(() => { console.error('push latency: over 5 minutes, stopped'); process.exit(1); },
  5 * 60 * 1000);
runLimit.unref();

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.round(p * (sorted.length - 1)))];
};

// Shows the page and records, in the page, when its label changes (on the
// clock every page of the browser shares).
async function show(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'commit', timeout: waitMs });
  await page.waitForFunction(() => document.getElementById('app')?.__vue__ && document.getElementById('Shown'), null,
    { timeout: waitMs });
  await page.evaluate(() => {
    window.qbChanges = [];
    const label = document.getElementById('Shown');
    new MutationObserver(() => window.qbChanges.push(performance.timeOrigin + performance.now()))
      .observe(label, { subtree: true, childList: true, characterData: true });
  });
  return page;
}

// Clicks button on clicker count times, each once the label of watcher
// changed from the click before; the milliseconds from each click to it.
async function measure(clicker, watcher, button, count) {
  const waits = [];
  for (let i = 0; i < count; ++i) {
    const seen = await watcher.evaluate(() => window.qbChanges.length);
    const clicked = await clicker.evaluate((id) => {
      const at = performance.timeOrigin + performance.now();
      document.getElementById(id).click();
      return at;
    }, button);
    await watcher.waitForFunction((n) => window.qbChanges.length > n, seen, { timeout: waitMs });
    const changed = await watcher.evaluate((n) => window.qbChanges[n], seen);
    waits.push(changed - clicked);
    // Past the least time between two pushes to one page.
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
  return waits;
}

const server = await startServer({
  allVcls: true,
  plugins: [{ from: path.join(buildDir, 'bench/apps/live.so'), to: 'apps/live.so' }],
});
const { browser, close } = await launchBrowser();
try {
  const one = await show(browser, server.url('/live'));
  const other = await show(browser, server.url('/live'));
  await measure(one, other, 'Say', 5); // warm up: the other's channel is open
  await measure(one, one, 'Mine', 5);
  const own = [], pushed = [];
  // Taking turns, so that whatever else the machine does weighs on both alike.
  for (let turn = 0; turn < 10; ++turn) {
    own.push(...await measure(one, one, 'Mine', Math.ceil(clicks / 10)));
    pushed.push(...await measure(one, other, 'Say', Math.ceil(clicks / 10)));
  }
  const row = (name, waits) => {
    const [p50, p99, most] = [percentile(waits, 0.5), percentile(waits, 0.99), Math.max(...waits)];
    return `| ${name} | ${waits.length} | ${p50.toFixed(1)} ms | ${p99.toFixed(1)} ms | ${most.toFixed(1)} ms | ` +
      `${(p50 / percentile(own, 0.5)).toFixed(2)} | ${(p99 / percentile(own, 0.99)).toFixed(2)} |`;
  };
  console.log('| change | clicks | median | p99 | most | median / own | p99 / own |');
  console.log('|---|---|---|---|---|---|---|');
  console.log(row('on the clicking page, by its reply (floor)', own));
  console.log(row('on the other page, by a push', pushed));
} finally {
  await close();
  await server.stop();
}
