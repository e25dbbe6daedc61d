'use strict';
// Multipolygons (polygon-clipping's form) back to csg.js outlines.
const test = require('node:test');
const assert = require('node:assert/strict');
const { engraveContext, ringsOf, near } = require('../helpers/engrave');

const square = (x0, y0, s) => [[x0, y0], [x0 + s, y0], [x0 + s, y0 + s], [x0, y0 + s]];

test('outer rings run counter-clockwise and holes clockwise, whatever the input order', () => {
  const { ctx } = engraveContext();
  const cases = [
    ['as polygon-clipping writes them (closed)', [[square(0, 0, 10).concat([[0, 0]]), square(2, 2, 4).reverse().concat([[2, 6]])]]],
    ['both the wrong way round', [[square(0, 0, 10).reverse(), square(2, 2, 4)]]],
    ['repeated points and a closing copy', [[[[0, 0], [10, 0], [10, 0], [10, 10], [0, 10], [0, 10 + 1e-13], [0, 0]], square(2, 2, 4)]]]
  ];
  for (const [name, mp] of cases) {
    const rings = ringsOf(ctx.VEXA3D._fromMultiPolygon(mp));
    assert.equal(rings.length, 2, name);
    const outer = rings.find((r) => Math.abs(r.area) > 50);
    const hole = rings.find((r) => Math.abs(r.area) < 50);
    assert.ok(near(outer.area, 100) && near(hole.area, -16), name + ': ' + rings.map((r) => r.area));
    assert.equal(outer.pts.length, 4, name);
    assert.ok(near(ctx.VEXA3D._fromMultiPolygon(mp).area(), 84), name);
  }
});

test('rings of fewer than three points are skipped, and nothing gives the empty outline', () => {
  const { ctx } = engraveContext();
  assert.equal(ctx.VEXA3D._fromMultiPolygon([]).sides.length, 0);
  assert.equal(ctx.VEXA3D._fromMultiPolygon([[[[0, 0], [1, 1], [0, 0]]]]).sides.length, 0);
  // Two separate polygons, one of them with a degenerate first ring: its
  // next ring becomes the outer one.
  const cag = ctx.VEXA3D._fromMultiPolygon([[square(0, 0, 2)], [[[5, 5], [5, 5]], square(5, 0, 3).reverse()]]);
  assert.deepEqual(ringsOf(cag).map((r) => r.area).sort(), [4, 9]);
});
