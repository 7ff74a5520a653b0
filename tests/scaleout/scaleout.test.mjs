// Several servers behind Debian's nginx, routed by node as in
// deploy/nginx/quibo.conf, with live pages in headless Chromium: a server
// restarted and another added while pages work, an upload through the
// proxy, and a drain. No page may stay silent. Then the recipe for one
// machine: nodes started with deploy/quibo-node from one base folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, chownSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { get as httpsGet } from 'node:https';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { demoImport, launchBrowser, makeBase } from '../browser/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const built = process.env.QUIBO_BASE_DIR;
const shippedSite = path.join(here, '..', '..', 'deploy', 'nginx', 'quibo.conf');
const Nobody = 65534;

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function exited(child) {
  return new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null
    ? resolve(child.exitCode) : child.on('exit', (code) => resolve(code))));
}

// One server of the group: its own base folder, port and node number.
async function startNode(node, port, base) {
  writeFileSync(path.join(base, 'config.json'),
    JSON.stringify({ node, trustproxy: '127.0.0.1', draintimeout: 12, resource: 0, lang: 'en' }));
  const child = spawn(path.join(base, 'quibo-server'), ['--headless', String(port)], {
    env: { ...process.env, XDG_RUNTIME_DIR: base }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  return { ...(await listening(child, node)), node, port, base };
}

// Waits until the server child says it listens.
async function listening(child, node) {
  let output = '';
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`node ${node} did not start:\n${output}`)), 15000);
    const take = (chunk) => {
      output += chunk;
      if (/listening on port/.test(output)) { clearTimeout(timer); resolve(); }
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => reject(new Error(`node ${node} exited with ${code}:\n${output}`)));
  });
  return { child, output: () => output, exited: exited(child) };
}

// Node `node` as the recipe starts it: deploy/quibo-node (in the built
// server's folder) on port portBase + node, from the shared base folder.
async function startRecipeNode(node, portBase, base, runtime) {
  const child = spawn(path.join(built, 'quibo-node'), [String(node), `--base=${base}`], {
    env: { ...process.env, QUIBO_PORT_BASE: String(portBase), XDG_RUNTIME_DIR: runtime }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  return { ...(await listening(child, node)), node, port: portBase + node, base };
}

// A port base whose next `count` ports are free.
async function freePortBase(count) {
  for (;;) {
    const base = await freePort();
    const free = await Promise.all(Array.from({ length: count }, (_, i) => new Promise((resolve) => {
      const probe = createServer();
      probe.on('error', () => resolve(false));
      probe.listen(base + 1 + i, '127.0.0.1', () => probe.close(() => resolve(true)));
    })));
    if (free.every(Boolean)) return base;
  }
}

// The site as the shipped example has it, for these nodes and ports; with
// tls ({ cert, key }: files), HTTPS only, with that pair.
function site(nodes, listenPort, tls) {
  const upstreams = nodes.map((n) => `upstream quibo_node${n.node} { server 127.0.0.1:${n.port}; keepalive 16; }`);
  const any = nodes.map((n) => `    server 127.0.0.1:${n.port} max_fails=1 fail_timeout=5s;`);
  const routes = nodes.map((n) => `    "~^${n.node}[0-9]{4}$"  quibo_node${n.node};`);
  return readFileSync(shippedSite, 'utf8')
    .replace(/^upstream quibo_node1 .*\n(upstream quibo_node\d .*\n)*/m, `${upstreams.join('\n')}\n`)
    .replace(/(upstream quibo_any \{\n)(    server .*\n)+/, `$1${any.join('\n')}\n`)
    .replace(/(map \$quibo_shunt \$quibo_upstream \{\n)(    "~.*\n)+/, `$1${routes.join('\n')}\n`)
    .replace(/listen 80;/, tls ? `listen 127.0.0.1:${listenPort} ssl;\n    ssl_certificate ${tls.cert};\n`
      + `    ssl_certificate_key ${tls.key};\n    ssl_protocols TLSv1.2 TLSv1.3;` : `listen 127.0.0.1:${listenPort};`);
}

// A self-signed certificate for 127.0.0.1 in folder, made by the openssl command.
function certificate(folder) {
  const tls = { cert: path.join(folder, 'cert.pem'), key: path.join(folder, 'key.pem') };
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-days', '2', '-subj', '/CN=127.0.0.1', '-keyout', tls.key, '-out', tls.cert], { stdio: 'ignore' });
  chmodSync(tls.key, 0o600);
  return tls;
}

// Debian's nginx as an unprivileged process with everything in its own
// folder; with tls, HTTPS to it.
async function startNginx(folder, nodes, port, { tls = false } = {}) {
  for (const sub of ['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']) mkdirSync(path.join(folder, sub), { recursive: true });
  const files = tls ? certificate(folder) : null;
  const write = (list, edit = (text) => text) => writeFileSync(path.join(folder, 'quibo.conf'), edit(site(list, port, files)));
  write(nodes);
  writeFileSync(path.join(folder, 'nginx.conf'), [
    'worker_processes 1;', 'daemon off;', `pid ${folder}/nginx.pid;`, `error_log ${folder}/error.log warn;`,
    'events { worker_connections 512; }',
    'http {', '  access_log off;',
    ...['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((t) => `  ${t === 'body' ? 'client_body' : t}_temp_path ${folder}/${t};`),
    `  include ${folder}/quibo.conf;`, '}', ''].join('\n'));
  const root = process.getuid() === 0;
  if (root) chmodSync(path.dirname(folder), 0o711);
  if (root) for (const entry of ['', ...readdirSync(folder)]) chownSync(path.join(folder, entry), Nobody, Nobody);
  const args = ['-p', folder, '-e', `${folder}/error.log`, '-c', `${folder}/nginx.conf`];
  const command = root ? 'setpriv' : 'nginx';
  const child = spawn(command, root ? ['--reuid', String(Nobody), '--regid', String(Nobody), '--clear-groups', 'nginx', ...args]
    : args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stderr.on('data', (chunk) => { output += chunk; });
  const deadline = Date.now() + 10000;
  while (!(await answers(`${tls ? 'https' : 'http'}://127.0.0.1:${port}/favicon.ico`))) {
    if (Date.now() > deadline || child.exitCode !== null) throw new Error(`nginx did not start: ${output}`);
    await sleep(100);
  }
  return {
    // edit changes the site's text before it is written (a proxy set up otherwise).
    async reload(list, edit) {
      write(list, edit);
      if (root) chownSync(path.join(folder, 'quibo.conf'), Nobody, Nobody);
      child.kill('SIGHUP');
      await sleep(1000);
    },
    async stop() { child.kill('SIGQUIT'); await exited(child); },
  };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function answers(url) {
  if (url.startsWith('https:')) {
    return new Promise((resolve) => {
      const request = httpsGet(url, { rejectUnauthorized: false, timeout: 2000 }, (response) => {
        response.resume();
        resolve(response.statusCode >= 200 && response.statusCode < 300);
      });
      request.on('error', () => resolve(false));
      request.on('timeout', () => request.destroy());
    });
  }
  try { return (await fetch(url, { signal: AbortSignal.timeout(2000) })).ok; } catch { return false; }
}

async function health(port) {
  const response = await fetch(`http://127.0.0.1:${port}/_quibo/health`, { signal: AbortSignal.timeout(3000) });
  return { status: response.status, body: await response.json() };
}

// The session a page shows: its form handle and the node its number names.
async function session(page) {
  return page.evaluate(() => {
    const vm = document.getElementById('app')?.__vue__;
    return vm ? { handle: vm.clientid, node: Math.floor(vm.shuntflag / 10000) } : null;
  });
}

// Types a fresh text into the demo's name field until the app echoes it:
// the page works. Returns the session that answered. Each step waits on the
// page itself (its app mounted, the echo shown) for as long as the deadline
// allows, so a busy machine only makes it slower; the loop covers a page
// that reloads meanwhile.
async function working(page, deadline) {
  let last = '';
  const bound = () => ({ timeout: Math.max(1, Math.min(5000, deadline - Date.now())) });
  while (Date.now() < deadline) {
    const token = `t${Math.random().toString(36).slice(2, 8)}`;
    try {
      await page.waitForFunction(() => document.getElementById('app')?.__vue__ && document.getElementById('NameEdit'),
        null, bound());
      await page.locator('#NameEdit').fill(token, bound());
      await page.waitForFunction((t) => document.getElementById('EchoLabel')?.textContent.includes(t), token, bound());
      return await session(page);
    } catch (error) {
      last = error.message.split('\n')[0];
    }
  }
  throw new Error(`the page did not work in time (${last}); it shows: ${(await page.textContent('body').catch(() => '')).slice(0, 300)}`);
}

// Servers numbered as given behind nginx, and a browser; body gets them with
// open(target, prepare), which shows target through the proxy in a fresh
// context (prepare(page) first), and errors, the pages' script errors.
// Everything is stopped and removed afterwards.
// With shared, the servers are nodes of one base folder started by the
// recipe, with shared as its config.json; body gets restart(node) then.
// With tls, browsers speak HTTPS to nginx.
async function withCluster(numbers, body, { shared, tls = false } = {}) {
  const scratch = mkdtempSync(path.join(tmpdir(), 'quibo-scaleout-'));
  const nodes = [];
  let nginx;
  let browser;
  let restart;
  try {
    if (shared) {
      const base = makeBase(path.join(scratch, 'base'), { allVcls: true, allApps: true });
      writeFileSync(path.join(base, 'config.json'), JSON.stringify(shared));
      const runtime = path.join(scratch, 'run');
      mkdirSync(runtime, { mode: 0o700 });
      const portBase = await freePortBase(Math.max(...numbers));
      for (const node of numbers) nodes.push(await startRecipeNode(node, portBase, base, runtime));
      // SIGTERM as systemd stops a unit: the node drains, then starts again.
      restart = async (node) => {
        node.child.kill('SIGTERM');
        assert.equal(await node.exited, 0, node.output());
        Object.assign(node, await startRecipeNode(node.node, portBase, base, runtime));
      };
    } else {
      for (const node of numbers) {
        const base = makeBase(path.join(scratch, `node${node}`), { allVcls: true, allApps: true });
        nodes.push(await startNode(node, await freePort(), base));
      }
    }
    const proxyPort = await freePort();
    nginx = await startNginx(path.join(scratch, 'nginx'), nodes, proxyPort, { tls });
    const proxied = (target) => `${tls ? 'https' : 'http'}://127.0.0.1:${proxyPort}${target}`;
    browser = await launchBrowser();
    const errors = [];
    const open = async (target, prepare = () => {}) => {
      const context = await browser.browser.newContext({ viewport: { width: 1280, height: 800 }, ignoreHTTPSErrors: tls });
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(error.message));
      prepare(page);
      await page.goto(proxied(target), { waitUntil: 'commit' });
      return page;
    };
    await body({ scratch, nodes, nginx, proxied, open, errors, restart });
  } finally {
    await browser?.close();
    await nginx?.stop();
    for (const node of nodes) if (node.child.exitCode === null) node.child.kill('SIGINT');
    await Promise.all(nodes.map((n) => n.exited));
    rmSync(scratch, { recursive: true, force: true });
  }
}

test('pages behind nginx survive a restart, a new server and a drain, and uploads stay with their page', { timeout: 240000 }, () => withCluster([1, 2, 3], async ({ scratch, nodes, nginx, proxied, open, errors }) => {
  // Pages spread over the servers, each on the node its number names.
  const pages = [];
  for (let i = 0; i < 6; ++i) pages.push(await open('/demo'));
  const sessions = [];
  for (const page of pages) sessions.push(await working(page, Date.now() + 30000));
  for (const node of nodes) {
    const { status, body } = await health(node.port);
    assert.equal(status, 200);
    assert.equal(body.node, node.node);
    assert.equal(body.draining, false);
    assert.ok(body.sessions >= sessions.filter((s) => s.node === node.node).length, JSON.stringify(body));
  }
  assert.ok(sessions.every((s) => [1, 2, 3].includes(s.node)), JSON.stringify(sessions));
  // The servers' own addresses stay off the proxy; each server answers them itself.
  for (const target of ['/_quibo/health', '/_quibo/metrics', '//_quibo/metrics', '/%5Fquibo/metrics']) {
    const response = await fetch(proxied(target), { signal: AbortSignal.timeout(3000) });
    assert.equal(response.status, 404, target);
    assert.ok(!(await response.text()).includes('quibo_sessions'), target);
  }
  const direct = await fetch(`http://127.0.0.1:${nodes[0].port}/_quibo/metrics`, { signal: AbortSignal.timeout(3000) });
  assert.equal(direct.status, 200);

  // A restart: the pages of that server say they reconnect, then reload
  // into new sessions; every other page goes on as it was.
  const restarted = nodes.find((n) => n.node === sessions[0].node);
  restarted.child.kill('SIGINT');
  assert.equal(await restarted.exited, 0);
  await pages[0].waitForFunction(() => /reconnecting/i.test(document.body.innerText), null, { timeout: 10000 });
  Object.assign(restarted, await startNode(restarted.node, restarted.port, restarted.base));
  const back = Date.now();
  for (const [i, page] of pages.entries()) {
    const now = await working(page, back + 30000);
    if (sessions[i].node === restarted.node) assert.notEqual(now.handle, sessions[i].handle, `page ${i} reloaded`);
    else assert.deepEqual(now, sessions[i], `page ${i} kept its session`);
    sessions[i] = now;
  }
  // The restarted server's page opened its push channel again.
  assert.equal(await demoImport(pages[0], { timeout: 15000 }), 100);

  // A fourth server joins: no page moves.
  const added = await startNode(4, await freePort(), makeBase(path.join(scratch, 'node4'), { allVcls: true, allApps: true }));
  nodes.push(added);
  await nginx.reload(nodes);
  for (const [i, page] of pages.entries()) assert.deepEqual(await working(page, Date.now() + 30000), sessions[i]);

  // Uploads go to the server that holds the page, whatever nginx's turn.
  const uploader = await open('/upload');
  await uploader.waitForSelector('#FileUpload1__inp, input[type=file]', { state: 'attached', timeout: 15000 });
  const owner = (await uploader.waitForFunction(() => document.getElementById('app')?.__vue__?.shuntflag, null,
    { timeout: 10000 }).then((h) => h.jsonValue()));
  const ownerNode = nodes.find((n) => n.node === Math.floor(owner / 10000));
  assert.ok(ownerNode, `the upload page's number ${owner} names a node`);
  for (const name of ['one.txt', 'two.txt', 'three.txt']) {
    await uploader.setInputFiles('input[type=file]', { name, mimeType: 'text/plain', buffer: Buffer.from(name) });
    await uploader.locator('button').filter({ hasText: 'Upload' }).click();
    await uploader.waitForFunction((n) => document.body.innerText.includes(`Stored ${n}`), name, { timeout: 10000 });
    for (const node of nodes)
      assert.equal(existsSync(path.join(node.base, `upload.node${node.node}`, name)), node === ownerNode, `${name} on node ${node.node}`);
  }

  // A drain: the server's own pages go on, new pages start elsewhere, and
  // it stops in order at its deadline.
  const drained = nodes.find((n) => n !== restarted && sessions.some((s) => s.node === n.node)) ?? nodes[1];
  const drainedPages = pages.filter((_, i) => sessions[i].node === drained.node);
  drained.child.kill('SIGTERM');
  const drainStart = Date.now();
  await sleep(300);
  assert.equal((await health(drained.port)).status, 503);
  for (const page of drainedPages) assert.equal((await working(page, Date.now() + 5000)).node, drained.node);
  // Its pages still hear of changes: their channels stay open until the end.
  if (drainedPages.length) assert.equal(await demoImport(drainedPages[0], { timeout: 5000 }), 100);
  for (let i = 0; i < 4; ++i) {
    const fresh = await open('/demo');
    assert.notEqual((await working(fresh, Date.now() + 30000)).node, drained.node, 'a new page avoids the draining server');
  }
  assert.equal(await drained.exited, 0);
  assert.ok(Date.now() - drainStart >= 10000, 'the drain lasted until its deadline');
  assert.deepEqual(errors, []);
}));

test('pushes reach the pages of every server through nginx, and long polls do where the upgrade is off', { timeout: 180000 }, () => withCluster([1, 2], async ({ nodes, nginx, open: show, errors }) => {
  // target: the demo's address; ?shuntflag=N0000 sends its first request
  // to node N, which then holds the page. polls: the answers of its long
  // polls (a WebSocket's own handshake is no poll).
  const open = async (target) => {
    const polls = [];
    const page = await show(target, (p) => p.on('response', (r) => {
      if (r.url().includes('/_quibo/live') && [200, 204].includes(r.status())) polls.push(r.status());
    }));
    return { page, polls, session: await working(page, Date.now() + 30000) };
  };

  // A page on each server, its channel a WebSocket through the proxy.
  for (const node of nodes) {
    const { page, polls, session } = await open(`/demo?shuntflag=${node.node}0000`);
    assert.equal(session.node, node.node);
    await demoImport(page, { timeout: 15000 });
    assert.deepEqual(polls, [], 'no long polls where the upgrade passes');
  }

  // The proxy stops passing upgrades: a new page gets its pushes by long polls.
  await nginx.reload(nodes, (text) => text.replace('proxy_set_header Upgrade $http_upgrade;', '')
    .replace('proxy_set_header Connection $quibo_connection;', 'proxy_set_header Connection "";'));
  const polling = await open('/demo');
  await demoImport(polling.page, { timeout: 15000 });
  assert.ok(polling.polls.includes(200), `polls answered with a push: ${polling.polls}`);
  assert.deepEqual(errors, []);
}));

test('pages, events and pushes work through nginx over HTTPS', { timeout: 180000 }, () => withCluster([1, 2], async ({ nodes, open, errors }) => {
  for (const node of nodes) {
    const channels = [];
    const page = await open(`/demo?shuntflag=${node.node}0000`, (p) => p.on('websocket', (ws) => channels.push(ws.url())));
    assert.equal(await page.evaluate(() => window.location.protocol), 'https:');
    // Events: the app echoes what is typed.
    assert.equal((await working(page, Date.now() + 30000)).node, node.node);
    // The live channel: a push from the server reaches the page over wss.
    assert.equal(await demoImport(page, { timeout: 15000 }), 100);
    assert.ok(channels.length > 0 && channels.every((url) => url.startsWith('wss://')), `channels: ${channels}`);
  }
  assert.deepEqual(errors, []);
}, { tls: true }));

// Uploads the files named through a page of the upload app, which lists what its
// server stored; the page is on the node its first request named.
async function uploadThrough(open, node, names) {
  const page = await open(`/upload?shuntflag=${node}0000`);
  await page.waitForSelector('#FileUpload1__inp, input[type=file]', { state: 'attached', timeout: 15000 });
  assert.equal((await session(page)).node, node);
  for (const name of names) {
    await page.setInputFiles('input[type=file]', { name, mimeType: 'text/plain', buffer: Buffer.from(`${name} of node ${node}`) });
    await page.locator('button').filter({ hasText: 'Upload' }).click();
    await page.waitForFunction((n) => document.body.innerText.includes(`Stored ${n}`), name, { timeout: 10000 });
  }
  return page;
}

test('two nodes of one base folder behind nginx keep config.json, uploads and access logs whole across a restart', { timeout: 180000 }, () => {
  const shared = { trustproxy: '127.0.0.1', accesslog: 'access.log', draintimeout: 2, resource: 0, custom: 'operator' };
  return withCluster([1, 2], async ({ nodes, open, errors, restart }) => {
    const base = nodes[0].base;
    const read = (name) => readFileSync(path.join(base, name), 'utf8');
    const posts = (log) => log.split('\n').filter((line) => line.includes('"POST /upload ')).length;
    await uploadThrough(open, 1, ['one.txt']);
    await uploadThrough(open, 2, ['two.txt']);
    // The operator edits the shared settings while both run.
    const edited = JSON.stringify({ ...shared, custom: 'edited' });
    writeFileSync(path.join(base, 'config.json'), edited);

    await restart(nodes[0]);
    await uploadThrough(open, 1, ['three.txt']);
    for (const node of nodes) node.child.kill('SIGINT');
    for (const node of nodes) assert.equal(await node.exited, 0, node.output());

    // Nodes never write the shared file; each writes back its own port alone.
    assert.equal(read('config.json'), edited);
    for (const node of nodes) assert.deepEqual(JSON.parse(read(`config.node${node.node}.json`)), { port: node.port });
    // Each node's uploads in its own folder, none lost by the restart.
    assert.deepEqual(readdirSync(path.join(base, 'upload.node1')).sort(), ['one.txt', 'three.txt']);
    assert.deepEqual(readdirSync(path.join(base, 'upload.node2')), ['two.txt']);
    for (const [node, name] of [[1, 'one.txt'], [1, 'three.txt'], [2, 'two.txt']])
      assert.equal(read(`upload.node${node}/${name}`), `${name} of node ${node}`);
    assert.equal(existsSync(path.join(base, 'upload')), false);
    // Each node's access log holds its own answers, from before the restart and after.
    assert.equal(posts(read('access.node1.log')), 2);
    assert.equal(posts(read('access.node2.log')), 1);
    assert.equal(existsSync(path.join(base, 'access.log')), false);
    assert.deepEqual(errors, []);
  }, { shared });
});

test('the shipped nginx example is a valid configuration', () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'quibo-nginx-'));
  try {
    writeFileSync(path.join(folder, 'nginx.conf'),
      `pid ${folder}/nginx.pid;\nevents {}\nhttp {\n  include ${shippedSite};\n}\n`);
    execFileSync('nginx', ['-t', '-q', '-p', folder, '-e', `${folder}/error.log`, '-c', `${folder}/nginx.conf`],
      { stdio: 'pipe' });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
