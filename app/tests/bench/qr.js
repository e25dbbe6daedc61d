#!/usr/bin/env node
// Prints how long the QR encoder takes per version (all eight masks scored),
// how long the page's scan takes to read one camera frame (1280 x 720, read
// whole, holding the code) and, with the page built, how long the shown code
// takes to draw in headless Chromium. Asserts nothing.
'use strict';

const fs = require('fs');
const path = require('path');
const { createContext, runFile, APP_DIR } = require('../helpers/vm-loader');

// The encoder and the scan add-on's decode over the reader the page ships.
const WASM = fs.readFileSync(path.join(APP_DIR, 'node_modules/zxing-wasm/dist/reader/zxing_reader.wasm'));
const ctx = createContext({ console: { error() {}, log() {}, warn() {} } });
ctx.window = ctx;
ctx.fetch = async () => ({ ok: true, arrayBuffer: async () => WASM.buffer.slice(WASM.byteOffset, WASM.byteOffset + WASM.length) });
['src/core/addons.js', 'node_modules/zxing-wasm/dist/iife/reader/index.js', 'src/addons/EXPORT_qrcode/encoder.js',
  'src/addons/scan_qr.js'].forEach((f) => runFile(ctx, f));
const qr = ctx.VEXA3Daddons.EXPORT_qrcode.qr;
const decode = ctx.VEXA3Daddons.scan_qr.decode;

function bytes(n) {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = (i * 131 + 7) & 0xff;
  return out;
}

async function median(fn, runs) {
  const times = [];
  let result;
  for (let i = 0; i < runs; i++) {
    const t = process.hrtime.bigint();
    result = await fn();
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(runs / 2)], result };
}

// The code centred in a 1280 x 720 frame at the largest whole module size,
// like a phone held close.
function frame(symbol) {
  const w = 1280;
  const h = 720;
  const u = Math.max(1, Math.floor(h / (symbol.size + 8)));
  const data = new Uint8ClampedArray(w * h * 4).fill(255);
  const x0 = Math.floor((w - symbol.size * u) / 2);
  const y0 = Math.floor((h - symbol.size * u) / 2);
  for (let y = 0; y < symbol.size * u; y++) {
    for (let x = 0; x < symbol.size * u; x++) {
      if (!symbol.modules[Math.floor(y / u)][Math.floor(x / u)]) continue;
      const at = ((y0 + y) * w + x0 + x) * 4;
      data[at] = data[at + 1] = data[at + 2] = 0;
    }
  }
  return { data, w, h, u };
}

async function codes() {
  // The reader loads once, before anything is timed.
  await decode(new Uint8ClampedArray(4 * 16), 4, 4);
  for (const n of [16, 270, 857, 1731, 2952]) {
    const enc = await median(() => qr.encode(bytes(n)), 9);
    const s = enc.result;
    const f = frame(s);
    const dec = await median(() => decode(f.data, f.w, f.h), 5);
    const ok = dec.result && dec.result.binaryData.length === n;
    console.log('QR ' + n + ' bytes: version ' + s.version + ' (' + s.size + ' x ' + s.size + '), encode ' + enc.ms.toFixed(1) +
      ' ms; scan frame 1280 x 720 at ' + f.u + ' px a module, decode ' + dec.ms.toFixed(1) + ' ms' + (ok ? '' : ' (not read)'));
  }
}

// The code of a full version 40 shown in a 1280 x 800 window: exportQR
// less its encoding, the median of 5, at pixel ratios 1 and 2.
async function drawing() {
  const { start, PAGE_DIR } = require('../helpers/browser');
  const { openStandinPage } = require('../helpers/standin-page');
  if (!fs.existsSync(path.join(PAGE_DIR, 'index.html'))) return;
  const env = await start();
  try {
    const page = await openStandinPage(env);
    const rows = await page.evaluate(() => {
      const q = VEXA3Daddons.EXPORT_qrcode.qr;
      const name = 'x'.repeat(q.byteCapacity(40) - '{"name":""}'.length);
      VEXA3D.tabs.tab1.file = { name };
      const bytes = new TextEncoder().encode(JSON.stringify({ name }));
      // Each call's own encoding is timed and taken off.
      const encode = q.encode;
      let encodeMs = 0;
      q.encode = function () {
        const t = performance.now();
        try { return encode.apply(this, arguments); } finally { encodeMs = performance.now() - t; }
      };
      const out = [];
      for (const ratio of [1, 2]) {
        Object.defineProperty(window, 'devicePixelRatio', { value: ratio, configurable: true });
        const runs = [];
        for (let i = 0; i < 5; i++) {
          const t = performance.now();
          const overlay = VEXA3D.doc.exportQR();
          overlay.querySelector('canvas').getContext('2d').getImageData(0, 0, 1, 1);
          runs.push({ draw: performance.now() - t - encodeMs, encode: encodeMs });
          overlay.click();
        }
        runs.sort((a, b) => a.draw - b.draw);
        out.push(Object.assign({ ratio }, runs[2]));
      }
      q.encode = encode;
      return out;
    });
    for (const r of rows) {
      console.log('QR shown, version 40 in 1280 x 800 at pixel ratio ' + r.ratio + ': draw ' + r.draw.toFixed(1) + ' ms (Chromium), encode ' + r.encode.toFixed(1) + ' ms');
    }
  } finally {
    await env.stop();
  }
}

codes().then(drawing).catch((e) => {
  console.error('QR drawing bench failed:', e.message);
  process.exitCode = 1;
});
