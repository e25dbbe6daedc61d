'use strict';
// A large STL dropped on the page is reduced in the mesh worker before it is stored; the
// attachments panel shows the reduction, and the object made from it builds in the engine.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start, PAGE_DIR } = require('../helpers/browser');
const { binaryStl, sphere, withFins, oneSidedStrip } = require('../helpers/meshfix');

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
  window.__requests = [];
  const NativeWorker = window.Worker;
  window.Worker = function (url, options) {
    const w = new NativeWorker(url, options);
    const post = w.postMessage.bind(w);
    w.postMessage = (m, ...rest) => {
      if (m && m.op === 'build' && typeof m.jsonStr === 'string') {
        const doc = JSON.parse(m.jsonStr);
        window.__requests.push({ vid: m.vid, attachments: (doc.attachments || []).map((a) => a.filename) });
      }
      return post(m, ...rest);
    };
    w.addEventListener('message', (ev) => {
      const m = ev.data || {};
      if (m.op === 'build') window.__builds.push({ vid: m.vid, mesh: !!m.meshGL, error: m.error });
    });
    return w;
  };
}

// A page with the engine ready; with `record`, the engine worker's build replies are kept.
async function openPage(record) {
  const page = await env.context.newPage();
  if (record) await page.addInitScript(recorder);
  await page.goto(env.url + '#autorotate=0&theme=light');
  await page.waitForFunction(() => window.VEXA3Daddons && VEXA3Daddons.CSG_manivexainapp &&
    VEXA3Daddons.CSG_manivexainapp.status !== 'loading', null, { timeout: 60000 });
  return page;
}

test('a dropped 210k-triangle STL is stored reduced with its record, shown so, and builds in the engine', { skip, timeout: 180000 }, async () => {
  const page = await openPage(true);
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

// A sphere of 8 n^2 triangles as binary STL, made in the page (a 25 MB file need not
// cross from the test). Outward, as the helper's sphere.
function sphereStlInPage(n, r) {
  const vertex = (x, y, z) => { const l = Math.hypot(x, y, z); return [r * x / l, r * y / l, r * z / l]; };
  const tris = 8 * n * n;
  const buf = new ArrayBuffer(84 + 50 * tris);
  const view = new DataView(buf);
  view.setUint32(80, tris, true);
  let t = 0;
  const put = (a, b, c) => {
    const at = 84 + 50 * t++;
    [a, b, c].forEach((p, k) => p.forEach((v, i) => view.setFloat32(at + 12 + 12 * k + 4 * i, v, true)));
  };
  for (const sx of [1, -1]) for (const sy of [1, -1]) for (const sz of [1, -1]) {
    const g = (i, j) => vertex(sx * i / n, sy * j / n, sz * (n - i - j) / n);
    const add = sx * sy * sz < 0 ? (a, b, c) => put(a, c, b) : put;
    for (let i = 0; i < n; i++) for (let j = 0; j < n - i; j++) {
      add(g(i, j), g(i + 1, j), g(i, j + 1));
      if (j + 1 < n - i) add(g(i + 1, j), g(i + 1, j + 1), g(i, j + 1));
    }
  }
  return new Uint8Array(buf);
}

// The page draws frames and shows the reduction's steps in the attachment row and the
// status line while a 500,000-triangle STL is reduced. The test stops once the decimation
// has shown a third of its way (the whole reduction takes half a minute and more on a
// busy machine); the reduction's end is the other test's.
test('a 500k-triangle reduction shows its progress while the page keeps drawing', { skip, timeout: 180000 }, async () => {
  const page = await openPage(false);
  await page.evaluate(() => VEXA3D.menu.newFile());
  await page.evaluate(`window.__sphereStl = ${sphereStlInPage.toString()};`);
  const triangles = await page.evaluate(() => {
    const bytes = window.__sphereStl(250, 20);
    window.__seen = { row: [], status: [], frames: 0, decimatingFrames: 0, gaps: [] };
    let last = performance.now();
    const seen = window.__seen;
    // Every text the row and the status line take, read from the mutations themselves:
    // a step that lasts less than a frame on a fast machine is still seen.
    const note = (list, text) => { if (text !== list[list.length - 1]) list.push(text); };
    const observer = new MutationObserver((records) => {
      for (const r of records) {
        const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
        const texts = [...r.addedNodes].map((n) => (n.nodeType === 3 ? n.data : null));
        if (r.type === 'characterData') texts.push(r.target.data);
        for (const n of r.addedNodes) {
          const inner = n.nodeType === 1 && n.querySelector && n.querySelector('.attachment-progress');
          if (inner && n.classList.contains('attachment-pending')) note(seen.row, inner.textContent);
        }
        if (!el) continue;
        const list = el.closest('.attachment-progress') ? seen.row : el.closest('#vexa-progress') ? seen.status : null;
        if (list) for (const t of texts) if (t !== null) note(list, t);
      }
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    window.__observer = observer;
    const frame = (now) => {
      seen.frames++;
      if (/^Vereinfachen/.test(seen.row[seen.row.length - 1] || '')) seen.decimatingFrames++;
      seen.gaps.push(now - last);
      last = now;
      if (!seen.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'kugel500k.stl'));
    document.querySelector('#three-container').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    return new DataView(bytes.buffer).getUint32(80, true);
  });
  assert.equal(triangles, 500000);
  // Until the decimation has shown a third: "Vereinfachen 34 % (gesamt …)".
  await page.waitForFunction(() => window.__seen.row.some((t) => /^Vereinfachen ([3-9]\d|100) %/.test(t)), null, { timeout: 150000 });
  const seen = await page.evaluate(() => {
    window.__seen.stop = true;
    window.__observer.disconnect();
    return window.__seen;
  });
  const steps = new Set(seen.row.map((t) => t.split(' ')[0]));
  for (const s of ['Lesen', 'Laden', 'Vereinfachen']) assert.ok(steps.has(s), 'row shows ' + s + ': ' + seen.row.join(' | '));
  const decimating = seen.row.filter((t) => t.startsWith('Vereinfachen'));
  assert.ok(decimating.length >= 10, 'the decimation tells its share as it goes: ' + decimating.join(' | '));
  assert.ok(seen.status.some((t) => t.startsWith('kugel500k.stl: Vereinfachen')), 'status line: ' + seen.status.slice(-3).join(' | '));
  // Frames went on all along; the longest pause is printed, not judged.
  const sorted = seen.gaps.slice().sort((a, b) => b - a);
  console.log('stl-progress: ' + seen.frames + ' frames (' + seen.decimatingFrames + ' while reducing), ' + seen.row.length + ' progress texts, longest frame gap ' +
    Math.round(sorted[0]) + ' ms, 2nd ' + Math.round(sorted[1] || 0) + ' ms, median ' + Math.round(sorted[sorted.length >> 1]) + ' ms');
  // A page blocked by the reduction would draw a frame or two in all that time.
  assert.ok(seen.decimatingFrames >= 5, 'the page drew ' + seen.decimatingFrames + ' frames while it reduced');
  await page.close();
});

// A Moebius strip of n quads: one border, one side; no repair makes it a solid.
function moebius(n) {
  const positions = [];
  const faces = [];
  for (let i = 0; i < n; i++) {
    const t = (2 * Math.PI * i) / n;
    for (const s of [-1, 1]) {
      const w = s * 2 * Math.cos(t / 2);
      positions.push([(10 + w) * Math.cos(t), (10 + w) * Math.sin(t), s * 2 * Math.sin(t / 2)]);
    }
  }
  for (let i = 0; i < n; i++) {
    const [a, b] = [2 * i, 2 * i + 1];
    const [c, d] = i + 1 < n ? [2 * i + 2, 2 * i + 3] : [1, 0];
    faces.push([a, c, d], [a, d, b]);
  }
  return { positions, faces };
}

// An STL with fins, one with a vertex that is not finite, one open at an end of 120 edges, a
// Moebius strip and a one-sided wavy strip (its closed border would cross it): the first three
// become solids that the engine builds; each strip's row and object say at once why it is no
// solid, and no engine request carries it. (A large
// import that stays open keeps its reduced mesh: the unit tests of the add-on show that.)
test('STL rows with fins, a NaN vertex, a wide hole and one-sided strips: a solid or a failure in words', { skip, timeout: 180000 }, async () => {
  const page = await openPage(true);
  await page.evaluate(() => VEXA3D.menu.newFile());
  const nan = sphere(12, 10);
  nan.positions.push([NaN, 0, 0]);
  nan.faces[1000] = [nan.faces[1000][0], nan.faces[1000][1], nan.positions.length - 1];
  const tube = { positions: [[0, 0, 0]], faces: [] };
  const N = 120;
  for (let i = 0; i < N; i++) {
    const a = (2 * Math.PI * i) / N;
    tube.positions.push([5 * Math.cos(a), 5 * Math.sin(a), 0], [5 * Math.cos(a), 5 * Math.sin(a), 8]);
  }
  for (let i = 0; i < N; i++) {
    const lo = 1 + 2 * i, hi = 2 + 2 * i, lo2 = 1 + 2 * ((i + 1) % N), hi2 = 2 + 2 * ((i + 1) % N);
    tube.faces.push([lo, lo2, hi2], [lo, hi2, hi], [0, lo2, lo]);
  }
  const files = [
    ['flossen.stl', withFins(sphere(12, 10), 40)],
    ['nan.stl', nan],
    ['rohr.stl', tube],
    ['band.stl', moebius(60)],
    ['streifen.stl', oneSidedStrip({ segments: 20, wave: 3 })]
  ].map(([name, m]) => [name, binaryStl(m.positions, m.faces).toString('base64')]);
  await page.evaluate((list) => {
    const dt = new DataTransfer();
    for (const [name, data] of list) dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    document.querySelector('#three-container').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, files);
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.objects.length === 5, null, { timeout: 120000 });
  const objects = await page.evaluate(() => VEXA3D.tabs.tab1.file.objects.map((o) => ({ vid: o.vid, name: o.name })));
  await page.waitForFunction((vids) => vids.every((vid) => window.__builds.some((b) => b.vid === vid)), objects.map((o) => o.vid), { timeout: 120000 });
  const stored = await page.evaluate(() => VEXA3D.tabs.tab1.file.attachments.map((a) => ({ size: a.content.length, record: a._stlminify || null })));
  const rows = await page.evaluate(() => Array.from(document.querySelectorAll('#attachments-list .attachment-item'), (r) => ({
    name: r.querySelector('.attachment-name').textContent,
    problem: (r.querySelector('.attachment-problem') || {}).textContent || '',
    reduced: (r.querySelector('.attachment-reduction') || {}).textContent || ''
  })));
  const builds = await page.evaluate(() => window.__builds);
  const built = (vid) => builds.filter((b) => b.vid === vid).map((b) => b.mesh);
  // Fins dropped, the NaN triangle's hole filled, the tube's open end closed: all solid, all built.
  assert.deepEqual(rows.map((r) => r.name), ['flossen.stl', 'nan.stl', 'rohr.stl', 'band.stl', 'streifen.stl']);
  assert.equal(rows[0].reduced, '1.192 → 1.152 Dreiecke');
  assert.equal(rows[1].reduced, '1.152 → 1.152 Dreiecke');
  assert.match(rows[2].reduced, /^360 → \d+ Dreiecke$/);
  assert.deepEqual(rows.slice(0, 3).map((r) => r.problem), ['', '', '']);
  assert.deepEqual(objects.slice(0, 3).map((o) => built(o.vid)), [[true], [true], [true]]);
  assert.deepEqual(objects.slice(0, 3).map((o) => o.name), ['flossen.stl', 'nan.stl', 'rohr.stl']);
  // The strip is no solid: kept as it came, its row and its object say why in words, and
  // the engine never gets it.
  assert.deepEqual([stored[3].record, stored[3].size], [null, files[3][1].length]);
  assert.equal(rows[3].reduced, '');
  assert.equal(rows[3].problem, 'Kein geschlossener Körper (121 offene Kanten, 1 Kante mit zu vielen Flächen), wird nicht gebaut');
  assert.equal(objects[3].name, 'band.stl (' + rows[3].problem + ')');
  assert.deepEqual(built(objects[3].vid), [false]);
  const requests = await page.evaluate(() => window.__requests);
  assert.ok(requests.some((r) => r.vid === objects[3].vid));
  assert.deepEqual(requests.filter((r) => r.attachments.includes('band.stl')), []);
  // The wavy strip's repair pairs every edge, but the closing faces cross the strip: it is
  // kept as it came and said so like the Moebius strip, never built alone.
  assert.deepEqual([stored[4].record, stored[4].size], [null, files[4][1].length]);
  assert.deepEqual([rows[4].reduced, rows[4].problem], ['', 'Kein geschlossener Körper (42 offene Kanten), wird nicht gebaut']);
  assert.equal(objects[4].name, 'streifen.stl (' + rows[4].problem + ')');
  assert.deepEqual(built(objects[4].vid), [false]);
  assert.ok(requests.some((r) => r.vid === objects[4].vid));
  assert.deepEqual(requests.filter((r) => r.attachments.includes('streifen.stl')), []);
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SHOT_DIR, 'stl-rows.png') });
  await page.close();
});
