'use strict';
// The rules of picking and drag-move that need no scene: which object a
// click selects, which axes a drag may move, and what a finished drag writes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runFile, createContext } = require('../helpers/vm-loader');

const ctx = createContext();
runFile(ctx, 'src/view/picking.js');
const PK = ctx.VEXA3D.viewPicking;
const plain = (v) => (v === null || v === undefined ? v : JSON.parse(JSON.stringify(v)));

test('repeated clicks alternate between the two nearest objects', () => {
  const hits = ['near', 'far', 'farther'];
  let selected = null;
  const seen = [];
  for (let i = 0; i < 4; i++) {
    selected = PK.chooseVid(hits, selected);
    seen.push(selected);
  }
  assert.deepEqual(seen, ['near', 'far', 'near', 'far']);
  assert.equal(PK.chooseVid(['only'], 'only'), 'only');
  assert.equal(PK.chooseVid([], 'x'), null);
});

test('mode and axis lock of a drag, with the expression guards', () => {
  const none = { x: false, y: false, z: false };
  const E = (x, y, z) => ({ x: !!x, y: !!y, z: !!z });
  const cases = [
    // [shift, armed, axis, keys, expr, plan]
    [false, false, null, none, E(), { vertical: false, lock: null }],
    [true, false, null, none, E(), { vertical: true, lock: null }],
    [false, true, 'z', none, E(), { vertical: true, lock: null }],
    [false, true, 'z', none, E(0, 0, 1), null],
    [false, true, 'x', { x: false, y: true, z: false }, E(), { vertical: false, lock: 'x' }],
    [false, true, 'xy', { x: true, y: false, z: false }, E(), { vertical: false, lock: null }],
    [false, false, null, { x: true, y: false, z: false }, E(), { vertical: false, lock: 'x' }],
    // Y and Z both lock to y: the keys sit swapped on QWERTZ keyboards.
    [false, false, null, { x: false, y: false, z: true }, E(), { vertical: false, lock: 'y' }],
    [false, false, null, { x: false, y: true, z: false }, E(), { vertical: false, lock: 'y' }],
    [false, false, null, { x: true, y: false, z: false }, E(1), null],
    [false, true, 'y', none, E(0, 1), null],
    [false, false, null, none, E(1), { vertical: false, lock: 'y' }],
    [false, false, null, none, E(0, 1), { vertical: false, lock: 'x' }],
    [false, false, null, none, E(1, 1), null],
    [true, false, null, none, E(1, 1), { vertical: true, lock: null }]
  ];
  for (const [shift, armed, axis, keys, expr, want] of cases) {
    assert.deepEqual(plain(PK.dragPlan({ shift, armed, axis, keys, expr })), want, JSON.stringify({ shift, armed, axis, keys, expr }));
  }
});

test('a finished drag writes only the dragged components, rounded', () => {
  const base = { x: 10, y: -5, z: 2 };
  const free = { x: false, y: false, z: false };
  const comp = (x, y, z) => PK.components({ x, y, z }, false, null);
  assert.deepEqual(plain(PK.writes(base, comp(1.23456, 0.0004, 9), false, null, free)), { x: 11.235, y: -5 });
  // A locked-out axis is written back as its base value.
  assert.deepEqual(plain(PK.writes(base, PK.components({ x: 3, y: 4, z: 9 }, false, 'x'), false, 'x', free)), { x: 13, y: -5 });
  assert.deepEqual(plain(PK.writes(base, { x: 3, y: 4, z: 0 }, false, 'y', free)), { x: 10, y: -1 });
  assert.deepEqual(plain(PK.writes(base, PK.components({ x: 3, y: 4, z: -1.5 }, true, null), true, null, free)), { z: 0.5 });
  // An expression stays as it is; the other axis is written.
  assert.deepEqual(plain(PK.writes(base, comp(3, 4, 0), false, null, { x: true, y: false, z: false })), { y: -1 });
  // Nothing moved: nothing is written.
  assert.equal(PK.writes(base, comp(0.0000004, -0.0000009, 0), false, null, free), null);
  assert.deepEqual(plain(PK.components({ x: 1, y: 2, z: 3 }, false, 'y')), { x: 0, y: 2, z: 0 });
});
