// The road of one app page in a real browser: bootstrap page, init, the live
// page of the test app.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer, testApp } from './harness.mjs';

test('an app address opens the live page of the app', async () => {
  const server = await startServer(testApp());
  const { browser, close } = await launchBrowser();
  try {
    const { page, problems } = await openPage(browser);
    await page.goto(server.url('/demo'), { waitUntil: 'commit' });
    await page.waitForSelector('#Button1', { state: 'attached', timeout: 10000 });
    // Vue has mounted the page: the form's size is bound from its data.
    await page.waitForFunction(() => document.getElementById('app').style.width === '640px', null, { timeout: 10000 });
    assert.equal(await page.title(), 'Test app');
    assert.equal(await page.locator('#Panel1 #Button1').count(), 1);
    assert.equal(await page.locator('#Panel1 #Label1').count(), 1);
    assert.deepEqual(problems(), []);
  } finally {
    await close();
    await server.stop();
  }
});

// The app reads a parameter of the page's address decoded, quotes and
// braces included.
test('a parameter of the address reaches the app decoded', async () => {
  const server = await startServer({ allVcls: true, plugins: testApp().plugins.filter((p) => p.to.startsWith('apps/')) });
  const { browser, close } = await launchBrowser();
  try {
    const { page, problems } = await openPage(browser);
    await page.goto(server.url('/demo?query=show&name=Zo%C3%AB%20%22Q%22%20%7Bx%7D%2B1'), { waitUntil: 'commit' });
    await page.click('#QueryButton', { timeout: 10000 });
    // Until the click's reply, the label may show the page's facts, the
    // still-escaped address among them.
    const shown = 'Zoë "Q" {x}+1';
    await page.waitForFunction((text) => document.getElementById('Label1')?.textContent === text, shown, { timeout: 10000 })
      .catch(() => {});
    assert.equal(await page.locator('#Label1').textContent(), shown);
    assert.deepEqual(problems(), []);
  } finally {
    await close();
    await server.stop();
  }
});
