// Small fonts drawn for the text tests, written by opentype.js (CFF
// outlines, 1000 units per em): glyphs of straight bars and a disc whose
// areas are known, and the faults of real files made on purpose.
'use strict';

const opentype = require('opentype.js');

// A closed contour through the points, counter-clockwise in font units
// (y up) when `turn` is 1, clockwise when -1.
function contour(path, points, turn) {
  const pts = turn < 0 ? points.slice().reverse() : points;
  path.moveTo(pts[0][0], pts[0][1]);
  for (const p of pts.slice(1)) path.lineTo(p[0], p[1]);
  path.close();
}

const box = (x0, y0, x1, y1) => [[x0, y0], [x1, y0], [x1, y1], [x0, y1]];

// A disc of radius r around (cx, cy) of four cubic arcs.
function disc(path, cx, cy, r) {
  const k = 0.5522847498 * r;
  path.moveTo(cx + r, cy);
  path.curveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  path.curveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  path.curveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  path.curveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  path.close();
}

// The glyphs: X two bars drawn over each other in the same direction (a
// variable font's way), the second starting inside the first; O a frame
// with a counter; I a bar starting halfway up its left side (set over
// another, it starts inside that one); D a disc.
const GLYPHS = {
  X: { advance: 800, draw: (p) => { contour(p, box(100, 0, 500, 700), 1); contour(p, box(300, 100, 700, 600), 1); } },
  O: { advance: 800, draw: (p) => { contour(p, box(100, 0, 700, 700), 1); contour(p, box(250, 200, 550, 500), -1); } },
  I: { advance: 400, draw: (p) => contour(p, [[100, 350], [100, 0], [300, 0], [300, 700], [100, 700]], 1) },
  D: { advance: 800, draw: (p) => disc(p, 400, 300, 300) }
};
const CHARS = Object.keys(GLYPHS);

function makeFont(gsub) {
  const notdef = new opentype.Glyph({ name: '.notdef', unicode: 0, advanceWidth: 500, path: new opentype.Path() });
  const glyphs = [notdef].concat(CHARS.map((ch) => {
    const path = new opentype.Path();
    GLYPHS[ch].draw(path);
    return new opentype.Glyph({ name: ch, unicode: ch.codePointAt(0), advanceWidth: GLYPHS[ch].advance, path });
  }));
  const font = new opentype.Font({ familyName: 'Probe', styleName: 'Regular', unitsPerEm: 1000, ascender: 800, descender: -200, glyphs });
  if (gsub) font.tables.gsub = gsub;
  return Buffer.from(font.toArrayBuffer());
}

// A ligature feature whose only lookup is a chaining context of format 1,
// which opentype.js reads but cannot apply (it throws for every line).
const CHAINING_LIGA = {
  version: 1,
  scripts: [{ tag: 'latn', script: { defaultLangSys: { reserved: 0, reqFeatureIndex: 0xffff, featureIndexes: [0] }, langSysRecords: [] } }],
  features: [{ tag: 'liga', feature: { featureParams: 0, lookupListIndexes: [0] } }],
  lookups: [{
    lookupType: 6, lookupFlag: 0,
    subtables: [{ substFormat: 1, coverage: { format: 1, glyphs: [1] }, chainRuleSets: [[{ backtrack: [], input: [2], lookahead: [], lookupRecords: [] }]] }]
  }]
};

// Operands of a CFF DICT up to each operator: {op: [numbers]}.
function cffDict(b, start, end) {
  const out = {};
  let stack = [];
  for (let i = start; i < end;) {
    const v = b[i];
    if (v <= 21) {
      const op = v === 12 ? 1200 + b[i + 1] : v;
      i += v === 12 ? 2 : 1;
      out[op] = stack;
      stack = [];
    } else if (v === 28) { stack.push(b.readInt16BE(i + 1)); i += 3; }
    else if (v === 29) { stack.push(b.readInt32BE(i + 1)); i += 5; }
    else if (v === 30) { i++; while ((b[i] & 0x0f) !== 0x0f && (b[i] >> 4) !== 0x0f) i++; i++; stack.push(0); }
    else if (v <= 246) { stack.push(v - 139); i++; }
    else if (v <= 250) { stack.push((v - 247) * 256 + b[i + 1] + 108); i += 2; }
    else { stack.push(-(v - 251) * 256 - b[i + 1] - 108); i += 2; }
  }
  return out;
}

// The objects of a CFF INDEX at `at`: [{start, end}] and where it ends.
function cffIndex(b, at) {
  const count = b.readUInt16BE(at);
  if (!count) return { items: [], end: at + 2 };
  const size = b[at + 2];
  const offset = (k) => b.readUIntBE(at + 3 + k * size, size);
  const data = at + 3 + (count + 1) * size - 1;
  const items = [];
  for (let k = 0; k < count; k++) items.push({ start: data + offset(k), end: data + offset(k + 1) });
  return { items, end: data + offset(count) };
}

// The font with the outline of `ch` broken: its charstring moves to a point
// it has no numbers for (every reader's stack runs empty there), while the
// font's tables still read.
function brokenGlyphFont(ch) {
  const b = makeFont();
  const tables = b.readUInt16BE(4);
  let cff = -1;
  for (let k = 0; k < tables; k++) if (b.toString('latin1', 12 + 16 * k, 16 + 16 * k) === 'CFF ') cff = b.readUInt32BE(20 + 16 * k);
  const names = cffIndex(b, cff + b[cff + 2]);
  const top = cffIndex(b, names.end).items[0];
  const charStrings = cffIndex(b, cff + cffDict(b, top.start, top.end)[17][0]);
  const glyph = charStrings.items[1 + CHARS.indexOf(ch)];
  b[glyph.start] = 21; // rmoveto with nothing on the stack
  b.fill(14, glyph.start + 1, glyph.end); // endchar
  return b;
}

module.exports = { makeFont, brokenGlyphFont, CHAINING_LIGA, GLYPHS, CHARS };
