'use strict';
// The region an SVG drawing covers when its first shapes, a flag's field,
// cover most of its frame: what reaches the parts the field leaves open
// still counts, what lies on the field is not read. Judged against resvg.
const test = require('node:test');
const assert = require('node:assert/strict');
const { renderedArea } = require('../helpers/svg-oracle');
const { engraveContext } = require('../helpers/engrave');

const svg = (body) => '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10">' + body + '</svg>';

// A disc of radius r at (cx, cy) as path data of many arcs: long data,
// read only when its shape is asked for.
function disc(cx, cy, r, attrs) {
  let d = 'M' + (cx + r) + ' ' + cy;
  for (let k = 1; k <= 24; k++) {
    const t = 2 * Math.PI * k / 24;
    d += 'A' + r + ' ' + r + ' 0 0 1 ' + (cx + r * Math.cos(t)).toFixed(6) + ' ' + (cy + r * Math.sin(t)).toFixed(6);
  }
  return '<path ' + (attrs || '') + ' d="' + d + 'Z"/>';
}
const STRIPES = Array.from({ length: 13 }, (_, i) => '<rect y="' + (i * 10 / 13) + '" width="10" height="' + (10 / 13 + 0.01) + '"/>').join('');

// Drawing, and its area when known exactly (null: the renderer's alone).
const CASES = [
  ['a field over the frame, an emblem on it', '<rect width="10" height="10"/>' + disc(5, 5, 3, 'fill="red"'), 100],
  ['a field drawn after its emblem', disc(5, 5, 3) + '<rect width="10" height="10" fill="blue"/>', 100],
  ['a field of thirteen stripes', STRIPES + disc(5, 5, 4, 'stroke="black" stroke-width="1"'), 100],
  ['a field short of the frame by a strip, an emblem reaching into it', '<rect x="1" width="9" height="10"/>' + disc(1, 5, 2), null],
  ['a field short of the frame by a strip, an emblem on the field only', '<rect x="1" width="9" height="10"/>' + disc(5, 5, 2), 90],
  ['a stroke reaching the open strip', '<rect x="1" width="9" height="10"/>' +
    disc(5, 5, 3.5, 'fill="none" stroke="black" stroke-width="1"') + disc(3, 3, 2.5, 'fill="none" stroke="black" stroke-width="1"'), null],
  ['a field of two halves with a gap between', '<rect width="10" height="4.9"/><rect y="5.1" width="10" height="4.9"/>' + disc(5, 5, 1), null],
  ['a clipped field that leaves a strip open, a clipped emblem reaching into it', '<clipPath id="c"><rect x="0.5" width="10" height="10"/></clipPath>' +
    '<g clip-path="url(#c)"><rect width="10" height="10"/>' + disc(0, 5, 2) + disc(5, 5, 2, 'fill="red"') + '</g>', 95],
  ['a field under a transform, a hair short of the frame', '<g transform="scale(0.99999)"><rect width="10" height="10"/>' + disc(5, 5, 3) + '</g>', null],
  ['a long path used twice, at two scales', '<defs>' + disc(2, 2, 2, 'id="p"') + '</defs><use href="#p"/><use href="#p" transform="translate(5 5) scale(0.5)"/>' +
    '<rect x="9" y="9" width="1" height="1"/>', 4 * Math.PI + Math.PI + 1]
];

function reader() {
  const env = engraveContext();
  const S = env.E._svg;
  const read = [];
  const parse = S.parsePath;
  S.parsePath = function (d, tol) {
    read.push(d);
    return parse.call(this, d, tol);
  };
  const docOf = (text) => ({
    objects: [], attachments: [{ vid: 'a', filetype: 'image/svg+xml', filename: 's.svg', content: Buffer.from(text, 'utf8').toString('base64') }]
  });
  const outline = (text, size) => {
    const doc = docOf(text);
    return env.E.svgToCAG({ vid: 's', type: 'svg', svgVid: 'a', size }, doc, env.num(doc));
  };
  return { outline, area: (text) => outline(text, { x: 10, y: 10, keepRatio: false }).area(), read };
}

test('a field over most of the frame: the drawing fills what a viewer fills', () => {
  const page = reader();
  for (const [name, body, exact] of CASES) {
    const text = svg(body);
    const got = page.area(text);
    const want = renderedArea(text, 400);
    assert.ok(Math.abs(got - want) <= 0.02 * want, name + ': page ' + got + ', renderer ' + want);
    if (exact !== null) assert.ok(Math.abs(got - exact) <= 0.005 * exact, name + ': page ' + got + ', exact ' + exact);
  }
});

test('what lies on a field that covers the frame is not read, and a size edit reads nothing again', () => {
  const page = reader();
  const text = svg('<rect width="10" height="10"/>' + disc(5, 5, 3, 'fill="red"') + disc(2, 2, 1, 'stroke="white" stroke-width="0.5"'));
  const first = page.outline(text, { x: 100, y: 100 });
  assert.ok(Math.abs(first.area() - 10000) <= 1e-6 * 10000, 'the frame: ' + first.area());
  assert.deepEqual(page.read, [], 'no path data read');
  // Open the field by a strip: now the emblems are read, once each.
  const open = svg('<rect x="1" width="9" height="10"/>' + disc(5, 5, 3, 'fill="red"') + disc(1, 5, 1));
  const before = page.outline(open, { x: 120, y: 120 }).area();
  const reads = page.read.length;
  assert.equal(reads, 2, 'each emblem read once');
  // 120 and 150 mm have the same tolerance (a power of two).
  const wider = page.outline(open, { x: 150, y: 150 }).area();
  assert.equal(page.read.length, reads, 'a size edit within the tolerance\'s step reads nothing again');
  assert.ok(Math.abs(wider - before * 1.5625) <= 1e-9 * wider, 'the outline rescaled: ' + before + ' -> ' + wider);
});
