// The page's dialogs and event helpers in a real browser: what a user types
// or chooses reaches the app as it was, on the demo example and on the
// dialogs test app.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startServer({ allVcls: true, allApps: true,
    plugins: [{ from: 'test:apps/dialogs.so', to: 'apps/dialogs.so' }] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function open(address, ready) {
  const opened = await openPage(browser.browser);
  await opened.page.goto(server.url(address), { waitUntil: 'commit' });
  await opened.page.waitForSelector(ready, { timeout: 10000 });
  return opened;
}

async function expectText(page, selector, text) {
  try {
    await page.waitForFunction(([s, t]) => [...document.querySelectorAll(s)].some((e) => e.textContent.trim() === t),
      [selector, text], { timeout: 5000 });
  } catch {
    const seen = await page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent.trim()), selector);
    assert.fail(`${selector} reads ${JSON.stringify(seen)}, expected ${JSON.stringify(text)}`);
  }
}

// The open dialog whose text holds this.
function dialog(page, text) {
  return page.locator('.el-dialog__wrapper:visible .el-dialog').filter({ hasText: text });
}

async function finish(opened) {
  assert.deepEqual(opened.problems(), []);
  await opened.context.close();
}

const TYPED = ['Bob Smith', 'say "hi" \\ 100% a+b/../c', "O'Brien <b>&amp;</b> {x}", 'Zoë 中文 😀'];

test('an input query answer reaches the demo as typed', { timeout: 30000 }, async () => {
  const opened = await open('/demo.qb', '#InfoTabs');
  const { page } = opened;
  await page.locator('#InfoTabs .el-tabs__item').filter({ hasText: 'Ask' }).click();
  for (const typed of TYPED) {
    await page.click('#AskButton');
    const query = dialog(page, 'Who are you?');
    await query.locator('input').fill(typed);
    await query.getByRole('button', { name: 'OK', exact: true }).click();
    await expectText(page, '.el-message__content', `Hello, ${typed}!`);
    await page.waitForFunction((t) => document.getElementById('NameEdit').value === t, typed, { timeout: 5000 });
  }
  // Enter answers too, and keeps the page.
  await page.click('#AskButton');
  await dialog(page, 'Who are you?').locator('input').fill('Enter Key');
  await dialog(page, 'Who are you?').locator('input').press('Enter');
  await expectText(page, '.el-message__content', 'Hello, Enter Key!');
  await finish(opened);
});

test('the demo asks before it forgets the name', { timeout: 20000 }, async () => {
  const opened = await open('/demo.qb', '#InfoTabs');
  const { page } = opened;
  await page.locator('#NameEdit').fill('Ann');
  await page.locator('#InfoTabs .el-tabs__item').filter({ hasText: 'Ask' }).click();
  await page.click('#ForgetButton');
  const confirm = dialog(page, 'Forget the name you gave?');
  assert.equal(await confirm.locator('.el-dialog__title').textContent(), 'Confirm');
  await confirm.getByRole('button', { name: 'No', exact: true }).click();
  await confirm.waitFor({ state: 'hidden', timeout: 5000 });
  assert.equal(await page.locator('#NameEdit').inputValue(), 'Ann');
  await page.click('#ForgetButton');
  await confirm.getByRole('button', { name: 'Yes', exact: true }).click();
  await expectText(page, '.el-message__content', 'Name forgotten.');
  assert.equal(await page.locator('#NameEdit').inputValue(), '');
  await finish(opened);
});

test('every kind of message box button answers the app', { timeout: 40000 }, async () => {
  const opened = await open('/dialogs.qb', '#AnswerLabel');
  const { page } = opened;
  // [box, how it is answered, the result the app gets or null for none]
  const cases = [
    ['OkBox', 'OK', 1], ['OkCancelBox', 'OK', 1], ['OkCancelBox', 'Cancel', 2], ['YesNoBox', 'Yes', 6],
    ['YesNoBox', 'No', 7], ['YesNoCancelBox', 'Cancel', 2], ['AbortRetryIgnoreBox', 'Abort', 3],
    ['AbortRetryIgnoreBox', 'Retry', 4], ['AbortRetryIgnoreBox', 'Ignore', 5], ['AllBox', 'All', 12],
    ['AllBox', 'No to All', 13], ['AllBox', 'Yes to All', 14], ['AllBox', 'Close', 8],
    // Esc and the X close a box only where a button means closing.
    ['OkCancelBox', 'Escape', 2], ['YesNoCancelBox', 'X', 2], ['OkBox', 'X', 1], ['AllBox', 'Escape', 8],
    ['YesNoBox', 'Escape', null], ['AbortRetryIgnoreBox', 'Escape', null],
  ];
  let answers = 0;
  for (const [box, how, result] of cases) {
    const what = `${box} ${how}`;
    await page.click(`#${box}`);
    const shown = dialog(page, 'Pick one');
    await shown.waitFor({ state: 'visible', timeout: 5000 });
    assert.equal(await shown.locator('.el-dialog__title').textContent(), box, what);
    if (how === 'Escape') await page.keyboard.press('Escape');
    else if (how === 'X') await shown.locator('.el-dialog__headerbtn').click();
    else await shown.locator('.el-dialog__footer').getByRole('button', { name: how, exact: true }).click();
    if (result === null) {
      await page.waitForTimeout(300);
      assert.ok(await shown.isVisible(), `${what} leaves the box open`);
      assert.equal(await shown.locator('.el-dialog__headerbtn').count(), 0, `${what} has no X`);
      await shown.locator('.el-dialog__footer button').first().click();
      answers += 1;
      await expectText(page, '#AnswerLabel', `Answer ${answers}: ${box === 'YesNoBox' ? 6 : 3}`);
    } else {
      answers += 1;
      await expectText(page, '#AnswerLabel', `Answer ${answers}: ${result}`);
    }
    await shown.waitFor({ state: 'hidden', timeout: 5000 });
  }
  await finish(opened);
});

test('the page helpers send any text and apply the reply of a file name', { timeout: 30000 }, async () => {
  const opened = await open('/dialogs.qb', '#PathEdit');
  const { page } = opened;
  for (const typed of ['a/../b', ...TYPED]) {
    // Typed: the edit's plug-in sends it (qbsend).
    await page.locator('#PathEdit').fill(typed);
    await expectText(page, '#PathEditOut', `Edit: ${typed}`);
    await page.locator('#PathEdit').fill('');
    await expectText(page, '#PathEditOut', 'Edit:');
    // Through the helper a plug-in's own script calls (qbevent).
    await page.evaluate((t) => {
      const vm = document.getElementById('app').__vue__;
      vm.qbevent(null, 'PathEdit', JSON.stringify(t), 'onchange', vm.clientid);
    }, typed);
    await expectText(page, '#PathEditOut', `Edit: ${typed}`);
  }
  // A file name sent by the page's own helper; what the app then changed
  // shows.
  const name = 'say "hi" 100%+.txt';
  await page.evaluate((n) => {
    const files = new DataTransfer();
    files.items.add(new File(['x'], n));
    document.getElementById('FileUpload1__inp').files = files.files;
    document.getElementById('app').__vue__.qbInputChange('FileUpload1');
  }, name);
  await expectText(page, '#FileUpload1Out', `Chosen: ${name}`);
  await finish(opened);
});

// The control's template (qbsend) and a plug-in's own script (qbevent) send
// through the page's one queue: a message goes out only once the one before
// it is answered, so the app sees them in the order they were sent, however
// long the first takes.
test('messages of every sender reach the app in the order they were sent', { timeout: 30000 }, async () => {
  const opened = await open('/dialogs.qb', '#PathEdit');
  const { page } = opened;
  const seen = [];
  const until = async (what) => {
    for (const end = Date.now() + 5000; !seen.includes(what);) {
      if (Date.now() > end) assert.fail(`no "${what}" in ${JSON.stringify(seen)}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  await page.route((url) => decodeURIComponent(url.pathname).includes('"c":"PathEdit"'), async (route) => {
    const first = decodeURIComponent(new URL(route.request().url()).pathname).includes('"v":"first"');
    seen.push(first ? 'first sent' : 'second sent');
    if (!first) return route.continue();
    // Held until the next message is on its way, or for a second; then
    // answered by the server.
    for (const end = Date.now() + 1000; !seen.includes('second sent') && Date.now() < end;) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const response = await route.fetch();
    seen.push('first answered');
    return route.fulfill({ response });
  });
  await page.locator('#PathEdit').fill('first');
  await until('first sent');
  await page.evaluate(() => {
    const vm = document.getElementById('app').__vue__;
    vm.qbevent(null, 'PathEdit', '"second"', 'onchange', vm.clientid);
  });
  await until('second sent');
  await expectText(page, '#PathEditOut', 'Edit: second');
  assert.deepEqual(seen, ['first sent', 'first answered', 'second sent']);
  await finish(opened);
});
