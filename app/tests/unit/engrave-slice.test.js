'use strict';
// Sections of polygon solids at a height.
const test = require('node:test');
const assert = require('node:assert/strict');
const { engraveContext, ringsOf, outlineBounds, near } = require('../helpers/engrave');

const env = engraveContext();
const solid = (code) => env.run(code);
const cube = 'CSG.cube({ corner1: [0, 0, 0], corner2: [10, 10, 10] })';

test('a cube cut anywhere from its bottom face to its top gives its square', () => {
  for (const z of [5, 0, 10, 1e-12, 9.999999]) {
    const cag = env.E.sliceToCAG(solid(cube), z);
    assert.ok(near(cag.area(), 100, 1e-6), 'z = ' + z + ': ' + (cag.sides.length && cag.area()));
    assert.deepEqual(ringsOf(cag).map((r) => r.pts.length), [4], 'z = ' + z);
  }
  for (const z of [-1, 10.001, 20]) assert.equal(env.E.sliceToCAG(solid(cube), z).sides.length, 0, 'z = ' + z);
  assert.equal(env.E.sliceToCAG(solid('new CSG()'), 0).sides.length, 0);
  assert.equal(env.E.sliceToCAG(null, 0).sides.length, 0);
});

test('holes and separate parts of a section', () => {
  const ring = solid(cube + '.subtract(CSG.cube({ corner1: [3, 3, -1], corner2: [7, 7, 11] }))');
  const cut = env.E.sliceToCAG(ring, 4);
  assert.ok(near(cut.area(), 100 - 16, 1e-6));
  assert.deepEqual(ringsOf(cut).map((r) => Math.sign(r.area)).sort(), [-1, 1]);
  const two = solid(cube + '.union(CSG.cube({ corner1: [20, 0, 0], corner2: [25, 5, 5] }))');
  assert.equal(ringsOf(env.E.sliceToCAG(two, 2)).length, 2);
  assert.equal(ringsOf(env.E.sliceToCAG(two, 7)).length, 1);
  // A turned cylinder of 32 sides: a 32-gon of its radius.
  const cyl = solid('CSG.cylinder({ start: [0, 0, 0], end: [0, 0, 4], radius: 3, resolution: 32 }).rotateZ(7)');
  const c = env.E.sliceToCAG(cyl, 2);
  assert.ok(near(c.area(), 0.5 * 32 * 9 * Math.sin(2 * Math.PI / 32), 1e-6), String(c.area()));
  const b = outlineBounds(c);
  assert.ok(b.maxX <= 3 + 1e-9 && b.minX >= -3 - 1e-9);
});
