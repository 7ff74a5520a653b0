// Keys on the demo in a real browser: Enter in the name field, Esc on the
// running import, menu shortcuts; and no key goes to the server from a
// field without a key handler.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, recordNetwork, startServer } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startServer({ allVcls: true, allApps: true });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function expectText(page, selector, text) {
  try {
    await page.waitForFunction(([s, t]) => [...document.querySelectorAll(s)].some((e) => e.textContent.includes(t)),
      [selector, text], { timeout: 5000 });
  } catch {
    const seen = await page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent.trim()), selector);
    assert.fail(`${selector} reads ${JSON.stringify(seen)}, expected ${JSON.stringify(text)}`);
  }
}

// The key events the page sent, as "control event".
function keyEvents(network) {
  return network.all().map((request) => decodeURIComponent(request.url))
    .filter((url) => /"e":"onkey/.test(url))
    .map((url) => `${url.match(/"c":"([^"]*)"/)[1]} ${url.match(/"e":"([^"]*)"/)[1]}`);
}

test('Enter, Esc and shortcuts act on the demo', { timeout: 40000 }, async () => {
  const opened = await openPage(browser.browser);
  const { page, context } = opened;
  const network = await recordNetwork(context, page);
  await page.goto(server.url('/demo.qb'), { waitUntil: 'commit' });
  await page.waitForSelector('#NameEdit', { timeout: 10000 });

  // A field without key handlers sends its text, never its keys.
  await page.locator('#NotesMemo').pressSequentially('abc');
  await page.locator('#NotesMemo').press('Enter');
  assert.deepEqual(keyEvents(network), []);

  // Enter in the name field reaches its OnKeyDown after the text it follows.
  await page.locator('#NameEdit').pressSequentially('Ann');
  await page.locator('#NameEdit').press('Enter');
  await expectText(page, '#EchoLabel', 'Hello, Ann!');
  assert.ok(keyEvents(network).every((event) => event === 'NameEdit onkeydown'), keyEvents(network).join());

  // F1 opens About, Alt+R resets the name: from anywhere on the page.
  await page.locator('#NameEdit').press('F1');
  await expectText(page, '.el-notification', 'A form of the server');
  await page.locator('#NameEdit').press('Alt+r');
  await page.waitForFunction(() => document.getElementById('NameEdit').value === '', null, { timeout: 5000 });

  // A flood of key downs goes out as a few messages, the last key among them.
  network.reset();
  await page.evaluate(() => {
    const input = document.getElementById('NameEdit');
    for (let i = 0; i < 50; i++) input.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', keyCode: 88, bubbles: true }));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13, bubbles: true }));
  });
  await expectText(page, '#EchoLabel', 'Type a name first.');
  const flood = keyEvents(network);
  assert.ok(flood.length >= 1 && flood.length <= 3, `${flood.length} key messages for 51 keys`);

  // Esc presses the Cancel button of the running import.
  await page.click('.el-tabs__item:has-text("Import")');
  await page.click('#ImportButton');
  await page.waitForFunction(() => !document.getElementById('CancelButton').disabled, null, { timeout: 5000 });
  await page.keyboard.press('Escape');
  await expectText(page, '#ImportLabel', 'Import cancelled at');
  assert.deepEqual(opened.problems(), []);
  await context.close();
});
