'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../helpers/browser');

let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

// Records what reaches the view, as plain facts about each mesh.
function installViewRecorder() {
  window.__shown = [];
  VEXA3D.threem = Object.assign(VEXA3D.threem || {}, {
    addCSGObject(vid, pair, opacity) {
      const g = pair.colorMesh.geometry;
      g.computeBoundingBox();
      const b = g.boundingBox;
      window.__shown.push({
        vid, opacity, isMesh: pair.colorMesh.isMesh === true, wire: pair.wireframe.material.wireframe === true,
        vertices: g.getAttribute('position').count, groups: g.groups.length,
        min: [b.min.x, b.min.y, b.min.z].map((v) => Math.round(v * 1000) / 1000),
        max: [b.max.x, b.max.y, b.max.z].map((v) => Math.round(v * 1000) / 1000)
      });
    },
    setErrorState(vid, message) { window.__shown.push({ vid, error: message }); }
  });
}

test('the evaluator worker starts from the inline scripts and view builds arrive as meshes', async () => {
  const page = await env.open();
  await page.evaluate(installViewRecorder);
  await page.evaluate(() => VEXA3D.csg.generateAll(VEXA3D.tabs.tab1.file));
  await page.waitForFunction(() => window.__shown.length >= 3 && VEXA3D.async.viewQueue.inFlight.size === 0);
  const r = await page.evaluate(() => ({
    shown: window.__shown,
    worker: VEXA3D.async._host.state.worker !== null,
    seq: VEXA3D.async._host.state.seq
  }));
  assert.equal(r.worker, true, 'built in a worker, not on the page');
  const byVid = Object.fromEntries(r.shown.map((s) => [s.vid, s]));
  const cylinder = byVid.vid1765792800007_brivo0007;
  assert.deepEqual([cylinder.isMesh, cylinder.wire, cylinder.opacity], [true, true, 1]);
  const extent = (s) => s.max.map((v, i) => Math.round((v - s.min[i]) * 1000) / 1000);
  assert.deepEqual(extent(cylinder), [20, 20, 30]);
  assert.deepEqual(extent(byVid.vid1765792800008_brivo0008), [20, 20, 20]);
  // The difference of two coloured cubes has alpha 00 itself: it shows its
  // operands' colours at full opacity.
  const cut = byVid.vid1765792800006_brivo0006;
  assert.equal(cut.opacity, 1);
  assert.ok(cut.vertices > 0);
  assert.equal(r.seq >= 3, true);
  // Without the shell the engine bridge reports its failed load; nothing else may fail.
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('STL buffers of several objects come back from the worker in list order', async () => {
  const page = await env.open();
  const r = await page.evaluate(() => new Promise((resolve) => {
    const file = {
      vid: 'd', name: 'STL', objects: [
        { vid: 'a', type: 'cube', visible: true, size: { x: 10, y: 10, z: 10 } },
        { vid: 'b', type: 'cylinder', visible: true, size: { diameter: 10, height: 5, segments: 8 } }
      ]
    };
    const progress = [];
    VEXA3D.async.generateStlBuffers(file, ['b', 'a'], 64, (vid, done, total) => progress.push([vid, done, total]), (entries) => {
      resolve({
        progress,
        entries: entries.map((e) => ({
          vid: e.vid, error: e.error, bytes: e.stlBuffer.byteLength,
          triangles: new DataView(e.stlBuffer).getUint32(80, true)
        })),
        statusGone: document.getElementById('vexa-progress') === null
      });
    });
  }));
  assert.deepEqual(r.progress, [['b', 1, 2], ['a', 2, 2]]);
  // The cube: 6 quads; the 8-sided cylinder: 8 quads and two caps of 8
  // triangles each.
  assert.deepEqual(r.entries, [
    { vid: 'b', error: null, bytes: 84 + 50 * 32, triangles: 32 },
    { vid: 'a', error: null, bytes: 84 + 50 * 12, triangles: 12 }
  ]);
  assert.equal(r.statusGone, true);
  await page.close();
});

test('without worker support every build runs on the page and still arrives', async () => {
  const page = await env.context.newPage();
  await page.addInitScript(() => { delete window.Worker; });
  // Listening from the start: the first build of the start document may
  // already look for a worker.
  const messages = [];
  page.on('console', (m) => messages.push(m.text()));
  await page.goto(env.url);
  await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1);
  await page.evaluate(installViewRecorder);
  const r = await page.evaluate(() => {
    VEXA3D.async.generate(VEXA3D.tabs.tab1.file, 'vid1765792800007_brivo0007', 'threem', 32);
    return new Promise((resolve) => setTimeout(() => resolve(window.__shown), 50));
  });
  // The start document's first build may land here too: look at the cylinder.
  const cyl = r.filter((s) => s.vid === 'vid1765792800007_brivo0007');
  assert.ok(cyl.length >= 1);
  assert.deepEqual(cyl[cyl.length - 1].max.map((v, i) => v - cyl[cyl.length - 1].min[i]), [20, 20, 30]);
  assert.ok(messages.includes('Web Workers are not supported'));
  env.errors.length = 0;
  await page.close();
});
