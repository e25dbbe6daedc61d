'use strict';
// The desktop app under Xvfb, driven through its test hook.
// Usage: node gui_test.js <scenario> <vexa3d> <vexa3d_fixture> <build dir>
const assert = require('node:assert/strict');
const cp = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const [scenario, APP, FIXTURE, BUILD_DIR] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What this run made, cleared at its end: the homes, and the apps with
// every process they started.
const made = { homes: [], apps: [] };

// A fresh home per run: config, data and cache folders of its own.
function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vexa3d-gui-'));
  made.homes.push(home);
  for (const d of ['config', 'data', 'cache', 'Downloads']) fs.mkdirSync(path.join(home, d));
  return home;
}

function appEnv(home, extra) {
  return Object.assign({}, process.env, {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
    NO_AT_BRIDGE: '1',
    LIBGL_ALWAYS_SOFTWARE: '1',
    VEXA3D_TEST_HOOK: path.join(home, 'hook.sock')
  }, extra || {});
}

// A process as /proc shows it: its parent, its state and when it started
// (which tells it from a later process given the same number).
function procStat(pid) {
  try {
    const text = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { state: f[0], ppid: Number(f[1]), start: f[19] };
  } catch (e) {
    return null;
  }
}

// `pid` and every process below it, each with its start time.
function processTree(pid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const st = procStat(name);
    if (!st) continue;
    if (!children.has(st.ppid)) children.set(st.ppid, []);
    children.get(st.ppid).push(Number(name));
  }
  const tree = [];
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    const st = procStat(p);
    if (st) tree.push({ pid: p, start: st.start });
    todo.push(...(children.get(p) || []));
  }
  return tree;
}

const stillRunning = (procs) => procs.filter((p) => {
  const st = procStat(p.pid);
  return st && st.start === p.start && st.state !== 'Z';
});

// The end of a run: WebKit's processes outlive the app by seconds and may
// still write into its home, so each app's processes get up to 20 s to end
// (an app the scenario left running, a failed one's say, is killed at once),
// and only then go the homes. Nothing here fails the run.
async function clearUp() {
  let procs = [];
  for (const app of made.apps) {
    const running = app.proc.exitCode === null && !app.proc.signalCode;
    const tree = running ? processTree(app.proc.pid) : app.tree;
    procs.push(...tree);
    if (running) for (const p of stillRunning(tree)) try { process.kill(p.pid, 'SIGKILL'); } catch (e) {}
  }
  const end = Date.now() + 20000;
  while ((procs = stillRunning(procs)).length && Date.now() < end) await sleep(100);
  if (procs.length) {
    console.error('processes of the app still there after 20 s, killed: ' + procs.map((p) => p.pid).join(' '));
    for (const p of procs) try { process.kill(p.pid, 'SIGKILL'); } catch (e) {}
    await sleep(500);
  }
  for (const home of made.homes) {
    try { fs.rmSync(home, { recursive: true, force: true, maxRetries: 3 }); } catch (e) { console.error('warning: ' + e.message); }
  }
}

class Hook {
  constructor(socket) {
    this.socket = socket;
    this.buffer = '';
    this.waiting = [];
    socket.setEncoding('utf8');
    socket.on('data', (d) => {
      this.buffer += d;
      let i;
      while ((i = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, i);
        this.buffer = this.buffer.slice(i + 1);
        this.waiting.shift()(JSON.parse(line));
      }
    });
  }
  send(line, ms = 150000) {
    return new Promise((resolve, reject) => {
      // Bounds a hang, not a speed: a loaded machine may take minutes.
      const t = setTimeout(() => reject(new Error('no answer to ' + line.slice(0, 80))), ms);
      this.waiting.push((v) => { clearTimeout(t); resolve(v); });
      this.socket.write(line.replace(/\n/g, ' ') + '\n');
    });
  }
  // Runs an async function body in the window's page; its result as JSON.
  async eval(label, body, ms) {
    const r = await this.send('eval ' + label + ' ' + JSON.stringify(body), ms);
    if (r.error) throw new Error('eval in ' + label + ': ' + r.error);
    return r.value;
  }
  close() { this.socket.destroy(); }
}

async function until(what, fn, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
}

// Starts the app and connects to its hook once main's page has loaded.
async function launch(opts = {}) {
  const home = opts.home || makeHome();
  const env = appEnv(home, opts.env);
  const exe = opts.exe || APP;
  const proc = opts.closeStd
    ? cp.spawn('/bin/sh', ['-c', 'exec "$0" "$@" <&- >&- 2>&-', exe].concat(opts.args || []), { env, cwd: home, stdio: 'ignore' })
    : cp.spawn(exe, opts.args || [], { env, cwd: opts.cwd || home, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  if (proc.stderr) proc.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((r) => proc.on('exit', (code, signal) => r({ code, signal })));
  const socket = await until('the test hook', () => new Promise((resolve) => {
    const s = net.connect(env.VEXA3D_TEST_HOOK);
    s.on('connect', () => resolve(s));
    s.on('error', () => resolve(null));
  }));
  const hook = new Hook(socket);
  await until('main to load', async () => {
    const w = await hook.send('windows');
    return w.some((x) => x.label === 'main' && x.loaded);
  });
  const app = {
    home, env, proc, hook, exited,
    tree: [],
    stderr: () => stderr,
    async quit() {
      // Taken while the app runs: once it has ended, its children belong to
      // no one that can be asked.
      app.tree = processTree(proc.pid);
      await hook.send('quit');
      hook.close();
      const end = await exited;
      assert.equal(end.code, 0, 'the app ends with status 0');
    }
  };
  made.apps.push(app);
  return app;
}

// Clicks a download link in main, as the page's own export does; `href` is
// a script expression.
function clickDownload(app, href, name) {
  return app.hook.eval('main', `
    const a = document.createElement('a');
    a.href = ${href};
    a.download = ${JSON.stringify(name)};
    document.body.appendChild(a);
    a.click();
    return true;`);
}

const scenarios = {};

scenarios.startup = async () => {
  // No display: the build error and exit code 101, no window.
  const env = appEnv(makeHome());
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const r = cp.spawnSync(APP, [], { env, encoding: 'utf8', timeout: 30000 });
  assert.equal(r.status, 101);
  assert.match(r.stderr, /^error while building wembra application: /m);

  // Closed standard descriptors: still starts, and serves the page.
  const home = makeHome();
  const app = await launch({ home, closeStd: true });
  const w = await app.hook.send('windows');
  assert.deepEqual(w.map((x) => [x.label, x.title, x.width, x.height, x.uri]),
    [['main', 'LUMO3D brivo', 1440, 900, 'vexa3d://localhost/index.html']]);
  const page = await app.hook.eval('main', `return [typeof window.__WEMBRA__, location.origin, !!document.getElementById('app')]`);
  assert.deepEqual(page, ['object', 'vexa3d://localhost', true]);
  // A picture of the app for people to look at.
  const shot = path.join(BUILD_DIR, 'vexa3d-screenshot.png');
  assert.equal(await app.hook.send('screenshot main ' + shot), true);
  assert.ok(fs.statSync(shot).size > 1000);
  await app.quit();
};

scenarios.scheme = async () => {
  const app = await launch({ exe: FIXTURE });
  const r = await app.hook.eval('main', `
    const get = async (p) => { const res = await fetch(p); return [res.status, res.headers.get('content-type'), (await res.text()).slice(0, 40)]; };
    const worker = await new Promise((resolve, reject) => {
      const w = new Worker('/worker.js');
      w.onmessage = (e) => resolve(e.data);
      w.onerror = (e) => reject(String(e.message));
      w.postMessage('hallo');
    });
    const mod = await import('/module.js');
    localStorage.setItem('vexa3d.language', 'en-en');
    return {
      origin: location.origin,
      root: await get('/'),
      data: await get('/data.json'),
      missing: await get('/missing.json'),
      encoded: await get('/index%2Ehtml'),
      sub: await get('/sub/'),
      worker, answer: mod.answer,
      wasm: typeof WebAssembly
    };`);
  assert.equal(r.origin, 'vexa3d://localhost');
  assert.deepEqual(r.root.slice(0, 2), [200, 'text/html']);
  assert.deepEqual(r.data, [200, 'application/json', '{"fixture":true}\n']);
  assert.deepEqual(r.missing.slice(0, 2), [200, 'text/html'], 'a missing file gets the index page');
  assert.match(r.missing[2], /<!DOCTYPE html>/);
  assert.deepEqual(r.encoded.slice(0, 2), [200, 'text/html']);
  assert.match(r.sub[2], /<title>sub/);
  assert.equal(r.worker, 'worker:hallo');
  assert.equal(r.answer, 42);
  assert.equal(r.wasm, 'object');
  await app.quit();
  // The origin is stable, so stored settings survive a restart.
  const again = await launch({ exe: FIXTURE, home: app.home });
  assert.equal(await again.hook.eval('main', `return localStorage.getItem('vexa3d.language')`), 'en-en');
  await again.quit();
};

scenarios.bridge = async () => {
  const app = await launch();
  const cache = path.join(app.home, 'cache', 'de.lumo3d.brivo');
  fs.mkdirSync(cache, { recursive: true });
  fs.writeFileSync(path.join(cache, 'in.bin'), 'abcdefghij');
  const example = fs.readFileSync(path.join(__dirname, '../../../addons/CSG_manivexainapp/native/examples/example.json'), 'utf8');
  const r = await app.hook.eval('main', `
    const inv = window.__WEMBRA__.core.invoke;
    const out = {};
    const tryIt = async (name, args) => {
      try { return { ok: await inv(name, args) }; } catch (e) { return { type: typeof e, err: e }; }
    };
    const cache = await window.__WEMBRA__.path.cacheDir();
    out.cache = cache;
    out.probe = await tryIt('manivexa_probe', {});
    out.build = await tryIt('manivexa_run', { op: 'build', payloadJson: ${JSON.stringify(example)} });
    out.noPayload = await tryIt('manivexa_run', { op: 'build' });
    out.badOp = await tryIt('manivexa_run', { op: '', payloadJson: '{}' });
    out.read = await tryIt('vexa_read_file_chunk', { path: cache + '/in.bin', offset: 2, len: 4 });
    out.badOffset = await tryIt('vexa_read_file_chunk', { path: cache + '/in.bin', offset: -1, len: 4 });
    out.outside = await tryIt('vexa_read_file_chunk', { path: '/etc/passwd', offset: 0, len: 4 });
    out.write = await tryIt('vexa_export_write_chunk', { path: cache + '/out.tmp', offset: 0, dataB64: btoa('xyz') });
    out.emptyChunk = await tryIt('vexa_export_write_chunk', { path: cache + '/out.tmp', offset: 0, dataB64: '' });
    out.remove = await tryIt('vexa_export_remove', { path: cache + '/out.tmp' });
    out.take = await tryIt('vexa_take_opened_file', {});
    out.androidTake = await tryIt('vexa_android_take_opened_file', {});
    out.copy = await tryIt('android_copy_file_to_uri', { src: cache + '/in.bin', dest: cache + '/copy.bin' });
    out.copyArgs = await tryIt('android_copy_file_to_uri', { src: 1, dest: 'x' });
    out.full = await tryIt('set_app_fullscreen', { enable: false });
    out.fullBad = await tryIt('set_app_fullscreen', { enable: 'true' });
    out.background = await tryIt('android_app_to_background', {});
    out.split = await tryIt('android_toggle_split_screen', {});
    out.unknown = await tryIt('Manivexa_probe', {});
    out.plugin = await tryIt('plugin:vexaandroid|x', {});
    out.fs = await tryIt('plugin:fs|remove', { path: cache + '/in.bin' });
    out.isFull = await window.__WEMBRA__.window.getCurrentWindow().isFullscreen();
    const bigRequest = JSON.stringify(Object.assign(JSON.parse(${JSON.stringify(example)}), { pad: 'x'.repeat(20 << 20) }));
    out.big = await tryIt('manivexa_run', { op: 'build', payloadJson: bigRequest });
    // An event for a name nobody listens to yet waits for the first listener.
    window.__WEMBRA__.__deliver('vexa:probe-event', { n: 1 });
    out.late = await new Promise((resolve) => window.__WEMBRA__.event.listen('vexa:probe-event', (e) => resolve([e.event, e.payload])));
    return out;`);
  assert.equal(r.cache, cache);
  assert.deepEqual(r.probe, { ok: '{"ok":true,"version":"1.0.0"}\n' });
  const built = JSON.parse(r.build.ok);
  assert.ok(built.numTri > 0, 'the real tool builds the example');
  const rejected = (x) => { assert.equal(x.type, 'string', JSON.stringify(x)); return x.err; };
  assert.match(rejected(r.noPayload), /payloadJson/);
  assert.equal(rejected(r.badOp), 'unbekannte op:');
  assert.deepEqual(r.read, { ok: btoa('cdef') });
  assert.match(rejected(r.badOffset), /offset/);
  assert.match(rejected(r.outside), /^Pfad nicht erlaubt \(\/etc\/passwd\)/);
  assert.deepEqual(r.write, { ok: 3 });
  assert.equal(rejected(r.emptyChunk), 'leerer Chunk');
  assert.deepEqual(r.remove, { ok: null });
  assert.deepEqual(r.take, { ok: null });
  assert.deepEqual(r.androidTake, { ok: null });
  assert.equal(rejected(r.copy), 'VexaAndroidPlugin nicht registriert');
  assert.match(rejected(r.copyArgs), /src/);
  assert.deepEqual(r.full, { ok: null });
  assert.match(rejected(r.fullBad), /enable/);
  assert.deepEqual(r.background, { ok: null });
  assert.deepEqual(r.split, { ok: false });
  assert.equal(rejected(r.unknown), 'Befehl Manivexa_probe nicht gefunden');
  assert.equal(rejected(r.plugin), 'Befehl plugin:vexaandroid|x nicht gefunden');
  assert.equal(rejected(r.fs), 'Befehl plugin:fs|remove nicht gefunden', 'the page may not remove files');
  assert.ok(fs.existsSync(path.join(cache, 'in.bin')));
  assert.equal(r.isFull, false);
  assert.deepEqual(r.late, ['vexa:probe-event', { n: 1 }]);
  assert.equal(JSON.parse(r.big.ok).numTri, built.numTri, 'a 20 MB request passes through the bridge');

  // Malformed component calls are rejections; the app and its window go on.
  const malformed = [
    ['plugin:dialog|open', { options: { multiple: 'x' } }, /options\.multiple/],
    ['plugin:dialog|open', { options: 'x' }, /options/],
    ['plugin:dialog|open', { options: { filters: [{ name: 1, extensions: ['stl'] }] } }, /filters\[0\]\.name/],
    ['plugin:dialog|open', { options: { filters: [{ name: 'a', extensions: [1] }] } }, /extensions\[0\]/],
    ['plugin:dialog|save', { options: { defaultPath: 5 } }, /options\.defaultPath/],
    ['plugin:dialog|save', { options: { filters: 'stl' } }, /options\.filters/],
    ['plugin:fs|write_file', { path: 'x', data: '', baseDir: 7 }, /baseDir/],
    ['plugin:fs|read_file_url', { path: 3 }, /path/],
    // The old whole-file read is gone: a picked file comes by address.
    ['plugin:fs|read_file', { path: 'x' }, /^Befehl plugin:fs\|read_file nicht gefunden$/]
  ];
  const answers = await app.hook.eval('main', `
    const inv = window.__WEMBRA__.core.invoke;
    const out = [];
    for (const [name, args] of ${JSON.stringify(malformed.map(([n, a]) => [n, a]))}) {
      try { out.push({ ok: await inv(name, args) }); } catch (e) { out.push({ type: typeof e, err: e }); }
    }
    out.push({ ok: await inv('manivexa_probe') });
    return out;`);
  malformed.forEach(([name, , pattern], i) => {
    assert.equal(answers[i].type, 'string', name + ' ' + JSON.stringify(answers[i]));
    assert.match(answers[i].err, pattern, name);
  });
  assert.deepEqual(answers[malformed.length], { ok: '{"ok":true,"version":"1.0.0"}\n' }, 'an ordinary call is still answered');
  assert.equal(app.proc.exitCode, null, 'the app is still running');

  // Only the page's own bridge may call: frames without it are refused, and
  // data: and blob: frames do not load at all.
  const frames = await app.hook.eval('main', `
    const file = ${JSON.stringify(path.join(cache, 'in.bin'))};
    const probe = '<script>(async () => { let r; try { r = await window.webkit.messageHandlers.vexa3d.postMessage(JSON.stringify({ cmd: "vexa_read_file_chunk", args: { path: ' + JSON.stringify(file) + ', offset: 0, len: 10 } })); } catch (e) { r = "throw " + e; } parent.postMessage({ probe: String(r) }, "*"); })()<' + '/script>';
    // A frame that loads always answers, however long a loaded machine
    // takes; only one that must not load is given up after a while.
    const load = (setup, mustNotLoad) => new Promise((resolve) => {
      const f = document.createElement('iframe');
      const done = (v) => { window.removeEventListener('message', onMsg); f.remove(); resolve(v); };
      const onMsg = (e) => { if (e.source === f.contentWindow) done(e.data); };
      window.addEventListener('message', onMsg);
      setup(f);
      document.body.appendChild(f);
      if (mustNotLoad) setTimeout(() => done('no answer'), 3000);
    });
    return {
      data: await load((f) => { f.src = 'data:text/html,' + encodeURIComponent(probe); }, true),
      blob: await load((f) => { f.src = URL.createObjectURL(new Blob([probe], { type: 'text/html' })); }, true),
      sameOrigin: await load((f) => { f.srcdoc = probe; }),
      sandboxed: await load((f) => { f.setAttribute('sandbox', 'allow-scripts'); f.srcdoc = '<script>parent.postMessage("shown", "*")<' + '/script>'; }),
      sandboxedProbe: await load((f) => { f.setAttribute('sandbox', 'allow-scripts'); f.srcdoc = probe; })
    };`, 300000);
  const leaked = (v) => typeof v === 'object' && /YWJjZGVm/.test(v.probe);
  for (const kind of ['data', 'blob', 'sameOrigin']) {
    assert.ok(!leaked(frames[kind]), kind + ' frame read the file: ' + JSON.stringify(frames[kind]));
  }
  assert.equal(frames.data, 'no answer', 'a data: frame does not load');
  assert.equal(frames.blob, 'no answer', 'a blob: frame does not load');
  // The shell's handlers are in a world of the bridge's own: no frame
  // reaches them at all.
  assert.match(frames.sameOrigin.probe, /^throw TypeError: undefined is not an object/);
  assert.match(frames.sandboxedProbe.probe, /^throw TypeError: undefined is not an object/);
  assert.equal(frames.sandboxed, 'shown', 'an inline sandboxed page shows');

  // The update member answers as this build does: no endpoints, no network.
  assert.equal(await app.hook.eval('main', `try { await window.__WEMBRA__.updater.check(); return 'resolved'; } catch (e) { return e; }`),
    'keine Update-Endpunkte eingetragen');
  await app.quit();
};

// What a page script may send the shell: malformed messages are refused
// and the app goes on; the token stays in the bridge; a large picked file
// is refused by its size; documents of another origin get no bridge.
scenarios.messages = async () => {
  const app = await launch();
  const r = await app.hook.eval('main', `
    const out = {};
    // The page's scripts reach the shell only through the relay of the
    // bridge's world, which passes on whatever text it is handed.
    out.handlers = typeof window.webkit;
    let relayId = 1e9;
    const post = (name, text) => new Promise((resolve) => {
      const id = relayId++;
      const to = name === 'vexa3dCamera' ? 'camera' : 'bridge';
      const heard = (e) => {
        if (!e.detail || e.detail.id !== id || e.detail.to !== to) return;
        document.removeEventListener('vexa3d-answer', heard);
        resolve(e.detail.failed ? 'throw ' + e.detail.failed : e.detail.reply);
      };
      document.addEventListener('vexa3d-answer', heard);
      document.dispatchEvent(new CustomEvent('vexa3d-send', { detail: { to, id, text } }));
    });
    out.gate = await post('vexa3dCamera', '{"token":1,"gate":"camera","open":true}');
    out.gateDeep = await post('vexa3dCamera', '{"token":"x","gate":"camera","open":true,"x":' + '['.repeat(200000) + ']'.repeat(200000) + '}');
    out.deep = await post('vexa3d', '{"cmd":"manivexa_probe","token":"x","args":' + '['.repeat(200000) + ']'.repeat(200000) + '}');
    out.tokenNumber = await post('vexa3d', '{"cmd":"manivexa_probe","token":1}');
    // Past the bound: refused by its length, unparsed; the bridge does not
    // even send it.
    const long = 'x'.repeat(161 * 1048576);
    out.long = await post('vexa3d', '{"cmd":"manivexa_probe","token":"x","args":{"p":"' + long + '"}}');
    out.longInvoke = await window.__WEMBRA__.core.invoke('manivexa_probe', { p: long }).then((v) => 'sent', (e) => e);
    // A long call goes in pieces and is parsed aside, and the short one sent
    // after its first piece still waits its turn. Told by the order in which
    // the shell answers them: the long call's promise takes more steps on the
    // page, so the order the promises settle in says nothing.
    const sent = new Map();
    const answered = [];
    const onSend = (e) => { if (e.detail && e.detail.to === 'bridge') sent.set(e.detail.id, e.detail.text); };
    const onAnswer = (e) => { if (e.detail && e.detail.to === 'bridge') answered.push(e.detail.id); };
    document.addEventListener('vexa3d-send', onSend);
    document.addEventListener('vexa3d-answer', onAnswer);
    const inv = window.__WEMBRA__.core.invoke;
    await Promise.all([
      inv('plugin:path|cache_dir', { pad: 'y'.repeat(3 * 1048576) }),
      inv('plugin:path|cache_dir', { short: 1 })
    ]);
    document.removeEventListener('vexa3d-send', onSend);
    document.removeEventListener('vexa3d-answer', onAnswer);
    const idOf = (test) => Array.from(sent).find(([, text]) => test(text));
    const longLast = idOf((t) => t.startsWith('{"piece":') && t.includes('"last":true'));
    const short = idOf((t) => t.includes('"args":{"short":1}'));
    out.order = [longLast ? answered.indexOf(longLast[0]) : -1, short ? answered.indexOf(short[0]) : -1];
    // Pieces past the bound: the call is refused, and so are its pieces
    // still on their way, which are never put together as a call.
    const token = longLast && JSON.parse(longLast[1].slice(0, longLast[1].indexOf('\\n'))).token;
    const head = (last) => '{"piece":1000000,"last":' + last + ',"token":"' + token + '"}\\n';
    const half = 'z'.repeat(90 * 1048576);
    out.bound = [
      await post('vexa3d', head(false) + '{"cmd":"plugin:path|cache_dir","args":{"p":"' + half),
      await post('vexa3d', head(false) + half),
      await post('vexa3d', head(true) + '"}}')
    ].map((t) => JSON.parse(t));
    // A page script that hopes to see the message on its way.
    const seen = [];
    Object.prototype.toJSON = function () { seen.push(Object.keys(this).join(',')); return this; };
    try { out.probe = await window.__WEMBRA__.core.invoke('vexa_android_take_opened_file', { a: 1 }); } finally { delete Object.prototype.toJSON; }
    out.seen = seen;
    return out;`);
  assert.equal(r.handlers, 'undefined', 'no handler in the page\'s own world');
  assert.equal(r.gate, false, 'the gate takes no message without its token');
  assert.match(app.stderr(), /^vexa3d: Kamera-Nachricht abgewiesen: falsches Token$/m);
  assert.equal(r.gateDeep, false);
  assert.match(JSON.parse(r.deep).error, /verschachtelt/);
  assert.match(JSON.parse(r.tokenNumber).error, /Aufruf nur aus der eigenen Seite/);
  assert.equal(JSON.parse(r.long).error, 'Nachricht zu groß: 162 MiB (168820788 Bytes), höchstens 160 MiB');
  assert.match(r.longInvoke, /^Nachricht zu groß: 162 MiB \(\d+ Zeichen\), höchstens 160 MiB$/);
  assert.ok(r.order[0] >= 0 && r.order[1] > r.order[0], 'the long call is answered before the short one sent after it: ' + r.order);
  assert.deepEqual(r.bound.map((e) => e.ok), [true, false, false]);
  assert.match(r.bound[1].error, /^Nachricht zu groß: 181 MiB \(\d+ Bytes\), höchstens 160 MiB$/);
  assert.equal(r.bound[2].error, 'Aufruf abgebrochen: ein Stück davor wurde abgewiesen');
  assert.equal(r.probe, null, 'an ordinary call is still answered');
  // The page's own polling may call too; no call may show the message itself.
  assert.ok(r.seen.includes('a') && !r.seen.some((k) => /token/.test(k)), 'toJSON saw the message: ' + JSON.stringify(r.seen));
  assert.equal(app.proc.exitCode, null, 'the app is still running');

  // Picked files: read whole up to the bound, refused by size above it.
  const docs = fs.mkdtempSync(path.join(os.tmpdir(), 'vexa3d-pick-'));
  const mid = path.join(docs, 'mittel.stl');
  const midBytes = Buffer.alloc(3 * 1048576 + 5);
  for (let i = 0; i < midBytes.length; i++) midBytes[i] = (i * 7) & 255;
  fs.writeFileSync(mid, midBytes);
  const big = path.join(docs, 'riesig.stl');
  fs.closeSync(fs.openSync(big, 'w'));
  fs.truncateSync(big, 1700 * 1048576);  // sparse: nothing is written
  const pick = (file) => app.hook.send('dialog-answer ' + JSON.stringify(file)).then(() => app.hook.eval('main', `
    const input = document.createElement('input');
    input.type = 'file';
    document.body.appendChild(input);
    const changed = new Promise((resolve) => input.addEventListener('change', () => resolve(input.files[0])));
    input.click();
    // However long a loaded machine takes: the hook's wait bounds a hang.
    const f = await changed;
    input.remove();
    const bytes = new Uint8Array(await f.arrayBuffer());
    let sum = 0;
    for (let i = 0; i < bytes.length; i++) sum = (sum + bytes[i] * (i % 251 + 1)) % 1000000007;
    return [f.name, bytes.length, sum];`));
  let sum = 0;
  for (let i = 0; i < midBytes.length; i++) sum = (sum + midBytes[i] * (i % 251 + 1)) % 1000000007;
  assert.deepEqual(await pick(mid), ['mittel.stl', midBytes.length, sum]);
  const started = Date.now();
  await app.hook.send('dialog-answer ' + JSON.stringify(big));
  await app.hook.eval('main', `
    const input = document.createElement('input');
    input.type = 'file';
    document.body.appendChild(input);
    input.click();
    return true;`);
  const alerts = await until('the refusal', async () => {
    const a = (await app.hook.send('messages')).alerts;
    return a.length && a;
  });
  assert.deepEqual(alerts, ['Datei nicht geöffnet: Datei nicht lesbar (' + big +
    '): Datei zu groß: 1700 MiB (1782579200 Bytes), höchstens 512 MiB']);
  console.log('1.7 GB pick refused after ' + (Date.now() - started) + ' ms');
  fs.rmSync(docs, { recursive: true, force: true });

  // A top-level document of another origin gets neither script.
  await app.hook.eval('main', `location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' })); return true;`);
  // Asked only once it has loaded: a script sent while the view navigates
  // may never be answered.
  await until('the blob document to load', async () =>
    (await app.hook.send('windows')).some((w) => w.label === 'main' && w.loaded && w.uri.startsWith('blob:')), 60000);
  const blob = await until('the blob document', async () => {
    try {
      return await app.hook.eval('main', `return location.protocol === 'blob:' && document.readyState === 'complete' &&
        [typeof window.__WEMBRA__, await navigator.mediaDevices.getUserMedia({ video: true }).then(() => 'video', (e) => e.name)]`);
    } catch (e) {
      return false;
    }
  });
  assert.deepEqual(blob, ['undefined', 'NotAllowedError']);
  assert.equal(app.proc.exitCode, null, 'the app is still running');
  await app.quit();

  // A document whose name is not UTF-8, handed over by a second launch, opens.
  const home = makeHome();
  const odd = Buffer.concat([Buffer.from(home + '/Entw'), Buffer.from([0xfc]), Buffer.from('rfe.lumo')]);
  fs.writeFileSync(odd, lumo('Umlaut'));
  const first = await launch({ home });
  const second = cp.spawnSync('/bin/sh', ['-c', 'exec "$0" "$(printf \'Entw\\374rfe.lumo\')"', APP],
    { env: first.env, cwd: home, encoding: 'utf8', timeout: 30000 });
  assert.equal(second.status, 0, second.stderr);
  await until('the document window', async () => (await first.hook.send('windows')).some((x) => x.label === 'doc-0' && x.loaded));
  await until('the document', async () => (await brandOf(first.hook, 'doc-0')) === 'Umlaut');
  assert.deepEqual((await first.hook.send('messages')).boxes, []);
  await first.quit();
};

// Closes a window from its own page. The close is an eval of its own: the
// window may go before WebKit hands back that eval's result, so its answer
// counts for nothing, only that the window went.
async function closeWindow(hook, label) {
  await hook.eval(label, `window.__WEMBRA__.core.invoke('plugin:window|close', {}).catch(() => {}); return true`).catch(() => {});
  await until(label + ' to close', async () => !(await hook.send('windows')).some((x) => x.label === label));
}

function lumo(name, objects) {
  return JSON.stringify({ vid: 'v-' + name, name, objects: objects || [{ vid: 'o1', name: 'Teil ' + name, type: 'cube' }] });
}
const brandOf = (hook, label) => hook.eval(label, `const b = document.getElementById('appBrand'); return b && b.textContent`);

scenarios.documents = async () => {
  const home = makeHome();
  fs.writeFileSync(path.join(home, 'design.lumo'), lumo('Entwurf'));
  fs.writeFileSync(path.join(home, 'x.lumo'), lumo('Zweiter'));
  const app = await launch({ home, args: ['notes.txt', 'design.lumo', 'x.lumo'] });
  await until('main to show the launch document', async () => (await brandOf(app.hook, 'main')) === 'Entwurf');
  assert.match(app.stderr(), /UI_openfile: design\.lumo -> Fenster main/);
  assert.doesNotMatch(app.stderr(), /x\.lumo/, 'only the first document of the command line');
  // The user edits main; a later document must not replace that work.
  await app.hook.eval('main', `VEXA3D.tabs.tab1.file.objects.push({ vid: 'neu', name: 'Neu', type: 'cube' }); return true`);

  fs.writeFileSync(path.join(home, 'b.lumo'), lumo('Bee'));
  fs.writeFileSync(path.join(home, 'c.lumo'), lumo('Cee'));
  fs.writeFileSync(path.join(home, 'kaputt.lumo'), Buffer.from([0x7b, 0xff, 0x7d]));
  const second = cp.spawnSync(APP, ['b.lumo', 'c.lumo', 'kaputt.lumo'], { env: app.env, cwd: home, encoding: 'utf8', timeout: 30000 });
  assert.equal(second.status, 0, 'the second launch hands over and ends');
  await until('two document windows', async () => {
    const w = await app.hook.send('windows');
    return w.filter((x) => x.loaded).length === 3 && w;
  });
  const windows = await app.hook.send('windows');
  assert.deepEqual(windows.map((x) => [x.label, x.title]).sort(),
    [['doc-0', 'LUMO3D brivo'], ['doc-1', 'LUMO3D brivo'], ['main', 'LUMO3D brivo']]);
  await until('doc-0 to show b.lumo', async () => (await brandOf(app.hook, 'doc-0')) === 'Bee');
  await until('doc-1 to show c.lumo', async () => (await brandOf(app.hook, 'doc-1')) === 'Cee');
  assert.equal(await brandOf(app.hook, 'main'), 'Entwurf');
  assert.equal(await app.hook.eval('main', `return VEXA3D.tabs.tab1.file.objects.length`), 2, 'main keeps its edits');
  const abs = (n) => path.join(home, n).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  assert.match(app.stderr(), new RegExp('UI_openfile: ' + abs('b.lumo') + ' -> Fenster doc-0'));
  assert.match(app.stderr(), new RegExp('UI_openfile: ' + abs('kaputt.lumo') + ' nicht lesbar: kein UTF-8-Text \\(ungültiges Byte an Stelle 2\\)'));
  const m = await app.hook.send('messages');
  assert.deepEqual(m.boxes, ['"' + path.join(home, 'kaputt.lumo') + '" konnte nicht geoeffnet werden: kein UTF-8-Text (ungültiges Byte an Stelle 2)']);
  // A line break in a document's name stays inside its one log line.
  const odd = cp.spawnSync(APP, ['zeile\nzwei.lumo'], { env: app.env, cwd: home, encoding: 'utf8', timeout: 30000 });
  assert.equal(odd.status, 0);
  await until('the escaped log line', () => app.stderr().includes('UI_openfile: ' + path.join(home, 'zeile') + '\\nzwei.lumo nicht lesbar: '));
  assert.doesNotMatch(app.stderr(), /^zwei\.lumo/m);

  // A window closed while its engine run is under way: the late answer
  // finds no page, and the app goes on.
  const example = fs.readFileSync(path.join(__dirname, '../../../addons/CSG_manivexainapp/native/examples/example.json'), 'utf8');
  await app.hook.eval('doc-1', `
    window.__WEMBRA__.core.invoke('manivexa_run', { op: 'build', payloadJson: ${JSON.stringify(example)} }).catch(() => {});
    return true;`);
  await closeWindow(app.hook, 'doc-1');
  await sleep(3000);
  assert.equal(await app.hook.eval('doc-0', `return JSON.parse(await window.__WEMBRA__.core.invoke('manivexa_probe')).ok`), true);

  // A window closed while its open dialog is up: the dialog goes with it and
  // the call is settled, not left pending.
  await app.hook.eval('doc-0', `
    window.__WEMBRA__.dialog.open({ multiple: false }).catch(() => {});
    return true;`);
  await closeWindow(app.hook, 'doc-0');
  await until('every call to be answered', async () => (await app.hook.send('calls')) === 0, 10000);
  assert.equal(await app.hook.eval('main', `return JSON.parse(await window.__WEMBRA__.core.invoke('manivexa_probe')).ok`), true);
  await app.quit();
};

// One design in two windows, each saved through "Speichern unter" onto it:
// the second save finds the first's work there and asks before replacing it.
scenarios.two_windows = async () => {
  const home = makeHome();
  const shared = path.join(home, 'gemeinsam.lumo');
  fs.writeFileSync(shared, lumo('Gemeinsam'));
  const app = await launch({ home, args: [shared] });
  await until('main to show the design', async () => (await brandOf(app.hook, 'main')) === 'Gemeinsam');
  const second = cp.spawnSync(APP, [shared], { env: app.env, cwd: home, encoding: 'utf8', timeout: 30000 });
  assert.equal(second.status, 0, second.stderr);
  await until('doc-0 to show the design', async () => {
    const w = await app.hook.send('windows');
    return w.some((x) => x.label === 'doc-0' && x.loaded) && (await brandOf(app.hook, 'doc-0')) === 'Gemeinsam';
  });
  // Each window adds an object of its own and saves the whole design.
  // The answers in the order asked: the save dialog (whose own question
  // before replacing asks alike in both windows) and, if given, "seit dem
  // Öffnen verändert".
  const saveAs = async (label, part, changed) => {
    await app.hook.send('dialog-answer ' + JSON.stringify(shared));
    if (changed !== undefined) await app.hook.send('dialog-answer ' + changed);
    return app.hook.eval(label, `
      const file = VEXA3D.tabs.tab1.file;
      if (!file.objects.some((o) => o.vid === ${JSON.stringify(part)})) file.objects.push({ vid: ${JSON.stringify(part)}, name: ${JSON.stringify(part)}, type: 'cube' });
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([JSON.stringify(file)]));
      a.download = 'gemeinsam.lumo';
      document.body.appendChild(a);
      a.click();
      return true;`);
  };
  const parts = () => JSON.parse(fs.readFileSync(shared, 'utf8')).objects.map((o) => o.vid);
  const alerts = async () => (await app.hook.send('messages')).alerts;
  await saveAs('main', 'von-main');
  await until('main\'s save', () => parts().includes('von-main'));
  assert.deepEqual(parts(), ['o1', 'von-main']);
  // doc-0's save: the question is answered no, and main's work stays; the
  // page keeps doc-0's work in the download folder and says so.
  await saveAs('doc-0', 'von-doc-0', false);
  const said = await until('the page to say where doc-0\'s work went', async () => (await alerts()).length && alerts());
  assert.match(said[0], /^Gespeichert im app-internen Download-Ordner: gemeinsam\.lumo\n\(Direkter Speicherversuch fehlgeschlagen: Nicht gespeichert \(.*gemeinsam\.lumo\): die Datei wurde seit dem Öffnen verändert, sie bleibt, wie sie war\)$/);
  assert.deepEqual(parts(), ['o1', 'von-main'], 'main\'s work is kept');
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(home, 'Downloads', 'gemeinsam.lumo'), 'utf8')).objects.map((o) => o.vid), ['o1', 'von-doc-0']);
  // Again, answered yes: doc-0's work replaces it.
  await saveAs('doc-0', 'von-doc-0', true);
  await until('doc-0\'s save', () => parts().includes('von-doc-0'));
  assert.deepEqual(parts(), ['o1', 'von-doc-0']);
  // main's next save asks again: the file is doc-0's now.
  await saveAs('main', 'von-main', false);
  await until('the second refusal', async () => (await alerts()).length === 2);
  assert.deepEqual(parts(), ['o1', 'von-doc-0']);
  await app.quit();
};

// A handed-over file that is no design: one message naming it and why, and
// no window; one with a UTF-8 mark opens.
scenarios.broken_files = async () => {
  const home = makeHome();
  fs.writeFileSync(path.join(home, 'mit-kennung.lumo'), Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(lumo('Kennung'))]));
  const app = await launch({ home, args: ['mit-kennung.lumo'] });
  await until('main to show the marked design', async () => (await brandOf(app.hook, 'main')) === 'Kennung');
  const broken = {
    'leer.lumo': [Buffer.alloc(0), 'die Datei ist leer'],
    'halb.lumo': [Buffer.from(lumo('Halb')).subarray(0, 25), 'der Text bricht mitten im Entwurf ab (abgeschnitten)'],
    'utf16.lumo': [Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(lumo('Sechzehn'), 'utf16le')]), 'UTF-16-Text; LUMO-Dateien sind UTF-8-Text'],
    'utf16-ohne.lumo': [Buffer.from(lumo('Sechzehn'), 'utf16le'), 'UTF-16-Text ohne Kennung; LUMO-Dateien sind UTF-8-Text']
  };
  for (const [name, [bytes]] of Object.entries(broken)) fs.writeFileSync(path.join(home, name), bytes);
  fs.writeFileSync(path.join(home, 'gut.lumo'), lumo('Gut'));
  const second = cp.spawnSync(APP, Object.keys(broken).concat(['gut.lumo']), { env: app.env, cwd: home, encoding: 'utf8', timeout: 30000 });
  assert.equal(second.status, 0, second.stderr);
  // Documents are read in turn: once the good one has its window, every
  // broken one before it has had its say.
  await until('the good document', async () => {
    const w = await app.hook.send('windows');
    return w.some((x) => x.label === 'doc-0' && x.loaded) && (await brandOf(app.hook, 'doc-0')) === 'Gut';
  });
  assert.deepEqual((await app.hook.send('windows')).map((x) => x.label).sort(), ['doc-0', 'main']);
  assert.deepEqual((await app.hook.send('messages')).boxes,
    Object.entries(broken).map(([name, [, why]]) => '"' + path.join(home, name) + '" konnte nicht geoeffnet werden: ' + why));
  assert.equal(await brandOf(app.hook, 'main'), 'Kennung');
  await app.quit();
};

// Fifty second launches, each with a design of its own: the app opens
// windows up to its bound and refuses the rest aloud, naming each file. The
// bound is set low here: every window is a web process drawing its page,
// which a CI machine of two cores takes minutes to load by the dozen.
scenarios.many_windows = async () => {
  const home = makeHome();
  const app = await launch({ home, env: { VEXA3D_TEST_MAX_WINDOWS: '6' } });
  const total = 50;
  const names = [];
  for (let i = 0; i < total; i++) {
    names.push('entwurf-' + i + '.lumo');
    fs.writeFileSync(path.join(home, names[i]), lumo('Nummer ' + i));
  }
  const started = Date.now();
  // Five launches at a time: a launch starts GTK before it hands over, which
  // takes seconds on a loaded machine.
  const handOver = (name) => new Promise((resolve) => {
    const p = cp.spawn(APP, [name], { env: app.env, cwd: home, stdio: 'ignore' });
    p.on('exit', (code) => resolve([name, code]));
  });
  for (let i = 0; i < total; i += 5) {
    for (const [name, code] of await Promise.all(names.slice(i, i + 5).map(handOver))) assert.equal(code, 0, name);
  }
  console.log(total + ' launches handed over in ' + ((Date.now() - started) / 1000).toFixed(0) + ' s');
  const bound = await until('every launch to be handled', async () => {
    const w = await app.hook.send('windows');
    const boxes = (await app.hook.send('messages')).boxes;
    return w.length + boxes.length === total + 1 && w.every((x) => x.loaded) && w.length;
  }, 300000);
  const windows = (await app.hook.send('windows')).map((x) => x.label);
  const boxes = (await app.hook.send('messages')).boxes;
  console.log('windows open: ' + windows.length + ', launches refused: ' + boxes.length + ', after ' + ((Date.now() - started) / 1000).toFixed(0) + ' s');
  assert.equal(bound, 6);
  // Each launch has a window showing its design or a message naming it,
  // never both and never neither.
  const shown = [];
  for (let i = 0; i < bound - 1; i++) {
    assert.ok(windows.includes('doc-' + i), 'doc-' + i);
    shown.push(await until('doc-' + i + ' to show its design', async () => {
      const brand = await brandOf(app.hook, 'doc-' + i);
      return /^Nummer \d+$/.test(brand) && brand;
    }));
  }
  const refused = boxes.map((b) => {
    const m = /^"(.*)" wurde nicht geöffnet: Es sind schon (\d+) Fenster offen\. Bitte schließe ein Fenster und öffne die Datei dann noch einmal\.$/.exec(b);
    assert.ok(m && m[2] === String(bound), b);
    return m[1];
  });
  const byNumber = (n) => path.join(home, 'entwurf-' + n.replace('Nummer ', '') + '.lumo');
  assert.deepEqual(shown.map(byNumber).concat(refused).sort(), names.map((n) => path.join(home, n)).sort());
  // A window closed makes room for a refused one, opened again. Its page
  // loads in a new web process, which may take minutes on a loaded machine:
  // the wait bounds a hang, as the one for the fifty launches does.
  await closeWindow(app.hook, 'doc-0');
  const again = cp.spawnSync(APP, [refused[0]], { env: app.env, cwd: home, encoding: 'utf8', timeout: 60000 });
  assert.equal(again.status, 0);
  const label = 'doc-' + (bound - 1);
  const want = 'Nummer ' + /entwurf-(\d+)\.lumo$/.exec(refused[0])[1];
  await until(label + ' to show the refused design', async () => {
    const b = (await app.hook.send('messages')).boxes;
    assert.equal(b.length, boxes.length, 'the launch after a close was refused: ' + b[b.length - 1]);
    const w = await app.hook.send('windows');
    return w.some((x) => x.label === label && x.loaded) && (await brandOf(app.hook, label)) === want;
  }, 300000);
  await app.quit();
};

// A copy of the app beside a stand-in tool whose every answer is a line of
// `mib` MiB: the tool is looked for beside the executable.
function appWithLongAnswers(mib) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexa3d-reply-'));
  made.homes.push(dir);
  const exe = path.join(dir, 'vexa3d');
  fs.copyFileSync(APP, exe);
  fs.chmodSync(exe, 0o755);
  fs.mkdirSync(path.join(dir, 'resources'));
  fs.writeFileSync(path.join(dir, 'resources', 'manivexa-cli'),
    '#!/bin/sh\ncat >/dev/null\nprintf \'{"ok":true,"pad":"\'\nhead -c ' + (mib * 1048576) + ' /dev/zero | tr "\\000" x\nprintf \'"}\\n\'\n',
    { mode: 0o755 });
  return exe;
}

// A long engine answer reaches the page whole while every window goes on:
// the longest main-loop gap meanwhile is printed (and benched), not asserted.
scenarios.big_reply = async () => {
  const mib = 200;
  const app = await launch({ exe: appWithLongAnswers(mib) });
  await gapOf(app.hook);
  const started = Date.now();
  const got = await app.hook.eval('main', `
    // What goes over the relay: the asks for pieces of answers, each once,
    // and the pieces.
    const asks = new Map();
    let longest = 0;
    const onSend = (e) => { if (e.detail && e.detail.text.startsWith('{"replyPiece":')) asks.set(e.detail.id, e.detail.text); };
    const onAnswer = (e) => { if (e.detail && asks.has(e.detail.id)) longest = Math.max(longest, e.detail.reply.length); };
    document.addEventListener('vexa3d-send', onSend);
    document.addEventListener('vexa3d-answer', onAnswer);
    const text = await window.__WEMBRA__.core.invoke('manivexa_run', { op: 'build', payloadJson: '{}' });
    document.removeEventListener('vexa3d-send', onSend);
    document.removeEventListener('vexa3d-answer', onAnswer);
    const reply = JSON.parse(text);
    // Each piece is served once: asked again, it is gone.
    const again = await new Promise((resolve) => {
      const id = 2e9;
      const heard = (e) => {
        if (!e.detail || e.detail.id !== id) return;
        document.removeEventListener('vexa3d-answer', heard);
        resolve(e.detail.failed ? 'throw ' + e.detail.failed : 'answered');
      };
      document.addEventListener('vexa3d-answer', heard);
      document.dispatchEvent(new CustomEvent('vexa3d-send', { detail: { to: 'bridge', id, text: asks.values().next().value } }));
    });
    // The page's own engine calls get long answers from this tool too.
    const byReply = new Map();
    for (const t of asks.values()) { const a = JSON.parse(t); byReply.set(a.replyPiece, (byReply.get(a.replyPiece) || 0) + 1); }
    const counts = Array.from(byReply.values());
    return [text.length, reply.ok, reply.pad.length, /^x*$/.test(reply.pad), counts.includes(Math.ceil(text.length / 2097152)) && Math.max(...counts), longest, again];`, 480000);
  const seconds = (Date.now() - started) / 1000;
  const gap = await gapOf(app.hook);
  const text = mib * 1048576 + 21;
  // Pieces of 2 MiB: each costs the main loop a few milliseconds.
  assert.deepEqual(got, [text, true, mib * 1048576, true, Math.ceil(text / 2097152), 2097152,
    'throw Antwort nicht mehr vorhanden']);
  console.log('reply ' + mib + ' MiB: in the page after ' + seconds.toFixed(1) + ' s, longest main-loop gap ' + gap.toFixed(0) + ' ms');
  await app.quit();
};

// The longest main-loop gap while the page and a frame send long messages
// and the engine gives a long answer: what a user sees as frozen windows.
scenarios.bench_messages = async () => {
  const app = await launch({ exe: appWithLongAnswers(200) });
  // A case without an answer within its time is printed so, and the next
  // one still runs.
  const during = async (what, body) => {
    await gapOf(app.hook);
    const started = Date.now();
    const r = await app.hook.eval('main', body, 480000).catch((e) => 'no answer: ' + e.message.slice(0, 40));
    const gap = await gapOf(app.hook);
    console.log('message ' + what + ': ' + ((Date.now() - started) / 1000).toFixed(1) + ' s, longest main-loop gap ' + gap.toFixed(0) + ' ms (' + r + ')');
  };
  await during('from the page, 300 MiB', `
    try { await window.__WEMBRA__.core.invoke('plugin:path|cache_dir', { pad: 'x'.repeat(300 * 1048576) }); return 'answered'; } catch (e) { return String(e).slice(0, 60); }`);
  await during('from a sandboxed frame, 4 x 256 MiB', `
    const f = document.createElement('iframe');
    f.setAttribute('sandbox', 'allow-scripts');
    f.srcdoc = '<script>(async () => { const t = "x".repeat(256 * 1048576); let r = []; for (let i = 0; i < 4; i++) { try { r.push(String(await window.webkit.messageHandlers.vexa3d.postMessage(t)).slice(0, 40)); } catch (e) { r.push("throw " + String(e).slice(0, 40)); } } parent.postMessage(r.join("; "), "*"); })()<' + '/script>';
    const said = new Promise((resolve) => window.addEventListener('message', (e) => { if (e.source === f.contentWindow) resolve(e.data); }));
    document.body.appendChild(f);
    const r = await Promise.race([said, new Promise((resolve) => setTimeout(() => resolve('no answer'), 120000))]);
    f.remove();
    return r;`);
  await during('reply of 200 MiB', `
    const text = await window.__WEMBRA__.core.invoke('manivexa_run', { op: 'build', payloadJson: '{}' });
    return text.length + ' characters';`);
  await during('from the page, 150 MiB', `
    try { await window.__WEMBRA__.core.invoke('plugin:path|cache_dir', { pad: 'x'.repeat(150 * 1048576) }); return 'answered'; } catch (e) { return String(e).slice(0, 60); }`);
  await app.quit();
};

scenarios.start_script = async () => {
  const app = await launch();
  const keys = await app.hook.eval('main', `
    const blocked = (init, type) => {
      const e = type === 'contextmenu' ? new MouseEvent('contextmenu', { cancelable: true, bubbles: true })
        : new KeyboardEvent('keydown', Object.assign({ cancelable: true, bubbles: true }, init));
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    };
    return [
      blocked({ key: 'F5' }), blocked({ key: 'F5', shiftKey: true }), blocked({ key: 'r', ctrlKey: true }),
      blocked({ key: 'R', metaKey: true, shiftKey: true }), blocked({ key: 'r' }), blocked({ key: 'r', altKey: true }),
      blocked({}, 'contextmenu')
    ];`);
  assert.deepEqual(keys, [true, true, true, true, false, false, true]);
  const full = await app.hook.eval('main', `
    let changes = 0;
    document.addEventListener('fullscreenchange', () => changes++);
    const before = document.fullscreenElement;
    await document.documentElement.requestFullscreen();
    const during = document.fullscreenElement === document.documentElement;
    await document.documentElement.requestFullscreen();
    const after1 = changes;
    await document.exitFullscreen();
    return { before, during, after1, changes, now: document.fullscreenElement };`);
  assert.deepEqual(full, { before: null, during: true, after1: 1, changes: 2, now: null });
  await app.quit();
};

scenarios.strip = async () => {
  const app = await launch();
  assert.deepEqual(await app.hook.send('strip main'), { x: 0, y: 0, width: 1010, height: 28 });
  await app.hook.send('resize main 1000 700');
  await until('the strip to follow the window', async () => (await app.hook.send('strip main')).width === 680);
  await app.quit();
};

scenarios.save_open = async () => {
  // The desktop's download folder is the home folder itself here.
  const home = makeHome();
  fs.mkdirSync(path.join(home, 'config'), { recursive: true });
  fs.writeFileSync(path.join(home, 'config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/"\n');
  // What a save cut short by a crash left in the download folder goes at start.
  const stale = path.join(home, 'Downloads', '.teil.stl.k3x9q20.tmp');
  fs.mkdirSync(path.dirname(stale), { recursive: true });
  fs.writeFileSync(stale, 'halb');
  fs.utimesSync(stale, new Date(Date.now() - 3600e3), new Date(Date.now() - 3600e3));
  const app = await launch({ home });
  await until('the stale temporary file to go', () => !fs.existsSync(stale));
  const docs = path.join(app.home, 'docs');
  fs.mkdirSync(docs);
  const target = path.join(docs, 'teil');
  // The save dialog answers a path without the extension; the page's
  // download becomes a file with ".stl" added.
  await app.hook.send('dialog-answer ' + JSON.stringify(target));
  await clickDownload(app, 'URL.createObjectURL(new Blob(["solid teil"]))', 'a/b.stl');
  await until('the saved file', () => fs.existsSync(target + '.stl'));
  await until('the whole content', () => fs.readFileSync(target + '.stl', 'utf8') === 'solid teil');
  // A large save goes in parts and lands whole, in one replace.
  const large = path.join(docs, 'gross.3mf');
  await app.hook.send('dialog-answer ' + JSON.stringify(large));
  const sent = await app.hook.eval('main', `
    const bytes = new Uint8Array(20 * 1048576 + 3);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + (i >> 12)) & 255;
    let sum = 0;
    for (let i = 0; i < bytes.length; i += 7) sum = (sum + bytes[i] * (i % 251 + 1)) % 1000000007;
    window.__large = URL.createObjectURL(new Blob([bytes]));
    return [bytes.length, sum];`);
  await clickDownload(app, 'window.__large', 'gross.3mf');
  await until('the large save', () => fs.existsSync(large) && fs.statSync(large).size === sent[0], 60000);
  const disk = fs.readFileSync(large);
  let sum = 0;
  for (let i = 0; i < disk.length; i += 7) sum = (sum + disk[i] * (i % 251 + 1)) % 1000000007;
  assert.equal(sum, sent[1]);
  assert.deepEqual((await app.hook.send('messages')).alerts, []);
  // A second save to the same name asks first; the preset answer says no.
  await app.hook.send('dialog-answer ' + JSON.stringify(target));
  await app.hook.send('dialog-answer false');
  const second = await app.hook.eval('main', `return await window.__WEMBRA__.dialog.save({ defaultPath: 'b.stl', filters: [{ name: 'STL-Datei', extensions: ['stl'] }] })`);
  assert.equal(second, null);
  const r = await app.hook.eval('main', `
    const fs = window.__WEMBRA__.fs;
    const res = {};
    try { await fs.writeFile(${JSON.stringify(path.join(docs, 'other.stl'))}, new Uint8Array([1])); } catch (e) { res.outside = [typeof e, e]; }
    try { await fs.writeFile('../x.stl', new Uint8Array([1]), { baseDir: window.__WEMBRA__.path.BaseDirectory.Download }); } catch (e) { res.dots = e; }
    await fs.writeFile('neu.stl', new Uint8Array([65, 66]), { baseDir: window.__WEMBRA__.path.BaseDirectory.Download });
    res.again = await fs.writeFile('neu.stl', new Uint8Array([67]), { baseDir: 'Download' });
    return res;`);
  assert.equal(r.outside[0], 'string');
  assert.match(r.outside[1], /^Pfad nicht erlaubt/);
  assert.match(r.dots, /Dateiname/);
  // A name already there: both are kept, and the page hears the new one's name.
  assert.equal(r.again, 'neu (2).stl');
  assert.equal(fs.readFileSync(path.join(app.home, 'Downloads', 'neu.stl'), 'utf8'), 'AB');
  assert.equal(fs.readFileSync(path.join(app.home, 'Downloads', 'neu (2).stl'), 'utf8'), 'C');
  // The page's own fallback says where its file went.
  await app.hook.send('dialog-answer ' + JSON.stringify(path.join(docs, 'fehlt', 'neu.stl')));
  await clickDownload(app, 'URL.createObjectURL(new Blob(["dritte"]))', 'neu.stl');
  const saidWhere = await until('the page to say where it saved', async () => {
    const shown = (await app.hook.send('messages')).alerts;
    return shown.length ? shown : null;
  });
  assert.match(saidWhere[0], /^Gespeichert im app-internen Download-Ordner: neu \(3\)\.stl\n/);
  assert.equal(fs.readFileSync(path.join(app.home, 'Downloads', 'neu (3).stl'), 'utf8'), 'dritte');

  // WebKit's own downloads (a link that is none of the page's blobs) follow
  // the same rule: the download folder, not the home folder.
  await clickDownload(app, '"data:text/plain,webkit"', 'webkit.txt');
  await until('WebKit\'s download', () => fs.existsSync(path.join(app.home, 'Downloads', 'webkit.txt')));
  assert.equal(fs.readFileSync(path.join(app.home, 'Downloads', 'webkit.txt'), 'utf8'), 'webkit');
  assert.ok(!fs.existsSync(path.join(app.home, 'webkit.txt')));
  // Again under the same name: kept beside it, and a message says where.
  await clickDownload(app, '"data:text/plain,zweite"', 'webkit.txt');
  const second_download = path.join(app.home, 'Downloads', 'webkit (2).txt');
  await until('the second download', () => fs.existsSync(second_download) && fs.readFileSync(second_download, 'utf8') === 'zweite');
  assert.equal(fs.readFileSync(path.join(app.home, 'Downloads', 'webkit.txt'), 'utf8'), 'webkit');
  const boxes = await until('the message', async () => {
    const shown = (await app.hook.send('messages')).boxes;
    return shown.length ? shown : null;
  });
  assert.deepEqual(boxes, ['Gespeichert im Download-Ordner als „webkit (2).txt“ (webkit.txt gab es dort schon)']);

  // The download folder gets no hidden files, even when the download folder
  // is the home folder itself.
  const hidden = await app.hook.eval('main', `
    const res = [];
    for (const name of ['.bash_login', '.', 'a/b']) {
      try { await window.__WEMBRA__.fs.writeFile(name, new Uint8Array([1]), { baseDir: 'Download' }); res.push('written'); } catch (e) { res.push(e); }
    }
    return res;`);
  hidden.forEach((e) => assert.match(e, /^Ungueltiger Dateiname fuer den Download-Ordner/));
  assert.ok(!fs.existsSync(path.join(app.home, '.bash_login')));
  assert.ok(!fs.existsSync(path.join(app.home, 'Downloads', '.bash_login')));

  // A save answered after the page stopped waiting grants nothing.
  const late = path.join(docs, 'spaet.stl');
  await app.hook.send('dialog-answer ' + JSON.stringify({ path: late, afterSeconds: 200 }));
  const lateAnswer = await app.hook.eval('main', `
    const p = await window.__WEMBRA__.dialog.save({ defaultPath: 'spaet.stl' });
    try { await window.__WEMBRA__.fs.writeFile(${JSON.stringify(late)}, new Uint8Array([1])); return [p, 'written']; } catch (e) { return [p, e]; }`);
  assert.equal(lateAnswer[0], null);
  assert.match(lateAnswer[1], /^Pfad nicht erlaubt/);
  assert.ok(!fs.existsSync(late));

  // A FIFO picked as the target is refused at once, not waited on.
  const fifo = path.join(docs, 'rohr.stl');
  cp.execFileSync('mkfifo', [fifo]);
  await app.hook.send('dialog-answer ' + JSON.stringify(fifo));
  const fifoAnswer = await app.hook.eval('main', `
    const p = await window.__WEMBRA__.dialog.save({ defaultPath: 'rohr.stl' });
    try { await window.__WEMBRA__.fs.writeFile(p, new Uint8Array([1])); return 'written'; } catch (e) { return e; }`);
  assert.match(fifoAnswer, /keine normale Datei/);

  // A save over an existing design replaces it whole and keeps its mode.
  const kept = path.join(docs, 'alt.lumo');
  fs.writeFileSync(kept, lumo('Alt'));
  fs.chmodSync(kept, 0o640);
  await app.hook.send('dialog-answer ' + JSON.stringify(kept));
  await app.hook.eval('main', `
    const p = await window.__WEMBRA__.dialog.save({ defaultPath: 'alt.lumo' });
    await window.__WEMBRA__.fs.writeFile(p, new TextEncoder().encode('neu'));
    return true;`);
  assert.equal(fs.readFileSync(kept, 'utf8'), 'neu');
  assert.equal(fs.statSync(kept).mode & 0o777, 0o640);
  assert.deepEqual(fs.readdirSync(docs).filter((n) => n.startsWith('.')), [], 'no temporary file is left');
  // A second name of the design sees the save; a link to nothing picked as
  // the target is named as such, and the app goes on.
  const second_name = path.join(docs, 'zweiter-name.lumo');
  fs.linkSync(kept, second_name);
  const dangling = path.join(docs, 'verweis.lumo');
  fs.symlinkSync(path.join(docs, 'fehlt.lumo'), dangling);
  for (const p of [kept, dangling]) await app.hook.send('dialog-answer ' + JSON.stringify(p));
  const linked = await app.hook.eval('main', `
    const res = [];
    for (let i = 0; i < 2; ++i) {
      const p = await window.__WEMBRA__.dialog.save({ defaultPath: 'x.lumo' });
      try { await window.__WEMBRA__.fs.writeFile(p, new TextEncoder().encode('beide')); res.push('written'); } catch (e) { res.push(e); }
    }
    return res;`);
  assert.equal(linked[0], 'written');
  assert.equal(fs.readFileSync(second_name, 'utf8'), 'beide');
  assert.equal(fs.statSync(kept).nlink, 2, 'still one file with two names');
  assert.equal(linked[1], 'Datei nicht schreibbar (' + dangling + '): Verknüpfung ohne Ziel; nichts gespeichert');
  assert.ok(!fs.existsSync(path.join(docs, 'fehlt.lumo')));
  fs.unlinkSync(second_name);
  fs.unlinkSync(dangling);
  // A save target is written, never read back by the page.
  assert.match(await app.hook.eval('main', `try { await window.__WEMBRA__.fs.readFile(${JSON.stringify(kept)}); return 'read'; } catch (e) { return e; }`), /^Pfad nicht erlaubt/);

  // The open dialog feeds a file input as the browser picker would.
  const picked = path.join(docs, 'modell.lumo');
  fs.writeFileSync(picked, lumo('Gewaehlt'));
  await app.hook.send('dialog-answer ' + JSON.stringify(picked));
  const got = await app.hook.eval('main', `
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = '.lumo,.json';
    document.body.appendChild(input);
    const changed = new Promise((resolve) => input.addEventListener('change', () => resolve(input.files[0])));
    input.click();
    const f = await changed;
    return [f.name, JSON.parse(await f.text()).name];`);
  assert.deepEqual(got, ['modell.lumo', 'Gewaehlt']);
  // Reading it again is allowed: it was picked.
  assert.equal(await app.hook.eval('main', `return (await window.__WEMBRA__.fs.readFile(${JSON.stringify(picked)})).length`), fs.statSync(picked).size);
  await app.quit();
};

// A save onto a write-protected design, as the user would make it through the
// page, by an ordinary user (root may write every file; see as_user.sh): the
// design stays as it was, the page says why and saves to the download folder,
// and the app goes on.
scenarios.save_read_only = async () => {
  assert.notEqual(process.getuid(), 0, 'run as an ordinary user');
  const app = await launch();
  const docs = path.join(app.home, 'docs');
  fs.mkdirSync(docs);
  const target = path.join(docs, 'geschuetzt.stl');
  fs.writeFileSync(target, 'solid alt');
  fs.chmodSync(target, 0o444);
  await app.hook.send('dialog-answer ' + JSON.stringify(target));
  await clickDownload(app, 'URL.createObjectURL(new Blob(["solid neu"]))', 'geschuetzt.stl');
  const alerts = await until('the page to say what happened', async () => {
    const shown = (await app.hook.send('messages')).alerts;
    return shown.length ? shown : null;
  });
  assert.equal(alerts.length, 1);
  assert.ok(alerts[0].includes('Datei schreibgeschützt (' + target + '): nichts gespeichert'), alerts[0]);
  assert.equal(fs.readFileSync(target, 'utf8'), 'solid alt');
  assert.equal(fs.statSync(target).mode & 0o777, 0o444);
  assert.equal(fs.readFileSync(path.join(app.home, 'Downloads', 'geschuetzt.stl'), 'utf8'), 'solid neu');
  assert.deepEqual(fs.readdirSync(docs), ['geschuetzt.stl'], 'no temporary file is left');
  assert.ok((await app.hook.send('windows')).some((w) => w.label === 'main'), 'the app goes on');
  await app.quit();
};

// A large pick as the page makes it: the bytes arrive whole and unchanged,
// through an address that serves once, to the page alone, and only for a
// file that was picked.
scenarios.big_pick = async () => {
  const app = await launch();
  const docs = fs.mkdtempSync(path.join(os.tmpdir(), 'vexa3d-pick-'));
  const file = path.join(docs, 'gross.stl');
  const size = writeStl(file, 64 * 1048576 + 7);
  const disk = fs.readFileSync(file);
  let sum = 0;
  for (let i = 0; i < disk.length; i++) sum = (sum + disk[i] * (i % 251 + 1)) % 1000000007;
  await app.hook.send('dialog-answer ' + JSON.stringify(file));
  const started = Date.now();
  await app.hook.eval('main', `
    window.__pick = null;
    const input = document.createElement('input');
    input.type = 'file';
    document.body.appendChild(input);
    input.addEventListener('change', async () => {
      const f = input.files[0];
      const b = new Uint8Array(await f.arrayBuffer());
      let sum = 0;
      for (let i = 0; i < b.length; i++) sum = (sum + b[i] * (i % 251 + 1)) % 1000000007;
      window.__pick = [f.name, b.length, sum];
      input.remove();
    });
    input.click();
    return true;`);
  const got = await until('the picked file', async () => {
    assert.deepEqual((await app.hook.send('messages')).alerts, []);
    return app.hook.eval('main', `return window.__pick`);
  }, 120000);
  assert.deepEqual(got, ['gross.stl', size, sum]);
  console.log('64 MiB pick read and summed by the page after ' + (Date.now() - started) + ' ms');

  const r = await app.hook.eval('main', `
    const inv = window.__WEMBRA__.core.invoke;
    const status = (url, init) => fetch(url, init).then((res) => res.status, (e) => 'failed');
    const out = {};
    // Not picked: no address.
    out.unpicked = await inv('plugin:fs|read_file_url', { path: ${JSON.stringify(path.join(docs, 'nicht.stl'))} }).catch((e) => e);
    // A frame of another origin gets nothing, and the address stays the page's.
    const a = await inv('plugin:fs|read_file_url', { path: ${JSON.stringify(file)} });
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = '<script>fetch(' + JSON.stringify(a.url) + ').then((r) => r.status, () => "failed").then((s) => parent.postMessage(String(s), "*"))<\/script>';
    out.frame = await new Promise((resolve) => {
      window.addEventListener('message', function on(e) { if (e.source === frame.contentWindow) { window.removeEventListener('message', on); resolve(e.data); } });
      document.body.appendChild(frame);
    });
    frame.remove();
    out.first = await status(a.url);
    out.again = await status(a.url);
    out.forged = await status(a.url.replace(/[0-9a-f]$/, (c) => c === '0' ? '1' : '0'));
    out.size = a.size;
    return out;`);
  assert.match(r.unpicked, /^Pfad nicht erlaubt/);
  assert.equal(r.frame, 'failed');
  assert.equal(r.first, 200);
  assert.equal(r.again, 404, 'an address serves once');
  assert.equal(r.forged, 404);
  assert.equal(r.size, size);

  // Each address holds an open file until it is fetched: a window gets a
  // bounded number, then a clear refusal, and a fetch gives a place back.
  const small = path.join(docs, 'klein.stl');
  fs.writeFileSync(small, 'solid klein');
  await app.hook.send('dialog-answer ' + JSON.stringify(small));
  const cap = await app.hook.eval('main', `
    const inv = window.__WEMBRA__.core.invoke;
    const p = await window.__WEMBRA__.dialog.open({});
    const made = [];
    let refused = null;
    for (let i = 0; i < 70 && !refused; i++) {
      try { made.push(await inv('plugin:fs|read_file_url', { path: p })); } catch (e) { refused = e; }
    }
    const fetched = await (await fetch(made[0].url)).text();
    const read = new TextDecoder().decode(await window.__WEMBRA__.fs.readFile(p));
    return { made: made.length, refused, fetched, read };`);
  assert.deepEqual(cap, {
    made: 64,
    refused: 'Datei nicht lesbar (' + small + '): zu viele Dateien warten auf ihren Abruf (höchstens 64 je Fenster); bitte erneut versuchen, wenn sie gelesen sind',
    fetched: 'solid klein',
    read: 'solid klein'
  });
  fs.rmSync(docs, { recursive: true, force: true });
  await app.quit();
};

// Picked through the attachments' add button: the row shows from the pick
// on, with the transfer, before the stored row takes over.
scenarios.pick_row = async () => {
  const app = await launch();
  const docs = fs.mkdtempSync(path.join(os.tmpdir(), 'vexa3d-pick-'));
  const part = path.join(docs, 'teil.stl');
  writeStl(part, 1048576);
  await app.hook.eval('main', `VEXA3D.menu.newFile(); return true;`);
  // The list is drawn once the new document shows, later on a loaded
  // machine; the whole page is watched, so a list drawn anew is seen too.
  await until('the attachments list', () => app.hook.eval('main', `return !!document.getElementById('attachments-list')`));
  await app.hook.eval('main', `
    window.__rows = [];
    new MutationObserver(() => {
      for (const n of document.querySelectorAll('#attachments-list .attachment-pending')) window.__rows.push(n.textContent);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
    return true;`);
  await app.hook.send('dialog-answer ' + JSON.stringify(part));
  await app.hook.eval('main', `VEXA3D.panel.attachments.add(); return true`);
  // The import of the pick takes minutes on a loaded machine (load 100 on
  // 8 cores took more than two): the wait bounds a hang and says where it stood.
  await until('the stored attachment', () => app.hook.eval('main', `return VEXA3D.tabs.tab1.file.attachments.length === 1 &&
    !document.querySelector('#attachments-list .attachment-pending')`), 300000).catch(async (e) => {
    const state = await app.hook.eval('main', `return [VEXA3D.tabs.tab1.file.attachments.length, window.__rows.slice(-3)]`).catch(String);
    throw new Error(e.message + ': attachments, last rows ' + JSON.stringify(state));
  });
  const seen = await app.hook.eval('main', `return window.__rows`);
  assert.ok(seen.some((t) => /^teil\.stlÜbertragen/.test(t)), 'the transfer row showed: ' + JSON.stringify(seen.slice(0, 5)));
  fs.rmSync(docs, { recursive: true, force: true });
  await app.quit();
};

// Large picks: a generated binary STL of N triangles, the same bytes on every
// run, so that runs can be compared.
function writeStl(file, bytes) {
  const tris = Math.max(1, Math.floor((bytes - 84) / 50));
  const size = 84 + 50 * tris;
  if (fs.existsSync(file) && fs.statSync(file).size === size) return size;
  const fd = fs.openSync(file, 'w');
  const head = Buffer.alloc(84);
  head.write('vexa3d pick', 0);
  head.writeUInt32LE(tris, 80);
  fs.writeSync(fd, head);
  const per = 1 << 16;
  const block = Buffer.alloc(50 * per);
  for (let t = 0; t < tris; t += per) {
    const n = Math.min(per, tris - t);
    for (let i = 0; i < n; i++) {
      const o = 50 * i, k = t + i;
      block.writeFloatLE(0, o); block.writeFloatLE(0, o + 4); block.writeFloatLE(1, o + 8);
      for (let v = 0; v < 3; v++) {
        block.writeFloatLE((k % 1000) + v, o + 12 + 12 * v);
        block.writeFloatLE(Math.floor(k / 1000) % 1000, o + 16 + 12 * v);
        block.writeFloatLE(v === 2 ? 1 : 0, o + 20 + 12 * v);
      }
      block.writeUInt16LE(0, o + 48);
    }
    fs.writeSync(fd, block, 0, 50 * n);
  }
  fs.closeSync(fd);
  return size;
}

// A design whose size is in one embedded STL, as a large design is.
function writeBigLumo(file, bytes) {
  if (fs.existsSync(file) && Math.abs(fs.statSync(file).size - bytes) < 1024) return fs.statSync(file).size;
  const head = '{"vid":"v-gross","name":"Gross","objects":[{"vid":"o1","name":"Teil","type":"cube"}],' +
    '"attachments":[{"vid":"a1","filetype":"model/stl","filename":"teil.stl","content":"';
  const tail = '"}]}';
  const fd = fs.openSync(file, 'w');
  fs.writeSync(fd, head);
  const chunk = Buffer.alloc(4 * 262144, 'QUJD');
  let left = bytes - head.length - tail.length;
  while (left > 0) {
    const n = Math.min(left, chunk.length) & ~3;
    fs.writeSync(fd, chunk, 0, n || 4);
    left -= n || 4;
  }
  fs.writeSync(fd, tail);
  fs.closeSync(fd);
  return fs.statSync(file).size;
}

// The resident memory of the app and its web processes, in bytes.
function treeRss(root) {
  const kids = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + d + '/stat', 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(d));
    } catch (e) { /* gone */ }
  }
  const out = {};
  const walk = (pid) => {
    try {
      const status = fs.readFileSync('/proc/' + pid + '/status', 'utf8');
      const name = /^Name:\s+(.*)$/m.exec(status)[1];
      const rss = Number((/^VmRSS:\s+(\d+)/m.exec(status) || [0, 0])[1]) * 1024;
      out[name] = (out[name] || 0) + rss;
    } catch (e) { /* gone */ }
    for (const k of kids.get(pid) || []) walk(k);
  };
  walk(root);
  return out;
}

// Hands a design to the running app as the file manager does (a second
// launch) and follows it until doc-0 shows it. The hook is asked all the
// while; the longest main-loop gap and the memory are what a user would see.
const gapOf = async (hook) => {
  const g = await hook.send('gap');
  return typeof g === 'number' ? g : 0;
};
async function handOver(app, file, name, limit, exe) {
  await gapOf(app.hook);
  const before = treeRss(app.proc.pid);
  const peak = Object.assign({}, before);
  const sampler = setInterval(() => {
    const now = treeRss(app.proc.pid);
    for (const k of Object.keys(now)) peak[k] = Math.max(peak[k] || 0, now[k]);
  }, 100);
  const started = Date.now();
  const second = cp.spawn(exe || APP, [file], { env: app.env, cwd: app.home, stdio: 'ignore' });
  const handed = new Promise((r) => second.on('exit', (code) => r(code)));
  let longest = 0;
  let answers = 0;
  let shown = null;
  try {
    while (Date.now() - started < limit) {
      // Answered by the app's main loop: a stalled loop would hold it up.
      const asked = Date.now();
      const windows = await app.hook.send('windows');
      answers++;
      // The wait for the answer shows a stall too, also in builds without "gap".
      longest = Math.max(longest, Date.now() - asked, await gapOf(app.hook));
      if (windows.some((w) => w.label === 'doc-0' && w.loaded)) {
        let brand = null;
        try { brand = await brandOf(app.hook, 'doc-0'); } catch (e) { /* page busy */ }
        if (brand === name) { shown = (Date.now() - started) / 1000; break; }
      }
      await sleep(200);
    }
  } finally {
    clearInterval(sampler);
  }
  longest = Math.max(longest, await gapOf(app.hook));
  return { shown, longest, answers, handed: await handed, before, peak };
}
const mibText = (b) => (b / 1048576).toFixed(0);
const growth = (r) => Object.keys(r.peak).map((k) => k + ' +' + mibText(r.peak[k] - (r.before[k] || 0)) + ' MiB').join(', ');

// A large design handed over opens in its own window while the app goes on
// answering; one above the bound is refused with its size.
scenarios.big_document = async () => {
  const app = await launch();
  const file = path.join(app.home, 'gross.lumo');
  writeBigLumo(file, 40 * 1048576);
  const r = await handOver(app, file, 'Gross', 240000);
  assert.equal(r.handed, 0, 'the second launch hands over and ends');
  assert.ok(r.shown !== null, 'doc-0 shows the design');
  assert.ok(r.answers >= 2, 'the hook was answered while the design opened');
  console.log(`40 MiB design shown after ${r.shown.toFixed(1)} s; longest main-loop gap ${r.longest.toFixed(0)} ms; peak ${growth(r)}`);
  const text = fs.readFileSync(file, 'latin1');
  const content = text.length - (text.indexOf('"content":"') + 11) - '"}]}'.length;
  assert.equal(await app.hook.eval('doc-0', `return VEXA3D.tabs.tab1.file.attachments[0].content.length`), content);
  fs.rmSync(file);
  assert.deepEqual((await app.hook.send('messages')).boxes, []);

  const big = path.join(app.home, 'riesig.lumo');
  fs.closeSync(fs.openSync(big, 'w'));
  fs.truncateSync(big, 65 * 1048576);  // sparse: refused by its size, unread
  const second = cp.spawnSync(APP, [big], { env: app.env, cwd: app.home, encoding: 'utf8', timeout: 30000 });
  assert.equal(second.status, 0);
  const boxes = await until('the refusal', async () => {
    const b = (await app.hook.send('messages')).boxes;
    return b.length && b;
  });
  assert.deepEqual(boxes, ['"' + big + '" konnte nicht geoeffnet werden: Datei zu groß: 65 MiB (68157440 Bytes), höchstens 64 MiB']);
  assert.equal((await app.hook.send('windows')).length, 2, 'no window for it');
  await app.quit();
};

// Figures only: designs of VEXA3D_BENCH_DOC_MIB ("1,40,150") MiB handed over
// to the running app; VEXA3D_BENCH_APP runs another build of the app.
scenarios.bench_documents = async () => {
  const wanted = (process.env.VEXA3D_BENCH_DOC_MIB || '1,40,150').split(',').map(Number);
  const limit = Number(process.env.VEXA3D_BENCH_DOC_SECONDS || 180) * 1000;
  const exe = process.env.VEXA3D_BENCH_APP || APP;
  const dir = process.env.VEXA3D_BENCH_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'vexa3d-bench-'));
  fs.mkdirSync(dir, { recursive: true });
  for (const m of wanted) {
    // A fresh app each time: every design gets doc-0 of an app at rest.
    const app = await launch({ exe });
    const file = path.join(dir, 'gross-' + m + '.lumo');
    writeBigLumo(file, m * 1048576);
    await sleep(1000);
    const r = await handOver(app, file, 'Gross', limit, exe);
    const boxes = (await app.hook.send('messages')).boxes;
    const how = r.shown !== null ? 'shown after ' + r.shown.toFixed(1) + ' s'
      : boxes.length ? 'refused: ' + boxes[boxes.length - 1].replace(/^".*" /, '') : 'not shown within ' + limit / 1000 + ' s';
    console.log(`document ${m} MiB: ${how}; longest main-loop gap ${r.longest.toFixed(0)} ms; peak ${growth(r)}`);
    await app.hook.send('quit').catch(() => {});
    app.hook.close();
    await Promise.race([app.exited, sleep(10000)]);
    if (app.proc.exitCode === null) app.proc.kill('SIGKILL');
  }
};

// Figures only: how long a pick takes until the page's file input has the
// file, and how much memory the app takes meanwhile. Sizes in MiB from
// VEXA3D_BENCH_PICK_MIB ("50,100,300" STL, "lumo100" a design), files kept
// in VEXA3D_BENCH_DIR; VEXA3D_BENCH_APP runs another build of the app.
scenarios.bench_picks = async () => {
  const dir = process.env.VEXA3D_BENCH_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'vexa3d-bench-'));
  fs.mkdirSync(dir, { recursive: true });
  const wanted = (process.env.VEXA3D_BENCH_PICK_MIB || '50,100,300,lumo100').split(',');
  const limit = Number(process.env.VEXA3D_BENCH_PICK_SECONDS || 240) * 1000;
  const app = await launch({ exe: process.env.VEXA3D_BENCH_APP || APP });
  const mib = (b) => (b / 1048576).toFixed(0);
  for (const w of wanted) {
    const lumo = w.startsWith('lumo');
    const size = Number(w.replace('lumo', '')) * 1048576;
    const file = path.join(dir, lumo ? 'gross-' + w.slice(4) + '.lumo' : 'gross-' + w + '.stl');
    const bytes = lumo ? writeBigLumo(file, size) : writeStl(file, size);
    await sleep(1000);
    const before = treeRss(app.proc.pid);
    const peak = Object.assign({}, before);
    const sampler = setInterval(() => {
      const now = treeRss(app.proc.pid);
      for (const k of Object.keys(now)) peak[k] = Math.max(peak[k] || 0, now[k]);
    }, 100);
    await app.hook.send('dialog-answer ' + JSON.stringify(file));
    const started = Date.now();
    await app.hook.eval('main', `
      window.__pick = { started: performance.now() };
      const input = document.createElement('input');
      input.type = 'file';
      document.body.appendChild(input);
      input.addEventListener('change', async () => {
        const p = window.__pick;
        p.changed = performance.now() - p.started;
        const f = input.files[0];
        const t = performance.now();
        const b = new Uint8Array(await f.arrayBuffer());
        p.read = performance.now() - t;
        let sum = 0;
        for (let i = 0; i < b.length; i += 4093) sum = (sum + b[i] * (i % 251 + 1)) % 1000000007;
        p.result = [f.size, sum];
        input.remove();
        p.done = true;
      });
      input.click();
      return true;`);
    let got = null;
    while (Date.now() - started < limit) {
      await sleep(500);
      let state = null;
      try {
        state = await app.hook.eval('main', `return window.__pick`);
      } catch (e) { /* page busy or gone */ }
      if (state && state.done) { got = state; break; }
      const alerts = (await app.hook.send('messages')).alerts;
      if (alerts.length) { got = { alert: alerts[alerts.length - 1] }; break; }
      if (app.proc.exitCode !== null || app.proc.signalCode) { got = { ended: app.proc.exitCode || app.proc.signalCode }; break; }
    }
    clearInterval(sampler);
    const grew = Object.keys(peak).map((k) => k + ' +' + mib(peak[k] - (before[k] || 0)) + ' MiB').join(', ');
    if (got && got.done) {
      const disk = fs.readFileSync(file);
      let sum = 0;
      for (let i = 0; i < disk.length; i += 4093) sum = (sum + disk[i] * (i % 251 + 1)) % 1000000007;
      const same = got.result[0] === disk.length && got.result[1] === sum;
      console.log(`pick ${path.basename(file)} ${mib(bytes)} MiB: in the input after ${(got.changed / 1000).toFixed(2)} s, ` +
        `read by the page in ${(got.read / 1000).toFixed(2)} s, bytes ${same ? 'equal' : 'DIFFER'}; peak ${grew}`);
    } else {
      console.log(`pick ${path.basename(file)} ${mib(bytes)} MiB: ${got ? JSON.stringify(got) : 'not done within ' + limit / 1000 + ' s'}; peak ${grew}`);
      if (!got || got.ended) break;
    }
    if (lumo && got && got.done) {
      // The design opened as the user opens it, until the page shows its name.
      await app.hook.send('dialog-answer ' + JSON.stringify(file));
      const t = Date.now();
      await app.hook.eval('main', `VEXA3D.menu.openFile(); return true`);
      const shown = await until('the design', async () => {
        try { return (await brandOf(app.hook, 'main')) === 'Gross'; } catch (e) { return false; }
      }, limit).then(() => true, () => false);
      console.log(`open ${path.basename(file)}: ${shown ? 'shown after ' + ((Date.now() - t) / 1000).toFixed(2) + ' s' : 'not shown'}`);
    }
  }
  if (app.proc.exitCode === null) await app.quit();
  if (!process.env.VEXA3D_BENCH_DIR) fs.rmSync(dir, { recursive: true, force: true });
};

// The real page builds through the real engine tool: the start document's
// cylinder exported as STL lands, through the save dialog, in a file.
scenarios.engine = async () => {
  const app = await launch();
  await until('the engine add-on', async () =>
    (await app.hook.eval('main', `return VEXA3Daddons.CSG_manivexainapp && VEXA3Daddons.CSG_manivexainapp.status`)) === 'ready');
  assert.equal(await app.hook.eval('main', `return VEXA3Daddons.CSG_manivexainapp.native`), true, 'the shell\'s tool, not the fallback');
  const target = path.join(app.home, 'zylinder');
  await app.hook.send('dialog-answer ' + JSON.stringify(target));
  await app.hook.eval('main', `
    const f = VEXA3D.tabs.tab1.file;
    const cyl = f.objects.find((o) => o.type === 'cylinder' && o.visible !== false);
    VEXA3D.async.generate(f, cyl.vid, 'stl', 64);
    return true;`);
  const stl = target + '.stl';
  const buf = await until('the exported STL', () => {
    if (!fs.existsSync(stl)) return null;
    const b = fs.readFileSync(stl);
    return b.length > 84 && b.length === 84 + 50 * b.readUInt32LE(80) ? b : null;
  }, 60000);
  assert.ok(buf.readUInt32LE(80) > 100, 'a real cylinder, not a stub');
  assert.deepEqual((await app.hook.send('messages')).alerts, []);
  await app.quit();
};

// The camera is the page's alone: granted for video to the main frame of
// the app's page, refused to the microphone, to every frame inside the page
// and to a blob: document in its place. WebKit's stand-in devices play the
// camera.
scenarios.camera = async () => {
  const app = await launch({ env: { VEXA3D_TEST_CAMERA: 'mock' } });
  const decisions = () => app.stderr().split('\n').filter((l) => /^vexa3d: (granted|refused) /.test(l));
  await until('the scan add-on', async () =>
    (await app.hook.eval('main', `return VEXA3Daddons.scan_qr && VEXA3Daddons.scan_qr.status`)) === 'ready');
  assert.equal(await app.hook.eval('main', `return VEXA3Daddons.scan_qr.hasCamera`), true);
  // The QR reader's WebAssembly loads from the app's own files: a code the
  // page's encoder made (UTF-8 text) reads back through the page's decode.
  assert.equal(await app.hook.eval('main', `
    const s = VEXA3Daddons.EXPORT_qrcode.qr.encode(new TextEncoder().encode('Würfel für Jörg'));
    const u = 4;
    const side = (s.size + 8) * u;
    const px = new Uint8ClampedArray(side * side * 4).fill(255);
    for (let y = 0; y < side; y++) {
      for (let x = 0; x < side; x++) {
        const r = Math.floor(y / u) - 4;
        const c = Math.floor(x / u) - 4;
        if (r >= 0 && c >= 0 && r < s.size && c < s.size && s.modules[r][c]) px.fill(0, (y * side + x) * 4, (y * side + x) * 4 + 3);
      }
    }
    const found = await VEXA3Daddons.scan_qr.decode(px, side, side);
    return found && found.data;`), 'Würfel für Jörg');
  // The scan as a user starts it: the import menu's entry, a live picture.
  await app.hook.eval('main', `
    document.querySelector('#menubar .menu-btn').click();
    document.querySelector('#mainmenu .menu-entry[data-menu="import"]').click();
    const entry = [...document.querySelectorAll('#wydropdown .dropdown-entry')].find((e) => e.textContent === 'QR-Code scannen');
    entry.click();
    return true;`);
  await until('the camera picture', () => app.hook.eval('main', `
    const v = document.querySelector('#qrscanOverlay video');
    return !!(v && v.srcObject && v.videoWidth > 0 && v.currentTime > 0);`));
  const shot = path.join(BUILD_DIR, 'vexa3d-qr-scan.png');
  assert.equal(await app.hook.send('screenshot main ' + shot), true);
  assert.equal(await app.hook.eval('main', `
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return !!document.getElementById('qrscanOverlay');`), false);
  assert.deepEqual(decisions(), ['vexa3d: granted camera']);

  // `body` runs in the page with `ask`, which gives the track kinds a call
  // got or the name of its refusal, and `frame(kind)`, which gives the
  // window of a new frame of the page's own origin: the first empty document
  // of a bare iframe, a srcdoc, a frame inside a srcdoc, or a file of the app.
  const inPage = (body) => app.hook.eval('main', `
    const ask = (p) => p.then((s) => { const kinds = s.getTracks().map((t) => t.kind); s.getTracks().forEach((t) => t.stop()); return kinds; },
      (e) => e.name);
    const made = [];
    const frame = (kind) => new Promise((resolve) => {
      const f = document.createElement('iframe');
      made.push(f);
      if (kind === 'blank') { document.body.appendChild(f); resolve(f.contentWindow); return; }
      f.onload = () => resolve(kind === 'nested' ? f.contentWindow.frames[0] : f.contentWindow);
      if (kind === 'srcdoc') f.srcdoc = '<p>Rahmen</p>';
      else if (kind === 'nested') f.srcdoc = '<iframe srcdoc="<p>innen</p>"></iframe>';
      else f.src = kind;
      document.body.appendChild(f);
    });
    try { ${body} } finally { made.forEach((f) => f.remove()); }`);
  const reloaded = () => until('the reloaded page', async () => {
    try {
      return await app.hook.eval('main', `return !window.__beforeReload && document.readyState === 'complete' &&
        !!window.VEXA3Daddons && !!VEXA3Daddons.scan_qr && VEXA3Daddons.scan_qr.status === 'ready'`);
    } catch (e) {
      return false;
    }
  });

  const count = (line) => decisions().filter((l) => l === 'vexa3d: ' + line).length;
  const asks = await inPage(`
    const sub = (await frame('blank')).navigator.mediaDevices;
    return {
      main: await ask(navigator.mediaDevices.getUserMedia({ video: true })),
      microphone: await ask(navigator.mediaDevices.getUserMedia({ audio: true })),
      subFrame: await ask(sub.getUserMedia({ video: true })),
      // The page's own function on the frame's object is the frame's call.
      borrowed: await ask(navigator.mediaDevices.getUserMedia.call(sub, { video: true }))
    };`);
  assert.deepEqual(asks, { main: ['video'], microphone: 'NotAllowedError', subFrame: 'NotAllowedError', borrowed: 'NotAllowedError' });
  // The frame's calls never reached WebKit: the one refusal the shell made
  // is the microphone's. (WebKit hands the page's main frame video again
  // without asking, once the shell granted it.)
  assert.equal(count('refused camera'), 1, decisions().join('; '));
  assert.match(await inPage(`return (await frame('blank')).navigator.mediaDevices.getUserMedia({ video: true }).catch((e) => e.message)`),
    /^Kamera nur für die Seite der App/);

  // Frames that ask first leave nothing behind for the page's own call
  // (WebKit would remember a refusal for the origin until the next load).
  const refused = count('refused camera');
  const firstAsked = await inPage(`
    const out = {};
    for (const kind of ['blank', 'srcdoc', 'nested', '/addons/LANG_switch/de-de/basis.json']) {
      const w = await frame(kind);
      const sub = await ask(w.navigator.mediaDevices.getUserMedia({ video: true }));
      out[kind] = [sub, await ask(navigator.mediaDevices.getUserMedia({ video: true }))];
    }
    return out;`);
  console.log('frame first, then the page: ' + JSON.stringify(firstAsked));
  for (const [kind, got] of Object.entries(firstAsked)) {
    assert.deepEqual(got, ['NotAllowedError', ['video']], kind);
  }
  assert.equal(count('refused camera'), refused, decisions().join('; '));

  // A frame that asks during the page's call, or while the page's camera
  // runs, gets no video, neither from the shell nor from WebKit's memory.
  const during = await inPage(`
    const sub = (await frame('blank')).navigator.mediaDevices;
    const out = {};
    for (const ms of [0, 5]) {
      const page = ask(navigator.mediaDevices.getUserMedia({ video: true }));
      await new Promise((r) => setTimeout(r, ms));
      const frameCall = ask(sub.getUserMedia({ video: true }));
      out['after ' + ms + ' ms'] = [await page, await frameCall];
    }
    const running = await navigator.mediaDevices.getUserMedia({ video: true });
    out.running = [await ask(sub.getUserMedia({ video: true })),
      (await sub.enumerateDevices().then((d) => d.map((x) => x.label), (e) => e.name))];
    out.pageDevices = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'videoinput').length > 0;
    running.getTracks().forEach((t) => t.stop());
    return out;`);
  console.log('frame during the page\'s call: ' + JSON.stringify(during));
  assert.deepEqual(during, {
    'after 0 ms': [['video'], 'NotAllowedError'],
    'after 5 ms': [['video'], 'NotAllowedError'],
    running: ['NotAllowedError', 'NotAllowedError'],
    pageDevices: true
  });
  assert.equal(count('refused camera'), refused, decisions().join('; '));

  // A page that reloads during its call leaves no opening to the next page.
  await app.hook.eval('main', `window.__beforeReload = true; navigator.mediaDevices.getUserMedia({ video: true }); location.reload(); return true;`);
  await reloaded();
  assert.deepEqual(await inPage(`
    const sub = (await frame('blank')).navigator.mediaDevices;
    const page = await ask(navigator.mediaDevices.getUserMedia({ video: true }));
    const sub1 = await ask(sub.getUserMedia({ video: true }));
    return { page, sub1 };`), { page: ['video'], sub1: 'NotAllowedError' }, 'after a reload during the page\'s call');

  // A blob: document the page shows in its place has the page's origin, and
  // WebKit would hand it the camera the page had; it gets nothing.
  await app.hook.eval('main', `location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' })); return true;`);
  // Asked only once it has loaded: a script sent while the view navigates
  // may never be answered.
  await until('the blob document to load', async () =>
    (await app.hook.send('windows')).some((w) => w.label === 'main' && w.loaded && w.uri.startsWith('blob:')), 60000);
  const blob = await until('the blob document', async () => {
    try {
      return await app.hook.eval('main', `if (location.protocol !== 'blob:' || document.readyState !== 'complete') return false;
        return [await navigator.mediaDevices.getUserMedia({ video: true }).then((s) => s.getTracks().map((t) => t.stop() || t.kind), (e) => e.name),
          await navigator.mediaDevices.enumerateDevices().then((d) => d.length, (e) => e.name)];`);
    } catch (e) {
      return false;
    }
  });
  assert.deepEqual(blob, ['NotAllowedError', 'NotAllowedError']);
  assert.deepEqual((await app.hook.send('messages')).alerts, []);
  await app.quit();

  // Without a camera WebKit lists no devices, which the page reads as a
  // camera not yet shown; the scan then says that none is there.
  const bare = await launch();
  await until('the scan add-on', async () =>
    (await bare.hook.eval('main', `return VEXA3Daddons.scan_qr && VEXA3Daddons.scan_qr.status`)) === 'ready');
  assert.deepEqual(await bare.hook.eval('main', `return (await navigator.mediaDevices.enumerateDevices()).map((d) => d.kind)`), []);
  await bare.hook.eval('main', `VEXA3D.menu.importQR(null); return true;`);
  const hint = await until('the camera answer', () => bare.hook.eval('main', `
    const h = document.querySelector('#qrscanOverlay .qrscan-hint');
    return h && /Schliessen/.test(h.textContent) && h.textContent;`));
  assert.match(hint, /^Kamera nicht verfuegbar \(\w+\) - klicken zum Schliessen\.$/);
  await bare.quit();
};

scenarios.editor2d = async () => {
  // The start document's text in the 2D editor: selected in the list, its
  // outline from the shell's tool, a Ctrl drag, and the 3D view after closing.
  const app = await launch();
  await until('the engine add-on', async () =>
    (await app.hook.eval('main', `return VEXA3Daddons.CSG_manivexainapp && VEXA3Daddons.CSG_manivexainapp.status`)) === 'ready');
  const text = await app.hook.eval('main', `
    const o = VEXA3D.tabs.tab1.file.objects.find((x) => x.type === 'text' && x.visible !== false);
    document.querySelector('#elementList .item[data-vid="' + o.vid + '"] .item-name').click();
    return { vid: o.vid, x: o.move.x, y: o.move.y };`);
  const ready = `const st = VEXA3D.editor2dParts.state.state;
    return VEXA3D.editor2d.isOpen() && !st.regen.running && !st.regen.timer && !!(st.cache[${JSON.stringify(text.vid)}] || {}).outline;`;
  await until('the text outline in the editor', () => app.hook.eval('main', ready), 60000);
  const shot = path.join(BUILD_DIR, 'vexa3d-editor2d.png');
  assert.equal(await app.hook.send('screenshot main ' + shot), true);
  const before = await app.hook.eval('main', `
    const m = VEXA3D.threem.getObject(${JSON.stringify(text.vid)});
    m.geometry.computeBoundingBox();
    return m.geometry.boundingBox.min.x;`);
  // 10 mm right and 5 mm up, grabbed at the middle of the text's box.
  const moved = await app.hook.eval('main', `
    const st = VEXA3D.editor2dParts.state.state;
    const b = st.cache[${JSON.stringify(text.vid)}].outline.box;
    const c = document.getElementById('editor2d-canvas');
    const r = c.getBoundingClientRect();
    const v = st.view;
    const send = (type, px, py) => c.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, pointerType: 'mouse',
      button: 0, buttons: 1, ctrlKey: true, clientX: r.left + px, clientY: r.top + py }));
    // A whole pixel on a glyph along the middle of the text (the page sees
    // whole pixels here), and drags of whole millimetres from it.
    const hit = VEXA3D.editor2dParts.geometry.hitTest;
    const py = Math.round(v.oy - (b.miny + b.maxy) / 2 * v.scale);
    let px = Math.floor(v.ox + b.minx * v.scale);
    while (px < v.ox + b.maxx * v.scale && !hit(VEXA3D.tabs.tab1.file.objects, st.cache, (px - v.ox) / v.scale, (v.oy - py) / v.scale)) px++;
    send('pointerdown', px, py);
    for (let i = 1; i <= 5; i++) send('pointermove', px + 2 * i * v.scale, py - i * v.scale);
    send('pointerup', px + 10 * v.scale, py - 5 * v.scale);
    const o = VEXA3D.tabs.tab1.file.objects.find((q) => q.vid === ${JSON.stringify(text.vid)});
    return [o.move.x, o.move.y];`);
  // Events carry whole pixels here: within a pixel of the millimetres dragged.
  const pixel = await app.hook.eval('main', `return 1 / VEXA3D.editor2dParts.state.state.view.scale`);
  assert.ok(Math.abs(moved[0] - (text.x + 10)) <= pixel && Math.abs(moved[1] - (text.y + 5)) <= pixel, JSON.stringify(moved));
  assert.equal(moved[0], Math.round(moved[0] * 1000) / 1000, 'written rounded to 3 decimals');
  // Closing by selecting a solid; the rebuilt mesh lies as far along model x as the text moved.
  await app.hook.eval('main', `
    const solid = VEXA3D.tabs.tab1.file.objects.find((x) => x.type === 'cylinder' && x.visible !== false);
    document.querySelector('#elementList .item[data-vid="' + solid.vid + '"] .item-name').click();
    return VEXA3D.editor2d.isOpen();`);
  await until('the moved text mesh', () => app.hook.eval('main', `
    const m = VEXA3D.threem.getObject(${JSON.stringify(text.vid)});
    if (!m || VEXA3D.editor2d.isOpen()) return false;
    m.geometry.computeBoundingBox();
    return Math.abs(m.geometry.boundingBox.min.x - (${before + moved[0] - text.x})) < 0.01;`), 60000);
  assert.deepEqual((await app.hook.send('messages')).alerts, []);
  await app.quit();
};

(async () => {
  if (!scenarios[scenario]) throw new Error('no scenario ' + scenario);
  await scenarios[scenario]();
  await clearUp();
  console.log('ok ' + scenario);
  process.exit(0);
})().catch(async (e) => {
  console.error(e);
  await clearUp();
  process.exit(1);
});
