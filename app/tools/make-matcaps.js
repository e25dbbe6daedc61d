#!/usr/bin/env node
// Paints the two stored matcap images of the 3D view (64 x 64 PNG) and
// writes them as base64 into src/view/matcap-images.js. Run it again only
// to change the look; the output is deterministic.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const SIZE = 64;

function crc32(buf) {
  let c;
  let crc = 0xffffffff;
  for (let n = 0; n < buf.length; n++) {
    c = (crc ^ buf[n]) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function png(shade) {
  const raw = Buffer.alloc(SIZE * (1 + SIZE * 3));
  for (let y = 0; y < SIZE; y++) {
    raw[y * (1 + SIZE * 3)] = 0;
    for (let x = 0; x < SIZE; x++) {
      const nx = (x + 0.5) / SIZE * 2 - 1;
      const ny = (y + 0.5) / SIZE * 2 - 1;
      const v = Math.max(0, Math.min(255, Math.round(shade(nx, ny, Math.sqrt(nx * nx + ny * ny)))));
      const o = y * (1 + SIZE * 3) + 1 + x * 3;
      raw[o] = v; raw[o + 1] = v; raw[o + 2] = Math.min(255, v + 3);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(SIZE, 0);
  ihdr.writeUInt32BE(SIZE, 4);
  ihdr[8] = 8; ihdr[9] = 2; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))
  ]);
}

// Light grey sphere, brightest slightly right of and below the centre,
// dark rim.
const matcap = png((x, y, r) => {
  if (r > 1) return 40;
  const d = Math.hypot(x - 0.15, y - 0.15);
  return 235 - 120 * d * d - 90 * Math.pow(r, 6);
});

// Grey sphere with a darker centre and a bright rim.
const matcapLight = png((x, y, r) => {
  if (r > 1) return 60;
  return 120 + 120 * Math.pow(r, 3);
});

const out = '/* The two stored matcap images of the 3D view (64 x 64 PNG), painted by\n' +
  '   tools/make-matcaps.js. */\n' +
  '(function (root) {\n' +
  "  'use strict';\n" +
  '  var V = root.VEXA3D = root.VEXA3D || {};\n' +
  '  V.matcapImages = {\n' +
  "    matcap: 'data:image/png;base64," + matcap.toString('base64') + "',\n" +
  "    matcaplight: 'data:image/png;base64," + matcapLight.toString('base64') + "'\n" +
  '  };\n' +
  "})(typeof self !== 'undefined' ? self : this);\n";
fs.writeFileSync(path.join(__dirname, '../src/view/matcap-images.js'), out);
