'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');

test('primitive solids: bounds and volumes, with size floors for missing keys', () => {
  const e = evaluator();
  const cases = [
    { o: { type: 'cube', size: { x: 10, y: 20, z: 5 } }, bounds: [0, 0, 0, 10, 20, 5], volume: 1000 },
    { o: { type: 'cube' }, bounds: [0, 0, 0, 0.0001, 0.0001, 0.0001] },
    // A tapered box of a frustum's volume: h/3 (A + a + sqrt(A a)).
    { o: { type: 'cube', size: { x: 10, y: 10, z: 6, offset: 2.5 } }, bounds: [0, 0, 0, 10, 10, 6], volume: 2 * (100 + 25 + 50) },
    { o: { type: 'cylinder', size: { diameter: 10, height: 4, segments: 4 } }, bounds: [-5, -5, 0, 5, 5, 4], volume: 4 * 50 },
    // Tapering by the whole diameter is a cone; more keeps the top radius 0.
    { o: { type: 'cylinder', size: { diameter: 10, height: 3, tapering: 10, segments: 4 } }, volume: 50 },
    { o: { type: 'cylinder', size: { diameter: 10, height: 3, tapering: 30, segments: 4 } }, volume: 50 },
    { o: { type: 'cone', size: { diameter: 10, height: 3, segments: 4 } }, bounds: [-5, -5, 0, 5, 5, 3] },
    { o: { type: 'sphere', size: { diameter: 8 } }, bounds: [-4, -4, -4, 4, 4, 4] },
    { o: { type: 'torus', size: { majorDiameter: 20, tubeDiameter: 4 } }, bounds: [-12, -12, -2, 12, 12, 2] },
    { o: { type: 'triangle', size: { width: 10, height: 5, depth: 2 } }, bounds: [0, 0, 0, 10, 2, 5], volume: 50 },
    { o: { type: 'triangle' }, bounds: [0, 0, 0, 0.0001, 0.0001, 0.0001] }
  ];
  cases.forEach((c, i) => {
    e.setFile({ objects: [Object.assign({ vid: 'o' }, c.o)] });
    const solid = e.build('o');
    if (c.bounds) assert.deepEqual(e.bounds(solid), c.bounds, 'bounds of case ' + i);
    if (c.volume !== undefined) assert.equal(round(e.volume(solid), 6), c.volume, 'volume of case ' + i);
    assert.ok(e.volume(solid) > 0, 'outward faces in case ' + i);
  });
});

test('a tapered cube keeps a 0.004 mm sliver of its smaller side when the offset is too large', () => {
  const e = evaluator();
  e.setFile({ objects: [{ vid: 'o', type: 'cube', size: { x: 10, y: 20, z: 5, offset: 7 } }] });
  const top = e.run(`(function () {
    var xs = [], ys = [];
    VEXA3D.csgOps(file, 'o').polygons.forEach(function (p) {
      p.vertices.forEach(function (v) { if (Math.abs(v.pos.z - 5) < 1e-9) { xs.push(v.pos.x); ys.push(v.pos.y); } });
    });
    return [Math.max.apply(null, xs) - Math.min.apply(null, xs), Math.max.apply(null, ys) - Math.min.apply(null, ys)];
  })()`);
  assert.deepEqual(Array.from(top).map((v) => round(v, 9)), [0.004, 10.004]);
});

test('the torus and the cylinder use the resolution unless the cylinder has its own segments', () => {
  const e = evaluator();
  e.setFile({ objects: [
    { vid: 't', type: 'torus', size: { majorDiameter: 20, tubeDiameter: 4 } },
    { vid: 'c', type: 'cylinder', size: { diameter: 4, height: 1 } },
    { vid: 's', type: 'cylinder', size: { diameter: 4, height: 1, segments: 7 } }
  ] });
  // The true torus has 2 pi^2 R r^2; its polygon form comes closer with more segments.
  const exact = 2 * Math.PI * Math.PI * 10 * 4;
  const coarse = e.volume(e.build('t', 8)), fine = e.volume(e.build('t', 64));
  assert.ok(coarse < fine && fine < exact && fine > 0.99 * exact, coarse + ' / ' + fine);
  assert.equal(e.run("VEXA3D.csgOps(file, 'c', 12).polygons.length"), 36);
  assert.equal(e.run("VEXA3D.csgOps(file, 's', 12).polygons.length"), 21);
});
