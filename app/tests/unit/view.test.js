'use strict';
// The 3D view's pure parts: theme tints, depth groups and offsets, framing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runFile, createContext } = require('../helpers/vm-loader');

const ctx = createContext();
['src/view/colors.js', 'src/view/depth.js'].forEach((f) => runFile(ctx, f));
const C = ctx.VEXA3D.viewColors;
const D = ctx.VEXA3D.viewDepth;

test('theme tint of packed and vertex colours', () => {
  const hex = (n) => n.toString(16).padStart(6, '0');
  const cases = [
    [0x000000, 'light', '323334'], [0xffffff, 'light', 'f2f3f4'], [0xffa500, 'light', 'f2af34'],
    [0x000000, 'gray', '656769'], [0xffa500, 'dark', 'e9a72d'], [0x3498db, 'blue', hex(C.tintPacked(0x3498db, 'light'))]
  ];
  for (const [c, theme, want] of cases) assert.equal(hex(C.tintPacked(c, theme)), want, hex(c) + ' ' + theme);
  const v = C.tintVertex(1, 0, 0.5, 'gray');
  assert.ok(Math.abs(v[0] - (0.5 + 0.39412)) < 1e-5 && Math.abs(v[1] - 0.40196) < 1e-5 && Math.abs(v[2] - (0.25 + 0.4098)) < 1e-5);
});

test('only "#" and six or eight hex digits are colours', () => {
  const cases = [['#ffa500', 0xffa500], ['#FFA500ff', 0xffa500], ['#fff', null], ['red', null],
    ['#ffa500;background:url(x)', null], [null, null], ['#ffa50', null]];
  for (const [t, want] of cases) assert.equal(C.parseHexColor(t), want, String(t));
  assert.equal(C.accentFrom(' #0AFFAD7D'), '#0affad');
  assert.equal(C.accentFrom(''), '#0071e3');
});

const box = (x0, y0, z0, x1, y1, z1) => ({ min: [x0, y0, z0], max: [x1, y1, z1] });

test('depth groups join meshes whose shrunk boxes overlap', () => {
  const groups = D.groups([
    { vid: 'a', box: box(0, 0, 0, 10, 10, 0) },
    { vid: 'b', box: box(0, 0, 0, 10, 10, 0) },
    { vid: 'far', box: box(50, 50, 50, 60, 60, 60) },
    // Touches a only along a face: the shrink separates them.
    { vid: 'touch', box: box(10, 0, 0, 20, 10, 10) },
    { vid: 'c', box: box(5, 5, -1, 6, 6, 1) }
  ]);
  assert.deepEqual(JSON.parse(JSON.stringify(groups)), {
    a: { n: 3, k: 0 }, b: { n: 3, k: 1 }, c: { n: 3, k: 2 }, far: { n: 1, k: 0 }, touch: { n: 1, k: 0 }
  });
});

test('offsets: later members forward, the priority before its whole group, clamped', () => {
  const cases = [
    [{ n: 3, k: 0 }, false, 0, 0], [{ n: 3, k: 2 }, false, -16, 0], [{ n: 3, k: 0 }, true, -32, 1],
    [undefined, false, 0, 0], [undefined, true, -16, 1], [{ n: 300, k: 200 }, false, -1024, 0], [{ n: 300, k: 0 }, true, -1024, 1]
  ];
  for (const [g, prio, units, order] of cases) {
    assert.deepEqual(JSON.parse(JSON.stringify(D.offset(g, prio))), { units, renderOrder: order });
  }
});

test('fit distance covers the box in both fields of view', () => {
  // 75 degrees, square: 0.9 * r / sin(37.5 deg).
  assert.ok(Math.abs(D.fitDistance(10, 75, 1, 5) - 0.9 * 10 / Math.sin(37.5 * Math.PI / 180)) < 1e-9);
  // A narrow window is limited by the horizontal field.
  assert.ok(D.fitDistance(10, 75, 0.5, 5) > D.fitDistance(10, 75, 1, 5));
  // Tiny boxes count as radius 1, and the minimum distance holds.
  assert.equal(D.fitDistance(0.01, 75, 1, 5), 5);
});
