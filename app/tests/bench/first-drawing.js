#!/usr/bin/env node
// Prints when the start document is first drawn in headless Chromium with
// the engine's WebAssembly build (no shell): the page-thread engine ready,
// the engine worker ready, and the first and last object handed to the
// view, all in ms after navigation start. Asserts nothing.
'use strict';

const fs = require('fs');
const path = require('path');
const { start, PAGE_DIR } = require('../helpers/browser');

const RUNS = Number(process.env.RUNS || 3);
const WASM = path.join(PAGE_DIR, 'addons/CSG_manivexainapp/js/manivexa.wasm');

// Runs in the page before its scripts: notes the times of interest.
function recorder() {
  window.__marks = { views: [] };
  const NativeWorker = window.Worker;
  window.Worker = function (url, options) {
    const w = new NativeWorker(url, options);
    w.addEventListener('message', (ev) => {
      if (ev.data && ev.data.op === 'ready' && !window.__marks.worker) window.__marks.worker = performance.now();
    });
    return w;
  };
  (function hook() {
    const t = window.VEXA3D && window.VEXA3D.threem;
    if (t && typeof t.addCSGObject === 'function' && !t.addCSGObject.__timed) {
      const add = t.addCSGObject;
      t.addCSGObject = function (vid, rec) {
        window.__marks.views.push({ vid, at: performance.now() });
        return add.apply(this, arguments);
      };
      t.addCSGObject.__timed = true;
    }
    const entry = window.VEXA3Daddons && window.VEXA3Daddons.CSG_manivexainapp;
    if (entry && entry.status === 'ready' && !window.__marks.engine) window.__marks.engine = performance.now();
    if (!window.__marks.engine || !(t && t.addCSGObject && t.addCSGObject.__timed)) setTimeout(hook, 1);
  })();
}

(async () => {
  if (!fs.existsSync(WASM)) {
    console.log('first drawing: WebAssembly engine not built (' + WASM + '), skipped');
    return;
  }
  const env = await start({ engine: true });
  try {
    for (let i = 0; i < RUNS; i++) {
      const page = await env.context.newPage();
      await page.addInitScript(recorder);
      await page.goto(env.url);
      await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1);
      const shown = await page.evaluate(() => window.VEXA3DtemplateJson.objects
        .filter((o) => o.visible !== false && o.type !== 'parameter').map((o) => o.vid));
      // Every shown object drawn by the engine (after the engine was ready).
      await page.waitForFunction((vids) => window.__marks.engine &&
        vids.every((v) => window.__marks.views.some((e) => e.vid === v && e.at >= window.__marks.engine)), shown, { timeout: Number(process.env.BENCH_WAIT || 120000) }).catch(async (e) => { console.log(JSON.stringify(await page.evaluate(() => window.__marks)), shown); throw e; });
      const m = await page.evaluate(() => window.__marks);
      const drawn = m.views.filter((v) => v.at >= m.engine).map((v) => v.at);
      const first = Math.min(...drawn);
      const last = Math.max(...drawn);
      console.log('first drawing with the WebAssembly engine: engine ready ' + Math.round(m.engine) + ' ms, worker ready ' +
        (m.worker ? Math.round(m.worker) + ' ms' : '-') + ', first object ' + Math.round(first) + ' ms, all ' + shown.length +
        ' objects ' + Math.round(last) + ' ms after navigation start (' + Math.round(last - m.engine) +
        ' ms after the engine was ready; run ' + (i + 1) + ' of ' + RUNS + ')');
      await page.close();
    }
  } finally {
    await env.stop();
  }
})().catch((e) => {
  console.error('first drawing benchmark failed: ' + e.message);
  process.exit(1);
});
