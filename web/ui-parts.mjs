// Splits the UI library into parts a page loads only when it shows them.
//
//   node ui-parts.mjs <node_modules> <dist>
//
// Every component of element-ui/lib and what it requires (the library's
// own helpers, its npm dependencies) becomes a module under a number,
// minified and wrapped for the small registry below. What every page
// needs (the runtime's dialogs and notices, the library's texts) is one
// script and one style sheet, ui/base.js and ui/base.css; every other part is one script with
// the modules it needs beyond the base, and its own style sheet from
// theme-chalk/. ui/parts.json tells the server what is where.
// Large files get a gzip and a brotli copy beside them, as the rest of
// dist/ does.
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import esbuild from 'esbuild';
import { writeDistFile } from './dist-file.mjs';

const [modules, dist] = process.argv.slice(2).map((arg) => arg && path.resolve(arg));
if (!modules || !dist) throw new Error('usage: node ui-parts.mjs <node_modules> <dist>');
const lib = path.join(modules, 'element-ui/lib');
const chalk = path.join(lib, 'theme-chalk');
const out = path.join(dist, 'ui');

// What the page runtime itself shows: its query and message dialogs, the
// notices, and the button and field in them.
const baseParts = ['button', 'dialog', 'form', 'form-item', 'input', 'message', 'message-box', 'notification'];
// Services are put on every instance, as the whole library does it.
const services = {
  message: 'P.$message=X',
  notification: 'P.$notify=X',
  'message-box': 'P.$msgbox=X;P.$alert=X.alert;P.$confirm=X.confirm;P.$prompt=X.prompt',
};
// Not components: the whole bundle and its CommonJS twin.
const notParts = new Set(['index', 'element-ui.common']);

// The registry: modules by number, evaluated once on first require; "vue"
// is the page's Vue. qbuse installs a part as the whole library would.
const prelude = `(function(w){var d={},c={},V=w.Vue,P=V.prototype;
function r(i){if(i==="vue")return V;var m=c[i];if(m)return m.exports;m=c[i]={exports:{}};d[i].call(m.exports,m,m.exports,r);return m.exports}
w.qbdef=function(i,f){if(!d[i])d[i]=f};
w.qbuse=function(i,s){var X=r(i);X=X&&X.__esModule?X.default:X;if(s)s(P,X);else V.use(X)};
P.$ELEMENT={size:"",zIndex:2000};
})(window);
`;

const ids = new Map(); // file -> number
const texts = new Map(); // number -> wrapped, minified text
const requires = new Map(); // number -> numbers it requires

function moduleOf(file) {
  if (ids.has(file)) return ids.get(file);
  const id = ids.size;
  ids.set(file, id);
  const resolve = createRequire(file).resolve;
  const needs = [];
  let source = readFileSync(file, 'utf8');
  source = source.replace(/(?<![.\w$])require\((["'])([^"']+)\1\)/g, (_, quote, name) => {
    if (name === 'vue') return 'require("vue")';
    const needed = moduleOf(resolve(name));
    needs.push(needed);
    return `require(${needed})`;
  });
  if (/(?<![.\w$])require\s*\((?!\d|"vue"\))/.test(source)) throw new Error(`${file}: a require that is not a plain name`);
  const wrapped = `qbdef(${id},function(module,exports,require){${source}\n});`;
  const { code } = esbuild.transformSync(wrapped, {
    minify: true,
    define: { 'process.env.NODE_ENV': '"production"' },
    target: 'es2015',
  });
  texts.set(id, code);
  requires.set(id, needs);
  return id;
}

function closure(roots) {
  const seen = new Set();
  const visit = (id) => {
    if (seen.has(id)) return;
    seen.add(id);
    for (const next of requires.get(id)) visit(next);
  };
  roots.forEach(visit);
  return [...seen].sort((a, b) => a - b);
}

function use(name, id) {
  return services[name] ? `qbuse(${id},function(P,X){${services[name]}});\n` : `qbuse(${id});\n`;
}

const partNames = readdirSync(lib)
  .filter((name) => name.endsWith('.js'))
  .map((name) => name.slice(0, -3))
  .filter((name) => !notParts.has(name))
  .sort();
const partIds = new Map(partNames.map((name) => [name, moduleOf(path.join(lib, `${name}.js`))]));
for (const name of baseParts) if (!partIds.has(name)) throw new Error(`no part ${name}`);

// dist/ui/ anew: no part of an earlier build stays behind.
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
// A file of dist/ui/, by the name the manifest gives it.
function write(name, text) {
  writeDistFile(path.join(out, name), text);
  return `ui/${name}`;
}

const style = (name) => path.join(chalk, `${name}.css`);
// The base sheet is read from ui/, one folder beside theme-chalk/.
const moved = (css) => css.replace(/url\((["']?)fonts\//g, 'url($1../theme-chalk/fonts/');

// A part's own sheet, which the server may join with others under ui/join/.
// One that names the icon font relative to theme-chalk/ only repeats the
// base's icons (icon.css), and joined elsewhere it would name no font.
function ownStyle(name) {
  if (!existsSync(style(name))) return '';
  return /url\((["']?)fonts\//.test(readFileSync(style(name), 'utf8')) ? '' : `theme-chalk/${name}.css`;
}

// The library's texts, which every part that shows any reads: in the base,
// and set as the whole library sets them, ELEMENT.locale(texts).
const localeId = moduleOf(path.join(lib, 'locale/index.js'));
const base = closure([...baseParts.map((name) => partIds.get(name)), localeId]);
const inBase = new Set(base);
const manifest = {
  base: {
    parts: baseParts,
    script: write('base.js', prelude + base.map((id) => texts.get(id)).join('\n') + '\n' +
      baseParts.map((name) => use(name, partIds.get(name))).join('') +
      `qbuse(${localeId},function(P,X){window.ELEMENT={locale:X.use}});\n`),
    style: write('base.css', ['base', ...baseParts].filter((name) => existsSync(style(name)))
      .map((name) => moved(readFileSync(style(name), 'utf8'))).join('\n')),
  },
  parts: {},
};
for (const name of partNames) {
  if (baseParts.includes(name)) continue;
  const own = closure([partIds.get(name)]).filter((id) => !inBase.has(id));
  manifest.parts[name] = {
    script: write(`${name}.js`, own.map((id) => texts.get(id)).join('\n') + '\n' + use(name, partIds.get(name))),
    style: ownStyle(name),
  };
}
// Last, so that a manifest names only files that are there.
write('parts.json', JSON.stringify(manifest, null, 1) + '\n');
