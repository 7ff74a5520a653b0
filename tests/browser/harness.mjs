// Runs the real server headless from a scratch base folder and drives
// Debian's chromium against it. Every page a test opens fails the test on a
// console error or a failed request.
import { execFileSync, spawn } from 'node:child_process';
import {
  chmodSync, cpSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readlinkSync, rmSync, symlinkSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const built = process.env.QUIBO_BASE_DIR;
const testBuilt = process.env.QUIBO_TEST_BASE_DIR;
if (!built) throw new Error('QUIBO_BASE_DIR is not set');

// Times kept: a compressed copy of dist/ that came out older than its file
// would be passed over for the plain file.
function copyEntry(from, to) {
  if (lstatSync(from).isSymbolicLink()) symlinkSync(readlinkSync(from), to);
  else cpSync(from, to, { recursive: true, preserveTimestamps: true });
}

// A base folder of the built server in folder (made if missing): the
// server, the SDK library and the browser resources, with every component
// plug-in and example app when asked for. from: the base folder of another
// build, to compare with.
export function makeBase(folder, { allVcls = false, allApps = false, from = built } = {}) {
  mkdirSync(folder, { recursive: true });
  for (const name of readdirSync(from)) {
    if (name === 'quibo-server' || name.startsWith('libquibo_sdk.so') || ['dist', 'media', 'favicon.ico'].includes(name))
      copyEntry(path.join(from, name), path.join(folder, name));
  }
  mkdirSync(path.join(folder, 'vcls'));
  mkdirSync(path.join(folder, 'apps'));
  if (allVcls) cpSync(path.join(from, 'vcls'), path.join(folder, 'vcls'), { recursive: true });
  if (allApps) cpSync(path.join(from, 'apps'), path.join(folder, 'apps'), { recursive: true });
  return folder;
}

// The test app as the app "demo", with the test plug-ins of the controls it
// uses (and any more named in vcls), for startServer.
export function testApp(vcls = []) {
  return {
    plugins: ['vcls/qbtbutton.so', 'vcls/qbtpanel.so', 'vcls/qbtlabel.so', 'vcls/qbtedit.so', ...vcls]
      .map((to) => ({ from: `test:${to}`, to }))
      .concat([{ from: 'test:apps/testapp.so', to: 'apps/demo.so' }]),
  };
}

// plugins: paths relative to the built base folder (e.g. 'vcls/qbtbutton.so'),
// or to from when given,
// or { from: 'test:apps/testapp.so', to: 'apps/demo.so' } for test plug-ins
// ({ from: '/absolute/path.so', ... } for one built elsewhere).
// tls: HTTPS only, with a self-signed certificate made by the openssl command.
// config: members of its config.json; the page's own words are English
// unless it says otherwise, as tests find buttons by their captions.
export async function startServer({
  plugins = [], allVcls = false, allApps = false, from = built, tls = false, config = {},
} = {}) {
  const base = makeBase(mkdtempSync(path.join(tmpdir(), 'quibo-browser-')), { allVcls, allApps, from });
  if (tls) {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-days', '2', '-subj', '/CN=127.0.0.1', '-keyout', path.join(base, 'key.pem'), '-out', path.join(base, 'cert.pem')],
    { stdio: 'ignore' });
    chmodSync(path.join(base, 'key.pem'), 0o600);
    config = { certfile: 'cert.pem', keyfile: 'key.pem', ...config };
  }
  writeFileSync(path.join(base, 'config.json'), JSON.stringify({ lang: 'en', ...config }));
  for (const plugin of plugins) {
    const { from: file, to } = typeof plugin === 'string' ? { from: plugin, to: plugin } : plugin;
    const source = file.startsWith('test:') ? path.join(testBuilt, file.slice(5))
      : path.isAbsolute(file) ? file : path.join(from, file);
    mkdirSync(path.dirname(path.join(base, to)), { recursive: true });
    cpSync(source, path.join(base, to));
  }
  // One server process at a time; stopProcess() and restart() let a test
  // take it down and bring a new one (with no sessions) up on the same port.
  // A restart kills: the server goes the way a crash or a power cut takes it.
  let child = null;
  let output = '';
  const launch = (portArg) => {
    child = spawn(path.join(base, 'quibo-server'), ['--headless', String(portArg)], {
      env: { ...process.env, XDG_RUNTIME_DIR: base },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const started = output.length;
    const current = child;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`server did not start:\n${output}`)), 15000);
      const take = (chunk) => {
        output += chunk;
        const match = output.slice(started).match(/listening on port (\d+)/);
        if (match) {
          clearTimeout(timer);
          resolve(Number(match[1]));
        }
      };
      current.stdout.on('data', take);
      current.stderr.on('data', take);
      current.on('exit', (code) => reject(new Error(`server exited with ${code}:\n${output}`)));
    });
  };
  // SIGINT closes at once; SIGTERM would first drain the live pages.
  const stopProcess = async (signal = 'SIGINT') => {
    if (!child) return;
    const current = child;
    child = null;
    if (current.exitCode === null && current.signalCode === null) {
      const exited = new Promise((resolve) => current.on('exit', resolve));
      current.kill(signal);
      await exited;
    }
  };
  const port = await launch(0);
  return {
    port,
    base,
    url: (target) => `${tls ? 'https' : 'http'}://127.0.0.1:${port}${target}`,
    output: () => output,
    stopProcess,
    async restart() {
      await stopProcess('SIGKILL');
      await launch(port);
    },
    start: () => launch(port),
    async stop() {
      await stopProcess();
      rmSync(base, { recursive: true, force: true });
    },
  };
}

// The demo's import on page: its bar is seen between 0 and 100 % with no
// click (the server pushes each step), then the import is done.
export async function demoImport(page, { timeout = 10000 } = {}) {
  await page.click('.el-tabs__item:has-text("Import")', { timeout });
  await page.click('#ImportButton', { timeout });
  const width = () => parseFloat(document.querySelector('#ImportBar .el-progress-bar__inner')?.style.width || '0');
  await page.waitForFunction((w) => { const v = eval(w)(); return v > 0 && v < 100; }, width.toString(), { timeout });
  await page.waitForFunction(() => document.getElementById('ImportLabel')?.textContent.includes('Import done.'), null,
    { timeout: 2 * timeout });
  return page.evaluate((w) => eval(w)(), width.toString());
}

// Each launch gets a fresh profile of its own.
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return { browser, close: () => browser.close() };
}

// A page that records what went wrong; problems() lists console errors,
// page errors and failed or unsuccessful requests.
export async function openPage(browser, { width = 1280, height = 800 } = {}) {
  // The HTTPS tests' certificates are their own.
  const context = await browser.newContext({ viewport: { width, height }, ignoreHTTPSErrors: true });
  const page = await context.newPage();
  const found = [];
  page.on('console', (message) => { if (message.type() === 'error') found.push(`console: ${message.text()}`); });
  page.on('pageerror', (error) => found.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => found.push(`failed: ${request.url()} ${request.failure()?.errorText}`));
  page.on('response', (response) => { if (response.status() >= 400) found.push(`${response.status()}: ${response.url()}`); });
  return { page, context, problems: () => found };
}


// What a page asks for, through the browser's own network log: every
// request with whether it went on the wire (not answered from the cache),
// its status, the bytes it took on the wire, and when it was sent and
// answered (seconds, the browser's clock).
export async function recordNetwork(context, page) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  let requests = new Map();
  cdp.on('Network.requestWillBeSent', (e) => {
    requests.set(e.requestId, { url: e.request.url, wire: true, status: 0, bytes: 0, sent: e.timestamp, answered: null });
  });
  cdp.on('Network.requestServedFromCache', (e) => {
    const request = requests.get(e.requestId);
    if (request) request.wire = false;
  });
  cdp.on('Network.responseReceived', (e) => {
    const request = requests.get(e.requestId);
    if (!request) return;
    request.status = e.response.status;
    request.answered = e.timestamp;
    if (e.response.fromDiskCache || e.response.fromPrefetchCache || e.response.fromServiceWorker) request.wire = false;
  });
  cdp.on('Network.loadingFinished', (e) => {
    const request = requests.get(e.requestId);
    if (request && request.wire) request.bytes = e.encodedDataLength;
  });
  return {
    all: () => [...requests.values()],
    onWire: () => [...requests.values()].filter((request) => request.wire),
    reset: () => { requests = new Map(); },
  };
}
