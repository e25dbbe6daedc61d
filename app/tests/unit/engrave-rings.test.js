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

test('with a tolerance, curves stay within it of their points, however large they are drawn', () => {
  const { E } = engraveContext();
  // Largest distance of the curve (sampled finely) from the polyline.
  const stray = (curve, pts) => {
    let worst = 0;
    for (let i = 0; i <= 2000; i++) {
      const p = curve(i / 2000);
      let best = Infinity;
      for (let k = 1; k < pts.length; k++) {
        const a = pts[k - 1], b = pts[k];
        const dx = b[0] - a[0], dy = b[1] - a[1];
        const t = Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy || 1)));
        best = Math.min(best, Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy));
      }
      worst = Math.max(worst, best);
    }
    return worst;
  };
  const cubic = (p0, c1, c2, pe) => (t) => {
    const u = 1 - t;
    return [0, 1].map((i) => u * u * u * p0[i] + 3 * u * u * t * c1[i] + 3 * u * t * t * c2[i] + t * t * t * pe[i]);
  };
  for (const k of [0.01, 1, 1000]) {
    const [p0, c1, c2, pe] = [[0, 0], [0, 10 * k], [10 * k, -10 * k], [10 * k, 0]];
    // The curve reaches 14.1 k from its start: a thousandth of that is the
    // finest it is cut.
    for (const [tol, within] of [[0.05 * k, 0.05 * k], [0.5 * k, 0.5 * k], [1e-6 * k, 0.0142 * k]]) {
      const pts = [p0];
      E._flattenCubic(pts, p0, c1, c2, pe, tol);
      assert.ok(stray(cubic(p0, c1, c2, pe), pts) <= within, 'scale ' + k + ', tolerance ' + tol);
      assert.deepEqual(Array.from(pts[pts.length - 1]), pe);
    }
    const fine = [], finer = [];
    E._flattenCubic(fine, p0, c1, c2, pe, 1e-3 * k);
    E._flattenCubic(finer, p0, c1, c2, pe, 1e-6 * k);
    assert.deepEqual([fine.length, finer.length], [41, 41], 'scale ' + k);
  }
  const q = [];
  E._flattenQuadratic(q, [0, 0], [5, 10], [10, 0], 0.05);
  assert.ok(stray((t) => [10 * t, 20 * t * (1 - t)], [[0, 0]].concat(q)) <= 0.05 && q.length > 4);
  // A straight curve is one segment; absurd control points are bounded.
  const line = [];
  E._flattenCubic(line, [0, 0], [1, 0], [2, 0], [3, 0], 0.01);
  assert.equal(line.length, 1);
  const wild = [];
  E._flattenCubic(wild, [0, 0], [1e300, 1e300], [-1e300, 0], [1, 0], 1e-9);
  assert.ok(wild.length <= 1024);
});

test('rings nest by containment whatever their order', () => {
  const { E } = engraveContext();
  const cases = [
    ['the hole first', [square(2, 2, 6), square(0, 0, 10)], 64, 2],
    ['an island first, then its hole, then the outer', [square(4, 4, 2), square(2, 2, 6), square(0, 0, 10)], 68, 3],
    ['the outer last of three apart and nested', [square(20, 0, 1), square(2, 2, 6), square(0, 0, 10)], 65, 3]
  ];
  for (const [name, rings, area, count] of cases) {
    const cag = E._ringsToOutline(rings);
    assert.ok(near(cag.area(), area), name + ': ' + cag.area());
    assert.equal(ringsOf(cag).length, count, name);
  }
});

test('shapes are filled by their fill rule and united; a box cuts them', () => {
  const back = (r) => r.slice().reverse();
  const cases = [
    ['one ring', [{ rings: [square(0, 0, 10)] }], 100, 1],
    ['nonzero, inner ring along the outer', [{ rule: 'nonzero', rings: [square(2, 2, 6), square(0, 0, 10)] }], 100, 1],
    ['nonzero, inner ring against the outer', [{ rule: 'nonzero', rings: [back(square(2, 2, 6)), square(0, 0, 10)] }], 64, 2],
    ['even-odd, inner ring along the outer', [{ rule: 'evenodd', rings: [square(2, 2, 6), square(0, 0, 10)] }], 64, 2],
    ['nonzero, overlapping blades', [{ rings: [square(0, 0, 6), square(3, 3, 6)] }], 63, 1],
    ['even-odd, overlapping blades', [{ rule: 'evenodd', rings: [square(0, 0, 6), square(3, 3, 6)] }], 54, 2],
    ['nonzero, a hole twice inside: still a hole', [{ rings: [back(square(2, 2, 6)), square(0, 0, 10), square(-1, -1, 12)] }], 144, 1],
    ['many rings in one shape', [{ rings: [0, 1, 2, 3, 4].map((i) => back(square(1 + 4 * i, 1, 2))).concat([square(0, 0, 21)]) }], 441 - 20, 6],
    ['separate shapes cover each other', [{ rings: [square(0, 0, 10)] }, { rings: [back(square(2, 2, 6))] }], 100, 1],
    ['an even-odd hole stays in its own shape', [{ rule: 'evenodd', rings: [square(0, 0, 10), square(2, 2, 6)] }, { rings: [square(20, 0, 2)] }], 68, 3],
    ['nothing left', [{ rings: [[[0, 0], [1, 0]]] }], 0, 0]
  ];
  for (const [name, shapes, area, count] of cases) {
    const { E, errors } = engraveContext();
    const cag = E._shapesToOutline(shapes);
    assert.ok(near(cag.sides.length ? cag.area() : 0, area, 1e-6), name + ': ' + (cag.sides.length && cag.area()));
    assert.equal(ringsOf(cag).length, count, name);
    assert.deepEqual(errors, [], name);
  }
  const { E } = engraveContext();
  assert.ok(near(E._shapesToOutline([{ rings: [square(-5, -5, 10)] }], [0, 0, 10, 10]).area(), 25));
  assert.ok(near(E._shapesToOutline([{ rings: [square(1, 1, 2)] }], [0, 0, 10, 10]).area(), 4));
});

test('when the union fails, each shape is nested by its own rule and the console says so', () => {
  const { E, ctx, errors } = engraveContext();
  ctx.polygonClipping.union = () => { throw new Error('kaputt'); };
  const cag = E._shapesToOutline([
    { rule: 'nonzero', rings: [square(2, 2, 6), square(0, 0, 10)] },
    { rule: 'evenodd', rings: [square(22, 2, 6), square(20, 0, 10)] }
  ]);
  assert.ok(near(cag.area(), 164));
  assert.equal(errors.length, 1);
  assert.match(errors[0], /^engrave: 2D union fehlgeschlagen Error: kaputt/);
});
