'use strict';
// The page builds through the real engine tool, with a stand-in for the
// desktop shell's bridge (see helpers/engine-standin.js).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const JSZip = require('jszip');
const { start } = require('../helpers/browser');
const { TOOL, openWithTool } = require('../helpers/engine-standin');

// The start document as the page has it (whatever it holds): the objects
// the tests look at are chosen by type.
let startDoc = null;
const shownOf = (d) => d.objects.filter((o) => o.visible !== false && o.type !== 'parameter').map((o) => o.vid);
const firstOf = (type, test) => {
  const o = startDoc.objects.find((x) => x.type === type && (!test || test(x)));
  assert.ok(o, 'the start document has a ' + type);
  return o;
};
const shownType = (type) => firstOf(type, (o) => o.visible !== false);
const haveTool = fs.existsSync(TOOL);
const TEMPLATE = () => window.VEXA3DtemplateJson;
const skip = haveTool ? false : 'engine tool not built (' + TOOL + ')';
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

// Waits until every shown object of the start document has been handed to the view.
async function firstBuild(page) {
  if (!startDoc) startDoc = await page.evaluate(TEMPLATE);
  await page.waitForFunction((vids) => vids.every((v) => window.__views.some((e) => e.vid === v)), shownOf(startDoc), { timeout: 60000 });
  return page.evaluate(() => window.__views);
}

// Parses a binary STL and checks that every edge is shared by exactly two
// triangles running opposite ways.
function readStl(buf) {
  const n = buf.readUInt32LE(80);
  const key = (o) => [buf.readFloatLE(o), buf.readFloatLE(o + 4), buf.readFloatLE(o + 8)].join(',');
  const ids = new Map();
  const id = (k) => { if (!ids.has(k)) ids.set(k, ids.size); return ids.get(k); };
  const edges = new Map();
  for (let t = 0; t < n; t++) {
    const o = 84 + 50 * t + 12;
    const v = [id(key(o)), id(key(o + 12)), id(key(o + 24))];
    for (let k = 0; k < 3; k++) {
      const e = v[k] + '>' + v[(k + 1) % 3];
      edges.set(e, (edges.get(e) || 0) + 1);
    }
  }
  let open = 0;
  for (const [e, count] of edges) {
    const [a, b] = e.split('>');
    if (count !== 1 || edges.get(b + '>' + a) !== 1) open++;
  }
  return { triangles: n, size: buf.length, open };
}

test('the start document is built through the engine tool, and an edit rebuilds', { skip }, async () => {
  const page = await openWithTool(env);
  const views = await firstBuild(page);
  const shown = shownOf(startDoc);
  const box = shownType('subtract');
  const solids = [box, shownType('cylinder'), shownType('sphere')].map((o) => o.vid);
  const state = await page.evaluate(() => ({
    entry: { status: VEXA3Daddons.CSG_manivexainapp.status, native: VEXA3Daddons.CSG_manivexainapp.native, version: VEXA3Daddons.CSG_manivexainapp.version },
    builtIn: window.__builtIn
  }));
  assert.deepEqual(state.entry, { status: 'ready', native: true, version: '0.1.5' });
  assert.deepEqual(state.builtIn, [], 'nothing fell back to the built-in back end');
  for (const vid of shown) assert.equal(views.filter((v) => v.vid === vid).length, 1, vid + ' built once');
  for (const vid of solids) {
    const v = views.find((e) => e.vid === vid);
    assert.ok(v.mesh && v.tris > 0, vid + ' has a mesh');
  }
  // The difference shows its operands' colours (alpha 00): vertex colours, opacity 1.
  assert.match(box.color.color, /00$/);
  const cut = views.find((e) => e.vid === box.vid);
  assert.deepEqual([cut.colored, cut.opacity], [true, 1]);
  const sphere = views.find((e) => e.vid === solids[2]);
  assert.deepEqual([sphere.colored, sphere.opacity], [false, 1]);

  // The sphere doubles in size.
  const after = await page.evaluate(async (vid) => {
    const ctx = VEXA3D.get(document.getElementById('app'));
    VEXA3D.tabfile.updateobject(ctx, vid, 'size.diameter', 40);
    const n = window.__views.length;
    VEXA3D.async.requestView(VEXA3D.tabfile.getTab(ctx), vid, 32);
    while (window.__views.length === n) await new Promise((r) => setTimeout(r, 20));
    return window.__views[window.__views.length - 1];
  }, sphere.vid);
  assert.equal(after.vid, sphere.vid);
  const width = (b) => b[3] - b[0];
  assert.ok(Math.abs(width(after.box) - 2 * width(sphere.box)) < 0.5, JSON.stringify([sphere.box, after.box]));
  await page.close();
});

test('downloads: binary STL of one object, 3MF of the whole document', { skip }, async () => {
  const page = await openWithTool(env);
  await firstBuild(page);
  const cylinder = shownType('cylinder');
  const [stlDownload] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate((vid) => VEXA3D.async.generate(VEXA3D.tabs.tab1.file, vid, 'stl', 64), cylinder.vid)
  ]);
  assert.equal(stlDownload.suggestedFilename(), cylinder.name.replace(/\//g, '_') + '.stl');
  const stl = readStl(fs.readFileSync(await stlDownload.path()));
  // 192 segments: two caps of 190 triangles and 384 wall triangles.
  assert.equal(stl.size, 84 + 50 * stl.triangles);
  assert.ok(stl.triangles >= 4 * 192 - 4, String(stl.triangles));
  assert.equal(stl.open, 0, 'closed');

  const [zipDownload] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate(() => VEXA3D.async.generate(VEXA3D.tabs.tab1.file, '_all_', '3mf', 64))
  ]);
  assert.equal(zipDownload.suggestedFilename(), String(startDoc.name || 'model').replace(/\//g, '_') + '.3mf');
  const zip = await JSZip.loadAsync(fs.readFileSync(await zipDownload.path()));
  assert.deepEqual(Object.keys(zip.files), ['[Content_Types].xml', '_rels/.rels', '3D/3dmodel.model']);
  const xml = await zip.file('3D/3dmodel.model').async('string');
  const model = await page.evaluate((text) => {
    const d = new DOMParser().parseFromString(text, 'application/xml');
    if (d.getElementsByTagName('parsererror').length) return { error: d.documentElement.textContent };
    const objects = [...d.getElementsByTagName('object')];
    return {
      root: d.documentElement.localName,
      unit: d.documentElement.getAttribute('unit'),
      names: objects.map((o) => o.getAttribute('name')),
      triangles: objects.map((o) => o.getElementsByTagName('triangle').length),
      items: d.getElementsByTagName('item').length
    };
  }, xml);
  assert.equal(model.error, undefined);
  assert.deepEqual([model.root, model.unit], ['model', 'millimeter']);
  for (const o of [shownType('subtract'), shownType('cylinder'), shownType('sphere')]) assert.ok(model.names.includes(o.name), o.name + ' in ' + model.names);
  assert.ok(model.triangles.every((n) => n > 0));
  assert.ok(model.items >= 3);
  await page.close();
});

test('2D sections come back as outlines', { skip }, async () => {
  const page = await openWithTool(env);
  await firstBuild(page);
  const rect = firstOf('rectangle', (o) => !(typeof o.move === 'object' && o.move && o.move.rotate));
  const circle = firstOf('circle');
  const vids = [rect.vid, circle.vid, shownType('sphere').vid];
  const r = await page.evaluate((vids) => new Promise((resolve) => {
    VEXA3D.async.generateCAGs(VEXA3D.tabs.tab1.file, vids, (list) => resolve(list.map((e) => ({ vid: e.vid, area: e.cag ? e.cag.area() : null }))));
  }), vids);
  assert.deepEqual(r.map((e) => e.vid), vids);
  // A rectangle with rounded corners; a circle; a sphere has no outline.
  const rs = rect.size;
  const rr = rs.corners || 0;
  assert.ok(Math.abs(r[0].area - (rs.x * rs.y - (4 - Math.PI) * rr * rr)) < 0.01 * rs.x * rs.y, String(r[0].area));
  assert.ok(Math.abs(r[1].area - Math.PI * circle.size.diameter ** 2 / 4) < 0.01 * circle.size.diameter ** 2, String(r[1].area));
  assert.equal(r[2].area, null);
  await page.close();
});

test('without the tool and the WebAssembly engine the built-in back end builds, and the page says why', async () => {
  const messages = [];
  const page = await openWithTool(env, { tool: null });
  if (!startDoc) startDoc = await page.evaluate(TEMPLATE);
  const shown = shownOf(startDoc);
  page.on('console', (m) => messages.push(m.type() + ': ' + m.text()));
  await page.waitForFunction(() => VEXA3Daddons.CSG_manivexainapp.status !== 'loading');
  await page.waitForFunction((n) => window.__builtIn.length >= n, shown.length);
  const r = await page.evaluate(() => ({
    status: VEXA3Daddons.CSG_manivexainapp.status,
    native: VEXA3Daddons.CSG_manivexainapp.native,
    builtIn: window.__builtIn
  }));
  assert.deepEqual([r.status, r.native], ['failed', false]);
  assert.deepEqual(r.builtIn.map((c) => c.vid), shown);
  assert.ok(r.builtIn.every((c) => c.aim === 'threem'));
  await page.close();
  // The warning may come before the listener was attached; the logs of a
  // second page are complete.
  const again = await env.context.newPage();
  const lines = [];
  again.on('console', (m) => lines.push(m.type() + ': ' + m.text()));
  await again.exposeBinding('__manivexaTool', async () => ({ error: 'manivexa-cli nicht gefunden (App-Ressource fehlt)' }));
  await again.addInitScript(() => {
    window.__WEMBRA__ = { core: { invoke: (cmd, a) => window.__manivexaTool().then((r) => Promise.reject(r.error)) } };
  });
  await again.goto(env.url);
  await again.waitForFunction(() => window.VEXA3Daddons && VEXA3Daddons.CSG_manivexainapp.status === 'failed');
  assert.ok(lines.includes('warning: [CSG_manivexainapp] nativer Pfad nicht verfuegbar (manivexa-cli nicht gefunden (App-Ressource fehlt)) - WASM-Fallback.'), lines.join('\n'));
  assert.ok(lines.some((l) => l.startsWith('error: [CSG_manivexainapp] konnte nicht geladen werden:')));
  // The banner's message: the engine's loader is not there.
  assert.ok(lines.some((l) => /^error: \[CSG_manivexainapp\] Failed to fetch dynamically imported module: .*\/manivexa\.js\?v=0\.1\.5$/.test(l)), lines.join('\n'));
  await again.close();
});

test('a failing tool run falls back to the built-in back end for that object', { skip }, async () => {
  let breaking = false;
  const page = await openWithTool(env, { breakRuns: () => breaking });
  await firstBuild(page);
  breaking = true;
  const lines = [];
  page.on('console', (m) => lines.push(m.type() + ': ' + m.text()));
  const vid = shownType('sphere').vid;
  await page.evaluate((v) => {
    window.__builtIn.length = 0;
    VEXA3D.async.requestView(VEXA3D.tabs.tab1.file, v, 32);
  }, vid);
  await page.waitForFunction(() => window.__builtIn.length > 0);
  const r = await page.evaluate(() => ({ builtIn: window.__builtIn, status: VEXA3Daddons.CSG_manivexainapp.status }));
  assert.deepEqual(r.builtIn[0], { vid, aim: 'threem' });
  assert.equal(r.status, 'ready', 'one failed run leaves the native back end in place');
  // The tool's own message (its standard error) reaches the console.
  assert.ok(lines.some((l) => l.startsWith('error: [CSG_manivexainapp] native build error:') && /parse|json|unexpected/i.test(l)), lines.join('\n'));
  await page.close();
});

test('the alert banner shows its message as text and closes on a click', async () => {
  const page = await env.open();
  const r = await page.evaluate(() => {
    const box = VEXA3D.manivexa.results.showBanner('<img src=x onerror="window.__pwned=1"> kaputt');
    const s = getComputedStyle(box);
    const out = {
      text: box.textContent, role: box.getAttribute('role'), title: box.title, images: box.querySelectorAll('img').length,
      style: [s.position, s.top, s.right, s.zIndex, s.color, s.backgroundColor, s.fontSize]
    };
    box.click();
    out.after = document.querySelectorAll('[role="alert"]').length;
    return out;
  });
  assert.deepEqual(r, {
    text: 'CSG_manivexa: <img src=x onerror="window.__pwned=1"> kaputt', role: 'alert', title: 'Klicken zum Schliessen', images: 0,
    style: ['fixed', '8px', '8px', '99999', 'rgb(255, 255, 255)', 'rgba(180, 40, 40, 0.92)', '12px'],
    after: 0
  });
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});

// A shell stand-in that answers the probe once the test says so (after it
// has shortened the view builds' time limit) and hands every run to `run`.
function failingShell(mode) {
  window.__go = new Promise((resolve) => { window.__release = resolve; });
  window.__runs = 0;
  window.__WEMBRA__ = {
    core: {
      invoke(cmd) {
        if (cmd === 'manivexa_probe') return window.__go.then(() => '{"ok":true,"version":"1.0.0"}');
        window.__runs++;
        // Rejected as the shell rejects a tool killed mid-request; or never answered.
        return mode === 'reject' ? Promise.reject('manivexa-cli build fehlgeschlagen (Exit None)') : new Promise(() => {});
      }
    }
  };
}

test('an engine whose runs fail or never answer: each row and the status line say so, and the built-in back end builds', async (t) => {
  const CASES = [
    ['reject', 'manivexa-cli build fehlgeschlagen (Exit None)'],
    ['hang', 'keine Antwort nach 2 s']
  ];
  for (const [mode, reason] of CASES) {
    await t.test(mode, async () => {
      const page = await env.context.newPage();
      await page.addInitScript(failingShell, mode);
      await page.goto(env.url + '#autorotate=0');
      await page.waitForFunction(() => window.VEXA3D && VEXA3D.manivexa && VEXA3D.manivexa.native && VEXA3D.tabs && VEXA3D.tabs.tab1);
      // The status line stays until read: the built-in builds take long on a loaded machine.
      await page.evaluate(() => { VEXA3D.manivexa.native.VIEW_LIMIT_MS = 2000; VEXA3D.async.NOTICE_MS = 1e9; window.__release(); });
      const doc = await page.evaluate(() => VEXA3D.tabs.tab1.file);
      const shown = doc.objects.filter((o) => o.visible !== false && o.type !== 'parameter' && typeof o.type === 'string');
      // Every shown object gets its note, and the built-in back end's mesh.
      await page.waitForFunction((vids) => vids.every((v) => {
        const note = document.querySelector(`#elementList .item[data-vid="${v}"] > .item-note`);
        return note && VEXA3D.threem.getObject(v);
      }), shown.map((o) => o.vid), { timeout: 120000 });
      const state = await page.evaluate((vid) => ({
        status: document.getElementById("vexa-notice").textContent,
        note: document.querySelector(`#elementList .item[data-vid="${vid}"] > .item-note`).textContent,
        entry: VEXA3Daddons.CSG_manivexainapp.native,
        running: VEXA3D.manivexa.native.stats().running
      }), shown[0].vid);
      assert.equal(state.entry, true);
      assert.equal(state.note, 'Die Engine ist ausgefallen (' + reason + '); die eingebaute Berechnung baut dieses Objekt.');
      assert.match(state.status, new RegExp('^Engine ausgefallen \\(' + reason.replace(/[()]/g, '\\$&') + '\\): „.+“ wird mit der eingebauten Berechnung gebaut\\.$'));
      // A hung run gives its slot back: nothing stays taken.
      assert.equal(state.running, 0);
      // Regenerated, the row keeps its note.
      await page.evaluate(() => VEXA3D.panel.refresh(VEXA3D.currentCtx));
      assert.equal(await page.locator(`#elementList .item[data-vid="${shown[0].vid}"] > .item-note`).count(), 1);
      env.errors.length = 0;
      await page.close();
    });
  }
});
