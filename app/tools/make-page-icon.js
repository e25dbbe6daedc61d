#!/usr/bin/env node
// Paints the page's 64 x 64 icon (a rounded tile in the light theme's icon
// colour with a white cube) and writes it to src/data/page-icon.png. Run it
// again only to change the look; the output is deterministic.
'use strict';
const fs = require('fs');
const path = require('path');
const { encodePng } = require('./png');

const SIZE = 64;

// Inside a convex polygon given counter-clockwise or clockwise.
function inside(poly, x, y) {
  let sign = 0;
  for (let i = 0; i < poly.length; i++) {
    const [ax, ay] = poly[i];
    const [bx, by] = poly[(i + 1) % poly.length];
    const c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    if (c !== 0) {
      if (sign === 0) sign = Math.sign(c);
      else if (Math.sign(c) !== sign) return false;
    }
  }
  return true;
}

// The three visible faces of an isometric cube around the tile's centre.
const C = [32, 33];
const R = 17;
const top = [[C[0], C[1] - R], [C[0] + R * 0.87, C[1] - R / 2], [C[0], C[1]], [C[0] - R * 0.87, C[1] - R / 2]];
const left = [[C[0] - R * 0.87, C[1] - R / 2], [C[0], C[1]], [C[0], C[1] + R], [C[0] - R * 0.87, C[1] + R / 2]];
const right = [[C[0], C[1]], [C[0] + R * 0.87, C[1] - R / 2], [C[0] + R * 0.87, C[1] + R / 2], [C[0], C[1] + R]];

function pixel(x, y) {
  // Rounded tile, corner radius 14, with a soft edge.
  const r = 14;
  const dx = Math.max(r - x, 0, x - (SIZE - r));
  const dy = Math.max(r - y, 0, y - (SIZE - r));
  const d = Math.hypot(dx, dy);
  const a = Math.max(0, Math.min(1, r + 0.5 - d));
  if (a === 0) return [0, 0, 0, 0];
  if (inside(top, x, y)) return [255, 255, 255, 255 * a];
  if (inside(left, x, y)) return [226, 244, 251, 255 * a];
  if (inside(right, x, y)) return [182, 226, 245, 255 * a];
  return [0x6b - y / 4, 0xcd - y / 3, 0xef, 255 * a];
}

const raw = Buffer.alloc(SIZE * (1 + SIZE * 4));
for (let y = 0; y < SIZE; y++) {
  raw[y * (1 + SIZE * 4)] = 0;
  for (let x = 0; x < SIZE; x++) {
    // 4 x 4 samples per pixel for smooth edges.
    const acc = [0, 0, 0, 0];
    for (let sy = 0; sy < 4; sy++) {
      for (let sx = 0; sx < 4; sx++) {
        const p = pixel(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
        for (let i = 0; i < 3; i++) acc[i] += p[i] * p[3];
        acc[3] += p[3];
      }
    }
    const o = y * (1 + SIZE * 4) + 1 + x * 4;
    for (let i = 0; i < 3; i++) raw[o + i] = acc[3] ? Math.round(acc[i] / acc[3]) : 0;
    raw[o + 3] = Math.round(acc[3] / 16);
  }
}
const png = encodePng(SIZE, SIZE, 6, raw);
fs.writeFileSync(path.join(__dirname, '../src/data/page-icon.png'), png);
