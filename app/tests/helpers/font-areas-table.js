// Prints the expected areas of the text fixture table (tests/unit/
// engrave-text-fonts.test.js) as FreeType fills the fixture fonts: run it
// after a fixture font changes and copy its rows into the table.
// Needs Debian's python3-pil.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { makeFont, CHAINING_LIGA } = require('./fonts');
const { fontBase64 } = require('../../tools/default-font');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'font-areas-'));
const probe = path.join(dir, 'probe.otf');
const liga = path.join(dir, 'probe-liga.otf');
const builtIn = path.join(dir, 'built-in.woff');
fs.writeFileSync(probe, makeFont());
fs.writeFileSync(liga, makeFont(CHAINING_LIGA));
fs.writeFileSync(builtIn, Buffer.from(fontBase64(), 'base64'));

// [font, [[char, pen in em], ...]] per part of a row; a row's area is the sum
// of its parts' (which lie apart).
const SIZE = 10;
const rows = {
  'two contours over each other': [[probe, [['X', 0]]]],
  'a counter': [[probe, [['O', 0]]]],
  'a disc of curves': [[probe, [['D', 0]]]],
  'glyphs set over each other': [[probe, [['I', 0], ['I', 0.1]]]],
  'an unreadable ligature feature': [[liga, [['X', 0], ['O', 0.8]]]],
  'a glyph that cannot be read': [[probe, [['O', 0]]], [builtIn, [['X', 0.8]]]],
  'the built-in font': [[builtIn, [['X', 0]]], [builtIn, [['O', 2]]]]
};
const jobs = [];
for (const parts of Object.values(rows)) for (const [font, item] of parts) jobs.push({ font, items: [item] });
const areas = JSON.parse(execFileSync(path.join(__dirname, 'freetype-areas.py'), { input: JSON.stringify(jobs) }).toString());
let k = 0;
for (const [name, parts] of Object.entries(rows)) {
  let sum = 0;
  for (let i = 0; i < parts.length; i++) sum += areas[k++][0] * SIZE * SIZE;
  console.log("  '" + name + "': " + sum.toFixed(3) + ',');
}
fs.rmSync(dir, { recursive: true });
