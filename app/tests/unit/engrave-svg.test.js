'use strict';
// The SVG reader: markup to shapes, path data, transforms, the frame and
// the scaling into an svg object's size.
const test = require('node:test');
const assert = require('node:assert/strict');
const { engraveContext, ringsOf, outlineBounds, bounds, near } = require('../helpers/engrave');

const env = engraveContext();
const S = env.E._svg;
const plain = (v) => JSON.parse(JSON.stringify(v));

function docWith(svgText, filetype) {
  return { objects: [], attachments: [{ vid: 'a', filetype: filetype || 'image/svg+xml', filename: 's.svg', content: Buffer.from(svgText, 'latin1').toString('base64') }] };
}
function svgOutline(svgText, size) {
  const d = docWith(svgText);
  return env.E.svgToCAG({ vid: 's', type: 'svg', svgVid: 'a', size: size || {} }, d, env.num(d));
}
const wrap = (body, attrs) => '<svg xmlns="http://www.w3.org/2000/svg" ' + (attrs || 'viewBox="0 0 100 100"') + '>' + body + '</svg>';
const rounded = (b) => Object.fromEntries(Object.entries(b).map(([k, v]) => [k, Math.round(v * 1e6) / 1e6]));

test('the drawing is scaled into size.x by size.y, y up, from the view box\'s lower left corner', () => {
  const full = '<rect x="0" y="0" width="10" height="20"/>';
  const cases = [
    ['keepRatio', wrap(full, 'viewBox="0 0 10 20"'), { x: 100, y: 100 }, { minX: 0, maxX: 50, minY: 0, maxY: 100 }],
    ['keepRatio false', wrap(full, 'viewBox="0 0 10 20"'), { x: 100, y: 100, keepRatio: false }, { minX: 0, maxX: 100, minY: 0, maxY: 100 }],
    ['keepRatio as text stays on', wrap(full, 'viewBox="0 0 10 20"'), { x: 100, y: 100, keepRatio: 'false' }, { minX: 0, maxX: 50, minY: 0, maxY: 100 }],
    ['sizes missing: 100 each', wrap(full, 'viewBox="0,0,10,20"'), {}, { minX: 0, maxX: 50, minY: 0, maxY: 100 }],
    ['width in mm, no view box', wrap('<rect width="50" height="10"/>', 'width="50mm" height="25mm"'), { x: 100, y: 100 }, { minX: 0, maxX: 100, minY: 30, maxY: 50 }],
    ['no size at all: 100 by 100 units', wrap('<rect width="50" height="50"/>', ''), { x: 10, y: 10 }, { minX: 0, maxX: 5, minY: 5, maxY: 10 }],
    ['view box offset', wrap('<rect x="10" y="10" width="5" height="5"/>', 'viewBox="10 10 10 10"'), { x: 10, y: 10 }, { minX: 0, maxX: 5, minY: 5, maxY: 10 }],
    ['a view box of zero width counts as none', wrap(full, 'viewBox="0 0 0 20" width="20" height="20"'), { x: 20, y: 20 }, { minX: 0, maxX: 10, minY: 0, maxY: 20 }]
  ];
  for (const [name, svg, size, want] of cases) {
    assert.deepEqual(rounded(outlineBounds(svgOutline(svg, size))), want, name);
  }
});

test('rectangles, rounded rectangles, circles, ellipses and polygons', () => {
  const one = (markup) => plain([].concat(...S.collect(S.scan(markup).children[0], [1, 0, 0, 1, 0, 0], []).map((s) => s.rings)));
  assert.deepEqual(one('<rect x="1" y="2" width="3" height="4"/>'), [[[1, 2], [4, 2], [4, 6], [1, 6]]]);
  // A line has no inside, and no stroke unless one is given.
  for (const bad of ['<rect width="0" height="4"/>', '<circle r="0"/>', '<ellipse rx="2"/>', '<polygon points="0 0 1 1"/>', '<line x2="5" y2="5"/>', '<polyline points="0 0 5 0"/>']) {
    assert.deepEqual(one(bad), [], bad);
  }
  // A filled polyline fills like a polygon.
  assert.deepEqual(one('<polyline points="0 0 5 0 5 5"/>'), [[[0, 0], [5, 0], [5, 5]]]);
  // rx alone rounds both directions; rx beyond half the width is cut to it.
  for (const [markup, rx, ry] of [['<rect width="20" height="20" rx="5"/>', 5, 5], ['<rect width="20" height="40" ry="30"/>', 10, 20], ['<rect width="8" height="20" rx="6" ry="3"/>', 4, 3]]) {
    const [ring] = one(markup);
    const b = bounds(ring);
    assert.deepEqual([b.minX, b.maxX, b.minY, b.maxY].map((v) => Math.round(v * 1e9) / 1e9), [0, Number(markup.match(/width="(\d+)/)[1]), 0, Number(markup.match(/height="(\d+)/)[1])], markup);
    const has = (x, y) => ring.some((p) => near(p[0], x, 1e-9) && near(p[1], y, 1e-9));
    assert.ok(has(rx, 0) && has(0, ry), markup + ': the arcs meet the edges ' + rx + ' and ' + ry + ' from the corner');
    // The corner arc's 45 degree point, 6 segments of 15 degrees per corner.
    assert.ok(has(rx - rx * Math.SQRT1_2, ry - ry * Math.SQRT1_2), markup);
  }
  // Without a tolerance, circles and ellipses get 16 points.
  const circle = (r) => one('<circle cx="5" cy="5" r="' + r + '"/>')[0];
  assert.equal(circle(2).length, 16);
  assert.equal(circle(100).length, 16);
  assert.deepEqual(circle(2)[0], [7, 5]);
  assert.equal(one('<ellipse rx="40" ry="3"/>')[0].length, 16);
  assert.deepEqual(one('<polygon points="0,0 10,0 10 10 5"/>'), [[[0, 0], [10, 0], [10, 10]]]);
});

test('path data: subpaths, relative commands, curves and arcs', () => {
  // Data after a fault is not read, as viewers draw it.
  const cases = [
    ['M0 0 L10 0 L10 10 Z L0 10 L0 0 Z', [{ points: [[0, 0], [10, 0], [10, 10]], closed: true }, { points: [[0, 0], [0, 10], [0, 0]], closed: true }]],
    ['M0 0 L10 0 L10 10', [{ points: [[0, 0], [10, 0], [10, 10]], closed: false }]],
    ['m1 1 h10 v10 h-10 z m5 0 l1 0 1 1z', [{ points: [[1, 1], [11, 1], [11, 11], [1, 11]], closed: true }, { points: [[6, 1], [7, 1], [8, 2]], closed: true }]],
    ['M0 0 10 0 10 10z', [{ points: [[0, 0], [10, 0], [10, 10]], closed: true }]],
    ['M0,0L1e1,0L+10-10z', [{ points: [[0, 0], [10, 0], [10, -10]], closed: true }]],
    ['M0 0 L1 0 L1 1 Z 5 5 L 9 9 Z', [{ points: [[0, 0], [1, 0], [1, 1]], closed: true }]],
    ['5 5 M0 0 L1 0 L1 1 Z', []],
    ['M0 0 L1 0 M5 5 L6 5 L6 6 Z', [{ points: [[0, 0], [1, 0]], closed: false }, { points: [[5, 5], [6, 5], [6, 6]], closed: true }]],
    ['M0 0 L1 0 L1 1 # L0 1 Z', [{ points: [[0, 0], [1, 0], [1, 1]], closed: false }]],
    ['M0 0 L1 0 L1 1 L0 1e Z', [{ points: [[0, 0], [1, 0], [1, 1]], closed: false }]],
    ['M0 0 A0 5 0 0 1 4 0 L4 4', [{ points: [[0, 0], [4, 0], [4, 4]], closed: false }]]
  ];
  for (const [d, want] of cases) assert.deepEqual(plain(S.parsePath(d)), want, d);

  // A half circle from (0,0) to (10,0) through (5, -5) with the sweep flag,
  // (5, 5) without; radii too small grow to fit. Every point lies on the
  // circle, every chord within the tolerance of it.
  const tol = 0.01;
  for (const [d, side] of [['M0 0 A5 5 0 0 1 10 0', -1], ['M0 0 A5 5 0 0 0 10 0', 1], ['M0 0 A1 1 0 0 1 10 0', -1], ['M0 0 a5 5 0 0 1 10 0', -1],
    ['M0 0a5 5 0 0110 0', -1], ['M0 0a5 5 0 0010 0', 1]]) {
    const pts = S.parsePath(d, tol)[0].points;
    assert.deepEqual(plain(pts[pts.length - 1]).map((v) => Math.round(v * 1e9) / 1e9 + 0), [10, 0], d);
    for (let i = 1; i < pts.length; i++) {
      const mid = [(pts[i][0] + pts[i - 1][0]) / 2, (pts[i][1] + pts[i - 1][1]) / 2];
      // Arcs become cubics first, which stray by 3e-4 of the radius.
      assert.ok(near(Math.hypot(pts[i][0] - 5, pts[i][1]), 5, 2e-3), d + ': ' + pts[i]);
      assert.ok(5 - Math.hypot(mid[0] - 5, mid[1]) <= tol + 2e-3, d + ': chord ' + i);
      assert.ok(Math.sign(pts[i][1]) === side || i === pts.length - 1, d + ': side');
    }
  }
  // The large-arc flag picks the long way round a 5 unit circle.
  const across = (d) => S.parsePath(d, tol)[0].points.length;
  assert.ok(across('M0 0 A5 5 0 1 1 5 5') > 2 * across('M0 0 A5 5 0 0 1 5 5'));
  // The two flags may stand without separators; so may a flag and a number.
  assert.deepEqual(plain(S.parsePath('M0 0a5 5 0 1010 0', tol)), plain(S.parsePath('M0 0 a5 5 0 1 0 10 0', tol)));
  assert.deepEqual(plain(S.parsePath('M0 0a5 5 0 10-10 0', tol)), plain(S.parsePath('M0 0 a5 5 0 1 0 -10 0', tol)));

  // S reflects the last cubic control point, T the last quadratic one;
  // without a curve before them they start from the current point.
  const cubic = S.parsePath('M0 0 C0 10 10 10 10 0 S20 -10 20 0')[0].points;
  const n = cubic.length;
  assert.ok(near(cubic[(n - 1) / 2][1], 0, 1e-9) && cubic[3][1] > 0 && cubic[n - 4][1] < 0);
  const symmetric = (pts) => pts.every((p, i) => near(p[0] + pts[pts.length - 1 - i][0], 20, 1e-9) && near(p[1], -pts[pts.length - 1 - i][1], 1e-9));
  assert.ok(symmetric(cubic), 'S mirrors C');
  assert.ok(symmetric(S.parsePath('M0 0 Q5 10 10 0 T20 0')[0].points), 'T mirrors Q');
  const straight = S.parsePath('M0 0 T10 0')[0].points;
  assert.ok(straight.every((p) => p[1] === 0));
});

test('transforms: each function as written, the rightmost first, nested in their elements', () => {
  const pt = (t, p) => plain(S.apply(S.parseTransform(t), p)).map((v) => Math.round(v * 1e9) / 1e9);
  const cases = [
    ['matrix(0 1 -1 0 0 0)', [1, 0], [0, 1]],
    ['matrix(0,1,-1,0,0,0)', [2, 3], [-3, 2]],
    ['translate(5)', [1, 1], [6, 1]],
    ['translate(5, 2) scale(2)', [1, 1], [7, 4]],
    ['scale(2) translate(5, 2)', [1, 1], [12, 6]],
    ['scale(2 3)', [1, 1], [2, 3]],
    ['rotate(90)', [1, 0], [0, 1]],
    ['rotate(90 5 5)', [5, 0], [10, 5]],
    ['skewX(45)', [0, 1], [1, 1]],
    ['skewY(45)', [1, 0], [1, 1]],
    ['matrix(2)', [1, 1], [2, 1]],
    ['bogus(3) translate(x 1)', [0, 0], [0, 1]],
    ['', [4, 4], [4, 4]]
  ];
  for (const [t, p, want] of cases) assert.deepEqual(pt(t, p), want, t);
  const root = S.scan(wrap('<g transform="translate(10 0)"><rect transform="scale(2)" width="1" height="1"/></g>')).children[0];
  assert.deepEqual(plain(S.collect(root, [1, 0, 0, 1, 0, 0], [])), [{ rule: 'nonzero', rings: [[[10, 0], [12, 0], [12, 2], [10, 2]]] }]);
  // A turned square keeps its size.
  const turned = svgOutline(wrap('<rect x="10" y="0" width="20" height="10" transform="matrix(0 1 -1 0 0 0)"/>', 'viewBox="-50 -50 100 100"'), { x: 100, y: 100 });
  const b = rounded(outlineBounds(turned));
  assert.deepEqual([b.maxX - b.minX, b.maxY - b.minY], [10, 20]);
});

test('markup: comments, CDATA, declarations and shapes anywhere below the root', () => {
  const shapes = (markup) => S.collect(S.scan(markup).children.find((e) => e.tag === 'svg') || { attrs: {}, children: [] }, [1, 0, 0, 1, 0, 0], []).length;
  const cases = [
    ['<?xml version="1.0"?><!DOCTYPE svg><svg><!-- <rect width="1" height="1"/> --><rect width="1" height="1"/></svg>', 1],
    // What defs, clipPath, mask and symbol hold is drawn only where it is used.
    ['<svg><![CDATA[ <rect width="1" height="1"/> ]]><defs><circle r="3"/></defs><g><g><rect width="1" height="1"/></g></g></svg>', 1],
    ['<svg><clipPath><rect width="1" height="1"/></clipPath><mask><circle r="1"/></mask><symbol><polygon points="0 0 1 0 1 1"/></symbol></svg>', 0],
    ['<svg><text>hi</text><use href="#x"/><image width="5" height="5"/></svg>', 0],
    ['<SVG><RECT WIDTH="1" height="1"/></SVG>', 0],
    ['<svg><rect width="1" height="1"/><rect width="2" height="2"', 1],
    ['<svg><rect title="a > b" width=\'1\' height="1"></rect></svg>', 1]
  ];
  for (const [markup, n] of cases) assert.equal(shapes(markup), n, markup);
  // The first svg element, depth first, is the root.
  const r = S.scan('<html><body><svg id="a"><svg id="b"/></svg></body></html>');
  assert.equal(r.children[0].children[0].children[0].attrs.id, 'a');
});

test('a shape drawn over another covers it; a subpath inside another is a hole; overlapping shapes merge', () => {
  // A viewer paints the circle over the square: nothing is cut out.
  const covered = svgOutline(wrap('<rect width="100" height="100"/><circle cx="50" cy="50" r="20"/>'), { x: 100, y: 100 });
  assert.equal(ringsOf(covered).length, 1);
  assert.ok(near(covered.area(), 10000, 1e-6));
  // A circle run against the square's direction is a hole under either
  // rule; one run with it only under even-odd.
  const against = 'M0 0H100V100H0Z M50 30A20 20 0 1 0 50 70A20 20 0 1 0 50 30Z';
  const along = 'M0 0H100V100H0Z M50 30A20 20 0 1 1 50 70A20 20 0 1 1 50 30Z';
  for (const [name, path, area] of [['against', '<path d="' + against + '"/>', 10000 - 400 * Math.PI],
    ['against, even-odd', '<path fill-rule="evenodd" d="' + against + '"/>', 10000 - 400 * Math.PI],
    ['along', '<path d="' + along + '"/>', 10000],
    ['along, even-odd from the group', '<g fill-rule="evenodd"><path d="' + along + '"/></g>', 10000 - 400 * Math.PI],
    ['along, even-odd set back', '<g fill-rule="evenodd"><path fill-rule="nonzero" d="' + along + '"/></g>', 10000]]) {
    const ringed = svgOutline(wrap(path), { x: 100, y: 100 });
    assert.ok(Math.abs(ringed.area() - area) < 2, name + ': ' + ringed.area());
    assert.equal(ringsOf(ringed).length, area < 10000 ? 2 : 1, name);
  }
  const merged = svgOutline(wrap('<rect width="20" height="20"/><rect x="10" y="-5" width="20" height="20"/>', 'viewBox="-50 -50 100 100"'), { x: 100, y: 100 });
  assert.equal(ringsOf(merged).length, 1);
  assert.ok(near(merged.area(), 400 + 400 - 150, 1e-6));
});

test('nothing readable gives the empty outline without an error', () => {
  const object = { vid: 's', type: 'svg', svgVid: 'a', size: {} };
  const ok = wrap('<rect width="10" height="10"/>');
  const cases = [
    ['no attachment', { objects: [], attachments: [] }],
    ['another file type', docWith(ok, 'image/png')],
    ['no content', { attachments: [{ vid: 'a', filetype: 'image/svg+xml', content: '' }] }],
    ['not base64', { attachments: [{ vid: 'a', filetype: 'image/svg+xml', content: '%%%' }] }],
    ['no svg element', docWith('<html><rect width="10" height="10"/></html>')],
    ['no shapes', docWith(wrap('<text>Hallo</text>'))],
    ['not even markup', docWith('\u0000\u0001 garbage')]
  ];
  for (const [name, d] of cases) {
    const { E, errors, num } = engraveContext();
    assert.equal(E.svgToCAG(object, d, num(d)).sides.length, 0, name);
    assert.deepEqual(errors, [], name);
  }
  // Text that is not UTF-8 is read byte by byte.
  const latin = docWith(wrap('<rect id="caf\u00e9" width="10" height="10"/>'));
  assert.ok(env.E.svgToCAG(object, latin, env.num(latin)).sides.length > 0);
  assert.equal(env.E.svgToCAG({ svgVid: 'a' }, undefined, env.num()).sides.length, 0);
});

test('circles get as many points as keep their area, at least 16, whatever their size', () => {
  const shapes = (svg) => {
    const d = docWith(svg);
    return env.E._svgShapes({ vid: 's', type: 'svg', svgVid: 'a', size: {} }, d, env.num(d)).shapes;
  };
  // Chords stray at most 1/1000 of the radius (71 points a circle), or
  // 0.01 mm of the printed object when that is more (here 100 mm wide: as
  // a power of two, 1/128 of a unit).
  const cases = [
    ['small and large in one drawing', wrap('<circle cx="50" cy="50" r="2"/><circle cx="50" cy="50" r="40"/>'), [36, 71]],
    ['a million units', wrap('<circle cx="1e6" cy="1e6" r="1e6"/>', 'viewBox="0 0 2e6 2e6"'), [71]],
    ['a dot far below the frame\'s tolerance', wrap('<circle r="1e3"/>', 'viewBox="0 0 1e9 1e9"'), [16]],
    ['near the frame\'s tolerance', wrap('<circle r="0.5"/>'), [18]],
    ['below it', wrap('<circle r="0.1"/>'), [16]],
    ['a transform that shrinks', wrap('<g transform="scale(0.0001)"><ellipse cx="0" cy="0" rx="1e5" ry="10"/></g>'), [71]],
    ['a radius past any plate', wrap('<circle r="1e300"/>'), [71]],
    ['rounded corners in sixes', wrap('<rect width="50" height="50" rx="10"/>'), [2 + 4 * 19]]
  ];
  for (const [name, svg, want] of cases) assert.deepEqual(plain(shapes(svg).map((s) => s.rings[0].length)), want, name);
  // A disc 4 mm wide loses no more than a band of 0.01 mm along its rim.
  const disc = svgOutline(wrap('<circle cx="50" cy="50" r="2"/>'));
  assert.ok(Math.abs(disc.area() - Math.PI * 4) <= 2 * Math.PI * 2 * 0.01, String(disc.area()));
});

test('long tags scan in one pass and keep their attributes', () => {
  const run = 'a'.repeat(1 << 20);
  const cases = [
    ['a megabyte name run', '<svg><rect ' + run + ' width="1" height="1"/></svg>', { width: '1', height: '1' }],
    ['a megabyte of unclosed values', '<svg><rect ' + '\'x="'.repeat(1 << 18) + '\' width="1" height="1"/></svg>', { width: '1', height: '1' }],
    ['a megabyte of spaces before "="', '<svg><rect width' + ' '.repeat(1 << 20) + '="2" height="1"/></svg>', { width: '2', height: '1' }],
    ['values with the other quote and ">"', '<svg><rect title=\'say "hi" > bye\' width="1" height=\'3\'/></svg>', { title: 'say "hi" > bye', width: '1', height: '3' }]
  ];
  for (const [name, markup, want] of cases) {
    const rect = S.scan(markup).children[0].children[0];
    for (const [k, v] of Object.entries(want)) assert.equal(rect.attrs[k], v, name + ': ' + k);
  }
  // Functions without their ")" end the transform, without a search each.
  assert.deepEqual(plain(S.parseTransform('translate(1 2) ' + 'rotate('.repeat(1 << 17))), [1, 0, 0, 1, 1, 2]);
});

test('copies of copies end: a use refers to itself, a chain of uses multiplies', () => {
  // Ten uses of the level below on each of eight levels would be 10^8
  // squares; the reading stops at its budget and still gives an outline.
  let defs = '<rect id="l0" width="1" height="1"/>';
  for (let i = 1; i <= 8; i++) {
    defs += '<g id="l' + i + '">' + Array.from({ length: 10 }, () => '<use href="#l' + (i - 1) + '"/>').join('') + '</g>';
  }
  const cases = [
    ['itself', '<g id="a"><rect width="10" height="10"/><use href="#a"/></g>', 100],
    ['each other', '<defs><g id="a"><use href="#b"/><rect width="4" height="4"/></g><g id="b"><use href="#a"/></g></defs><use href="#a"/>', 16],
    ['ten to the eighth', '<defs>' + defs + '</defs><use href="#l8"/>', 1]
  ];
  for (const [name, body, area] of cases) {
    const cag = svgOutline(wrap(body, 'viewBox="0 0 10 10"'), { x: 10, y: 10 });
    assert.ok(near(cag.area(), area, 1e-6), name + ': ' + cag.area());
  }
});
