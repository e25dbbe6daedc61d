'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');
const { plain } = require('../helpers/vm-loader');

const rect = (vid, x, y, more) => Object.assign({ vid, type: 'rectangle', size: { x, y } }, more || {});
const circle = (vid, d, more) => Object.assign({ vid, type: 'circle', size: { diameter: d, segments: 4 } }, more || {});

test('basic outlines: keys, fallbacks, empty sizes and 2D placement', () => {
  const e = evaluator();
  const cases = [
    { o: { type: 'rectangle' }, bounds: [0, 0, 100, 50], area: 5000 },
    { o: { type: 'rectangle', size: { width: 20, height: 5 } }, bounds: [0, 0, 20, 5] },
    { o: { type: 'rectangle', size: { x: null, height: 5 } }, bounds: [0, 0, 100, 5] },
    { o: { type: 'rectangle', size: { x: 0, y: 5 } }, empty: true },
    { o: { type: 'rectangle', size: { x: 10, y: 4 }, move: { x: 1, y: 2, rotate: 90 } }, bounds: [-3, 2, 1, 12] },
    { o: { type: 'circle', size: { segments: 4 } }, bounds: [-25, -25, 25, 25], area: 1250 },
    { o: { type: 'triangle2d' }, bounds: [0, 0, 100, 50], area: 2500 },
    { o: { type: 'triangle2d', size: { x: 10, y: 4, width: 5 } }, area: 30 },
    { o: { type: 'triangle2d', size: { x: 10, y: -1 } }, empty: true }
  ];
  cases.forEach((c, i) => {
    e.setFile({ objects: [Object.assign({ vid: 'o' }, c.o)] });
    const cag = e.build('o', 32, '2d');
    if (c.empty) return assert.equal(e.isEmpty(cag), true, 'case ' + i);
    if (c.bounds) assert.deepEqual(e.bounds(cag, 9), c.bounds, 'bounds of case ' + i);
    if (c.area) assert.equal(round(e.area(cag), 9), c.area, 'area of case ' + i);
  });
});

test('rounded corners use 32 segments for the object itself and the resolution as an operand', () => {
  const e = evaluator();
  e.setFile({ objects: [
    rect('r', 20, 10, { size: { x: 20, y: 10, corners: 3 } }),
    { vid: 'm', type: 'merge2d', union: ['r'] }
  ] });
  const sides = (vid, res) => e.run(`VEXA3D.csgOps(file, '${vid}', ${res}, '2d').sides.length`);
  assert.equal(sides('r', 8), sides('r', 64));
  assert.ok(sides('m', 64) > sides('m', 8));
});

test('merge2d: union less subtract within intersect; lists alone stand for their union', () => {
  const e = evaluator();
  e.setFile({ objects: [
    rect('a', 10, 10), rect('b', 10, 10, { move: { x: 5 } }), rect('h', 2, 2, { move: { x: 1, y: 1 } }),
    rect('i', 20, 5),
    { vid: 'full', type: 'merge2d', union: ['a', 'b'], subtract: ['h'], intersect: ['i'] },
    { vid: 'sub', type: 'merge2d', subtract: ['a', 'b'] },
    { vid: 'int', type: 'merge2d', intersect: ['a', 'h'] },
    { vid: 'none', type: 'merge2d', union: ['gone'] },
    { vid: 'loop', type: 'merge2d', union: ['a', 'loop'] }
  ] });
  assert.equal(round(e.area(e.build('full', 32, '2d')), 9), 75 - 4);
  assert.equal(round(e.area(e.build('sub', 32, '2d')), 9), 150);
  assert.equal(round(e.area(e.build('int', 32, '2d')), 9), 100);
  assert.equal(e.isEmpty(e.build('none', 32, '2d')), true);
  assert.equal(round(e.area(e.build('loop', 32, '2d')), 9), 100);
});

test('merge2d offset, scale and mirror; mirrored outer rings stay counter-clockwise', () => {
  const e = evaluator();
  e.setFile({ objects: [
    rect('a', 10, 10),
    { vid: 'grow', type: 'merge2d', union: ['a'], size: { offset: 1 } },
    { vid: 'scale', type: 'merge2d', union: ['a'], size: { scalex: 200, scaley: 50 } },
    { vid: 'my', type: 'merge2d', union: ['a'], size: { mirror: 'y' } },
    { vid: 'mx', type: 'merge2d', union: ['a'], size: { mirror: '=0' } }
  ] });
  assert.deepEqual(e.bounds(e.build('grow', 32, '2d'), 9), [-1, -1, 11, 11]);
  assert.deepEqual(e.bounds(e.build('scale', 32, '2d'), 9), [0, 0, 20, 5]);
  const mirrored = e.build('my', 32, '2d');
  assert.deepEqual(e.bounds(mirrored, 9), [0, -10, 10, 0]);
  assert.ok(e.area(mirrored) > 0);
  assert.ok(e.run('VEXA3D._ringArea2(' + JSON.stringify(e.rings(mirrored)[0]) + ')') > 0);
  assert.deepEqual(e.bounds(e.build('mx', 32, '2d'), 9), [0, 0, 10, 10]);
});

test('merge2d copies: radial turns by a/(n-1), grid and hex rows, one copy leaves the outline alone', () => {
  const e = evaluator();
  const dot = { vid: 'd', type: 'circle', size: { diameter: 2, segments: 4 }, move: { x: 10 } };
  const copies = (size) => {
    e.setFile({ objects: [dot, { vid: 'm', type: 'merge2d', union: ['d'], size }] });
    return e.build('m', 32, '2d');
  };
  // Six copies over 360 degrees: five distinct dots, the last on the first.
  const radial = copies({ copies: 'radial', copiesCount: 6, copiesDegree: 360 });
  assert.equal(round(e.area(radial), 6), 5 * 2);
  assert.equal(e.rings(radial).length, 5);
  // 0 and 180 degrees.
  assert.deepEqual(e.bounds(copies({ copies: 'radial', copiesCount: 2, copiesDegree: 180 }), 9), [-11, -1, 11, 1]);
  assert.deepEqual(e.bounds(copies({ copies: 'grid', copiesRows: 2, copiesColumns: 3, copiesX: 5, copiesY: 4 }), 9), [9, -1, 21, 5]);
  // Hex: the middle of three rows moves by half a column.
  const hex = copies({ copies: 'hex', copiesRows: 3, copiesColumns: 1, copiesX: 6, copiesY: 5 });
  const centres = e.rings(hex).map((r) => r.reduce((s, p) => [s[0] + p[0] / r.length, s[1] + p[1] / r.length], [0, 0]).map((v) => round(v, 9)));
  assert.deepEqual(centres.sort((a, b) => a[1] - b[1]), [[10, 0], [13, 5], [10, 10]]);
  assert.equal(round(e.area(copies({ copies: 'radial', copiesCount: 1 })), 9), 2);
});

test('multipolygons: nesting by depth, holes to the smallest enclosing outer ring, orientation restored', () => {
  const e = evaluator();
  const square = (x0, y0, s) => [[x0, y0], [x0 + s, y0], [x0 + s, y0 + s], [x0, y0 + s]];
  // An outer square with a hole holding an island.
  e.ctx.__mp = [[square(0, 0, 10), square(2, 2, 6).reverse()], [square(4, 4, 2)]];
  const cag = e.run('VEXA3D._fromMultiPolygon(__mp)');
  assert.equal(round(e.area(cag), 9), 100 - 36 + 4);
  const mp = plain(e.run('VEXA3D._toMultiPolygon(VEXA3D._fromMultiPolygon(__mp))'));
  assert.deepEqual(mp.map((p) => p.length).sort(), [1, 2]);
  const withHole = mp.find((p) => p.length === 2);
  assert.ok(e.run('VEXA3D._ringArea2(' + JSON.stringify(withHole[0]) + ')') > 0);
  assert.ok(e.run('VEXA3D._ringArea2(' + JSON.stringify(withHole[1]) + ')') < 0);
  // Clockwise input, repeated and closing points are cleaned up.
  e.ctx.__cw = [[[[0, 0], [0, 0], [0, 4], [4, 4], [4, 0], [0, 0]]]];
  assert.equal(round(e.run('VEXA3D._fromMultiPolygon(__cw).area()'), 9), 16);
  assert.deepEqual(plain(e.run('[VEXA3D._pointInRing(1, 1, [[0,0],[2,0],[2,2],[0,2]]), VEXA3D._pointInRing(3, 1, [[0,0],[2,0],[2,2],[0,2]])]')), [true, false]);
});

test('2D booleans agree with and without polygon-clipping', () => {
  const code = `(function () {
    var a = CAG.fromPointsNoCheck([[0, 0], [10, 0], [10, 10], [0, 10]]);
    var b = CAG.fromPointsNoCheck([[5, 5], [15, 5], [15, 15], [5, 15]]);
    return ['union', 'subtract', 'intersect', 'other'].map(function (op) { return VEXA3D._bool2d(op, a, [b]).area(); })
      .concat([VEXA3D._bool2d('subtract', a, []).area(), VEXA3D._bool2d('intersect', a, []).area()]);
  })()`;
  const withPC = evaluator();
  const without = evaluator({ withoutClipping: true });
  assert.equal(withPC.run('VEXA3D._hasPC'), true);
  assert.equal(without.run('VEXA3D._hasPC'), false);
  assert.deepEqual(plain(withPC.run(code)).map((v) => round(v, 9)), [175, 75, 25, 175, 100, 0]);
  // The kernel applies each list member in turn: an empty list leaves the outline as it is.
  assert.deepEqual(plain(without.run(code)).map((v) => round(v, 9)), [175, 75, 25, 175, 100, 100]);
});

test('offsets: growing, shrinking, and shrinking past the radius to nothing', () => {
  const e = evaluator();
  const cases = [
    { d: 0, area: 100 },
    { d: 1, bounds: [-1, -1, 11, 11] },
    { d: -2, bounds: [2, 2, 8, 8], area: 36 },
    { d: -5, empty: true },
    { d: -7, empty: true }
  ];
  cases.forEach((c) => {
    const cag = e.run(`VEXA3D._offsetCAG(CAG.fromPointsNoCheck([[0, 0], [10, 0], [10, 10], [0, 10]]), ${c.d}, 16)`);
    if (c.empty) return assert.equal(e.isEmpty(cag), true, 'offset ' + c.d);
    if (c.bounds) assert.deepEqual(e.bounds(cag, 6), c.bounds, 'offset ' + c.d);
    if (c.area) assert.equal(round(e.area(cag), 6), c.area, 'offset ' + c.d);
  });
  assert.equal(e.isEmpty(e.run('VEXA3D._offsetCAG(CAG.circle({ radius: 3, resolution: 16 }), -3, 16)')), true);
  assert.equal(e.run('VEXA3D._offsetCAG(null, 2, 16)'), null);
});

test('2D operands are placed outlines: 3D objects and missing references give nothing', () => {
  const e = evaluator();
  e.setFile({ objects: [
    rect('a', 10, 10, { move: { x: 5, y: 0, rotate: 90 } }),
    { vid: 'c', type: 'cube', size: { x: 1, y: 1, z: 1 } },
    { vid: 'm', type: 'merge2d', union: ['a', 'c', 'gone'] },
    { vid: 'n', type: 'merge2d', union: ['c'] }
  ] });
  assert.deepEqual(e.bounds(e.build('m', 32, '2d'), 9), [-5, 0, 5, 10]);
  assert.equal(e.isEmpty(e.build('n', 32, '2d')), true);
});
