'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');
const { plain } = require('../helpers/vm-loader');

// Loft polygons that are not horizontal: the wall triangles.
const WALLS = '(function (s) { return s.polygons.filter(function (p) { return Math.abs(p.plane.normal.z) < 1 - 1e-9; }).length; })';
const SQUARE = 'CAG.fromPointsNoCheck([[-10, -10], [10, -10], [10, 10], [-10, 10]])';

test('ring pairs are matched to their least common multiple, or resampled to 512 beyond 2048', () => {
  const e = evaluator();
  const walls = (bottom, top) => e.run(WALLS + '(' + bottom + '.loft(' + top + ', { height: 10 }))');
  assert.equal(walls(SQUARE, 'CAG.circle({ radius: 8, resolution: 32 })'), 2 * 32);
  assert.equal(walls('CAG.circle({ radius: 10, resolution: 6 })', 'CAG.circle({ radius: 8, resolution: 4 })'), 2 * 12);
  // 60 and 61 points: 3660 would be too many.
  assert.equal(walls('CAG.circle({ radius: 10, resolution: 60 })', 'CAG.circle({ radius: 8, resolution: 61 })'), 2 * 512);
});

test('lofted volumes: a shear keeps the prism volume, a frustum of squares has its formula', () => {
  const e = evaluator();
  const volume = (code) => round(e.volume(e.run(code)), 6);
  assert.equal(volume(SQUARE + '.loft(' + SQUARE + ', { height: 5, offsetX: 7, offsetY: -3 })'), 2000);
  const small = 'CAG.fromPointsNoCheck([[-5, -5], [5, -5], [5, 5], [-5, 5]])';
  assert.equal(volume(SQUARE + '.loft(' + small + ', { height: 6 })'), 2 * (400 + 100 + 200));
  assert.equal(volume(SQUARE + '.loft(' + small + ')'), round(10 / 3 * 700, 6));
});

function wallCount(e, solid) {
  e.ctx.__s = solid;
  return e.run(WALLS + '(__s)');
}

test('a tilted top turns about the X direction at the height', () => {
  const e = evaluator();
  const solid = e.run(SQUARE + '.loft(CAG.fromPointsNoCheck([[-5, 0], [5, 0], [5, 4], [-5, 4]]), { height: 10, rotate: 90 })');
  assert.deepEqual(e.bounds(solid, 9), [-10, -10, 0, 10, 10, 14]);
  e.ctx.__s = solid;
  const topYs = plain(e.run(`(function () {
    var ys = {};
    __s.polygons.forEach(function (p) { p.vertices.forEach(function (v) { if (v.pos.z > 1e-9) ys[Math.round(v.pos.y * 1e9) / 1e9 + 0] = true; }); });
    return Object.keys(ys);
  })()`));
  assert.deepEqual(topYs, ['0']);
});

test('unmatched rings are closed by fans; a top that cannot be traced falls back to walls from sides', () => {
  const e = evaluator();
  // Outer circle and hole onto one circle: the hole becomes a cone to the top centre.
  const ring = e.run(`CAG.circle({ radius: 10, resolution: 16 }).subtract(CAG.circle({ radius: 5, resolution: 16 }))
    .loft(CAG.circle({ radius: 10, resolution: 16 }), { height: 10 })`);
  const disc = (r) => 16 / 2 * r * r * Math.sin(2 * Math.PI / 16);
  assert.equal(round(e.volume(ring), 6), round(disc(10) * 10 - disc(5) * 10 / 3, 6));
  // One circle onto two: the smaller top ring is fanned from the bottom centroid.
  const two = e.run(`CAG.circle({ radius: 10, resolution: 16 }).loft(CAG.circle({ radius: 3, center: [-5, 0], resolution: 8 })
    .union(CAG.circle({ radius: 2, center: [5, 0], resolution: 8 })), { height: 4 })`);
  assert.equal(wallCount(e, two), 2 * 16 + 8);
  // Three sides of a square do not trace into a ring: each bottom side joins
  // the nearest of them.
  const open = e.run(`(function () {
    var p = [[0, 0], [4, 0], [4, 4], [0, 4]].map(function (q) { return new CAG.Vertex(new CSG.Vector2D(q[0], q[1])); });
    var top = CAG.fromSides([new CAG.Side(p[0], p[1]), new CAG.Side(p[1], p[2]), new CAG.Side(p[2], p[3])]);
    return CAG.fromPointsNoCheck([[0, 0], [4, 0], [4, 4], [0, 4]]).loft(top, { height: 2 });
  })()`);
  assert.equal(wallCount(e, open), 2 * 4);
});

test('nothing to loft: an empty outline or no height', () => {
  const e = evaluator();
  for (const code of [SQUARE + '.loft(new CAG(), {})', 'new CAG().loft(' + SQUARE + ', {})', SQUARE + '.loft(' + SQUARE + ', { height: 0 })',
    SQUARE + '.loft(null)']) {
    assert.equal(e.run(code + '.polygons.length'), 0, code);
  }
});

test('loft objects: unions of their outlines, walls hollowing inside or growing a shell outside', () => {
  const e = evaluator();
  const square = (vid, s, more) => Object.assign({ vid, type: 'rectangle', size: { x: s, y: s } }, more || {});
  e.setFile({ objects: [
    square('a', 20), square('b', 10, { move: { x: 10, y: 10 } }), square('t', 20),
    { vid: 'l', type: 'loft', bottom: ['a', 'b'], top: ['t', 'gone'], size: { height: 10 } },
    { vid: 'in', type: 'loft', bottom: ['t'], top: ['t'], size: { height: 10, wall: 2 } },
    { vid: 'out', type: 'loft', bottom: ['t'], top: ['t'], size: { height: 10, wall: -2 } },
    { vid: 'none', type: 'loft', bottom: ['a'], top: [] },
    { vid: 'deflt', type: 'loft', bottom: ['t'], top: ['t'] }
  ] });
  assert.deepEqual(e.bounds(e.build('l'), 9), [0, 0, 0, 20, 20, 10]);
  const tube = e.build('in');
  assert.equal(round(e.volume(tube), 6), (400 - 256) * 10);
  // Open at both ends: no face lies on the inner square's bottom.
  e.ctx.__s = tube;
  assert.equal(e.run('__s.polygons.some(function (p) { return Math.abs(p.plane.normal.z) > 0.5 && p.vertices.every(function (v) { return v.pos.x > 2.5 && v.pos.x < 17.5 && v.pos.y > 2.5 && v.pos.y < 17.5; }); })'), false);
  const shell = e.build('out', 32);
  assert.deepEqual(e.bounds(shell, 6), [-2, -2, 0, 22, 22, 10]);
  assert.ok(e.volume(shell) > (24 * 24 - 400 - 4) * 10 && e.volume(shell) < (24 * 24 - 400) * 10);
  assert.equal(e.isEmpty(e.build('none')), true);
  assert.equal(round(e.volume(e.build('deflt')), 6), 4000);
});
