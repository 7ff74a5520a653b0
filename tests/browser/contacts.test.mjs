// The contacts example in a real browser, on the server's built-in SQLite
// file: its table fills the width it is given on a desktop and on a phone,
// and a value too long for its column shows in full on hover.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer } from './harness.mjs';

const LONG_EMAIL = 'bob.marley.smithsonian.the.third@a-very-long-subdomain.of-a-very-long-domain.example.org';
let server;
let browser;

before(async () => {
  server = await startServer({ allVcls: true, plugins: ['apps/contacts.so'] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openContacts(size) {
  const opened = await openPage(browser.browser, size);
  await opened.page.goto(server.url('/contacts.qb'), { waitUntil: 'commit' });
  await opened.page.waitForSelector('#StringGrid_Contacts .el-table__header-wrapper th', { timeout: 10000 });
  return opened;
}

const sizes = [{ width: 1280, height: 800 }, { width: 390, height: 844 }];

test('the contacts table fills its width on a desktop and on a phone', { timeout: 60000 }, async () => {
  {
    const { page, context, problems } = await openContacts(sizes[0]);
    await page.fill('#Edit_Name', 'Bob Marley');
    await page.fill('#Edit_Phone', '+44 20 7946 0958');
    await page.fill('#Edit_Email', LONG_EMAIL);
    await page.click('#Button_Add');
    await page.locator('#StringGrid_Contacts td').filter({ hasText: 'Bob Marley' }).waitFor({ timeout: 5000 });
    assert.deepEqual(problems(), []);
    await context.close();
  }
  for (const size of sizes) {
    const { page, context, problems } = await openContacts(size);
    const grid = await page.locator('#StringGrid_Contacts').boundingBox();
    const widths = await page.$$eval('#StringGrid_Contacts .el-table__header-wrapper th',
      (cells) => cells.map((cell) => cell.getBoundingClientRect().width));
    // The number keeps the app's width; name, phone and e-mail share the rest.
    assert.equal(widths.length, 4, `${size.width}: ${widths}`);
    assert.equal(Math.round(widths[0]), 48);
    const filled = widths.reduce((a, b) => a + b, 0);
    assert.ok(filled >= grid.width - 3 && filled <= grid.width, `${size.width}: columns fill ${filled} of ${grid.width}`);
    const body = await page.$eval('#StringGrid_Contacts .el-table__body-wrapper', (e) => e.scrollWidth - e.clientWidth);
    assert.ok(body <= 0, `${size.width}: the rows scroll sideways by ${body} px`);

    await page.locator('#StringGrid_Contacts td').filter({ hasText: 'bob.marley' }).hover();
    const tip = page.locator('.el-tooltip__popper').filter({ hasText: LONG_EMAIL });
    await tip.waitFor({ state: 'visible', timeout: 5000 });
    await page.screenshot({ path: `/tmp/contacts-${size.width}.png`, fullPage: true });
    assert.deepEqual(problems(), []);
    await context.close();
  }
});

test('no row is chosen at open, and Delete asks before it deletes', { timeout: 30000 }, async () => {
  const { page, context, problems } = await openContacts(sizes[0]);
  await page.fill('#Edit_Name', 'Ada Lovelace');
  await page.click('#Button_Add');
  const row = page.locator('#StringGrid_Contacts td').filter({ hasText: 'Ada Lovelace' });
  await row.waitFor({ timeout: 5000 });
  await context.close();

  const opened = await openContacts(sizes[0]);
  const again = opened.page.locator('#StringGrid_Contacts td').filter({ hasText: 'Ada Lovelace' });
  await again.waitFor({ timeout: 5000 });
  assert.equal(await opened.page.locator('#StringGrid_Contacts td.qbcur').count(), 0);
  await again.click();
  await opened.page.locator('#StringGrid_Contacts td.qbcur').first().waitFor({ timeout: 5000 });
  await opened.page.click('#Button_Delete');
  const confirm = opened.page.locator('.el-dialog__wrapper:visible .el-dialog').filter({ hasText: 'Delete Ada Lovelace?' });
  await confirm.getByRole('button', { name: 'No', exact: true }).click();
  await confirm.waitFor({ state: 'hidden', timeout: 5000 });
  assert.equal(await again.count(), 1);
  await opened.page.click('#Button_Delete');
  await confirm.getByRole('button', { name: 'Yes', exact: true }).click();
  await again.waitFor({ state: 'detached', timeout: 5000 });
  assert.deepEqual(problems(), []);
  assert.deepEqual(opened.problems(), []);
  await opened.context.close();
});
