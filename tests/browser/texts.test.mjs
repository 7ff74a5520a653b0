// The page's own words have a translation in every language the pages
// speak: each text the runtime says and each caption the SDK's dialogs give.
// Checked on the sources, so a new text without its translations fails here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const read = (file) => readFileSync(path.join(root, file), 'utf8');
const texts = JSON.parse(read('web/src/texts.json'));

function said() {
  const runtime = read('web/src/quibo.js');
  const page = read('sdk/src/Page.cpp');
  const words = new Set();
  for (const [, text] of runtime.matchAll(/say\('((?:[^'\\]|\\.)*)'\)/g)) words.add(JSON.parse(`"${text}"`));
  for (const [, text] of runtime.matchAll(/input_query_\w*caption: '([^']*)'/g)) words.add(text);
  for (const [, text] of page.matchAll(/\{mb\w+, mr\w+, "([^"]+)"\}/g)) words.add(text);
  for (const [, text] of page.matchAll(/\{"(\w+)", "el-icon/g)) words.add(text);
  return words;
}

test('every text of the page has its translations', () => {
  const words = said();
  // The runtime's notices and the message box's buttons are among them.
  for (const known of ['Reconnecting\u2026', 'Reload', 'Yes to All', 'Confirm', 'Input Query']) assert.ok(words.has(known), known);
  assert.deepEqual(Object.keys(texts).sort(), ['de', 'es', 'fr', 'ja', 'zh-CN', 'zh-TW']);
  for (const [language, table] of Object.entries(texts)) {
    for (const word of words) assert.ok(table[word], `${language} has no text for ${JSON.stringify(word)}`);
    for (const word of Object.keys(table)) assert.ok(words.has(word), `${language}: ${JSON.stringify(word)} is said nowhere`);
  }
});

test('the build writes one texts script per language', { skip: !process.env.QUIBO_BASE_DIR }, () => {
  for (const language of ['en', ...Object.keys(texts)]) {
    const file = path.join(process.env.QUIBO_BASE_DIR, 'dist/locale', `${language}.js`);
    assert.ok(existsSync(file), file);
    const window = {};
    new Function('window', readFileSync(file, 'utf8'))(window);
    assert.ok(window.qblang.ui.el.datepicker.weeks.sun, `${language}: the date picker's days`);
    assert.deepEqual(window.qblang.qb, texts[language] || {});
  }
});
