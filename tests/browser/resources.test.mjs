// The resources every app page loads, the page runtime's included: fetched
// once, while init runs, and not asked for again on a repeat visit; the
// parts of the UI library a page shows beyond the base follow with its page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, recordNetwork, startServer, testApp } from './harness.mjs';

const resources = ['vue.js', 'ui/base.js', 'ui/base.css', 'quibo.css', 'locale/en.js', 'quibo.js'];

test('resources load once while init runs and come from the cache on a repeat visit', async () => {
  const server = await startServer(testApp());
  const { browser, close } = await launchBrowser();
  try {
    const { page, context, problems } = await openPage(browser);
    const network = await recordNetwork(context, page);
    const visit = async () => {
      network.reset();
      await page.goto(server.url('/demo'), { waitUntil: 'commit' });
      await page.waitForSelector('#Button1', { state: 'attached', timeout: 10000 });
      await page.waitForFunction(() => document.getElementById('app').style.width === '640px', null, { timeout: 10000 });
      // Vue's own data binding works: the resources are not only fetched but run.
      return network.all();
    };
    const ofResource = (requests, name) => requests.filter((request) => new URL(request.url).pathname.endsWith(`/${name}`)
      && new URL(request.url).pathname.startsWith('/dist/'));

    const first = await visit();
    const init = first.find((request) => decodeURIComponent(request.url).includes('"m":"init"'));
    assert.ok(init, 'the page sent init');
    for (const name of resources) {
      const requests = ofResource(first, name);
      // One request each: the page written by init takes the preloaded copy.
      assert.equal(requests.length, 1, `${name}: ${JSON.stringify(first.map((request) => request.url))}`);
      assert.ok(requests[0].wire && requests[0].status === 200, `${name} came from the server`);
      // Asked for before the init answer came back, not after the page was written.
      assert.ok(requests[0].sent < init.answered, `${name} was asked for only after init`);
    }

    const again = await visit();
    for (const name of resources) {
      const requests = ofResource(again, name);
      assert.ok(requests.length <= 1, `${name} asked for ${requests.length} times`);
      assert.deepEqual(requests.filter((request) => request.wire), [], `${name} went on the wire again`);
    }
    assert.deepEqual(again.filter((request) => request.wire && new URL(request.url).pathname.startsWith('/dist/')), []);
    assert.deepEqual(problems(), []);
  } finally {
    await close();
    await server.stop();
  }
});
