'use strict';
// What text, SVG and sections share: curve flattening and loose rings to
// one outline (nesting by containment, then a union of every shape).
const test = require('node:test');
const assert = require('node:assert/strict');
const { engraveContext, ringsOf, near } = require('../helpers/engrave');

const square = (x0, y0, s) => [[x0, y0], [x0 + s, y0], [x0 + s, y0 + s], [x0, y0 + s]];

test('curves get one segment per 1.5 units of chord, 4 to 48, ending on their end point', () => {
  const { E } = engraveContext();
  const cases = [[3, 4], [7.5, 5], [30, 20], [150, 48], [0, 4]];
  for (const [chord, n] of cases) {
    const q = [];
    E._flattenQuadratic(q, [0, 0], [chord / 2, 5], [chord, 0]);
    const c = [];
    E._flattenCubic(c, [0, 0], [0, 5], [chord, 5], [chord, 0]);
    assert.deepEqual([q.length, c.length], [n, n], 'chord ' + chord);
    assert.deepEqual([Array.from(q[n - 1]), Array.from(c[n - 1])], [[chord, 0], [chord, 0]]);
  }
  // The midpoint of the quadratic (0,0)-(2,4)-(4,0) is (2, 2).
  const q = [];
  E._flattenQuadratic(q, [0, 0], [2, 4], [4, 0]);
  assert.deepEqual(Array.from(q[1]), [2, 2]);
});

test('rings nest by containment: even depth fills, odd depth is a hole', () => {
  const { E } = engraveContext();
  const cases = [
    ['one square', [square(0, 0, 10)], 100, 1],
    ['a hole', [square(0, 0, 10), square(2, 2, 6)], 64, 2],
    ['an island in the hole', [square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)], 68, 3],
    ['a hole given clockwise and the outer counter-clockwise', [square(0, 0, 10), square(2, 2, 6).reverse()], 64, 2],
    // Overlapping shapes, neither starting inside the other, merge; one
    // that starts inside another counts as its hole.
    ['overlapping squares', [square(0, 0, 4), square(2, -2, 4)], 28, 1],
    ['a square starting inside another', [square(0, 0, 4), square(2, 2, 4)], 12, 1],
    ['two apart', [square(0, 0, 1), square(3, 0, 1)], 2, 2],
    ['degenerate rings dropped', [square(0, 0, 2), [[0, 0], [1, 1], [2, 2]], [[5, 5], [5, 5 + 1e-12], [5, 5]]], 4, 1],
    ['nothing left', [[[0, 0], [1, 0]]], 0, 0]
  ];
  for (const [name, rings, area, count] of cases) {
    const cag = E._ringsToOutline(rings);
    assert.ok(near(cag.sides.length ? cag.area() : 0, area), name + ': ' + (cag.sides.length && cag.area()));
    assert.equal(ringsOf(cag).length, count, name);
  }
});

test('a failed union keeps the nested shapes and says so on the console', () => {
  const { E, ctx, errors } = engraveContext();
  ctx.polygonClipping.union = () => { throw new Error('kaputt'); };
  const cag = E._ringsToOutline([square(0, 0, 10), square(2, 2, 6), square(20, 0, 1)]);
  assert.ok(near(cag.area(), 65));
  assert.equal(errors.length, 1);
  assert.match(errors[0], /^engrave: 2D union fehlgeschlagen Error: kaputt/);
});
