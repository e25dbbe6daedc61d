#!/usr/bin/env node
// Prints how long the QR encoder takes per version (all eight masks scored)
// and how long one scan sample takes to decode: a camera frame reduced to
// 480 px holding the code. Asserts nothing.
'use strict';

const jsQR = require('jsqr');
const { createContext, runFile } = require('../helpers/vm-loader');

const ctx = createContext();
['src/core/addons.js', 'src/addons/EXPORT_qrcode/encoder.js'].forEach((f) => runFile(ctx, f));
const qr = ctx.VEXA3Daddons.EXPORT_qrcode.qr;

function bytes(n) {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = (i * 131 + 7) & 0xff;
  return out;
}

function median(fn, runs) {
  const times = [];
  let result;
  for (let i = 0; i < runs; i++) {
    const t = process.hrtime.bigint();
    result = fn();
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(runs / 2)], result };
}

// The code centred in a 480 x 360 frame at the largest whole module size,
// like a phone held close.
function frame(symbol) {
  const w = 480;
  const h = 360;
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

for (const n of [17, 271, 858, 1732, 2953]) {
  const enc = median(() => qr.encode(bytes(n)), 9);
  const s = enc.result;
  const f = frame(s);
  const dec = median(() => jsQR(f.data, f.w, f.h), 5);
  const ok = dec.result && dec.result.binaryData.length === n;
  console.log('QR ' + n + ' bytes: version ' + s.version + ' (' + s.size + ' x ' + s.size + '), encode ' + enc.ms.toFixed(1) +
    ' ms; scan sample 480 x 360 at ' + f.u + ' px a module, decode ' + dec.ms.toFixed(1) + ' ms' + (ok ? '' : ' (not read)'));
}
