#!/usr/bin/env node
// Prints how long a boolean takes from an edit to its redraw in headless Chromium: the
// start document's seat ("Sitz 17" of "Hocker 19") gets the diameter 34 typed over its 30,
// as a child types it, and the stool is timed from a key press to the first frame after
// the view was handed the new mesh. Once with the engine's WebAssembly build in the page
// (no shell), once with the engine tool through the stand-in shell bridge (as the desktop
// app builds). BENCH_BEFORE_DIR names an earlier build folder (bin/manivexa-cli,
// wasm/manivexa.{js,wasm}) measured beside the current one, BENCH_BEFORE_PAGE an earlier
// page build (its index.html) for the same rows. Asserts nothing.
'use strict';

const fs = require('fs');
const path = require('path');
const { start, PAGE_DIR } = require('../helpers/browser');
const { TOOL, openWithTool } = require('../helpers/engine-standin');

const RUNS = Number(process.env.RUNS || 3);
const WAIT = Number(process.env.BENCH_WAIT || 120000);
const KEY_DELAY = 150;  // ms between the two keys, as a quick child types
const VID = (n) => 'vid17657928000' + String(n).padStart(2, '0') + '_brivo00' + String(n).padStart(2, '0');
const SEAT = VID(17);
const STOOL = VID(19);
const PAGE_WASM = path.join(PAGE_DIR, 'addons/CSG_manivexainapp/js/manivexa.wasm');

// Runs in the page before its scripts: key presses and the stool's meshes, each with the
// frame after it was handed over, and when the engine add-on was ready.
function recorder(stool) {
  const marks = window.__edit = { keys: [], stool: [], views: [], engine: 0 };
  document.addEventListener('keydown', () => marks.keys.push(performance.now()), true);
  const seen = new WeakSet();  // what the view holds once wrapped (a shell stand-in may wrap it again)
  const wrap = (fn) => {
    const w = function (vid, rec) {
      marks.views.push({ vid, at: performance.now() });
      if (vid === stool && rec && rec.colorMesh) {
        const g = rec.colorMesh.geometry;
        g.computeBoundingBox();
        const e = { at: performance.now(), width: g.boundingBox.max.x - g.boundingBox.min.x, frame: 0 };
        marks.stool.push(e);
        requestAnimationFrame(() => { e.frame = performance.now(); });
      }
      return fn.apply(this, arguments);
    };
    return w;
  };
  (function hook() {
    const t = window.VEXA3D && window.VEXA3D.threem;
    if (t && typeof t.addCSGObject === 'function' && !seen.has(t.addCSGObject)) {
      t.addCSGObject = wrap(t.addCSGObject);
      seen.add(t.addCSGObject);
    }
    const entry = window.VEXA3Daddons && window.VEXA3Daddons.CSG_manivexainapp;
    if (entry && entry.status === 'ready' && !marks.engine) marks.engine = performance.now();
    setTimeout(hook, 1);
  })();
}

// The stool drawn with a seat of this width (its mesh is as wide as the wider part).
function drawnWith(page, width, after) {
  return page.waitForFunction(([w, t]) => window.__edit.stool.some((e) => e.at > t && e.frame && Math.abs(e.width - w) < 0.01),
    [width, after], { timeout: WAIT });
}

async function seatField(page) {
  await page.locator('#elementList .item[data-vid="' + SEAT + '"] .item-head .item-name').click();
  const field = page.locator('#elementList .item[data-vid="' + SEAT + '"] input[data-key="size.diameter"]');
  await field.waitFor({ state: 'visible' });
  return field;
}

// Until every shown object was drawn since `since` (the engine ready) and the view has been
// handed nothing for a second: the first build's queue is not measured with the edit.
async function settled(page, since) {
  const shown = await page.evaluate(() => window.VEXA3DtemplateJson.objects
    .filter((o) => o.visible !== false && o.type !== 'parameter').map((o) => o.vid));
  await page.waitForFunction(([vids, s]) => {
    const m = window.__edit;
    const t = s === 'engine' ? m.engine : 0;
    if (s === 'engine' && !t) return false;
    if (!vids.every((v) => m.views.some((e) => e.vid === v && e.at >= t))) return false;
    const last = m.views.length ? m.views[m.views.length - 1].at : 0;
    return performance.now() - last > 1000;
  }, [shown, since], { timeout: WAIT, polling: 100 });
}

// One edit of the diameter from 30 to 34 and back, timed two ways: the keys one by one,
// each waited for; then "34" typed quickly, timed from its last key.
async function measure(page) {
  const field = await seatField(page);
  const now = () => page.evaluate(() => performance.now());
  const keyToFrame = (t, w) => page.evaluate(([t0, w0]) => {
    const k = window.__edit.keys.filter((x) => x >= t0);
    const e = window.__edit.stool.find((x) => x.at > t0 && x.frame && Math.abs(x.width - w0) < 0.01);
    return [e.at - k[k.length - 1], e.frame - k[k.length - 1]];
  }, [t, w]);
  await field.click();
  await field.press('Control+A');
  let t = await now();
  await field.press('3');
  await drawnWith(page, 6, t);  // a seat of 3 on the leg of 6
  const three = await keyToFrame(t, 6);
  t = await now();
  await field.press('4');
  await drawnWith(page, 34, t);
  const four = await keyToFrame(t, 34);
  // Back to 30, then "34" typed in one go.
  await field.fill('30');
  await drawnWith(page, 30, t);
  await field.press('Control+A');
  t = await now();
  await field.pressSequentially('34', { delay: KEY_DELAY });
  await drawnWith(page, 34, t);
  const typed = await keyToFrame(t, 34);
  await field.fill('30');
  await drawnWith(page, 30, t);
  return { three, four, typed };
}

// Medians of key to frame, with key to the mesh handed to the view in parentheses.
function line(label, all) {
  const med = (k, i) => { const v = all.map((r) => r[k][i]).sort((a, b) => a - b); return Math.round(v[Math.floor(v.length / 2)]); };
  const both = (k) => med(k, 1) + ' ms (' + med(k, 0) + ')';
  return label.padEnd(24) + ('key "3" ' + both('three')).padEnd(24) + ('key "4" ' + both('four')).padEnd(24) +
    '"34" typed, last key ' + both('typed');
}

// The earlier page in place of the current one.
async function routePage(page, pageDir) {
  if (!pageDir) return;
  const body = fs.readFileSync(path.join(pageDir, 'index.html'));
  await page.route('**/index.html*', (route) => route.fulfill({ body, contentType: 'text/html; charset=utf-8' }));
}

async function wasmRuns(env, dir, pageDir) {
  const all = [];
  for (let i = 0; i < RUNS; i++) {
    const page = await env.context.newPage();
    await routePage(page, pageDir);
    if (dir) {
      // The earlier engine in place of the page's own.
      for (const name of ['manivexa.js', 'manivexa.wasm']) {
        const body = fs.readFileSync(path.join(dir, 'wasm', name));
        await page.route('**/addons/CSG_manivexainapp/js/' + name + '*', (route) => route.fulfill({
          body, contentType: name.endsWith('.js') ? 'text/javascript' : 'application/wasm'
        }));
      }
    }
    await page.addInitScript(recorder, STOOL);
    await page.goto(env.url + '#autorotate=0');
    await settled(page, 'engine');
    all.push(await measure(page));
    await page.close();
  }
  return all;
}

async function toolRuns(env, tool, pageDir) {
  const all = [];
  for (let i = 0; i < RUNS; i++) {
    const page = await openWithTool(env, { tool, hash: '#autorotate=0', setup: (p) => routePage(p, pageDir) });
    await page.waitForFunction((v) => window.__views.some((e) => e.vid === v && e.mesh), STOOL, { timeout: WAIT });
    await page.evaluate(recorder, STOOL);
    // The first build's views came before the recorder: it waits for the view to fall quiet.
    await page.evaluate(() => { window.__edit.views = window.VEXA3DtemplateJson.objects.map((o) => ({ vid: o.vid, at: performance.now() })); });
    await settled(page, 'now');
    all.push(await measure(page));
    await page.close();
  }
  return all;
}

(async () => {
  const before = process.env.BENCH_BEFORE_DIR ? path.resolve(process.env.BENCH_BEFORE_DIR) : null;
  const beforePage = process.env.BENCH_BEFORE_PAGE ? path.resolve(process.env.BENCH_BEFORE_PAGE) : null;
  const env = await start({ engine: true });
  try {
    console.log('edit to redraw of the stool (seat diameter 30 -> 34) in headless Chromium, median of ' + RUNS +
      ' runs: key press to the next frame (to the mesh handed to the view)');
    if (fs.existsSync(PAGE_WASM)) {
      if (before || beforePage) console.log(line('  WebAssembly, before', await wasmRuns(env, before, beforePage)));
      console.log(line('  WebAssembly', await wasmRuns(env, null, null)));
    } else {
      console.log('  WebAssembly engine not built (' + PAGE_WASM + '), skipped');
    }
    if (fs.existsSync(TOOL)) {
      if (before || beforePage) {
        console.log(line('  engine tool, before', await toolRuns(env, before ? path.join(before, 'bin/manivexa-cli') : TOOL, beforePage)));
      }
      console.log(line('  engine tool', await toolRuns(env, TOOL, null)));
    } else {
      console.log('  engine tool not built (' + TOOL + '), skipped');
    }
  } finally {
    await env.stop();
  }
})().catch((e) => {
  console.error('edit-to-redraw benchmark failed: ' + e.message);
  process.exit(1);
});
