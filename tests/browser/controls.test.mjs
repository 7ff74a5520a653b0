// The standard component plug-ins in a real browser, on the controls test
// app: each control's handler writes what the app saw into the result label
// under it (the control's name + "Out"), which the tests read back.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage, startServer } from './harness.mjs';

const HOSTILE = '</script><script>alert(1)</script>"><img src=x onerror=alert(1)>';
let server;
let browser;

before(async () => {
  server = await startServer({ allVcls: true, plugins: [{ from: 'test:apps/controls.so', to: 'apps/controls.so' }] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The page of the app, opened through its address and the bootstrap page,
// once Vue has mounted it.
async function openControls(size) {
  const opened = await openPage(browser.browser, size);
  const dialogs = [];
  opened.page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
  await opened.page.goto(server.url('/controls.qb'), { waitUntil: 'commit' });
  await opened.page.waitForSelector('#Button1.el-button', { timeout: 10000 });
  await opened.page.waitForFunction(() => document.getElementById('Button1Out') !== null, null, { timeout: 10000 });
  return { ...opened, dialogs };
}

async function expectText(page, id, text) {
  try {
    await page.waitForFunction(([i, t]) => document.getElementById(i)?.textContent.trim() === t, [id, text],
      { timeout: 5000 });
  } catch {
    const actual = await page.evaluate((i) => document.getElementById(i)?.textContent, id);
    assert.fail(`#${id} reads ${JSON.stringify(actual)}, expected ${JSON.stringify(text)}`);
  }
}

async function finish(opened) {
  assert.deepEqual(opened.problems(), []);
  assert.deepEqual(opened.dialogs, []);
  await opened.context.close();
}

test('every control renders at its place, and app text stays text', { timeout: 15000 }, async () => {
  const opened = await openControls({ width: 1280, height: 800 });
  const { page } = opened;
  assert.equal(await page.title(), 'Controls');
  for (const id of ['Title', 'Button1', 'Edit1', 'Memo1', 'CheckBox1', 'RadioOne', 'RadioTwo', 'ComboBox1', 'ListBox1',
    'Image1', 'StringGrid1', 'PageControl1', 'ProgressBar1', 'TrackBar1', 'DateTimePicker1', 'SpinEdit1',
    'FileUpload1', 'TimerButton', 'InnerForm', 'InnerButton', 'MainMenu1']) {
    assert.ok(await page.locator(`#${id}`).isVisible(), `${id} is visible`);
  }
  // Three columns of 300 px cells at this width, as the app laid them out.
  const box = async (id) => page.locator(`#${id}`).boundingBox();
  const [button, edit, memo, check] = [await box('Button1'), await box('Edit1'), await box('Memo1'), await box('CheckBox1')];
  assert.equal(Math.round(button.width), 300);
  assert.equal(Math.round(edit.x - button.x), 316);
  assert.equal(Math.round(check.x - memo.x), 316);
  assert.ok(memo.y > button.y + 32);
  // Inputs carry the control's id themselves.
  assert.equal(await page.locator('#Edit1').getAttribute('placeholder'), 'Type here');
  // The hostile caption shows as its own text; no element came of it.
  assert.equal(await page.locator('#HostileLabel').textContent(), HOSTILE);
  assert.equal(await page.locator('img[src="x"]').count(), 0);
  assert.equal(await page.locator('#StringGrid1 .el-table__body-wrapper td').filter({ hasText: 'onerror' }).count(), 1);
  // Every control above came from the UI library's parts its plug-ins name,
  // joined into one script and one sheet, not from the whole library.
  const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname));
  assert.ok(loaded.some((path) => path.endsWith('/ui/base.js')), JSON.stringify(loaded));
  assert.equal(loaded.filter((path) => /\/ui\/join\/.*\btable\b.*\.(js|css)$/.test(path)).length, 2, JSON.stringify(loaded));
  assert.ok(!loaded.some((path) => path.endsWith('/index.js')), JSON.stringify(loaded));
  await page.screenshot({ path: '/tmp/controls-1280.png', fullPage: true });
  await finish(opened);
});

test('clicking, typing, checking and choosing reach the app', { timeout: 15000 }, async () => {
  const opened = await openControls({ width: 1280, height: 800 });
  const { page } = opened;
  await page.click('#Button1');
  await expectText(page, 'Button1Out', 'Clicked 1');
  await page.click('#Button1');
  await expectText(page, 'Button1Out', 'Clicked 2');

  // Typed fast, one event per key: the edit keeps every character and the
  // app ends up with the whole text.
  const typed = 'quick brown fox/../ 100%+';
  await page.locator('#Edit1').pressSequentially(typed, { delay: 0 });
  await expectText(page, 'Edit1Out', `Edit: ${typed}`);
  assert.equal(await page.locator('#Edit1').inputValue(), typed);

  await page.locator('#Memo1').pressSequentially('one\ntwo\nthree', { delay: 0 });
  await expectText(page, 'Memo1Out', 'Memo lines: 3');

  await page.click('#CheckBox1');
  await expectText(page, 'CheckBox1Out', 'Check: on');
  assert.ok(await page.locator('#CheckBox1 .el-checkbox__input.is-checked').isVisible());
  await page.click('#RadioTwo');
  await expectText(page, 'RadioPanelOut', 'Radio: Two');
  assert.ok(await page.locator('#RadioTwo .el-radio__input.is-checked').isVisible());
  assert.equal(await page.locator('#RadioOne .el-radio__input.is-checked').count(), 0);

  await page.click('#ComboBox1');
  await page.locator('.el-select-dropdown__item').filter({ hasText: 'Green' }).click();
  await expectText(page, 'ComboBox1Out', 'Combo: Green');
  assert.equal(await page.locator('#ComboBox1').inputValue(), 'Green');

  await page.locator('#ListBox1 div').filter({ hasText: /^Beta$/ }).click();
  await expectText(page, 'ListBox1Out', 'List: Beta');
  assert.equal(await page.locator('#ListBox1 .qbsel').textContent(), 'Beta');

  await page.locator('#StringGrid1 .el-table__body-wrapper td').filter({ hasText: /^pear$/ }).click();
  await expectText(page, 'StringGrid1Out', 'Cell 1,2: pear');

  await page.locator('#PageControl1 .el-tabs__item').filter({ hasText: 'Second' }).click();
  await expectText(page, 'PageControl1Out', 'Tab: Second');
  await page.waitForSelector('#TabLabel2', { state: 'visible', timeout: 5000 });
  assert.equal(await page.locator('#TabLabel1').isVisible(), false);

  await page.locator('#MainMenu1 .el-submenu__title').filter({ hasText: 'File' }).click();
  await page.locator('.el-menu--popup .el-menu-item').filter({ hasText: 'Hello' }).click();
  await expectText(page, 'Title', 'Menu: Hello');

  await page.click('#InnerButton');
  await expectText(page, 'InnerLabel', 'Inner clicked');
  // A form whose class name does not begin with "TForm" is drawn and kept
  // up to date like any embedded form, together with the form around it.
  await page.click('#NoteButton');
  await expectText(page, 'NoteLabel', 'Noted');
  await expectText(page, 'NotePaneOut', 'Note: clicked');
  await finish(opened);
});

test('sliding, picking a date, spinning, the timer and an upload reach the app', { timeout: 15000 }, async () => {
  const opened = await openControls({ width: 1280, height: 800 });
  const { page } = opened;
  const runway = page.locator('#TrackBar1 .el-slider__runway');
  const track = await runway.boundingBox();
  await runway.click({ position: { x: track.width * 0.75, y: track.height / 2 } });
  await page.waitForFunction(() => /^Slider: 7\d$/.test(document.getElementById('TrackBar1Out').textContent), null,
    { timeout: 5000 });
  const slider = (await page.locator('#TrackBar1Out').textContent()).slice('Slider: '.length);
  // The app moved the progress bar along.
  await page.waitForFunction((v) => document.querySelector('#ProgressBar1 .el-progress-bar__innerText')
    ?.textContent.trim() === `${v}%`, slider, { timeout: 5000 });

  await page.click('#DateTimePicker1');
  await page.locator('.el-date-table td.available:not(.prev-month):not(.next-month)').filter({ hasText: /^\s*20\s*$/ }).click();
  await expectText(page, 'DateTimePicker1Out', 'Date: 2024-05-20');

  await page.click('#SpinEdit1 .el-input-number__increase');
  await expectText(page, 'SpinEdit1Out', 'Spin: 4');
  assert.equal(await page.locator('#SpinEdit1 input').inputValue(), '4');

  // The timer ticks in the page three times; the app then stops it.
  await page.click('#TimerButton');
  await expectText(page, 'TimerButtonOut', 'Ticks: 3');
  await page.waitForTimeout(700);
  await expectText(page, 'TimerButtonOut', 'Ticks: 3');

  const uploads = [];
  page.on('request', (request) => { if (new URL(request.url()).pathname === '/upload') uploads.push(request); });
  await page.setInputFiles('#FileUpload1__inp', { name: 'hello.txt', mimeType: 'text/plain', buffer: Buffer.from('hi there') });
  await expectText(page, 'FileUpload1Out', 'Chosen: hello.txt');
  assert.equal(await page.locator('#FileUpload1 .qbupname').textContent(), 'hello.txt');
  await page.locator('#FileUpload1 button').filter({ hasText: 'Upload' }).click();
  await expectText(page, 'FileUpload1Out', 'Uploaded: hello.txt');
  // The upload carries the page's number like every message, and so does
  // the form's plain submit, in its query.
  const shunt = await page.evaluate(() => String(document.getElementById('app').__vue__.shuntflag));
  assert.equal(uploads.length, 1);
  assert.equal(uploads[0].headers().shuntflag, shunt);
  assert.equal(await page.locator('#FileUpload1__frm').getAttribute('action'), `/upload?shuntflag=${shunt}`);
  const stored = path.join(server.base, 'upload', 'hello.txt');
  assert.ok(existsSync(stored));
  assert.equal(readFileSync(stored, 'utf8'), 'hi there');
  // The plain submit reaches the same handler with the number in its query.
  await page.evaluate(() => document.getElementById('app').__vue__.qbInputSubmit0('FileUpload1'));
  const again = path.join(server.base, 'upload', 'hello___1.txt');
  for (const end = Date.now() + 5000; !existsSync(again) && Date.now() < end;) await page.waitForTimeout(50);
  assert.equal(readFileSync(again, 'utf8'), 'hi there');
  // The browser may tell of the frame's request after the file is stored.
  for (const end = Date.now() + 5000; uploads.length < 2 && Date.now() < end;) await page.waitForTimeout(50);
  assert.equal(uploads.length, 2);
  assert.equal(new URL(uploads[1].url()).search, `?shuntflag=${shunt}`);
  await page.screenshot({ path: '/tmp/controls-1280-used.png', fullPage: true });
  await finish(opened);
});

test('grid columns, date bounds and upright bars show as the app set them', { timeout: 15000 }, async () => {
  const opened = await openControls({ width: 1280, height: 800 });
  const { page } = opened;
  // The first column keeps the app's 40 px; the other two share the rest.
  const grid = await page.locator('#StringGrid1').boundingBox();
  const widths = await page.$$eval('#StringGrid1 .el-table__header-wrapper th',
    (cells) => cells.map((cell) => cell.getBoundingClientRect().width));
  assert.equal(widths.length, 3);
  assert.equal(Math.round(widths[0]), 40);
  assert.ok(Math.abs(widths[1] - widths[2]) <= 1, `shared columns ${widths}`);
  const filled = widths.reduce((a, b) => a + b, 0);
  assert.ok(filled >= grid.width - 3 && filled <= grid.width, `columns fill ${filled} of ${grid.width}`);
  // A cell too long for its column shows in full on hover.
  await page.locator('#StringGrid1 .el-table__body-wrapper td').filter({ hasText: 'onerror' }).hover();
  const tip = page.locator('.el-tooltip__popper').filter({ hasText: 'onerror' });
  await tip.waitFor({ state: 'visible', timeout: 5000 });
  assert.equal((await tip.textContent()).trim(), HOSTILE);

  // Days outside 2024-05-03 .. 2024-05-25 are greyed out and cannot be picked.
  await page.click('#DateTimePicker1');
  const days = page.locator('.el-date-table td:not(.prev-month):not(.next-month)');
  await days.first().waitFor({ state: 'visible', timeout: 5000 });
  const disabled = await page.$$eval('.el-date-table td.disabled:not(.prev-month):not(.next-month)',
    (cells) => cells.map((cell) => Number(cell.textContent.trim())));
  assert.deepEqual(disabled, [1, 2, 26, 27, 28, 29, 30, 31]);
  await days.filter({ hasText: /^\s*26\s*$/ }).click();
  await days.filter({ hasText: /^\s*3\s*$/ }).click();
  await expectText(page, 'DateTimePicker1Out', 'Date: 2024-05-03');

  // Upright: the bar fills from the bottom, the slider's rail runs down the
  // middle inside the control, and a click near its top moves it near Max.
  const fill = async () => (await page.locator('#VProgressBar .el-progress-bar__inner').boundingBox());
  const bar = await page.locator('#VProgressBar').boundingBox();
  assert.equal(Math.round((await fill()).height), 30);
  assert.equal(Math.round((await fill()).y + (await fill()).height), Math.round(bar.y + bar.height));
  const track = await page.locator('#VTrackBar').boundingBox();
  const runway = page.locator('#VTrackBar .el-slider__runway');
  const rail = await runway.boundingBox();
  assert.ok(rail.height > 4 * rail.width, `rail ${JSON.stringify(rail)}`);
  assert.ok(Math.abs(rail.x + rail.width / 2 - (track.x + track.width / 2)) <= 1, 'rail in the middle');
  assert.ok(rail.y >= track.y + 7 && rail.y + rail.height <= track.y + track.height - 7, 'room for the thumb');
  await runway.click({ position: { x: rail.width / 2, y: rail.height * 0.1 } });
  await page.waitForFunction(() => /^Vertical: 9\d$/.test(document.getElementById('VerticalPanelOut').textContent),
    null, { timeout: 5000 });
  const value = Number((await page.locator('#VerticalPanelOut').textContent()).slice('Vertical: '.length));
  await page.waitForFunction(([v, h]) => Math.abs(document.querySelector('#VProgressBar .el-progress-bar__inner')
    .getBoundingClientRect().height - v * h / 100) < 1.5, [value, bar.height], { timeout: 5000 });
  await finish(opened);
});

test('the tree view expands, collapses and selects through the app', { timeout: 30000 }, async () => {
  const opened = await openControls({ width: 1280, height: 800 });
  const { page } = opened;
  const row = (text) => page.locator('#TreeView1 .el-tree-node__content').filter({ hasText: new RegExp(`^\\s*${text}\\s*$`) });
  assert.equal(await row('Apple').isVisible(), false);
  await row('Fruit').locator('.el-tree-node__expand-icon').click();
  await expectText(page, 'TreeView1Out', 'Expanded: Fruit');
  await row('Apple').waitFor({ state: 'visible', timeout: 5000 });
  await row('Pear').click();
  await expectText(page, 'TreeView1Out', 'Tree: Pear');
  assert.equal(await page.locator('#TreeView1 .qbtsel').textContent(), 'Pear');

  // The app refuses to open "Nuts": it stays closed once the reply is in
  // (the collapse after it is answered later, in order).
  await row('Nuts').locator('.el-tree-node__expand-icon').click();
  await row('Fruit').locator('.el-tree-node__expand-icon').click();
  await expectText(page, 'TreeView1Out', 'Collapsed: Fruit');
  await row('Apple').waitFor({ state: 'hidden', timeout: 5000 });
  assert.equal(await row('Cashew').isVisible(), false);
  assert.notEqual(await row('Nuts').locator('..').getAttribute('aria-expanded'), 'true');

  // Changes the app makes show: a new node, opened and selected.
  await page.click('#TreeButton');
  await expectText(page, 'TreeButtonOut', 'Nodes: 6');
  await row('Plum').waitFor({ state: 'visible', timeout: 5000 });
  assert.equal(await page.locator('#TreeView1 .qbtsel').textContent(), 'Plum');
  await expectText(page, 'TreeView1Out', 'Tree: Plum');
  await finish(opened);
});

test('on a phone the controls stack in one column that fits the screen', { timeout: 15000 }, async () => {
  const opened = await openControls({ width: 390, height: 844 });
  const { page } = opened;
  const app = await page.locator('#app').boundingBox();
  const lefts = await Promise.all(['Button1', 'Edit1', 'Memo1', 'StringGrid1'].map(
    async (id) => Math.round((await page.locator(`#${id}`).boundingBox()).x - app.x)));
  assert.deepEqual(lefts, [16, 16, 16, 16]);
  const width = await page.evaluate(() => document.getElementById('app').scrollWidth);
  assert.ok(width <= 390, `the page is ${width} px wide`);
  await page.click('#Button1');
  await expectText(page, 'Button1Out', 'Clicked 1');
  await page.screenshot({ path: '/tmp/controls-390.png', fullPage: true });
  await finish(opened);
});
