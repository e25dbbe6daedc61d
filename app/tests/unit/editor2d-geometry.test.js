'use strict';
// The 2D editor's rules that need no canvas: ruler steps, the view fit and
// zoom, fallback paths with their arc flags, the hit test on csg.js shapes,
// guide and edge snapping, the dark fill, the live drag offset and the
// outline cache made from a back end's answer.
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { load, runFile } = require('../helpers/vm-loader');

const ctx = load(['csg-1']);
['geometry', 'state', 'outlines', 'moves'].forEach((f) => runFile(ctx, 'src/editor2d/' + f + '.js'));
const P = ctx.VEXA3D.editor2dParts;
const G = P.geometry;
const CAG = ctx.CAG;
// Shapes made inside the page's realm (csg.js checks arrays with instanceof).
const rect = (x0, y0, x1, y1) => vm.runInContext(`CAG.rectangle({ corner1: [${x0}, ${y0}], corner2: [${x1}, ${y1}] })`, ctx);
const plain = (v) => (v === null || v === undefined ? v : JSON.parse(JSON.stringify(v)));

test('nice steps are 1, 2 or 5 times a power of ten spanning the pixels', () => {
  const cases = [
    // [pixels, scale, step]
    [10, 1, 10], [10, 3, 5], [10, 4, 5], [10, 6, 2], [50, 8.3, 10], [10, 50, 0.2], [10, 0.05, 200], [50, 2, 50], [10, 10, 1]
  ];
  for (const [n, s, step] of cases) assert.ok(Math.abs(G.niceStep(n, s) - step) < 1e-9, `${n} px at ${s}: ${G.niceStep(n, s)}`);
});

test('the fit centres the box with the origin between 60 px margins, within the zoom limits', () => {
  const empty = G.fit(null, 1000, 800);
  assert.deepEqual(plain(empty), { scale: 3.4, ox: 500, oy: 400 }, '-100..100 without outlines');
  const f = G.fit({ minx: 10, miny: 10, maxx: 50, maxy: 30 }, 1000, 800);
  // Extended to 0..50 x 0..30: 880 / 50 and 680 / 30.
  const near = (a, b) => Math.abs(a - b) < 1e-9;
  assert.ok(near(f.scale, 17.6) && near(f.ox, 60) && near(f.oy, 400 + 15 * 17.6), JSON.stringify(plain(f)));
  assert.equal(G.fit({ minx: 0, miny: 0, maxx: 0.1, maxy: 0.1 }, 1000, 800).scale, 50);
  assert.equal(G.fit({ minx: -1e6, miny: 0, maxx: 1e6, maxy: 1 }, 1000, 800).scale, 0.05);
  assert.equal(G.fit(null, 100, 100).scale, 0.05, 'a canvas smaller than its margins');
});

test('zooming keeps the world point under the pointer and stays within 0.05..50', () => {
  const v = { scale: 2, ox: 100, oy: 300 };
  const before = G.toWorld(v, 240, 120);
  const z = G.zoomAt(v, 2.2, 240, 120);
  const after = G.toWorld(z, 240, 120);
  assert.ok(Math.abs(after.x - before.x) < 1e-12 && Math.abs(after.y - before.y) < 1e-12);
  assert.equal(G.zoomAt(v, 80, 0, 0).scale, 50);
  assert.equal(G.zoomAt(v, 0.001, 0, 0).scale, 0.05);
  const s = G.toScreen(v, 10, 10);
  assert.deepEqual(plain(s), { x: 120, y: 280 }, 'y runs up');
});

test('arc flags come from the circle through start, middle and end', () => {
  const p = (x, y) => ({ x, y });
  const cases = [
    // [start, middle, end, large, sweep]
    [p(1, 0), p(0, 1), p(-1, 0), 0, 1], // upper half, counter-clockwise
    [p(1, 0), p(0, -1), p(-1, 0), 0, 0], // lower half, clockwise
    [p(1, 0), p(-1, 0), p(0, -1), 1, 1], // three quarters counter-clockwise
    [p(1, 0), p(-1, 0), p(0, 1), 1, 0], // three quarters clockwise
    [p(1, 0), p(Math.SQRT1_2, Math.SQRT1_2), p(0, 1), 0, 1], // a quarter
    [p(0, 0), p(1, 1), p(2, 2), 0, 0] // on a line
  ];
  for (const [a, m, b, large, sweep] of cases) assert.deepEqual(plain(G.arcFlags(a, m, b)), { large, sweep }, JSON.stringify([a, m, b]));
});

test('fallback paths of circles and rectangles', () => {
  const o = (type, move, size) => ({ type, move, size });
  const cases = [
    [o('circle', { x: 10, y: 20 }, { diameter: 10 }), 'M 15 20 A 5 5 0 0 1 5 20 A 5 5 0 0 1 15 20 Z'],
    [o('circle', { x: 0.1 + 0.2, y: 1 / 3 }, { diameter: '4' }), 'M 2.3 0.33333 A 2 2 0 0 1 -1.7 0.33333 A 2 2 0 0 1 2.3 0.33333 Z'],
    [o('circle', undefined, { diameter: 2 }), 'M 1 0 A 1 1 0 0 1 -1 0 A 1 1 0 0 1 1 0 Z'],
    [o('circle', {}, { diameter: 0 }), null],
    [o('circle', {}, { diameter: '={{p}}' }), null],
    [o('rectangle', { x: 0, y: 0 }, { width: 40, height: 20 }), 'M 0 0 L 40 0 L 40 20 L 0 20 Z'],
    [o('rectangle', { x: '={{p}}', y: 5 }, { x: 40, y: 20, corners: 1e-10 }), 'M 0 5 L 40 5 L 40 25 L 0 25 Z'],
    [o('rectangle', { x: 0, y: 0 }, { x: 40, y: 30, corners: 5 }),
      'M 5 0 L 35 0 A 5 5 0 0 1 40 5 L 40 25 A 5 5 0 0 1 35 30 L 5 30 A 5 5 0 0 1 0 25 L 0 5 A 5 5 0 0 1 5 0 Z'],
    // Corners limited to half the shorter side.
    [o('rectangle', { x: 0, y: 0 }, { x: 40, y: 10, corners: 50 }),
      'M 5 0 L 35 0 A 5 5 0 0 1 40 5 L 40 5 A 5 5 0 0 1 35 10 L 5 10 A 5 5 0 0 1 0 5 L 0 5 A 5 5 0 0 1 5 0 Z'],
    [o('rectangle', {}, { x: 40, y: 20, corners: -3 }), 'M 0 0 L 40 0 L 40 20 L 0 20 Z'],
    [o('rectangle', {}, { x: 0, y: 20 }), null],
    [o('text', {}, { x: 10, y: 10 }), null]
  ];
  for (const [obj, path] of cases) assert.equal(G.fallbackPath(obj), path, JSON.stringify(obj));
});

test('the hit test finds the last visible outline holding the point, holes excluded', () => {
  const square = rect(0, 0, 20, 20);
  const ring = square.subtract(rect(5, 5, 15, 15));
  const over = rect(10, 10, 30, 30);
  const entry = (cag, visible) => ({ outline: G.outlineOf(cag), visible: visible !== false });
  const objects = [{ vid: 'ring' }, { vid: 'over' }, { vid: 'hidden' }, { vid: 'fallback' }];
  const cache = {
    ring: entry(ring), over: entry(over), hidden: entry(rect(-50, -50, 50, 50), false),
    fallback: { outline: null, svg: 'M 0 0 L 100 0 L 100 100 Z', visible: true }
  };
  const cases = [
    // [x, y, vid]
    [2, 2, 'ring'], [8, 8, null], [12, 12, 'over'], [18, 1, 'ring'], [18, 18, 'over'], [25, 25, 'over'], [40, 40, null], [60, 1, null]
  ];
  for (const [x, y, vid] of cases) assert.equal(G.hitTest(objects, cache, x, y), vid, `(${x}, ${y})`);
  assert.deepEqual(plain(cache.ring.outline.box), { minx: 0, miny: 0, maxx: 20, maxy: 20 });
  assert.equal(cache.ring.outline.paths.length, 2, 'outer and inner outline path');
  assert.equal(G.outlineOf(new CAG()), null, 'a shape without sides');
});

test('guides snap to a vertex within the distance, else to whole or tenth millimetres', () => {
  const cases = [
    // [position, candidates, tolerance, result]
    [10.04, [], 1, 10], [10.06, [], 1, 10.1], [-3.96, [], 1, -4], [-0.03, [], 1, 0], [7.349, [], 1, 7.3],
    [12.1, [12.3456], 0.5, 12.346], [12.1, [12.3456], 0.2, 12.1], [5, [4.2, 5.5, 9], 1, 5.5], [5, [4.6, 5.5], 1, 4.6]
  ];
  for (const [pos, cand, tol, want] of cases) assert.equal(G.snapGuide(pos, cand, tol), want, `${pos} ${cand}`);
});

test('a drag offset is locked, snapped to the nearest guide edge, and zero on expressions', () => {
  const box = { minx: 0, miny: 0, maxx: 10, maxy: 4 };
  const guides = [{ axis: 'x', pos: 15 }, { axis: 'y', pos: -2 }, { axis: 'x', pos: 3 }];
  const free = { x: false, y: false };
  const cases = [
    // [displacement, axis, expr, offset, snapped guide indexes]
    [{ x: 4.6, y: 7 }, null, free, { x: 5, y: 7 }, [0]], // right edge onto 15
    [{ x: 2.8, y: -1.7 }, null, free, { x: 3, y: -2 }, [2, 1]], // left edge onto 3, bottom onto -2
    [{ x: 4.6, y: 7 }, 'y', free, { x: 0, y: 7 }, []],
    [{ x: 4.6, y: -1.7 }, 'x', free, { x: 5, y: 0 }, [0]],
    [{ x: 4.6, y: -1.7 }, null, { x: true, y: false }, { x: 0, y: -2 }, [0, 1]],
    [{ x: 30, y: 30 }, null, free, { x: 30, y: 30 }, []]
  ];
  for (const [d, axis, expr, offset, snapped] of cases) {
    const r = P.moves.offsetFor(d, axis, box, guides, expr, 0.5);
    assert.ok(Math.abs(r.offset.x - offset.x) < 1e-9 && Math.abs(r.offset.y - offset.y) < 1e-9, JSON.stringify([d, axis, plain(r)]));
    assert.deepEqual(plain(r.snapped), snapped, JSON.stringify([d, axis]));
  }
  assert.equal(P.moves.axisNow('x', { x: false, y: true, z: false }), 'y', 'held Y locks to y');
  assert.equal(P.moves.axisNow(null, { x: false, y: false, z: true }), 'y', 'held Z locks to y');
  assert.equal(P.moves.axisNow('y', { x: true, y: false, z: false }), 'x');
  assert.equal(P.moves.axisNow('x', { x: false, y: false, z: false }), 'x');
});

test('the outline cache keeps outlines, falls back for circles and rectangles, and drops the rest', () => {
  const o = (vid, type, extra) => Object.assign({ vid, type, move: { x: 1, y: 2 }, size: { diameter: 4, x: 3, y: 3 } }, extra);
  const objects = [
    o('a', 'text', { color: { color: '#112233ff' } }), o('b', 'circle', { visible: false }), o('c', 'rectangle'), o('d', 'svg')
  ];
  const cache = P.outlines.buildCache(objects, [
    { vid: 'a', cag: rect(0, 0, 1, 1) },
    { vid: 'b', cag: null }, { vid: 'c', cag: new CAG() }, { vid: 'd', cag: null }, { vid: 'gone', cag: null }
  ]);
  assert.deepEqual(Object.keys(cache).sort(), ['a', 'b', 'c']);
  assert.equal(cache.a.color, '#112233ff');
  assert.ok(cache.a.outline && cache.a.svg === null);
  assert.equal(cache.b.svg, 'M 3 2 A 2 2 0 0 1 -1 2 A 2 2 0 0 1 3 2 Z');
  assert.equal(cache.b.visible, false);
  assert.equal(cache.c.color, '#888888');
  assert.equal(cache.c.svg, 'M 1 2 L 4 2 L 4 5 L 1 5 Z', 'an outline without sides falls back too');
  assert.deepEqual(plain(P.outlines.boundingBox(cache)), { minx: 0, miny: 0, maxx: 1, maxy: 1 }, 'only outlines count for the fit');
});

test('the dark theme darkens red, green and blue by 0.85 and keeps the opacity digits', () => {
  const cases = [['#ff0000ff', '#d90000ff'], ['#112233', '#0e1d2b'], ['#fff', '#d9d9d9'], ['#3a86ff00', '#3172d900'], ['red', 'red']];
  for (const [c, want] of cases) assert.equal(G.darken(c), want);
});
