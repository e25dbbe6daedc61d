#!/usr/bin/env node
// Paints the two stored matcap images of the 3D view (64 x 64 PNG) and
// writes them as base64 into src/view/matcap-images.js. Run it again only
// to change the look; the output is deterministic.
'use strict';
const fs = require('fs');
const path = require('path');
const { encodePng } = require('./png');

const SIZE = 64;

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
  return encodePng(SIZE, SIZE, 2, raw);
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
