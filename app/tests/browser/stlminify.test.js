'use strict';
// A large STL dropped on the page is reduced in the mesh worker before it is stored; the
// attachments panel shows the reduction, and the object made from it builds in the engine.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start, PAGE_DIR } = require('../helpers/browser');
const { binaryStl, sphere } = require('../helpers/meshfix');

const FILES = ['addons/CSG_manivexainapp/js/manivexa.wasm', 'addons/import_STLminify/vendor/meshfix-wasm/meshfix-core.wasm'];
const missing = FILES.filter((f) => !fs.existsSync(path.join(PAGE_DIR, f)));
const skip = missing.length ? 'WebAssembly files not built: ' + missing.join(', ') : false;
const SHOT_DIR = path.resolve(__dirname, '../../../build');
let env;

test.before(async () => { if (!skip) env = await start({ engine: true }); });
test.after(async () => { if (env) await env.stop(); });

// Records the engine worker's build replies.
function recorder() {
  window.__builds = [];
  const NativeWorker = window.Worker;
  window.Worker = function (url, options) {
    const w = new NativeWorker(url, options);
    w.addEventListener('message', (ev) => {
      const m = ev.data || {};
      if (m.op === 'build') window.__builds.push({ vid: m.vid, mesh: !!m.meshGL, error: m.error });
    });
    return w;
  };
}

test('a dropped 210k-triangle STL is stored reduced with its record, shown so, and builds in the engine', { skip, timeout: 180000 }, async () => {
  const page = await env.context.newPage();
  await page.addInitScript(recorder);
  await page.goto(env.url + '#autorotate=0&theme=light');
  await page.waitForFunction(() => window.VEXA3Daddons && VEXA3Daddons.CSG_manivexainapp &&
    VEXA3Daddons.CSG_manivexainapp.status !== 'loading', null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => VEXA3Daddons.import_STLminify.status), 'ready');
  await page.evaluate(() => VEXA3D.menu.newFile());

  const s = sphere(162, 20);  // 209952 triangles, 10.5 MB
  const b64 = binaryStl(s.positions, s.faces).toString('base64');
  await page.evaluate((data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'kugel.stl'));
    document.querySelector('#three-container').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, b64);
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.objects.length === 1, null, { timeout: 120000 });
  const d = await page.evaluate(() => {
    const f = VEXA3D.tabs.tab1.file;
    const a = f.attachments[0];
    return { filename: a.filename, size: a.content.length, record: a._stlminify, object: f.objects[0] };
  });
  assert.equal(d.filename, 'kugel.stl');
  assert.equal(d.record.reduced, true);
  assert.equal(d.record.before, s.faces.length);
  assert.ok(d.record.after > 0 && d.record.after <= 100000, JSON.stringify(d.record));
  assert.deepEqual([d.record.sizeBefore, d.record.sizeAfter], [b64.length, d.size]);
  assert.equal(d.record.decimate.reachedTarget, true);
  assert.deepEqual(d.object.attachmentVids.length, 1);

  const note = page.locator('#attachments-list .attachment-reduction');
  assert.equal(await note.textContent(), s.faces.length.toLocaleString('de-DE') + ' → ' + d.record.after.toLocaleString('de-DE') + ' Dreiecke');

  await page.waitForFunction((vid) => window.__builds.some((b) => b.vid === vid), d.object.vid, { timeout: 120000 });
  const built = await page.evaluate((vid) => window.__builds.filter((b) => b.vid === vid), d.object.vid);
  assert.deepEqual(built.map((b) => [b.mesh, b.error]), [[true, undefined]]);
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SHOT_DIR, 'stlminify.png') });
  assert.deepEqual(env.errors, []);
  await page.close();
});
