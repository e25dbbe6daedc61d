'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadCore, fixture, plain } = require('../helpers/vm-loader');

const U = loadCore().VEXA3D.utils;
const param = (vid, isimportant) => ({ vid, type: 'parameter', value: { value: 0 }, info: isimportant === undefined ? {} : { isimportant } });

test('important parameters: ranked, stable, strings read as numbers', () => {
  const doc = { objects: [
    param('a', 1), param('b', '3'), { vid: 'cube', type: 'cube', info: { isimportant: 9 } }, param('c', 0),
    param('d', 1), param('e'), { vid: 'f', type: 'parameter', info: 'x' }, param('g', 3), param('h', 'viel')
  ] };
  assert.deepEqual(plain(U.getImportantParams(doc).map((p) => p.vid)), ['b', 'g', 'a', 'd']);
  assert.deepEqual(plain(U.getImportantParams(null)), []);
  assert.deepEqual(plain(U.getImportantParams({})), []);
  const inner = fixture('refs.lumo').attachments[1].content;
  assert.deepEqual(plain(U.getImportantParams(inner).map((p) => p.vid)), ['vidI2', 'vidI1']);
});

test('part values follow their parameters', () => {
  const included = { objects: [param('B', 2), param('A', 1), param('C', 1)] };
  // Important order of the embedded design: B, A, C.
  const cases = [
    // [partvalues, partvalueVids, values, changed]
    [[1, 2], ['A', 'B'], [2, 1, null], true],
    [[2, 1, 7], ['B', 'A', 'C'], [2, 1, 7], false],
    [[2, 1, 7], ['B', 'A', 'X'], [2, 1, null], true],
    [[5, 6], undefined, [5, 6, null], true],
    [[5, 6, 7, 8], undefined, [5, 6, 7], true],
    [[], [], [null, null, null], true],
    [[undefined, 1, null], ['B', 'A', 'C'], [null, 1, null], false],
    [[9, 8], ['A', 'A'], [null, 9, null], true],
    [[1], ['A', 'B', 'C'], [null, 1, null], true]
  ];
  for (const [values, vids, expected, changed] of cases) {
    const obj = { type: 'includepart', partvalues: values };
    if (vids) obj.partvalueVids = vids;
    const r = U.syncPartvalues(obj, included);
    const label = JSON.stringify([values, vids]);
    assert.deepEqual(plain(r.values), expected, label);
    assert.deepEqual(plain(r.vids), ['B', 'A', 'C'], label);
    assert.equal(r.changed, changed, label);
  }
  const none = U.syncPartvalues({ partvalues: [1], partvalueVids: ['A'] }, null);
  assert.deepEqual(plain(none), { values: [], vids: [], changed: true });
  assert.deepEqual(plain(U.syncPartvalues({ partvalueVids: [] }, null)), { values: [], vids: [], changed: false });
});
