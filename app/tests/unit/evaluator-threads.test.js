'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');
const { plain } = require('../helpers/vm-loader');

// Radii (distance from the Z axis) and heights of every vertex of a solid.
const RADII = `(function (s) {
  var r = [], z = [];
  s.polygons.forEach(function (p) { p.vertices.forEach(function (v) { r.push(Math.hypot(v.pos.x, v.pos.y)); z.push(v.pos.z); }); });
  return { rmin: Math.min.apply(null, r.filter(function (x) { return x > 1e-9; })), rmax: Math.max.apply(null, r),
    zmin: Math.min.apply(null, z), zmax: Math.max.apply(null, z),
    minor: r.filter(function (x) { return Math.abs(x - 2.066987298107781) < 1e-9; }).length };
})`;

test('thread sizes: a standard name overrides diameter and pitch, other texts keep them', () => {
  const e = evaluator();
  const cases = [
    { size: { standard: 'M8', diameter: 3, screw: 0.2 }, want: { diameter: 8, pitch: 1.25 } },
    { size: { standard: 'custom', diameter: '6.5', screw: '=1/2' }, want: { diameter: 6.5, pitch: 0.5 } },
    { size: { standard: '', diameter: 4, screw: 0.7 }, want: { diameter: 4, pitch: 0.7 } },
    { size: { standard: 'constructor', diameter: 4, screw: 0.7 }, want: { diameter: 4, pitch: 0.7 } },
    { size: {}, want: { diameter: 0, pitch: 0 } }
  ];
  for (const c of cases) {
    e.ctx.__o = { size: c.size };
    assert.deepEqual(plain(e.run('VEXA3D.threadSpec(__o, { objects: [] })')), c.want, JSON.stringify(c.size));
  }
  assert.deepEqual(plain(e.run('VEXA3D.THREAD_ISO_M.M20')), { diameter: 20, pitch: 2.5 });
});

test('an M5 screw of 20 mm lies between its caps at 0 and 20, from the minor to the major radius', () => {
  const e = evaluator();
  e.setFile({ objects: [{ vid: 's', type: 'thread', size: { standard: 'M5', height: 20 }, move: { z: 0 } }] });
  const m = plain(e.run(RADII + '(VEXA3D.csgOps(file, "s", 32))'));
  assert.equal(round(m.zmin, 9), 0);
  assert.equal(round(m.zmax, 9), 20);
  assert.equal(round(m.rmax, 9), 2.5);
  // The core wall stands at the minor radius 5 - 1.0825317547305482 * 0.8; the
  // inner profile edge at half of it (its chords, cut at the caps, a little less).
  assert.ok(m.minor > 0);
  const inner = 2.066987298107781 / 2;
  assert.ok(m.rmin <= inner + 1e-9 && m.rmin >= inner * Math.cos(Math.PI / 32) - 1e-9, String(m.rmin));
});

test('screw edge cases: resolution below 8 means 64, a too fine pitch is a plain cylinder, no size is nothing', () => {
  const e = evaluator();
  const count = (args) => e.run('CSG.threadMetric(' + args + ').polygons.length');
  assert.equal(count('5, 4, 0.8, 4'), count('5, 4, 0.8, 64'));
  assert.notEqual(count('5, 4, 0.8, 16'), count('5, 4, 0.8, 64'));
  // D <= 1.0825... * P: the nominal cylinder.
  const cyl = e.run('CSG.threadMetric(1, 3, 1, 16)');
  assert.deepEqual(e.bounds(cyl, 9), [-0.5, -0.5, 0, 0.5, 0.5, 3]);
  for (const args of ['0, 3, 1, 16', '5, 0, 0.8, 16', '5, 3, 0, 16', '5, -1, 0.8, 16']) assert.equal(count(args), 0, args);
  assert.equal(e.run('VEXA3D.createMetricScrew(5, 3, 0.8, 16).polygons.length > 0'), true);
});

test('the hole cutter: helix from z = 0 united with the core, teeth reaching about 3/4 pitch above', () => {
  const e = evaluator();
  const cutter = e.run('VEXA3D.threadSolid(5, 3, 0.8, 16)');
  const m = plain(e.run(RADII + '(VEXA3D.threadSolid(5, 3, 0.8, 16))'));
  assert.equal(round(m.zmin, 9), 0);
  assert.ok(m.zmax > 3 && m.zmax <= 3 + 0.6 + 1e-9, String(m.zmax));
  assert.equal(round(m.rmax, 9), 2.5);
  const v = e.volume(cutter);
  const r = 2.066987298107781;
  assert.ok(v > Math.PI * r * r * 3 * 0.95 && v < Math.PI * 2.5 * 2.5 * 3.6, String(v));
  // Too fine a pitch: the nominal cylinder.
  const plainHole = e.run('VEXA3D.threadSolid(1, 2, 1, 8)');
  assert.deepEqual(e.bounds(plainHole, 9), [-0.5, -0.5, 0, 0.5, 0.5, 2]);
  assert.equal(round(e.volume(plainHole), 9), round(2 * 8 * 0.5 * 0.25 * Math.sin(Math.PI / 4), 9));
});
