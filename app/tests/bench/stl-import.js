#!/usr/bin/env node
// Prints how long headless Chromium takes to import a large binary STL through the page's
// own path, as the desktop app does once the picked file's bytes are in the page (the
// bytes kept for the file, then the drop handler): until the attachment and its object are
// in the document, split by the steps the attachment row shows, with the page's longest
// stall. Figures only; nothing is asserted.
//   node tests/bench/stl-import.js [MiB ...]          default 50 100
//   PROFILE=1 node tests/bench/stl-import.js 50       also the page thread's heaviest functions
'use strict';

const fs = require('fs');
const path = require('path');
const { start, PAGE_DIR } = require('../helpers/browser');

const FILES = ['addons/import_STLminify/vendor/meshfix-wasm/meshfix-core.wasm'];

// A sphere of 8 n^2 triangles as binary STL, made in the page.
function sphereStlInPage(n, r) {
  const tris = 8 * n * n;
  const buf = new ArrayBuffer(84 + 50 * tris);
  const f = new Float32Array(12);
  const out = new Uint8Array(buf);
  new DataView(buf).setUint32(80, tris, true);
  const fb = new Uint8Array(f.buffer);
  let t = 0;
  const vertex = (x, y, z, k) => {
    const l = Math.hypot(x, y, z);
    f[3 + 3 * k] = r * x / l; f[4 + 3 * k] = r * y / l; f[5 + 3 * k] = r * z / l;
  };
  for (const sx of [1, -1]) for (const sy of [1, -1]) for (const sz of [1, -1]) {
    const flip = sx * sy * sz < 0;
    const g = (i, j, k) => vertex(sx * i / n, sy * j / n, sz * (n - i - j) / n, k);
    const put = () => { out.set(fb, 84 + 50 * t++); };
    for (let i = 0; i < n; i++) for (let j = 0; j < n - i; j++) {
      g(i, j, 0); g(i + 1, j, flip ? 2 : 1); g(i, j + 1, flip ? 1 : 2); put();
      if (j + 1 < n - i) { g(i + 1, j, 0); g(i + 1, j + 1, flip ? 2 : 1); g(i, j + 1, flip ? 1 : 2); put(); }
    }
  }
  return out;
}

async function importOnce(env, mib, profile) {
  const page = await env.context.newPage();
  await page.goto(env.url + '#autorotate=0&theme=light');
  await page.waitForFunction(() => window.VEXA3Daddons && VEXA3Daddons.import_STLminify &&
    VEXA3Daddons.import_STLminify.status === 'ready', null, { timeout: 60000 });
  await page.evaluate(() => VEXA3D.menu.newFile());
  await page.evaluate(`window.__sphereStl = ${sphereStlInPage.toString()};`);
  const n = Math.round(Math.sqrt(mib * 1048576 / 50 / 8));
  const made = await page.evaluate((n) => {
    window.__bytes = window.__sphereStl(n, 20);
    return { bytes: window.__bytes.length, triangles: 8 * n * n };
  }, n);
  let cdp = null;
  if (profile) {
    cdp = await page.context().newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  await page.evaluate(() => {
    const V = window.VEXA3D;
    const seen = window.__seen = { steps: [], maxGap: 0, stop: false };
    let last = performance.now();
    const frame = (now) => {
      seen.maxGap = Math.max(seen.maxGap, now - last);
      last = now;
      if (!seen.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const prepare = V.prepareStlAttachment;
    V.prepareStlAttachment = function (att, options) {
      seen.prepared = performance.now();
      const tell = options && options.onProgress;
      return prepare(att, Object.assign({}, options, {
        onProgress: (step, stepShare, share) => {
          const s = seen.steps[seen.steps.length - 1];
          if (!s || s.step !== step) seen.steps.push({ step, at: performance.now() });
          if (tell) tell(step, stepShare, share);
        }
      })).then((r) => { seen.reduced = performance.now(); return r; });
    };
    V.prepareStlAttachment._stlMinifyWrapped = true;
    const file = new File([window.__bytes], 'kugel.stl');
    V.utils.keepPickedBytes(file, window.__bytes);
    const dt = new DataTransfer();
    dt.items.add(file);
    seen.t0 = performance.now();
    document.querySelector('#three-container').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.objects.length === 1, null, { timeout: 900000, polling: 100 });
  const seen = await page.evaluate(() => {
    const s = window.__seen;
    s.stop = true;
    s.stored = performance.now();
    const a = VEXA3D.tabs.tab1.file.attachments[0];
    s.record = a._stlminify ? { before: a._stlminify.before, after: a._stlminify.after } : null;
    s.problem = a._stlproblem || null;
    return s;
  });
  const sec = (ms) => (ms / 1000).toFixed(2) + ' s';
  const rows = [];
  rows.push('read and encode ' + sec(seen.prepared - seen.t0));
  seen.steps.forEach((s, i) => {
    const end = i + 1 < seen.steps.length ? seen.steps[i + 1].at : seen.reduced;
    rows.push(s.step + ' ' + sec(end - s.at));
  });
  rows.push('store ' + sec(seen.stored - seen.reduced));
  const what = seen.record ? seen.record.before + ' -> ' + seen.record.after + ' triangles' : 'not reduced' +
    (seen.problem ? ' (' + seen.problem + ')' : '');
  console.log('stl-import ' + mib + ' MiB (' + made.bytes + ' bytes, ' + what + '): ' + sec(seen.stored - seen.t0) +
    ' until stored (' + rows.join(', ') + '); longest frame gap ' + Math.round(seen.maxGap) + ' ms');
  if (cdp) {
    const { profile: p } = await cdp.send('Profiler.stop');
    const self = new Map();
    const byId = new Map(p.nodes.map((node) => [node.id, node]));
    const dt = p.timeDeltas;
    p.samples.forEach((id, i) => {
      const node = byId.get(id);
      const f = node.callFrame;
      const key = (f.functionName || '(anonymous)') + ' ' + path.basename(f.url || '') + ':' + (f.lineNumber + 1);
      self.set(key, (self.get(key) || 0) + (dt[i] || 0));
    });
    const top = [...self.entries()].filter(([k]) => !k.startsWith('(idle)') && !k.startsWith('(program)'))
      .sort((a, b) => b[1] - a[1]).slice(0, 12);
    console.log('  page thread, self time: ' + top.map(([k, us]) => k + ' ' + (us / 1000).toFixed(0) + ' ms').join('; '));
  }
  await page.close();
}

(async () => {
  const missing = FILES.filter((f) => !fs.existsSync(path.join(PAGE_DIR, f)));
  if (missing.length) {
    console.log('stl-import: WebAssembly files not built: ' + missing.join(', '));
    return;
  }
  const sizes = process.argv.slice(2).map(Number).filter((v) => v > 0);
  const env = await start({ engine: true });
  try {
    for (const mib of sizes.length ? sizes : [50, 100]) await importOnce(env, mib, !!process.env.PROFILE);
  } finally {
    await env.stop();
  }
})().catch((e) => {
  console.error('stl-import failed: ' + e.message);
  process.exit(1);
});
