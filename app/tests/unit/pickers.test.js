'use strict';
// Which objects a reference key may hold, in which order the chooser lists
// them, and how a typed inner-cut depth is stored.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('../helpers/vm-loader');

const V = load(['vexa-utils', 'parameter', 'vexa-store', 'vexa-panel', 'vexa-attachments']).VEXA3D;
const O = V.panel.object;

test('filter per reference key and owner type', () => {
  const cases = [
    ['fraese', 'plates', 'type:plate'],
    ['cncLathe', 'drehteile', 'type:lathe'],
    ['extrudetwist', 'baseObjects', '2d'],
    ['union', 'baseObjects', ''],
    ['subtract', 'subtractObjects', ''],
    ['intersect', 'intersectObjects', ''],
    ['merge2d', 'union', '2d'],
    ['lathe', 'outcut', '2d'],
    ['loft', 'top', '2d'],
    ['lathe', 'innercuts', '2d'],
    ['fraese', 'drillbitThread', 'type:drillbit'],
    ['cncLathe', 'toolbit', 'type:toolbit'],
    ['fdm', 'slicer', 'type:slicer'],
    ['plate', 'outershell', '2dorplate'],
    ['slice', 'outershell', ''],
    ['loft', 'outershell', '2d']
  ];
  for (const [type, key, filter] of cases) assert.equal(O.chooserFilter(type, key), filter, type + '.' + key);
});

const doc = {
  objects: [
    { vid: 'cube', type: 'cube' },
    { vid: 'rect', type: 'rectangle' },
    { vid: 'circ', type: 'circle' },
    { vid: 'txt', type: 'text' },
    { vid: 'svg', type: 'svg' },
    { vid: 'p', type: 'parameter' },
    { vid: 'plateR', type: 'plate', outershell: 'rect' },
    { vid: 'plateP', type: 'plate', outershell: 'plateR' },
    { vid: 'lathe', type: 'lathe' },
    { vid: 'own', type: 'union', baseObjects: [] }
  ]
};
const vids = (list) => plain(list.map((o) => o.vid));

test('candidates are newest first, never the owner nor a parameter', () => {
  assert.deepEqual(vids(O.chooserCandidates(doc, 'own', '')), ['lathe', 'plateP', 'plateR', 'svg', 'txt', 'cube']);
  assert.deepEqual(vids(O.chooserCandidates(doc, 'own', '2d')), ['svg', 'txt', 'circ', 'rect']);
  // A plate over a rectangle is offered as a plate's outline, one over a plate is not.
  assert.deepEqual(vids(O.chooserCandidates(doc, 'plateP', '2dorplate')), ['lathe', 'plateR', 'svg', 'txt', 'circ', 'rect']);
  assert.deepEqual(vids(O.chooserCandidates(doc, 'own', 'type:plate')), ['plateP', 'plateR']);
});

test('chosen rows come first, latest choice first; a stored vid that is no candidate is not shown', () => {
  const rows = O.chooserRows(doc, 'own', '', ['cube', 'rect', 'txt']);
  assert.deepEqual(plain(rows.map((r) => [r.obj.vid, r.chosen])), [
    ['txt', true], ['cube', true], ['lathe', false], ['plateP', false], ['plateR', false], ['svg', false]]);
});

test('inner-cut depths: expressions as typed, numbers to 3 decimals', () => {
  const cases = [
    ['1.23456', 1.235, true],
    ['1.235', 1.235, false],
    ['2', 2, false],
    ['1,5', 1.5, false],
    ['abc', 0, false],
    ['', 0, false],
    ['-0.0001', 0, true],
    [' =2*{{p}}', ' =2*{{p}}', false]
  ];
  for (const [text, depth, reset] of cases) {
    assert.deepEqual(plain(O.innercutDepthValue(text)), { depth, reset }, JSON.stringify(text));
  }
});
