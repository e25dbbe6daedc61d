'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');

// An n-gon of circumradius r has the area n/2 r^2 sin(2 pi / n).
const ngon = (n, r) => n / 2 * r * r * Math.sin(2 * Math.PI / n);

test('lathe: profiles revolved about Z (x the radius, y the height), inner cuts removed', () => {
  const e = evaluator();
  e.setFile({ objects: [
    { vid: 'p', type: 'rectangle', size: { x: 5, y: 20 }, move: { x: 5 } },
    { vid: 'c', type: 'rectangle', size: { x: 10, y: 5 } },
    { vid: 'pipe', type: 'lathe', outcut: ['p'], innercuts: [], size: { segments: 8 } },
    { vid: 'cut', type: 'lathe', outcut: ['p'], innercuts: ['c', { vid: 'c' }], size: { segments: 8 } },
    { vid: 'res', type: 'lathe', outcut: ['p', 'cube', 'gone'] },
    { vid: 'cube', type: 'cube' },
    { vid: 'none', type: 'lathe', outcut: [{ vid: 'p' }] }
  ] });
  // 2 x 8 steps: a 16-gon ring from radius 5 to 10, 20 high.
  const pipe = e.build('pipe');
  assert.deepEqual(e.bounds(pipe, 9), [-10, -10, 0, 10, 10, 20]);
  assert.equal(round(e.volume(pipe), 6), round((ngon(16, 10) - ngon(16, 5)) * 20, 6));
  assert.equal(round(e.volume(e.build('cut')), 6), round((ngon(16, 10) - ngon(16, 5)) * 15, 6));
  // Without segments: twice the resolution.
  assert.equal(round(e.volume(e.build('res', 4)), 6), round((ngon(8, 10) - ngon(8, 5)) * 20, 6));
  assert.equal(e.isEmpty(e.build('none')), true);
});

test('twisted extrusion: the top turned counter-clockwise by the twist; no twist is a straight prism', () => {
  const e = evaluator();
  const bar = { vid: 'b', type: 'rectangle', size: { x: 10, y: 2 }, move: { x: 0, y: -1 } };
  e.setFile({ objects: [bar,
    { vid: 'w', type: 'extrudetwist', baseObjects: ['b'], size: { height: 6, twist: 90, slices: 3 } },
    { vid: 's', type: 'extrudetwist', baseObjects: ['b'], size: { height: 6, twist: 0 } },
    { vid: 'd', type: 'extrudetwist', baseObjects: ['b'] },
    { vid: 'n', type: 'extrudetwist', baseObjects: ['gone'] }
  ] });
  const twisted = e.build('w');
  e.ctx.__s = twisted;
  // Turned by 90 degrees the bar's top section spans x = -1 to 1, y = 0 to 10.
  const top = e.run('(function () { var xs = [], ys = []; __s.polygons.forEach(function (p) { p.vertices.forEach(function (v) { if (Math.abs(v.pos.z - 6) < 1e-9) { xs.push(v.pos.x); ys.push(v.pos.y); } }); }); return [Math.min.apply(null, xs), Math.min.apply(null, ys), Math.max.apply(null, xs), Math.max.apply(null, ys)]; })()');
  assert.deepEqual(Array.from(top).map((v) => round(v, 9)), [-1, 0, 1, 10]);
  assert.equal(round(e.volume(e.build('s')), 6), 120);
  assert.deepEqual(e.bounds(e.build('d'), 9), [0, -1, 0, 10, 1, 10]);
  assert.equal(e.isEmpty(e.build('n')), true);
});
