// A page never dies silently: when its server restarts, goes away for a
// while or for good, the page says so and reloads itself or offers a
// reload; a page that replaces itself with another form leaves none of the
// old one's timers running.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer, testApp } from './harness.mjs';

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

const CONTROLS = { allVcls: true, plugins: [{ from: 'test:apps/controls.so', to: 'apps/controls.so' }] };
const DEMO = testApp(['vcls/qbttimer.so']);

// What a test provokes on purpose (a gone form, a server that is down) is
// reported by the browser too; anything else is a fault.
// The browser reports a refused or failed WebSocket of the page's channel
// itself; the page then takes the same way back.
const GONE = [/^404: /, /^console: Failed to load resource: the server responded with a status of 404/,
  /^console: WebSocket connection to .* failed: Error during WebSocket handshake: Unexpected response code: 404$/];
// A killed server refuses new connections and resets one a request was on.
const DOWN = [/^failed: .* net::ERR_CONNECTION_(REFUSED|RESET)$/, /^console: Failed to load resource: net::ERR_CONNECTION_(REFUSED|RESET)/,
  /^console: WebSocket connection to .* failed: Error in connection establishment: net::ERR_CONNECTION_(REFUSED|RESET)$/];

function unexpected(problems, allowed) {
  return problems.filter((problem) => !allowed.some((pattern) => pattern.test(problem)));
}

async function until(condition, timeout, describe) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) assert.fail(describe());
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function withServer(options, body) {
  const server = await startServer(options);
  try {
    await body(server);
  } finally {
    await server.stop();
  }
}

// The live page's Vue root, once it is mounted.
async function waitLive(page) {
  await page.waitForFunction(() => document.getElementById('app')?.__vue__?.clientid > 0, null, { timeout: 10000 });
}

async function open(server, address) {
  const opened = await openPage(browser.browser);
  await opened.page.goto(server.url(address), { waitUntil: 'commit' });
  await waitLive(opened.page);
  // Gone after a reload, kept through showform (the window stays).
  await opened.page.evaluate(() => { window.qbSameWindow = true; });
  return opened;
}

async function waitText(page, text, timeout) {
  await page.waitForFunction((t) => document.body?.innerText.includes(t), text, { timeout });
}

async function expectClicked(page, count) {
  await page.click('#Button1');
  await page.waitForFunction((c) => document.getElementById('Button1Out')?.textContent.trim() === `Clicked ${c}`, count,
    { timeout: 5000 });
}

// Reloaded into a new session: a fresh window, mounted, and the app counts
// clicks from one again.
async function expectReloadedAndWorking(page) {
  await page.waitForFunction(() => window.qbSameWindow === undefined, null, { timeout: 10000 });
  await waitLive(page);
  await page.waitForSelector('#Button1.el-button', { timeout: 10000 });
  await expectClicked(page, 1);
}

test('the page a bootstrap page writes finishes loading, and so does a shown form', { timeout: 20000 }, async () => {
  await withServer(DEMO, async (server) => {
    const { page, context, problems } = await open(server, '/demo');
    await page.waitForFunction(() => document.readyState === 'complete', null, { timeout: 5000 });
    await page.evaluate(() => {
      const vm = document.getElementById('app').__vue__;
      vm.qbevent(null, 'ShowButton', '""', 'onclick', vm.clientid);
    });
    await page.waitForFunction(() => document.title === 'Next page', null, { timeout: 5000 });
    await page.waitForFunction(() => document.readyState === 'complete', null, { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.qbSameWindow), true);
    assert.deepEqual(problems(), []);
    await context.close();
  });
});

test('after showform only the shown form is kept alive', { timeout: 20000 }, async () => {
  await withServer(DEMO, async (server) => {
    const { page, context, problems } = await open(server, '/demo?timer=on');
    const sent = [];
    page.on('request', (request) => {
      const match = decodeURIComponent(new URL(request.url()).pathname).match(/"i":(\d+)/);
      if (match) sent.push(Number(match[1]));
    });
    const first = await page.evaluate(() => document.getElementById('app').__vue__.clientid);
    // The moved timer ticks in the page.
    await until(() => sent.filter((handle) => handle === first).length >= 2, 5000, () => `timer requests: ${sent}`);

    await page.evaluate(() => {
      const vm = document.getElementById('app').__vue__;
      vm.qbevent(null, 'ShowButton', '""', 'onclick', vm.clientid);
    });
    await page.waitForFunction(() => document.title === 'Next page', null, { timeout: 5000 });
    await waitLive(page);
    const second = await page.evaluate(() => document.getElementById('app').__vue__.clientid);
    assert.notEqual(second, first);
    // A request of the old page already on its way may still land; then none.
    await page.waitForTimeout(300);
    const before = sent.filter((handle) => handle === first).length;
    await page.waitForTimeout(1500);
    assert.equal(sent.filter((handle) => handle === first).length, before, `requests of the old form: ${sent}`);
    assert.deepEqual(problems(), []);
    await context.close();
  });
});

test('a page whose server restarted reloads itself into a working session', { timeout: 30000 }, async () => {
  await withServer(CONTROLS, async (server) => {
    const { page, context, problems } = await open(server, '/controls.qb');
    await expectClicked(page, 1);
    await server.restart();
    await page.click('#Button1');
    await waitText(page, 'This page was restarted', 5000);
    await expectReloadedAndWorking(page);
    // The page's channel tried its server while it was down.
    assert.deepEqual(unexpected(problems(), [...GONE, ...DOWN]), []);
    assert.ok(problems().some((problem) => problem.startsWith('404: ')));
    await context.close();
  });
});

test('a page waits for its server to come back, then reloads', { timeout: 40000 }, async () => {
  await withServer(CONTROLS, async (server) => {
    const { page, context, problems } = await open(server, '/controls.qb');
    await server.stopProcess('SIGKILL');
    await page.click('#Button1');
    await waitText(page, 'Reconnecting', 5000);
    await server.start();
    await expectReloadedAndWorking(page);
    assert.equal(await page.evaluate(() => document.body.innerText.includes('Reconnecting')), false);
    assert.deepEqual(unexpected(problems(), [...GONE, ...DOWN]), []);
    await context.close();
  });
});

test('a page whose server never comes back offers a reload', { timeout: 40000 }, async () => {
  await withServer(CONTROLS, async (server) => {
    const { page, context, problems } = await open(server, '/controls.qb');
    await server.stopProcess('SIGKILL');
    await page.click('#Button1');
    await waitText(page, 'Reconnecting', 5000);
    // Tried after 1, 2, 4 and 8 s, then given up.
    await waitText(page, 'The server cannot be reached.', 25000);
    assert.ok(await page.locator('.el-message-box button').filter({ hasText: 'Reload' }).isVisible());
    assert.equal(await page.evaluate(() => window.qbSameWindow), true);
    assert.deepEqual(unexpected(problems(), DOWN), []);
    await context.close();
  });
});

test('a page that keeps being restarted stops reloading', { timeout: 30000 }, async () => {
  await withServer(CONTROLS, async (server) => {
    const { page, context, problems } = await open(server, '/controls.qb');
    // Three reloads just now.
    await page.evaluate(() => {
      const now = Date.now();
      sessionStorage.setItem('qbreloads', JSON.stringify([now - 3000, now - 2000, now - 1000]));
    });
    await server.restart();
    await page.click('#Button1');
    await waitText(page, 'restarted several times', 5000);
    assert.ok(await page.locator('.el-message-box button').filter({ hasText: 'Reload' }).isVisible());
    await page.waitForTimeout(2000);
    assert.equal(await page.evaluate(() => window.qbSameWindow), true);
    assert.deepEqual(unexpected(problems(), [...GONE, ...DOWN]), []);
    await context.close();
  });
});

test('an init that finds no server is sent again without the page number', { timeout: 30000 }, async () => {
  await withServer(DEMO, async (server) => {
    const opened = await openPage(browser.browser);
    const { page, context, problems } = opened;
    const inits = [];
    await page.route((url) => decodeURIComponent(url.pathname).startsWith('/{"m":"init"'), async (route) => {
      inits.push(route.request().headers().shuntflag);
      if (inits.length === 1) {
        await route.fulfill({ status: 503, headers: { 'X-Quibo-Session': 'draining' }, body: 'draining' });
      } else {
        await route.continue();
      }
    });
    await page.goto(server.url('/demo'), { waitUntil: 'commit' });
    await waitLive(page);
    assert.equal(inits.length, 2);
    assert.match(inits[0], /^\d+$/);
    assert.equal(inits[1], undefined);
    await page.waitForFunction(() => document.readyState === 'complete', null, { timeout: 5000 });
    assert.deepEqual(unexpected(problems(), [/^503: /, /status of 503/]), []);
    await context.close();
  });
});
