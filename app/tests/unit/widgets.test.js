'use strict';
// The colour widget's conversions and the SVG text of a 2D outline.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('../helpers/vm-loader');

const V = load(['vexa-utils', 'vexa-widgets', 'vexa-svg-outline']).VEXA3D;
const CI = V.colorinput;

test('colour text from hue, lightness, opacity and saturation', () => {
  const cases = [
    [[0, 50, 1, 100], '#ff0000'],
    [[120, 25, 0.5, 100], '#00800080'],
    [[360, 50, 1, 100], '#ff0000'],
    [[0, 50, 0, 100], '#ff000000'],
    [[204, 53, 1, 70], '#3398db'],
    [[240, 50, 1], '#0000ff'],
    // Full greyness: a grey of the lightness whatever the hue.
    [[0, 40, 1, 0], '#666666'],
    [[300, 40, 1, 0], '#666666']
  ];
  for (const [args, want] of cases) assert.equal(CI.colorToHex(...args), want, JSON.stringify(args));
});

test('colour text back to the model; unreadable texts give black', () => {
  const cases = [
    ['#3498db', { h: 204, l: 53, a: 1, s: 70 }, '#3398db'],
    ['#ffa500ff', { h: 39, l: 50, a: 1, s: 100 }, '#ffa600'],
    ['#888', { h: 0, l: 53, a: 1, s: 0 }, '#878787'],
    ['#FF000080', { h: 0, l: 50, a: 128 / 255, s: 100 }, '#ff000080'],
    ['#f008', { h: 0, l: 50, a: 136 / 255, s: 100 }, '#ff000088'],
    ['#12345', { h: 0, l: 0, a: 1, s: 0 }, '#000000'],
    ['xyz', { h: 0, l: 0, a: 1, s: 0 }, '#000000'],
    ['#12345g', { h: 0, l: 0, a: 1, s: 0 }, '#000000'],
    ['', { h: 0, l: 0, a: 1, s: 0 }, '#000000']
  ];
  for (const [text, model, back] of cases) {
    const c = CI.hexToColor(text);
    assert.deepEqual({ h: c.h, l: c.l, a: c.a, s: c.s }, model, text);
    assert.equal(CI.colorToHex(c.h, c.l, c.a, c.s), back, text + ' written back');
  }
});

test('widgets generated again with the same handler share its entry', () => {
  const onchange = () => {};
  const other = () => {};
  const ids = [];
  const before = CI.handlerCount();
  for (let i = 0; i < 50; i++) ids.push(CI.generate('--ui-border', '#d2d2d7', 'ui border', 'pagecolorsetter', onchange).match(/data-handler="(\w+)"/)[1]);
  const second = CI.generate('k', '#fff', 'k', 'v', other).match(/data-handler="(\w+)"/)[1];
  assert.equal(new Set(ids).size, 1);
  assert.notEqual(second, ids[0]);
  assert.equal(CI.handlerCount() - before, 2);
  assert.doesNotMatch(CI.generate('k', '#fff', 'k', 'v'), /data-handler/, 'the inspector handler needs no entry');
});

test('slider backgrounds carry only numbers taken from the model', () => {
  const bg = CI.backgrounds(CI.hexToColor('#3498db'));
  assert.equal(bg.light, 'linear-gradient(to left, transparent 0%, #fff 5%, hsl(204, 70%, 50%) 50%, #000 95%, transparent 100%)');
  assert.equal(bg.grey, 'linear-gradient(to right, hsl(204, 100%, 53%) 0%, grey 88%, transparent 100%)');
});

function rectangleEdges(x0, y0, x1, y1) {
  const p = [[x0, y0], [x1, y0], [x1, y1], [x0, y1]];
  return p.map((a, i) => [a, p[(i + 1) % 4]]);
}

test('SVG of a 10 x 5 rectangle, mirrored in y and sized in millimetres', () => {
  const svg = V.svgOutline.svgText(rectangleEdges(0, 0, 10, 5), '#ff0000');
  assert.equal(svg, '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0.0000 -5.0000 10.0000 5.0000" width="10.0000mm" height="5.0000mm"' +
    ' fill="#ff0000" fill-rule="evenodd"><path d="M 0.00000 0.00000L 10.00000 0.00000 L 10.00000 -5.00000 L 0.00000 -5.00000 Z"/></svg>');
});

test('SVG loops are traced from edges in any order; a hole is its own loop', () => {
  const outer = rectangleEdges(0, 0, 10, 10);
  const hole = rectangleEdges(6, 6, 4, 4);
  const edges = [outer[2], hole[1], outer[0], hole[3], outer[3], hole[0], outer[1], hole[2]];
  assert.equal(V.svgOutline.pathData(edges),
    'M 10.00000 -10.00000L 0.00000 -10.00000 L 0.00000 0.00000 L 10.00000 0.00000 Z ' +
    'M 4.00000 -6.00000L 4.00000 -4.00000 L 6.00000 -4.00000 L 6.00000 -6.00000 Z');
  // An open chain ends where no edge continues.
  assert.equal(V.svgOutline.pathData([[[0, 0], [1, 0]], [[1, 0], [1, 1]]]), 'M 0.00000 0.00000L 1.00000 0.00000 L 1.00000 -1.00000 Z');
});

test('the SVG fill is the object colour when it is a colour, else the default', () => {
  const cases = [
    [{ color: { color: '#12ab34ff' } }, '#12ab34'],
    [{ color: { color: '#abc' } }, '#abc'],
    [{ color: { color: 'red" onload="x' } }, '#3498db'],
    [{ color: { color: '#12" x="' } }, '#3498db'],
    [{ color: 'red' }, '#3498db'],
    [{}, '#3498db']
  ];
  for (const [obj, want] of cases) assert.equal(V.svgOutline.fillOf(obj), want, JSON.stringify(obj));
  assert.match(V.svgOutline.svgText(rectangleEdges(0, 0, 1, 1), '"><x'), /fill="#3498db"/);
});
