'use strict';
// The SVG reader against a reference renderer (resvg): the area of the
// outline is what a viewer fills, for small drawings of each rule and for
// a sample of a real icon set.
const test = require('node:test');
const assert = require('node:assert/strict');
const { renderedArea, pageReader, octiconSample, compare } = require('../helpers/svg-oracle');

const pageArea = pageReader();
const svg = (body, box) => '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="' + (box || '0 0 10 10') + '">' + body + '</svg>';
const path = (d, attrs) => '<path ' + (attrs ? attrs + ' ' : '') + 'd="' + d + '"/>';
const HEART = 'M5 9C5 9 0 6 0 3C0 1 1.5 0 2.75 0C4 0 5 1 5 2C5 1 6 0 7.25 0C8.5 0 10 1 10 3C10 6 5 9 5 9Z';

// Area a viewer fills (null: the renderer's alone), by rule.
const CASES = [
  // Every subpath of a filled path is filled, closed or not.
  ['open square', path('M0 0H10V10H0'), 100],
  ['two open subpaths', path('M0 0H4V4H0M6 0H10V4H6'), 32],
  ['an open curve', path('M0 10C0 0 10 0 10 10'), null],
  ['closed, then open', path('M0 0H4V4H0Z M6 6H10V10'), 24],
  // Rings nest by containment, whatever their order, and the fill rule
  // decides what is filled.
  ['the hole first', path('M2 2V8H8V2Z M0 0H10V10H0Z'), 64],
  ['an island in the hole, listed first', path('M4 4H6V6H4Z M2 2V8H8V2Z M0 0H10V10H0Z'), 68],
  ['inner ring along the outer: nonzero fills it', path('M2 2H8V8H2Z M0 0H10V10H0Z'), 100],
  ['inner ring along the outer: even-odd does not', path('M2 2H8V8H2Z M0 0H10V10H0Z', 'fill-rule="evenodd"'), 64],
  ['the rule from the group', '<g fill-rule="evenodd">' + path('M2 2H8V8H2Z M0 0H10V10H0Z') + '</g>', 64],
  ['overlapping blades, nonzero', path('M0 0H6V6H0Z M3 3H9V9H3Z'), 63],
  ['overlapping blades, even-odd', path('M0 0H6V6H0Z M3 3H9V9H3Z', 'fill-rule="evenodd"'), 54],
  ['a star in one ring, nonzero', '<polygon points="5,0 8,9 0,3.5 10,3.5 2,9"/>', null],
  ['a path drawn twice, to the last digit', path('M0 0H10V10H0Z M2 2V8H8V2Z M0.000000000000001 0H10V10H0Z M2 2.000000000000001V8H8V2Z'), 64],
  ['separate shapes cover each other', '<rect width="10" height="10"/><rect x="2" y="2" width="6" height="6"/>', 100],
  // Arc flags are single digits and need no separators.
  ['arc flags packed with the end point', path('M0 5a5 5 0 1010 0a5 5 0 10-10 0z'), 25 * Math.PI],
  ['arc flags packed, sweep set', path('M0 5a5 5 0 0110 0z'), 12.5 * Math.PI],
  ['arc flags packed after commas', path('M0 5a5,5,0,1,1,10,0a5,5,0,1,1-10,0z'), 25 * Math.PI],
  // Curves flattened to a tolerance keep their area.
  ['a heart of cubics', path(HEART), null],
  ['a disc of quadratics', path('M10 5Q10 10 5 10T0 5T5 0T10 5Z'), null],
  ['a circle element', '<circle cx="5" cy="5" r="5"/>', 25 * Math.PI],
  ['a small circle element', '<circle cx="1" cy="1" r="0.5"/>', 0.25 * Math.PI],
  ['a rounded rectangle', '<rect width="10" height="6" rx="3"/>', 24 + 9 * Math.PI],
  // Nothing is drawn outside the frame.
  ['a square past the frame', path('M-5 -5H5V5H-5Z'), 25],
  // Data after a fault is not drawn, what came before is.
  ['a fault after a square', path('M0 0H5V5H0Z M6 6 L7 x 9 9'), 25],
  // What is not painted adds nothing.
  ['a frame without fill or stroke', '<path stroke="none" d="M0 0h10v10H0z" fill="none"/><rect x="2" y="2" width="4" height="4"/>', 16],
  ['transparent in every way', '<rect width="10" height="10" opacity="0"/><rect width="9" height="9" fill-opacity="0"/>' +
    '<rect width="8" height="8" fill="rgba(0,0,0,0)"/><rect width="7" height="7" fill="transparent"/><rect width="6" height="6" style="fill:none"/>' +
    '<rect x="8" y="8" width="2" height="2"/>', 4],
  ['hidden, and a child shown again', '<g visibility="hidden"><rect width="10" height="10"/><rect width="2" height="2" visibility="visible"/></g>' +
    '<g style="display:none"><rect width="10" height="10"/></g><rect x="5" y="5" width="1" height="1" style="visibility:hidden"/>', 4],
  ['a sheet by tag, class and id', '<style>rect { fill: none } .on { fill: red } #off { display: none }</style>' +
    '<rect width="10" height="10"/><rect class="x on" width="3" height="3"/><rect id="off" class="on" width="10" height="10"/>', 9],
  ['the fill rule in a style attribute', path('M2 2H8V8H2Z M0 0H10V10H0Z', 'style="fill-rule:evenodd"'), 64],
  ['defs, clipPath, mask and symbol are not drawn where they stand', '<defs><rect width="10" height="10"/></defs>' +
    '<clipPath id="k"><rect width="10" height="10"/></clipPath><mask id="m"><rect width="10" height="10" fill="white"/></mask>' +
    '<symbol id="s"><rect width="10" height="10"/></symbol><rect width="1" height="1"/>', 1],
  // Clip paths cut what they are given to.
  ['a clip path', '<clipPath id="c"><rect width="5" height="10"/></clipPath><circle cx="5" cy="5" r="5" clip-path="url(#c)"/>', 12.5 * Math.PI],
  ['a clip path on a group, by its clip rule', '<clipPath id="c"><path clip-rule="evenodd" d="M0 0H10V10H0Z M2 2H8V8H2Z"/></clipPath>' +
    '<g clip-path="url(#c)"><rect width="10" height="5"/><rect y="5" width="10" height="5"/></g>', 64],
  ['a clip path in the box of its element', '<clipPath id="b" clipPathUnits="objectBoundingBox"><rect width="0.5" height="1"/></clipPath>' +
    '<rect x="2" y="2" width="6" height="4" clip-path="url(#b)"/>', 12],
  // use draws its target at its place, with its transform and its style.
  ['use, placed and transformed', '<defs><rect id="r" width="2" height="2"/></defs><use href="#r" x="1" y="1"/>' +
    '<use xlink:href="#r" transform="translate(5 5) scale(2)"/>', 20],
  ['use of a symbol with its view box', '<symbol id="s" viewBox="0 0 2 2"><rect width="2" height="2"/></symbol><use href="#s" width="4" height="4"/>', 16],
  ['use hands its stroke down', '<defs><rect id="q" width="4" height="4"/></defs><use href="#q" x="3" y="3" fill="none" stroke="black" stroke-width="2"/>', 32],
  // Lines, polylines, nested viewports, percentages.
  ['a filled polyline fills like a polygon', '<polyline points="0 0 10 0 10 10"/>', 50],
  ['a nested svg with its own view box, clipped to it', '<svg x="2" y="2" width="4" height="4" viewBox="0 0 1 1"><rect width="2" height="2"/></svg>', 16],
  ['a nested svg that lets its overflow show', '<svg x="2" y="2" width="4" height="4" viewBox="0 0 1 1" overflow="visible"><rect width="2" height="2"/></svg>', 64],
  ['sizes in percent', '<rect width="50%" height="50%"/><circle cx="75%" cy="75%" r="10%"/>', 25 + Math.PI],
  // Strokes: width with the transform, caps, joins.
  ['a stroked circle', '<circle cx="5" cy="5" r="3" fill="none" stroke="black"/>', 6 * Math.PI],
  ['a stroked open curve, round caps', path('M1 8C1 1 9 1 9 8', 'fill="none" stroke="#000" stroke-width="1.5" stroke-linecap="round"'), null],
  ['a two-point line', '<line x1="1" y1="5" x2="9" y2="5" stroke="black" stroke-width="2"/>', 16],
  ['a two-point line, square caps', '<line x1="1" y1="5" x2="9" y2="5" stroke="black" stroke-width="2" stroke-linecap="square"/>', 20],
  ['a two-point line, round caps', '<line x1="1" y1="5" x2="9" y2="5" stroke="black" stroke-width="2" stroke-linecap="round"/>', 16 + Math.PI],
  ['stroke width through a stretching transform', '<g transform="scale(2 1)"><line x1="1" y1="2" x2="4" y2="2" stroke="black" stroke-width="2"/>' +
    '<line x1="2" y1="4" x2="2" y2="9" stroke="black" stroke-width="1"/></g>', 12 + 10],
  ['a miter join', path('M2 2H8V8', 'fill="none" stroke="black" stroke-width="2"'), null],
  ['a round join', path('M2 2H8V8', 'fill="none" stroke="black" stroke-width="2" stroke-linejoin="round"'), null],
  ['a sharp corner past the miter limit', path('M1 1L9 5L1 9', 'fill="none" stroke="black" stroke-width="1" stroke-miterlimit="2"'), null],
  ['a stroke over its own fill', '<rect x="2" y="2" width="6" height="6" stroke="black" stroke-width="2"/>', 64],
  // Shapes within filled rectangles add nothing; those that reach out do.
  ['a stroke that reaches out of a filled square', '<rect x="2" y="2" width="6" height="6"/><circle cx="5" cy="5" r="3" fill="none" stroke="black" stroke-width="2"/>', null],
  ['a disc half out of a filled square', '<rect width="6" height="6"/><circle cx="6" cy="3" r="2"/>', 36 + 2 * Math.PI],
  ['stripes that fill the frame, a clipped emblem inside', '<clipPath id="f"><rect width="10" height="10"/></clipPath><g clip-path="url(#f)">' +
    '<rect width="10" height="5"/><rect y="5" width="10" height="5"/><circle cx="5" cy="5" r="3" stroke="red" stroke-width="9"/></g>', 100],
  ['a clipped square inside an open one, and one reaching out', '<rect width="4" height="4"/><clipPath id="h"><rect width="10" height="10"/></clipPath>' +
    '<g clip-path="url(#h)"><rect x="1" y="1" width="2" height="2"/><rect x="3" y="3" width="3" height="3"/></g>', 16 + 9 - 1]
];

test('small drawings fill what a viewer fills', () => {
  for (const [name, body, exact] of CASES) {
    const text = svg(body);
    const got = pageArea(text);
    const want = renderedArea(text, 300);
    assert.ok(Math.abs(got - want) <= 0.02 * want, name + ': page ' + got + ', renderer ' + want);
    if (exact !== null) assert.ok(Math.abs(got - exact) <= 0.005 * exact, name + ': page ' + got + ', exact ' + exact);
  }
});

test('curves keep their area within 0.5 %, drawn small or large', () => {
  for (const [name, body] of [['heart', path(HEART)], ['disc', path('M10 5Q10 10 5 10T0 5T5 0T10 5Z')],
    ['packed arcs', path('M0 5a5 5 0 1010 0a5 5 0 10-10 0z')]]) {
    const want = renderedArea(svg(body), 800);
    for (const k of [1, 0.001, 1000]) {
      const box = '0 0 ' + 10 * k + ' ' + 10 * k;
      const got = pageArea(svg('<g transform="scale(' + k + ')">' + body + '</g>', box)) / (k * k);
      assert.ok(Math.abs(got - want) <= 0.005 * want, name + ' in ' + box + ': page ' + got + ', renderer ' + want);
    }
  }
});

test('a sample of a real icon set: at least 98 % within 2 % of the renderer', (t) => {
  const rows = compare(octiconSample(150), 128);
  const misses = rows.filter((r) => !(Math.abs(r.diff) <= 0.02));
  const within = rows.length - misses.length;
  t.diagnostic('octicons: ' + within + ' of ' + rows.length + ' within 2 %' +
    misses.map((r) => '; ' + r.name + ' ' + (100 * r.diff).toFixed(1) + ' %').join(''));
  assert.ok(within >= 0.98 * rows.length, within + ' of ' + rows.length + misses.map((r) => '\n  ' + r.name + ' ' + r.diff));
  assert.ok(rows.every((r) => r.got > 0), 'every icon gives an outline');
});
