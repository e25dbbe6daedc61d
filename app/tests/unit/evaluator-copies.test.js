'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');

const box = { vid: 'a', type: 'cube', size: { x: 2, y: 1, z: 1 } };

// How many 5 mm bands along an axis hold faces: each copy of the 2 mm box
// lies in a band of its own.
function bandCount(e, solid, axis) {
  e.ctx.__s = solid;
  return e.run(`(function () {
    var groups = {};
    __s.polygons.forEach(function (p) {
      var c = p.vertices.reduce(function (s, v) { return s + v.pos.${axis}; }, 0) / p.vertices.length;
      var key = Math.floor(c / 5);
      groups[key] = groups[key] || [];
      groups[key].push(p);
    });
    return Object.keys(groups).length;
  })()`);
}

test('grids: rows and columns of copies at their spacing, older names and keys, hexagonal row shift', () => {
  const e = evaluator();
  const cases = [
    { o: { type: 'rectangularGrid', grid: { rows: 2, columns: 3, x: 10, y: 5 } }, bounds: [0, 0, 0, 22, 6, 1], volume: 12 },
    { o: { type: 'rectangularGrid', grid: { rows: 1, columns: 2, x: 0, width: 4 } }, bounds: [0, 0, 0, 6, 1, 1], volume: 4 },
    { o: { type: 'rectangularGrid', grid: { rows: 2, columns: 1, y: '', length: 3 } }, bounds: [0, 0, 0, 2, 4, 1], volume: 4 },
    { o: { type: 'grid', grid: { rows: 1, columns: 2, width: 4 } }, bounds: [0, 0, 0, 2, 1, 1], volume: 2 },
    // 2.5 columns are three.
    { o: { type: 'rectangularGrid', grid: { rows: 1, columns: 2.5, x: 10 } }, bounds: [0, 0, 0, 22, 1, 1], volume: 6 },
    { o: { type: 'rectangularGrid', grid: { rows: 0, columns: 3, x: 10 } }, empty: true },
    // Two rows of three, dx 10: the second row at x = 5, 15, 25.
    { o: { type: 'hexagonalGrid', grid: { rows: 2, columns: 3, x: 10, y: 10 } }, bounds: [0, 0, 0, 27, 11, 1], volume: 12 }
  ];
  cases.forEach((c, i) => {
    e.setFile({ objects: [box, Object.assign({ vid: 'g', baseObjects: ['a'] }, c.o)] });
    const solid = e.build('g');
    if (c.empty) return assert.equal(e.isEmpty(solid), true, 'case ' + i);
    assert.deepEqual(e.bounds(solid, 9), c.bounds, 'case ' + i);
    assert.equal(round(e.volume(solid), 6), c.volume, 'case ' + i);
  });
  e.setFile({ objects: [box, { vid: 'g', type: 'hexagonalGrid', baseObjects: ['a'], grid: { rows: 2, columns: 3, x: 10, y: 10 } }] });
  assert.equal(bandCount(e, e.build('g'), 'x'), 6);
});

test('radial arrays turn copies by a/(n-1) and raise them; older arrays move copies around a circle', () => {
  const e = evaluator();
  const arm = { vid: 'a', type: 'cube', size: { x: 10, y: 0.5, z: 1 } };
  // Four copies over 90 degrees: 0, 30, 60 and 90; the last points along +Y.
  e.setFile({ objects: [arm, { vid: 'r', type: 'radialArray', baseObjects: ['a'], grid: { instanceCount: 4, degree: 90, height: 3 } }] });
  const radial = e.build('r');
  const b = e.bounds(radial, 6);
  assert.equal(b[4], 10);
  assert.equal(b[5], 4);
  e.ctx.__s = radial;
  const angles = e.run(`(function () {
    var seen = {};
    __s.polygons.forEach(function (p) { p.vertices.forEach(function (v) {
      if (Math.hypot(v.pos.x, v.pos.y) > 9.99 && Math.hypot(v.pos.x, v.pos.y) < 10.001) seen[Math.round(Math.atan2(v.pos.y, v.pos.x) * 180 / Math.PI) + '@' + Math.round(v.pos.z)] = 1;
    }); });
    return Object.keys(seen).sort().join(' ');
  })()`);
  assert.equal(angles, '0@0 0@1 30@1 30@2 60@2 60@3 90@3 90@4');
  e.setFile({ objects: [box, { vid: 'r', type: 'radialArray', baseObjects: ['a'], grid: { count: 0, instanceCount: 1 } },
    { vid: 'z', type: 'radialArray', baseObjects: ['a'], grid: { count: -1 } },
    { vid: 'old', type: 'array', baseObjects: ['a'], array: { count: 3, angle: 180, radius: 10 } }] });
  assert.deepEqual(e.bounds(e.build('r'), 9), [0, 0, 0, 2, 1, 1]);
  assert.equal(e.isEmpty(e.build('z')), true);
  // Moved to 0, 90 and 180 degrees on the circle, not turned.
  assert.deepEqual(e.bounds(e.build('old'), 9), [-10, 0, 0, 12, 11, 1]);
  assert.equal(round(e.volume(e.build('old')), 6), 6);
});

test('stretch scales in percent (a missing group is 100, a missing member 0); mirror across an axis plane', () => {
  const e = evaluator();
  const cases = [
    { o: { type: 'stretch', scale: { x: 200, y: 50, z: 300 } }, bounds: [0, 0, 0, 4, 0.5, 3] },
    { o: { type: 'stretch' }, bounds: [0, 0, 0, 2, 1, 1] },
    { o: { type: 'stretch', scale: { x: 100, y: 100 } }, bounds: [0, 0, 0, 2, 1, 0] },
    { o: { type: 'mirror' }, bounds: [-2, 0, 0, 0, 1, 1] },
    { o: { type: 'mirror', mirror: { axis: 'Y', offset: 50 } }, bounds: [0, -1, 0, 2, 0, 1] },
    { o: { type: 'mirror', mirror: { axis: 'z' } }, bounds: [0, 0, -1, 2, 1, 0] }
  ];
  cases.forEach((c, i) => {
    e.setFile({ objects: [box, Object.assign({ vid: 's', baseObjects: ['a'] }, c.o)] });
    const solid = e.build('s');
    assert.deepEqual(e.bounds(solid, 9), c.bounds, 'case ' + i);
    if (c.o.type === 'mirror') assert.equal(round(e.volume(solid), 9), 2, 'mirrored faces stay outward in case ' + i);
  });
  e.setFile({ objects: [box, { vid: 's', type: 'mirror', baseObjects: ['a'], mirror: { axis: 'constructor' } }] });
  assert.equal(e.isEmpty(e.build('s')), true);
  assert.deepEqual(e.log.warn, ['Invalid mirror axis: constructor']);
});
