// Forms that lay themselves out: aligned and anchored controls measured in
// the browser at a desktop and a phone size, and the contacts example at
// both.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer } from './harness.mjs';

const SIZES = [{ width: 1280, height: 800 }, { width: 390, height: 844 }];
let server;
let browser;

before(async () => {
  server = await startServer({ allVcls: true, allApps: true,
    plugins: [{ from: 'test:apps/layout.so', to: 'apps/layout.so' }] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function open(target, size, ready) {
  const opened = await openPage(browser.browser, size);
  await opened.page.goto(server.url(target), { waitUntil: 'commit' });
  await opened.page.waitForSelector(ready, { state: 'visible', timeout: 10000 });
  return opened;
}

// Edges of an element in page pixels, rounded.
async function rect(page, id) {
  return page.evaluate((i) => {
    const r = document.getElementById(i).getBoundingClientRect();
    return { left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right), bottom: Math.round(r.bottom) };
  }, id);
}

// Waits until every listed edge reads as expected, then reports any that
// do not.
async function expectEdges(page, expected) {
  const read = async () => Object.fromEntries(await Promise.all(Object.keys(expected).map(async (id) => [id, await rect(page, id)])));
  const matches = (actual) => Object.entries(expected).every(([id, edges]) =>
    Object.entries(edges).every(([edge, value]) => Math.abs(actual[id][edge] - value) <= 1));
  const deadline = Date.now() + 5000;
  let actual = await read();
  while (!matches(actual) && Date.now() < deadline) {
    await page.waitForTimeout(50);
    actual = await read();
  }
  for (const [id, edges] of Object.entries(expected))
    for (const [edge, value] of Object.entries(edges))
      assert.ok(Math.abs(actual[id][edge] - value) <= 1, `${id}.${edge} is ${actual[id][edge]}, expected ${value}`);
}

for (const size of SIZES) {
  test(`aligned and anchored controls follow a ${size.width}x${size.height} page`, { timeout: 20000 }, async () => {
    const opened = await open('/layout.qb', size, '#Body');
    const { page } = opened;
    const w = size.width, h = size.height;
    await expectEdges(page, {
      TopBar: { left: 0, top: 0, right: w, bottom: 50 },
      MenuButton: { right: w - 10, top: 10, bottom: 40 },
      SideList: { left: 0, top: 50, right: 150, bottom: h - 24 },
      RightPanel: { left: w - 120, top: 50, right: w, bottom: h - 24 },
      Picture: { left: w - 120, top: 50, right: w, bottom: h - 24 },
      Status: { left: 0, top: h - 24, right: w, bottom: h },
      Body: { left: 158, top: 58, right: w - 128, bottom: h - 32 },
      CornerButton: { right: w - 10, bottom: h - 10 },
    });
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), w);

    // An event that changes sizes, visibility and Align moves the others.
    await page.click('#ToggleButton');
    await expectEdges(page, {
      SideList: { right: 200 },
      Body: { left: 208, right: w - 8 },
    });
    await page.click('#BottomButton');
    await expectEdges(page, {
      Status: { top: 50, bottom: 74 },
      SideList: { top: 74, bottom: h },
      Body: { top: 82, bottom: h - 8 },
    });
    // Auto-sized: as wide as its caption, not its Width of 60.
    const bottom = await rect(page, 'BottomButton');
    assert.ok(bottom.right - bottom.left > 120, JSON.stringify(bottom));
    assert.deepEqual(opened.problems(), []);
    await opened.context.close();
  });
}

test('the contacts table takes the page width, and a phone page does not scroll sideways', { timeout: 30000 }, async () => {
  for (const size of SIZES) {
    const opened = await open('/contacts.qb', size, '#StringGrid_Contacts');
    const { page } = opened;
    const grid = await rect(page, 'StringGrid_Contacts');
    assert.equal(grid.left, 16, `${size.width}: ${JSON.stringify(grid)}`);
    assert.equal(grid.right, size.width - 16, `${size.width}: ${JSON.stringify(grid)}`);
    assert.ok(grid.bottom - grid.top > 200, `${size.width}: ${JSON.stringify(grid)}`);
    const overflow = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth,
      client: document.documentElement.clientWidth,
      widest: Math.max(...[...document.querySelectorAll('#app .qbc')].map((e) => e.getBoundingClientRect().right)),
    }));
    assert.ok(overflow.scroll <= overflow.client, `${size.width}: ${JSON.stringify(overflow)}`);
    assert.ok(overflow.widest <= size.width, `${size.width}: ${JSON.stringify(overflow)}`);
    for (const id of ['Edit_Search', 'Button_Search', 'Edit_Id', 'Edit_Name', 'Edit_Phone', 'Edit_Email', 'Button_Add',
      'Button_Save', 'Button_Delete', 'Button_New']) {
      const box = await rect(page, id);
      assert.ok(box.left >= 0 && box.right <= size.width && box.right - box.left >= 60, `${size.width}: ${id} ${JSON.stringify(box)}`);
      assert.ok(box.top >= grid.bottom || box.bottom <= grid.top, `${size.width}: ${id} overlaps the table`);
    }
    await page.screenshot({ path: `/tmp/contacts-${size.width}.png` });
    assert.deepEqual(opened.problems(), []);
    await opened.context.close();
  }
});
