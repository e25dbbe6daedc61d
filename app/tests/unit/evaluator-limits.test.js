'use strict';
// Counts taken from document keys are held to the engine's bounds, with the
// engine's messages: copies, segments, sweep layers, thread steps, reliefs.
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator } = require('../helpers/evaluator-env');
const { engraveContext } = require('../helpers/engrave');

const box = { vid: 'a', type: 'cube', size: { x: 2, y: 1, z: 1 } };
const fine = { vid: 'f', type: 'cylinder', size: { diameter: 4, height: 2, segments: 2048 } };
const square = { vid: 'q', type: 'rectangle', size: { x: 4, y: 4 } };
const copiesOf = (type, grid, refs) => ({ vid: 'g', type, baseObjects: refs || ['a'], grid });

test('documents that ask for more than the engine allows fail with its message', () => {
  const e = evaluator();
  const cases = [
    ['a grid of 20000 copies', [box, copiesOf('rectangularGrid', { rows: 200, columns: 100, x: 3, y: 3 })],
      /^rectangularGrid g: 20000 copies exceed the limit of 10000$/],
    ['a hexagonal grid of a million squared', [box, copiesOf('hexagonalGrid', { rows: 1e6, columns: 1e6, x: 3, y: 3 })],
      /^hexagonalGrid g: 1000000000000 copies exceed the limit of 10000$/],
    ['a radial array counted over its operands', [box, fine, copiesOf('radialArray', { count: 6000, angle: 360 }, ['a', 'f'])],
      /^radialArray g: 12000 copies exceed the limit of 10000$/],
    ['the older array form', [box, { vid: 'g', type: 'array', baseObjects: ['a'], array: { count: 1e7, angle: 360, radius: 10 } }],
      /^array g: 10000000 copies exceed the limit of 10000$/],
    ['copies of a detailed part beyond the triangle budget', [fine, copiesOf('rectangularGrid', { rows: 50, columns: 50, x: 5, y: 5 }, ['f'])],
      /^rectangularGrid g: copies of \d+ triangles exceed the limit of 20000000$/],
    ['a twist of a billion slices', [square, { vid: 'g', type: 'extrudetwist', baseObjects: ['q'], size: { height: 10, twist: 90, slices: 1e9 } }],
      /^twist extrusion: \d+ triangles exceed the limit of 20000000$/],
    ['2D copies of a merge', [square, { vid: 'g', type: 'merge2d', union: ['q'], size: { copies: 'radial', copiesCount: 20000 } }],
      /^too many copies: 20000 \(at most 10000\)$/],
    ['a 2D grid of a merge', [square, { vid: 'g', type: 'merge2d', union: ['q'], size: { copies: 'grid', copiesRows: 200, copiesColumns: 60 } }],
      /^too many copies: 200 x 60 \(at most 10000\)$/]
  ];
  for (const [name, objects, message] of cases) {
    e.setFile({ objects });
    let error = null;
    try {
      e.build('g');
    } catch (err) {
      error = err;
    }
    assert.ok(error, name + ' is refused');
    assert.match(error.message, message, name);
  }
});

test('counts at the bounds build: capped segments, repeated placements once, a too fine thread as its core', () => {
  const e = evaluator();
  const polygons = (vid) => e.run('VEXA3D.csgOps(file, ' + JSON.stringify(vid) + ', 32).polygons.length');
  const sides = (vid) => e.run('VEXA3D.csgOps(file, ' + JSON.stringify(vid) + ', 32, "2d").sides.length');
  e.setFile({ objects: [
    { vid: 'c', type: 'cylinder', size: { diameter: 10, height: 5, segments: 1e9 } },
    { vid: 'k', type: 'circle', size: { diameter: 10, segments: 1e12 } },
    { vid: 't', type: 'thread', size: { diameter: 6, screw: 0.0002, height: 10 } },
    { vid: 'p', type: 'thread', size: { diameter: 6, screw: 1, height: 10 } },
    box, copiesOf('rectangularGrid', { rows: 100, columns: 100, x: 0, y: 0 })
  ] });
  // A cylinder of 2048 sides: walls and two fans.
  assert.equal(polygons('c'), 3 * 2048);
  assert.equal(sides('k'), 2048);
  // 10000 copies at one place are one box.
  assert.equal(polygons('g'), 6);
  assert.equal(polygons('t'), 3 * 32, 'the core cylinder of the thread');
  assert.ok(polygons('p') > 1000, 'a normal pitch keeps its helix');
});

test('a cylinder relief follows the segment cap instead of allocating a column per segment', () => {
  const { E, num } = engraveContext();
  const image = { vid: 'img', filetype: 'image/png', grayWidth: 2, grayHeight: 2, grayBase64: Buffer.from([0, 255, 255, 0]).toString('base64') };
  const relief = E.heightmapToCylinderCSG(image, { vid: 'c', type: 'bumpmeshCylinder', imageVid: 'img', size: { segments: 1e9, grid: 2 } }, {}, num());
  // 4096 columns, 3 rows: two bands of wall and two caps.
  assert.equal(relief.polygons.length, 2 * 2 * 4096 + 2 * 4096);
});
