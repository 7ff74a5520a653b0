// Live pages in a real browser: what the server changes reaches a page
// without a click there, over the page's channel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoImport, launchBrowser, openPage, startServer } from './harness.mjs';

const seconds = (n) => ({ timeout: n * 1000 });

// Two browsers in one chat room: what one sends (Enter in the field) the
// other shows at once, and who is here.
test('what one chat page sends appears on the other at once', async () => {
  const server = await startServer({ allVcls: true, allApps: true });
  const { browser, close } = await launchBrowser();
  try {
    const ann = await openPage(browser);
    const bob = await openPage(browser);
    for (const { page } of [ann, bob]) {
      await page.goto(server.url('/chat'), { waitUntil: 'commit' });
      await page.waitForSelector('#MessageEdit', seconds(10));
    }
    // Ann learns of Bob without a click of hers: in the lines, and among
    // who is here.
    await ann.page.waitForFunction(() => document.querySelector('#Lines').value.split('joined').length === 3 &&
      document.querySelectorAll('#People > div').length === 2, null, seconds(10));

    await bob.page.fill('#MessageEdit', 'hello from Bob');
    await bob.page.press('#MessageEdit', 'Enter');
    await ann.page.waitForFunction(() => document.querySelector('#Lines').value.includes('hello from Bob'),
      null, seconds(5));
    await bob.page.waitForFunction(() => document.querySelector('#MessageEdit').value === '', null, seconds(5));
    assert.deepEqual(ann.problems(), []);
    assert.deepEqual(bob.problems(), []);
  } finally {
    await close();
    await server.stop();
  }
});

// The demo's import runs in the background: its bar moves while nobody
// clicks, and the page ends with the import done.
test('the demo import moves its progress bar without a click', async () => {
  const server = await startServer({ allVcls: true, allApps: true });
  const { browser, close } = await launchBrowser();
  try {
    const { page, problems } = await openPage(browser);
    await page.goto(server.url('/demo'), { waitUntil: 'commit' });
    assert.equal(await demoImport(page), 100);
    assert.deepEqual(problems(), []);
  } finally {
    await close();
    await server.stop();
  }
});

// Over HTTPS the page loads, its clicks go and its channel (wss:) brings
// what the server pushes.
test('over HTTPS the demo import moves its bar over a secure channel', async () => {
  const server = await startServer({ allVcls: true, allApps: true, tls: true });
  const { browser, close } = await launchBrowser();
  try {
    const { page, context, problems } = await openPage(browser);
    const sockets = [];
    page.on('websocket', (socket) => sockets.push(socket.url()));
    await page.goto(server.url('/demo'), { waitUntil: 'commit' });
    assert.equal(await demoImport(page), 100);
    assert.ok(sockets.length > 0 && sockets.every((url) => url.startsWith('wss://')), sockets.join(' '));
    // A cookie the app sets through the page stays off plain HTTP.
    await page.evaluate(() => window.Vue.prototype.qbsetcookie('qbtest', 'x', 1));
    assert.equal((await context.cookies()).find((cookie) => cookie.name === 'qbtest')?.secure, true);
    assert.deepEqual(problems(), []);
  } finally {
    await close();
    await server.stop();
  }
});
