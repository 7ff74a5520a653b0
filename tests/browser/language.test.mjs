// The page's own words in the language config.json names: the date
// picker's months and days and the runtime's dialogs, with the UI library
// in parts and whole.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer } from './harness.mjs';

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// The week days the demo's date picker shows, and what its Confirm box
// says, on a server with this config.
async function pageWords(config) {
  const server = await startServer({ allVcls: true, allApps: true, config });
  try {
    const opened = await openPage(browser.browser);
    const { page } = opened;
    await page.goto(server.url('/demo.qb'), { waitUntil: 'commit' });
    await page.waitForSelector('#DayPicker', { timeout: 10000 });
    await page.click('#DayPicker');
    await page.waitForSelector('.el-date-table th', { timeout: 5000 });
    const days = await page.$$eval('.el-date-table th', (cells) => cells.map((cell) => cell.textContent.trim()));
    await page.keyboard.press('Escape');
    await page.locator('#InfoTabs .el-tabs__item').nth(1).click();
    await page.click('#ForgetButton');
    const box = page.locator('.el-dialog__wrapper:visible .el-dialog');
    await box.waitFor({ timeout: 5000 });
    const title = (await box.locator('.el-dialog__title').textContent()).trim();
    const buttons = await box.locator('.el-dialog__footer button').allTextContents();
    const scripts = await page.$$eval('script[src]', (all) => all.map((script) => script.getAttribute('src')));
    assert.deepEqual(opened.problems(), []);
    await opened.context.close();
    return { days, title, buttons: buttons.map((text) => text.trim()), scripts };
  } finally {
    await server.stop();
  }
}

const cases = [
  { config: { lang: 'en' }, days: 'Sun', title: 'Confirm', buttons: ['Yes', 'No'], texts: 'locale/en.js' },
  { config: { lang: 'zh-CN' }, days: '日', title: '确认', buttons: ['是', '否'], texts: 'locale/zh-CN.js' },
  { config: { lang: 'de-AT' }, days: 'So', title: 'Bestätigung', buttons: ['Ja', 'Nein'], texts: 'locale/de.js' },
  // The whole library, from a third place (here this server's own dist/).
  { config: { lang: 'en', resource: 2, third: '/dist' }, days: 'Sun', title: 'Confirm', buttons: ['Yes', 'No'],
    texts: 'locale/en.js', whole: true },
  { config: { lang: 'ja', resource: 2, third: '/dist' }, days: '日', title: '確認', buttons: ['はい', 'いいえ'],
    texts: 'locale/ja.js', whole: true },
];

for (const c of cases) {
  test(`pages speak ${JSON.stringify(c.config)}`, { timeout: 40000 }, async () => {
    const words = await pageWords(c.config);
    assert.equal(words.days[0], c.days);
    assert.equal(words.title, c.title);
    assert.deepEqual(words.buttons, c.buttons);
    // Only the texts of its own language.
    assert.deepEqual(words.scripts.filter((src) => src.includes('/locale/')).map((src) => src.replace(/.*\/locale\//, 'locale/')),
      [c.texts]);
    assert.equal(words.scripts.some((src) => src.endsWith('/index.js')), Boolean(c.whole));
  });
}
