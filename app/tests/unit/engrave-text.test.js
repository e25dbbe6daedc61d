'use strict';
// Text objects to glyph outlines: layout (lines, alignment, spacing), the
// built-in font and font attachments, and the failures that give nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const opentype = require('opentype.js');
const { fontBase64 } = require('../../tools/default-font');
const { engraveContext, ringsOf, outlineBounds, bounds, near } = require('../helpers/engrave');

const FONT = fontBase64();
const font = (() => {
  const b = Buffer.from(FONT, 'base64');
  return opentype.parse(b.buffer.slice(b.byteOffset, b.byteOffset + b.length));
})();
const adv = (ch, size) => font.charToGlyph(ch).advanceWidth * (size || 10) / font.unitsPerEm;

const env = engraveContext();
const doc = { objects: [], attachments: [] };
const text = (content, more) => ({ vid: 't', type: 'text', fontVid: '', text: Object.assign({ content }, more || {}) });
const outline = (o, d) => env.E.textToCAG(o, d || doc, env.num(d || doc));

// The rings of an outline grouped by line (baseline every `advance` mm).
function lineBounds(cag, advance) {
  const lines = [];
  for (const r of ringsOf(cag)) {
    const b = bounds(r.pts);
    const i = Math.floor(b.minY / advance);
    lines[i] = lines[i] ? bounds([[lines[i].minX, lines[i].minY], [lines[i].maxX, lines[i].maxY], [b.minX, b.minY], [b.maxX, b.maxY]]) : b;
  }
  return lines;
}

test('the frame: y points down, the first baseline at the ascender, x from 0', () => {
  const cag = outline(text('A'));
  const b = outlineBounds(cag);
  const y0 = font.ascender * 10 / font.unitsPerEm;
  assert.ok(near(b.maxY, y0, 0.02), 'A sits on the baseline ' + y0 + ': ' + JSON.stringify(b));
  assert.ok(b.minY > 0 && b.minY < y0 / 2, 'its top lies near y = 0');
  assert.ok(b.minX >= 0 && b.maxX <= adv('A'));
  // Twice the font size doubles every measure.
  const big = outlineBounds(outline(text('A', { fontSize: '={{p}}*2' }), { objects: [{ vid: 'p', type: 'parameter', value: { value: 10 } }] }));
  for (const k of ['minX', 'maxX', 'minY', 'maxY']) assert.ok(near(big[k], 2 * b[k], 1e-6), k);
});

test('an empty text gives nothing; a missing one reads "Text"', () => {
  assert.equal(outline(text('')).sides.length, 0);
  const missing = outline({ vid: 't', type: 'text' });
  const nulled = outline(text(null));
  const spelled = outline(text('Text'));
  assert.ok(spelled.sides.length > 0);
  assert.ok(near(missing.area(), spelled.area()) && near(nulled.area(), spelled.area()));
});

test('centred lines: the narrower line is shifted by half the difference, one line advance apart', () => {
  const advance = 10 * 1.2;
  const widthA = adv('A');
  const widthBB = 2 * adv('B') + font.getKerningValue(font.charToGlyph('B'), font.charToGlyph('B')) * 10 / font.unitsPerEm;
  const left = lineBounds(outline(text('A\nBB')), advance);
  for (const align of ['center', '|left|*center|right']) {
    const centred = lineBounds(outline(text('A\nBB', { align })), advance);
    assert.ok(near(centred[0].minX - left[0].minX, (widthBB - widthA) / 2, 1e-6), align);
    assert.ok(near(centred[1].minX, left[1].minX, 1e-6), 'the widest line stays: ' + align);
  }
  const right = lineBounds(outline(text('A\nBB', { align: 'right' })), advance);
  assert.ok(near(right[0].minX - left[0].minX, widthBB - widthA, 1e-6));
  // The same glyph one line lower lies exactly one line advance lower.
  const two = lineBounds(outline(text('B\nB', { lineHeight: 1.5 })), 15);
  assert.ok(near(two[1].minY - two[0].minY, 15, 1e-6) && near(two[1].minX, two[0].minX, 1e-9));
});

test('letter spacing widens a line once between each pair of glyphs, not after the last', () => {
  const advance = 12;
  const plain = lineBounds(outline(text('AB\nA', { align: 'center' })), advance);
  const spaced = lineBounds(outline(text('AB\nA', { align: 'center', letterSpacing: 1 })), advance);
  // AB grows by exactly 1 mm; the single A line grows by nothing.
  assert.ok(near(spaced[0].maxX - plain[0].maxX, 1, 1e-6));
  assert.ok(near(spaced[1].minX - plain[1].minX, 0.5, 1e-6), String(spaced[1].minX - plain[1].minX));
});

test('the built-in font is the one that ships: Orbitron Black, 1000 units per em, umlauts and kerning', () => {
  // The page's own copy, as the engraving module parses it.
  const b = Buffer.from(env.E.defaultFontBase64, 'base64');
  const shipped = opentype.parse(b.buffer.slice(b.byteOffset, b.byteOffset + b.length));
  assert.deepEqual([shipped.names.fontFamily.en, shipped.tables.os2.usWeightClass, shipped.unitsPerEm, shipped.ascender, shipped.descender],
    ['Orbitron Black', 900, 1000, 1011, -243]);
  // German letters have glyphs of their own: Tür is T, ü and r side by side.
  for (const ch of ['ä', 'ö', 'ü', 'Ä', 'Ö', 'Ü', 'ß', '€']) assert.notEqual(shipped.charToGlyph(ch).index, 0, ch);
  const tuer = outlineBounds(outline(text('Tür')));
  assert.ok(near(tuer.maxX - outlineBounds(outline(text('Tr'))).maxX, adv('ü'), 0.02), 'the ü takes its own advance');
  // Pairs are kerned: T before o sits closer than their advances.
  const k = shipped.getKerningValue(shipped.charToGlyph('T'), shipped.charToGlyph('o'));
  assert.ok(k < 0);
  const o = (s) => outlineBounds(outline(text(s)));
  assert.ok(near(o('To').maxX - o('o').maxX, adv('T') + k * 10 / 1000, 0.02), 'the o starts one kerned advance after the T');
});

test('characters the built-in font lacks vanish without a gap', () => {
  const ab = outline(text('AB'));
  for (const s of ['A^B', 'A\u4e2dB', '^AB^']) {
    const cag = outline(text(s));
    assert.deepEqual(outlineBounds(cag), outlineBounds(ab), s);
    assert.ok(near(cag.area(), ab.area()), s);
  }
});

test('overlapping glyphs merge; the counter of an O stays a hole', () => {
  const o = ringsOf(outline(text('O')));
  assert.equal(o.length, 2);
  assert.equal(o.filter((r) => r.area < 0).length, 1, 'one hole');
  const single = outline(text('O')).area();
  const merged = outline(text('OO', { letterSpacing: -2 }));
  const rings = ringsOf(merged);
  assert.deepEqual([rings.filter((r) => r.area > 0).length, rings.filter((r) => r.area < 0).length], [1, 2]);
  assert.ok(merged.area() < 2 * single - 0.1, 'the overlap counts once');
});

test('a font attachment is used; a broken one falls back to the built-in font', () => {
  const withFont = (content) => ({ objects: [], attachments: [{ vid: 'f1', filetype: 'font/ttf', filename: 'o.woff', content }] });
  const o = Object.assign(text('A^B'), { fontVid: 'f1' });
  // The attached copy draws its missing-glyph box.
  const attached = outlineBounds(outline(o, withFont(FONT)));
  const builtIn = outlineBounds(outline(text('A^B')));
  assert.ok(near(attached.maxX - builtIn.maxX, adv('^'), 1e-6), JSON.stringify([attached, builtIn]));
  for (const broken of ['AAAA', 'kein base64!', null]) {
    const { E, errors, num } = engraveContext();
    const d = withFont(broken);
    const cag = E.textToCAG(o, d, num(d));
    assert.deepEqual(outlineBounds(cag), builtIn, String(broken));
    assert.equal(errors.length, 1);
    assert.match(errors[0], /^engrave: Font-Parse-Fehler, nutze Standard-Font/);
  }
  // Only font attachments count.
  const notFont = { objects: [], attachments: [{ vid: 'f1', filetype: 'image/png', content: 'AAAA' }] };
  const { E, errors, num } = engraveContext();
  assert.ok(E.textToCAG(o, notFont, num(notFont)).sides.length > 0);
  assert.deepEqual(errors, []);
});

test('without opentype.js or any font the outline is empty, with a console error', () => {
  const a = engraveContext();
  a.ctx.opentype = undefined;
  assert.equal(a.E.textToCAG(text('A'), doc, a.num()).sides.length, 0);
  assert.deepEqual(a.errors, ['engrave: opentype.js nicht geladen']);
  const b = engraveContext();
  b.E.defaultFontBase64 = 'AAAA';
  assert.equal(b.E.textToCAG(text('A'), doc, b.num()).sides.length, 0);
  assert.deepEqual(b.errors, ['[engrave] text: NO font available for vid=t']);
});
