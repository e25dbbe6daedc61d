'use strict';
// The page without the desktop shell builds with the engine's WebAssembly
// build: view builds in the engine worker, the rest on the page's thread.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start, PAGE_DIR } = require('../helpers/browser');

const WASM = path.join(PAGE_DIR, 'addons/CSG_manivexainapp/js/manivexa.wasm');
const skip = fs.existsSync(WASM) ? false : 'WebAssembly engine not built (' + WASM + ')';
let env;

test.before(async () => { env = await start({ engine: true }); });
test.after(async () => { if (env) await env.stop(); });

// Runs in the page before its scripts: records what the 3D view is handed
// and what the engine worker is asked and answers.
function recorder() {
  window.__views = [];
  window.__workerBuilds = [];
  window.__workerReplies = [];
  const NativeWorker = window.Worker;
  window.Worker = function (url, options) {
    const w = new NativeWorker(url, options);
    const post = w.postMessage.bind(w);
    w.postMessage = (msg, transfer) => {
      if (msg && msg.op === 'build') window.__workerBuilds.push(msg.aim === 'threem' ? msg.vid : msg.aim + ':' + msg.vid);
      return post(msg, transfer);
    };
    w.addEventListener('message', (ev) => {
      const m = ev.data || {};
      if (m.op === 'build') window.__workerReplies.push({ vid: m.vid, mesh: !!m.meshGL, empty: m.empty === true, error: m.error });
    });
    return w;
  };
  // Wrapped once, however often the view is handed on: one call, one entry.
  const record = (fn) => {
    if (fn && fn.recorded) return fn;
    const wrapped = function (vid, rec) {
      const m = rec && rec.colorMesh;
      window.__views.push({ vid, tris: m ? m.geometry.getAttribute('position').count / 3 : 0 });
      return fn ? fn.apply(this, arguments) : undefined;
    };
    wrapped.recorded = true;
    return wrapped;
  };
  // The view may be replaced, and its function set later: both are caught.
  const watchView = (v) => new Proxy(v, {
    set(target, key, value) {
      target[key] = key === 'addCSGObject' && typeof value === 'function' ? record(value) : value;
      return true;
    }
  });
  const V = window.VEXA3D = window.VEXA3D || {};
  let view = watchView({});
  Object.defineProperty(V, 'threem', {
    configurable: true,
    enumerable: true,
    get: () => view,
    set: (v) => {
      const target = v || {};
      if (typeof target.addCSGObject === 'function') target.addCSGObject = record(target.addCSGObject);
      view = watchView(target);
    }
  });
}

async function openPage(setup, hash) {
  const page = await env.context.newPage();
  if (setup) await setup(page);
  await page.addInitScript(recorder);
  await page.goto(env.url + (hash || ''));
  return page;
}

const entryState = () => {
  const e = VEXA3Daddons.CSG_manivexainapp;
  return { status: e.status, native: e.native, worker: !!e.worker, module: !!e.Module, helpers: !!e.vexamanifold };
};

test('without the shell the start document is built by the WebAssembly engine worker', { skip }, async () => {
  const page = await openPage();
  await page.waitForFunction(() => VEXA3Daddons.CSG_manivexainapp.status !== 'loading', null, { timeout: 60000 });
  assert.deepEqual(await page.evaluate(entryState), { status: 'ready', native: false, worker: true, module: true, helpers: true });

  const doc = await page.evaluate(() => window.VEXA3DtemplateJson);
  const shown = doc.objects.filter((o) => o.visible !== false && o.type !== 'parameter').map((o) => o.vid);
  // The first objects of the document, built in the worker and shown with their mesh.
  const first = shown.slice(0, 4);
  await page.waitForFunction((vids) => vids.every((v) => window.__workerReplies.some((r) => r.vid === v)), first, { timeout: 120000 });
  const r = await page.evaluate(() => ({ builds: window.__workerBuilds, replies: window.__workerReplies, views: window.__views }));
  for (const vid of first) {
    assert.ok(r.builds.includes(vid), vid + ' went to the worker');
    const reply = r.replies.find((x) => x.vid === vid);
    assert.equal(reply.error, undefined, vid + ': ' + reply.error);
    if (reply.mesh) {
      const view = r.views.filter((v) => v.vid === vid).pop();
      assert.ok(view && view.tris > 0, vid + ' is shown with its mesh: ' + JSON.stringify(r));
    }
  }
  assert.ok(first.some((vid) => r.replies.find((x) => x.vid === vid).mesh), 'at least one of them is a solid');
  await page.close();
});

test('the preview of the start document is built once and appears once, without the stall guard', { skip }, async () => {
  const warnings = [];
  const page = await openPage(async (p) => {
    p.on('console', (msg) => { if (msg.type() === 'warning') warnings.push(msg.text()); });
    // A guard of 2 s: the whole-design build takes longer, so a guard that
    // counted a running build as stalled would fire.
    await p.addInitScript(() => {
      const A = (window.VEXA3D = window.VEXA3D || {}).async = {};
      let queue;
      Object.defineProperty(A, 'viewQueue', {
        configurable: true,
        enumerable: true,
        get: () => queue,
        set: (q) => { queue = q; q.STALL_MS = 2000; }
      });
    });
  }, '#autorotate=0&preview');
  await page.waitForFunction(() => window.__views.some((v) => v.vid === '_preview_' || v.vid === '_all_'), null, { timeout: 240000 });
  // Time for a second build or a second mesh to come, if one was on its way.
  await page.waitForTimeout(3000);
  const r = await page.evaluate(() => ({
    builds: window.__workerBuilds.filter((v) => v === '_all_').length,
    shown: window.__views.filter((v) => v.vid === '_preview_' || v.vid === '_all_').map((v) => v.tris > 0),
    queued: VEXA3D.async.viewQueue.inFlight.has('_all_') || VEXA3D.async.viewQueue.pending.has('_all_')
  }));
  assert.deepEqual(r, { builds: 1, shown: [true], queued: false });
  assert.deepEqual(warnings.filter((w) => w.includes('Stall-Guard')), []);
  await page.close();
});

test('the engine worker answers builds sent before its load in order, errors one by one, at 3 x resolution segments', { skip }, async () => {
  const page = await openPage();
  await page.waitForFunction(() => VEXA3Daddons.CSG_manivexainapp.status === 'ready', null, { timeout: 60000 });
  const out = await page.evaluate(async () => {
    const M = VEXA3D.manivexa;
    // Three equal cylinders: waiting views of one object would be dropped for
    // the newest, views of different objects are all built.
    const cylinder = JSON.stringify({ objects: ['c', 'd', 'e'].map((vid) => ({ vid, type: 'cylinder', size: { diameter: 10, height: 5 } })) });
    const w = new Worker(URL.createObjectURL(new Blob([M.engineWorker.source()], { type: 'application/javascript' })));
    const replies = [];
    const done = new Promise((resolve) => {
      w.onmessage = (ev) => {
        replies.push(ev.data);
        // Once loaded, a build is answered at once.
        if (ev.data.op === 'ready') w.postMessage({ op: 'build', id: 6, jsonStr: cylinder, vid: 'c', resolution: 32, wantColors: false, aim: 'threem' });
        if (ev.data.id === 6) resolve();
      };
    });
    // Posted before the engine is loaded or while it loads: queued, then
    // answered in this order.
    w.postMessage({ op: 'build', id: 1, jsonStr: cylinder, vid: 'c', wantColors: false, aim: 'threem' });
    w.postMessage({ op: 'build', id: 2, jsonStr: 42, vid: 'x', wantColors: false, aim: 'threem' });
    w.postMessage({ op: 'build', id: 3, jsonStr: cylinder, vid: 'd', resolution: 32, wantColors: false, aim: 'threem' });
    w.postMessage({ op: 'init', urlJs: M.wasm.urls.urlJs, urlWasm: M.wasm.urls.urlWasm });
    w.postMessage({ op: 'build', id: 4, jsonStr: cylinder, vid: 'nothing', resolution: 32, wantColors: false, aim: 'threem' });
    w.postMessage({ op: 'build', id: 5, jsonStr: cylinder, vid: 'e', resolution: 64, wantColors: true, aim: 'threem' });
    await done;
    w.terminate();
    return replies.map((m) => ({
      op: m.op, id: m.id, vid: m.vid, error: typeof m.error === 'string', empty: m.empty === true,
      tris: m.meshGL ? m.meshGL.numTri : 0, typed: m.meshGL ? m.meshGL.vertProperties instanceof Float32Array && m.meshGL.triVerts instanceof Uint32Array : null
    }));
  });
  assert.deepEqual(out.map((m) => m.op + (m.id || '')), ['build1', 'build2', 'build3', 'build4', 'build5', 'ready', 'build6']);
  assert.deepEqual(out.map((m) => m.error), [false, true, false, false, false, false, false]);
  assert.equal(out[3].empty, true);
  // A cylinder of n segments has 4n - 4 triangles: 192 without a resolution, 96 at 32.
  assert.deepEqual([out[0].tris, out[2].tris, out[4].tris, out[6].tris], [4 * 192 - 4, 4 * 96 - 4, 4 * 192 - 4, 4 * 96 - 4]);
  assert.equal(out[0].typed, true);
  await page.close();
});

test('sections and STL buffers come from the engine on the page thread', { skip }, async () => {
  const page = await openPage();
  await page.waitForFunction(() => VEXA3Daddons.CSG_manivexainapp.status === 'ready', null, { timeout: 60000 });
  const out = await page.evaluate(() => new Promise((resolve) => {
    const doc = {
      vid: 'vidT', name: 'T', objects: [
        { vid: 'b', type: 'cube', visible: false, size: { x: 20, y: 20, z: 10 } },
        { vid: 'h', type: 'cylinder', visible: false, move: { x: 10, y: 10, z: -1 }, size: { diameter: 8, height: 12 } },
        { vid: 'cut', type: 'subtract', baseObjects: ['b'], subtractObjects: ['h'] },
        { vid: 'r', type: 'rectangle', size: { x: 6, y: 4 } }
      ], attachments: []
    };
    VEXA3D.async.generateStlBuffers(doc, ['cut', 'nope'], 32, null, (entries) => {
      VEXA3D.async.generateCAGs(doc, ['r'], (cags) => {
        resolve({
          stl: entries.map((e) => ({ vid: e.vid, bytes: e.stlBuffer ? e.stlBuffer.byteLength : 0, error: e.error })),
          cag: cags.map((c) => ({ vid: c.vid, area: c.cag ? Math.abs(c.cag.area()) : null }))
        });
      });
    });
  }));
  assert.equal(out.stl[0].error, null);
  assert.ok(out.stl[0].bytes > 84 && (out.stl[0].bytes - 84) % 50 === 0);
  assert.deepEqual(out.stl[1], { vid: 'nope', bytes: 0, error: 'empty' });
  assert.deepEqual(out.cag, [{ vid: 'r', area: 24 }]);
  await page.close();
});

test('exports from the menu: the whole-design STL is built in the worker with a status line; 3MF files come from the worker too', { skip }, async () => {
  const page = await openPage();
  await page.waitForFunction(() => VEXA3Daddons.CSG_manivexainapp.status === 'ready', null, { timeout: 60000 });
  // The page-thread engine builds nothing during the STL export.
  await page.evaluate(() => {
    const P = VEXA3Daddons.CSG_manivexainapp.Module.VexaPipeline.prototype;
    const build = P.build;
    window.__pageBuilds = [];
    P.build = function (json, vid) { window.__pageBuilds.push(vid); return build.apply(this, arguments); };
  });
  await page.locator('#menubar .menu-btn').click();
  await page.locator('#mainmenu .menu-entry[data-menu="export"]').click();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 120000 }),
    page.locator('#wydropdown .dropdown-entry', { hasText: /^STL$/ }).click().then(async () => {
      assert.equal(await page.locator('#vexa-progress').textContent(), 'STL: 0 / 1', 'the status line shows from the click on');
      // Over the 3D view, not under the right pane.
      const clear = await page.evaluate(() => {
        const a = document.getElementById('vexa-progress').getBoundingClientRect();
        const b = document.querySelector('#app .right-pane').getBoundingClientRect();
        return a.width > 0 && (a.right <= b.left || a.left >= b.right || a.bottom <= b.top || a.top >= b.bottom);
      });
      assert.ok(clear, 'the status line is not covered by the pane');
    })
  ]);
  const bytes = fs.readFileSync(await download.path());
  assert.ok(bytes.length > 84 && (bytes.length - 84) % 50 === 0 && bytes.readUInt32LE(80) === (bytes.length - 84) / 50);
  const r = await page.evaluate(() => ({ builds: window.__workerBuilds, page: window.__pageBuilds, line: !!document.getElementById('vexa-progress') }));
  assert.ok(r.builds.includes('stl:_all_'), JSON.stringify(r.builds));
  assert.deepEqual([r.page, r.line], [[], false]);

  // 3MF of one object and of the whole design, from the worker's model XML:
  // zip files with the model part.
  const vid = await page.evaluate(() => window.VEXA3DtemplateJson.objects.find((o) => o.type === 'cylinder' && o.visible !== false).vid);
  for (const [target, name] of [[vid, 'Zylinder 7.3mf'], ['_all_', 'LUMO3D Start.3mf']]) {
    const [pkg] = await Promise.all([
      page.waitForEvent('download', { timeout: 120000 }),
      page.evaluate((v) => VEXA3D.async.generate(VEXA3D.tabs.tab1.file, v, '3mf', 64), target)
    ]);
    const zip = fs.readFileSync(await pkg.path());
    assert.equal(pkg.suggestedFilename(), name);
    assert.equal(zip.readUInt32LE(0), 0x04034b50, 'a zip file');
    assert.ok(zip.includes(Buffer.from('3D/3dmodel.model')));
  }
  assert.ok((await page.evaluate(() => window.__workerBuilds)).includes('3mf:_all_'));
  assert.deepEqual(await page.evaluate(() => window.__pageBuilds), []);
  await page.close();
});

test('with the engine file missing the page says so and builds with its own evaluator', { skip }, async () => {
  const before = env.errors.length;
  const page = await openPage((p) => p.route('**/manivexa.wasm*', (route) => route.fulfill({ status: 404, body: 'not found' })));
  await page.waitForFunction(() => VEXA3Daddons.CSG_manivexainapp.status !== 'loading', null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => VEXA3Daddons.CSG_manivexainapp.status), 'failed');
  const banner = await page.waitForSelector('[role="alert"]');
  assert.match(await banner.textContent(), /^CSG_manivexa: HTTP 404 fuer http:\/\/127\.0\.0\.1:\d+\/addons\/CSG_manivexainapp\/js\/manivexa\.wasm\?v=0\.1\.5$/);
  await banner.click();
  assert.equal(await page.$('[role="alert"]'), null);
  // The one console error of the banner is expected here.
  const extra = env.errors.splice(before);
  assert.ok(extra.every((e) => /404/.test(e)), extra.join('\n'));
  await page.close();
});
