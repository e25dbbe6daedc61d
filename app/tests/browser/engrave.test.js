'use strict';
// Text and SVG objects reach the engine tool as outline rings made in the
// page (the tool has no fonts and no SVG reader) and build as solids.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const { start } = require('../helpers/browser');
const { TOOL, openWithTool } = require('../helpers/engine-standin');

const skip = fs.existsSync(TOOL) ? false : 'engine tool not built (' + TOOL + ')';
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

test('the start document\'s text and SVG objects build through the engine tool from their outlines', { skip }, async () => {
  const builds = new Map();
  const page = await openWithTool(env, {
    onRun(op, payload) {
      if (op !== 'build') return;
      const request = JSON.parse(payload);
      builds.set(request.vid, JSON.parse(request.jsonStr));
    }
  });
  const doc = await page.evaluate(() => window.VEXA3DtemplateJson);
  const text = doc.objects.find((o) => o.type === 'text' && o.visible !== false);
  const svg = doc.objects.find((o) => o.type === 'svg' && o.visible !== false);
  assert.ok(text && svg, 'the start document has a shown text and a shown SVG object');
  await page.waitForFunction((vids) => vids.every((v) => window.__views.some((e) => e.vid === v)), [text.vid, svg.vid], { timeout: 60000 });
  const r = await page.evaluate((vids) => ({
    views: vids.map((v) => window.__views.find((e) => e.vid === v)),
    builtIn: window.__builtIn,
    open: VEXA3D.tabs.tab1.file.objects.filter((o) => '_polygons' in o).length
  }), [text.vid, svg.vid]);
  assert.deepEqual(r.builtIn, [], 'nothing fell back to the built-in back end');
  assert.equal(r.open, 0, 'the open document gets no outlines');

  for (const o of [text, svg]) {
    const sent = builds.get(o.vid).objects.find((x) => x.vid === o.vid);
    assert.ok(Array.isArray(sent._polygons) && sent._polygons.length > 0, o.type + ' sent with rings');
    assert.ok(sent._polygons.every((ring) => ring.length >= 3 && ring.every((p) => p.length === 2 && p.every(Number.isFinite))));
  }
  const [tv, sv] = r.views;
  assert.ok(tv.mesh && tv.tris > 0 && sv.mesh && sv.tris > 0, JSON.stringify(r.views));
  // Boxes in model millimetres. Text stands size.z high on the ground,
  // below the X axis (its top at y = 0 before the move); the star, drawn
  // in a 100 unit frame, fills most of its 40 mm box.
  const height = (b) => b[5] - b[2];
  assert.ok(Math.abs(height(tv.box) - text.size.z) < 1e-3, JSON.stringify(tv.box));
  assert.ok(Math.abs(height(sv.box) - svg.size.z) < 1e-3, JSON.stringify(sv.box));
  const spans = (b) => [b[3] - b[0], b[4] - b[1]].sort((a, c) => a - c);
  assert.ok(spans(sv.box)[1] > 30 && spans(sv.box)[1] <= 40 + 1e-6, JSON.stringify(sv.box));
  assert.ok(spans(tv.box)[1] > 20, 'the word is wider than 20 mm: ' + JSON.stringify(tv.box));
  assert.ok(tv.box[4] <= text.move.y + 1e-6 && tv.box[1] < text.move.y - 5, 'upright below the X axis: ' + JSON.stringify(tv.box));
  await page.close();
});
