// The page's texts in every language it speaks, one script per language:
//
//   node ui-locales.mjs <node_modules> <texts.json> <dist>
//
// dist/locale/<language>.js sets window.qblang to the UI library's own
// texts (ui: its date picker, pagination, ..., as ELEMENT.locale takes
// them) and the page runtime's (qb: its dialogs and notices, by their
// English text; English needs none). A page loads the one of its language, so it carries no other.
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { writeDistFile } from './dist-file.mjs';

const [modules, textsFile, dist] = process.argv.slice(2).map((arg) => arg && path.resolve(arg));
if (!modules || !textsFile || !dist) throw new Error('usage: node ui-locales.mjs <node_modules> <texts.json> <dist>');
const require = createRequire(path.join(modules, 'element-ui/package.json'));
const texts = JSON.parse(readFileSync(textsFile, 'utf8'));
const out = path.join(dist, 'locale');

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
for (const language of ['en', ...Object.keys(texts)]) {
  const library = require(`element-ui/lib/locale/lang/${language}`).default;
  if (!library || !library.el) throw new Error(`element-ui has no texts for ${language}`);
  writeDistFile(path.join(out, `${language}.js`),
    `window.qblang=${JSON.stringify({ ui: { el: library.el }, qb: texts[language] || {} })};\n`);
}
