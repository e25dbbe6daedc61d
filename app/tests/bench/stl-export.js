#!/usr/bin/env node
// Prints how long the page's frames stall during a whole-design STL export
// (Menü → Export → STL) with the engine's WebAssembly build, in headless
// Chromium: the longest gap between two frames from the click until the
// file is offered, the export's time, and the file's size. Designs: the
// start document, and a plate with a threaded hole whose thread stays
// visible. BRIVO_PAGE_DIR measures another build of the page. Asserts nothing.
'use strict';

const fs = require('fs');
const path = require('path');
const { start, PAGE_DIR } = require('../helpers/browser');

const RUNS = Number(process.env.RUNS || 3);
const WASM = path.join(PAGE_DIR, 'addons/CSG_manivexainapp/js/manivexa.wasm');

// A plate 60 x 60 with an M10 thread cut into it; the thread itself shown too.
function lid() {
  const o = (vid, type, extra) => Object.assign({ vid, type, name: vid, visible: true, color: { color: '#3a86ffff' },
    move: { x: 0, y: 0, z: 0 }, rotate: { x: 0, y: 0, z: 0 } }, extra);
  return { vid: 'vidLid', name: 'Deckel', visible: true, lastmodify: 1, attachments: [], objects: [
    o('Q', 'rectangle', { visible: false, size: { x: 60, y: 60, corners: 0 } }),
    o('T', 'thread', { move: { x: 30, y: 30, z: 0 }, size: { diameter: 10, screw: 1.5, height: 12, standard: '|custom|M3|M4|M5|M6|M8|*M10|M12|M16|M20', internal: '|external|*internal', segments: 0 } }),
    o('P', 'plate', { outershell: 'Q', innercuts: [{ vid: 'T', depth: 0 }], size: { depth: 8, offset: 0 } })
  ] };
}

async function exportOnce(env, design) {
  const page = await env.open('#autorotate=0&theme=light');
  await page.waitForFunction(() => VEXA3Daddons.CSG_manivexainapp.status === 'ready' && VEXA3Daddons.CSG_manivexainapp.worker, null, { timeout: 120000 });
  if (design) {
    // As Öffnen shows it.
    await page.evaluate((d) => VEXA3D.menu.showDocument(VEXA3D.currentCtx, d), design);
  }
  // Frames are counted from the click on.
  await page.evaluate(() => {
    window.__gaps = { last: 0, longest: 0, frames: 0, on: true };
    const tick = (now) => {
      const g = window.__gaps;
      if (g.last) g.longest = Math.max(g.longest, now - g.last);
      g.last = now;
      g.frames++;
      if (g.on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const t0 = Date.now();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 600000 }),
    page.evaluate(() => VEXA3D.doc.exportSTL())
  ]);
  const ms = Date.now() - t0;
  // The frame after the offer closes the last gap.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const gaps = await page.evaluate(() => { window.__gaps.on = false; return window.__gaps; });
  const size = fs.statSync(await download.path()).size;
  await page.close();
  return { ms, longest: gaps.longest, frames: gaps.frames, size };
}

(async () => {
  if (!fs.existsSync(WASM)) {
    console.log('stl export: the engine\'s WebAssembly build is not in the page (' + WASM + '), skipped');
    return;
  }
  const env = await start({ engine: true, acceptDownloads: true });
  try {
    for (const [label, design] of [['start document', null], ['threaded lid, thread shown', lid()]]) {
      for (let i = 0; i < RUNS; i++) {
        const r = await exportOnce(env, design);
        console.log('whole-design STL export (' + label + '): longest frame gap ' + Math.round(r.longest) + ' ms, ' + r.frames +
          ' frames, export ' + r.ms + ' ms, ' + r.size + ' bytes (run ' + (i + 1) + ' of ' + RUNS + ')');
      }
    }
  } finally {
    await env.stop();
  }
})().catch((e) => {
  console.error('stl export benchmark failed: ' + e.message);
  process.exit(1);
});
