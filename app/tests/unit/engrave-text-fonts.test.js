'use strict';
// Text objects with font attachments as real files come: glyphs drawn as
// contours over each other, features and outlines opentype.js cannot read,
// files that are no font. Each row's area is FreeType's (Pillow) for the
// same fixture font, printed by tests/helpers/font-areas-table.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const { engraveContext, ringsOf } = require('../helpers/engrave');
const { makeFont, brokenGlyphFont, CHAINING_LIGA } = require('../helpers/fonts');

const probe = makeFont();
const woff2 = Buffer.concat([Buffer.from('wOF2'), probe.subarray(4)]);

const FREETYPE = {
  'two contours over each other': 38.000,
  'a counter': 33.000,
  'a disc of curves': 28.287,
  'glyphs set over each other': 21.000,
  'an unreadable ligature feature': 71.000,
  'a glyph that cannot be read': 59.630,
  'the built-in font': 59.929
};

const ROWS = [
  // name, font file (null: none), text, letter spacing, area (by FreeType's row), notes
  ['two contours over each other', probe, 'X', 0, 'two contours over each other', []],
  ['a counter', probe, 'O', 0, 'a counter', []],
  ['a disc of curves', probe, 'D', 0, 'a disc of curves', []],
  ['glyphs set over each other', probe, 'II', -3, 'glyphs set over each other', []],
  ['an unreadable ligature feature', makeFont(CHAINING_LIGA), 'XO', 0, 'an unreadable ligature feature',
    [{ code: 'featuresSkipped', tags: ['liga'] }]],
  ['a glyph that cannot be read', brokenGlyphFont('X'), 'OX', 0, 'a glyph that cannot be read',
    [{ code: 'glyphsUnreadable', chars: 'X' }]],
  ['a truncated file', probe.subarray(0, probe.length >> 1), 'XO', 0, 'the built-in font', [{ code: 'fontUnreadable' }]],
  ['a WOFF2 file named .ttf', woff2, 'XO', 0, 'the built-in font', [{ code: 'fontUnreadable' }]],
  ['a character the font lacks', probe, 'XZ', 0, 'two contours over each other', [{ code: 'glyphsMissing', chars: 'Z' }]],
  ['a character the built-in font lacks', null, 'X\u4e2dO', 0, 'the built-in font', [{ code: 'glyphsMissing', chars: '\u4e2d' }]]
];

function docWith(bytes) {
  return {
    objects: [],
    attachments: bytes ? [{ vid: 'f', filetype: 'font/ttf', filename: 'probe.ttf', content: Buffer.from(bytes).toString('base64') }] : []
  };
}
const textObject = (content, spacing) => ({ vid: 't', type: 'text', fontVid: 'f', text: { content, fontSize: 10, letterSpacing: spacing } });

test('text outlines cover what FreeType fills, and say what they could not read', () => {
  for (const [name, bytes, content, spacing, area, notes] of ROWS) {
    const { E, num } = engraveContext();
    const d = docWith(bytes);
    const o = textObject(content, spacing);
    const got = E.textToCAG(o, d, num(d)).area();
    const want = FREETYPE[area];
    assert.ok(Math.abs(got - want) <= 0.003 * want, name + ': ' + got.toFixed(3) + ' mm² against ' + want);
    assert.deepEqual(JSON.parse(JSON.stringify(E.textNotes(o, d, num(d)))), notes, name);
  }
});

test('a glyph over another unites with it: one outline, the counter of each O a hole', () => {
  const { E, num } = engraveContext();
  const d = docWith(probe);
  // O is 6 mm wide in an 8 mm advance: at -3 mm the second overlaps the first by 1 mm.
  const cag = E.textToCAG(textObject('OO', -3), d, num(d));
  const rings = ringsOf(cag).map((r) => (r.area < 0 ? 'hole' : 'outer'));
  assert.deepEqual(rings.sort(), ['hole', 'hole', 'outer']);
  assert.ok(Math.abs(cag.area() - (2 * FREETYPE['a counter'] - 7)) < 1e-6, String(cag.area()));
});
