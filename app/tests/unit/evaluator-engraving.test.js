'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');
const { plain } = require('../helpers/vm-loader');

// A stand-in engraving module: text is an L (in the font's frame, y down)
// of the font size, svg a square of size.x, reliefs a box, slices the
// bounds of the solid where it reaches the height. It records the numbers
// it reads through the reader it is given.
const FAKE = `
  var __reads = [];
  VEXA3D.engrave = {
    textToCAG: function (o, doc, num) {
      var s = num(o.text && o.text.fontSize);
      __reads.push(num('=2*3'), num(doc, 7));
      if (!s) return new CAG();
      return CAG.fromPointsNoCheck([[0, 0], [s, 0], [s, s / 4], [s / 4, s / 4], [s / 4, s], [0, s]]);
    },
    svgToCAG: function (o, doc, num) {
      var x = num(o.size && o.size.x);
      return x ? CAG.fromPointsNoCheck([[0, 0], [x, 0], [x, x], [0, x]]) : new CAG();
    },
    heightmapToCSG: function (image, o, doc, num) {
      __reads.push(image.vid);
      return CSG.cube({ corner1: [0, 0, 0], corner2: [num(o.size.x), 1, 1] });
    },
    heightmapToCylinderCSG: function (image) {
      __reads.push(image.vid);
      return CSG.cube({ corner1: [0, 0, 0], corner2: [1, 1, 9] });
    },
    sliceToCAG: function (solid, z) {
      var b = solid.getBounds();
      if (z < b[0].z || z > b[1].z) return new CAG();
      return CAG.fromPointsNoCheck([[b[0].x, b[0].y], [b[1].x, b[0].y], [b[1].x, b[1].y], [b[0].x, b[1].y]]);
    }
  };
`;

function engraved() {
  const e = evaluator();
  e.run(FAKE);
  return e;
}

test('text: mirrored into y-up as an outline, extruded to read from above, grown by its offset', () => {
  const e = engraved();
  e.setFile({ objects: [
    { vid: 't', type: 'text', text: { fontSize: 8 }, move: { x: 1, y: 0, z: 2 }, size: { z: 2 } },
    { vid: 'g', type: 'text', text: { fontSize: 8 }, size: { offset: 1 } },
    { vid: 'e', type: 'text', text: { fontSize: 0 } }
  ] });
  const outline = e.build('t', 32, '2d');
  assert.deepEqual(e.bounds(outline, 9), [1, -8, 9, 0]);
  assert.equal(e.run("VEXA3D.csgOps(file, 't', 32, '2d')._zOffset"), undefined);
  assert.ok(e.area(outline) > 0);
  const solid = e.build('t');
  assert.deepEqual(e.bounds(solid, 9), [1, -8, 2, 9, 0, 4]);
  assert.equal(round(e.volume(solid), 9), round(2 * (8 * 2 + 6 * 2), 9));
  // The top face has the outline's footprint: the L's foot lies along y = 0 to -2.
  e.ctx.__s = solid;
  assert.equal(e.run('__s.polygons.some(function (p) { return p.plane.normal.z > 0.99 && p.vertices.some(function (v) { return Math.abs(v.pos.x - 9) < 1e-9 && Math.abs(v.pos.y + 2) < 1e-9; }); })'), true);
  assert.deepEqual(e.bounds(e.build('g', 32, '2d'), 6), [-1, -9, 9, 1]);
  assert.equal(e.isEmpty(e.build('e')), true);
  assert.deepEqual(plain(e.run('__reads')).slice(0, 2), [6, 7]);
});

test('svg: its outline in the plane or extruded from z = 0 (3 mm unless given)', () => {
  const e = engraved();
  e.setFile({ objects: [{ vid: 's', type: 'svg', size: { x: 5 }, move: { x: 2, y: 1, z: 4 } }] });
  assert.deepEqual(e.bounds(e.build('s', 32, '2d'), 9), [2, 1, 7, 6]);
  assert.deepEqual(e.bounds(e.build('s'), 9), [2, 1, 4, 7, 6, 7]);
});

test('engraved outlines as operands: a text pocket reads from above, svgs feed merge2d', () => {
  const e = engraved();
  e.setFile({ objects: [
    { vid: 'r', type: 'rectangle', size: { x: 20, y: 20 } },
    { vid: 't', type: 'text', text: { fontSize: 8 }, move: { x: 2, y: 18 } },
    { vid: 'p', type: 'plate', outershell: 'r', innercuts: [{ vid: 't', depth: 1 }], size: { depth: 3 } },
    { vid: 's', type: 'svg', size: { x: 4 } },
    { vid: 'm', type: 'merge2d', union: ['r'], subtract: ['s'] }
  ] });
  const plate = e.build('p');
  assert.equal(round(e.volume(plate), 6), 1200 - 28);
  // The foot of the L (in the font's frame at the top) lies at the top of the engraving.
  e.ctx.__s = plate;
  assert.equal(e.run('__s.polygons.some(function (p) { return Math.abs(p.vertices[0].pos.z - 2) < 1e-9 && p.plane.normal.z > 0.99 && p.vertices.some(function (v) { return Math.abs(v.pos.x - 10) < 1e-9 && Math.abs(v.pos.y - 16) < 1e-9; }); })'), true);
  assert.equal(round(e.area(e.build('m', 32, '2d')), 9), 400 - 16);
});

test('reliefs need a PNG attachment; slices cut a solid at a height and stack like outlines', () => {
  const e = engraved();
  e.setFile({
    objects: [
      { vid: 'b', type: 'bumpmesh', imageVid: 'img', size: { x: 4 } },
      { vid: 'c', type: 'bumpmeshCylinder', imageVid: 'img' },
      { vid: 'n', type: 'bumpmesh', imageVid: 'stl', size: { x: 4 } },
      { vid: 'k', type: 'cube', size: { x: 3, y: 2, z: 5 }, move: { x: 1 } },
      { vid: 'sl', type: 'slice', outershell: 'k', size: { z: 2 }, move: { y: 10 } },
      { vid: 'hi', type: 'slice', outershell: 'k', size: { z: 9 } },
      { vid: 'ss', type: 'slice', outershell: 'sl' }
    ],
    attachments: [{ vid: 'img', filetype: 'image/png', content: '' }, { vid: 'stl', filetype: 'model/stl', content: '' }]
  });
  assert.deepEqual(e.bounds(e.build('b'), 9), [0, 0, 0, 4, 1, 1]);
  assert.deepEqual(e.bounds(e.build('c'), 9), [0, 0, 0, 1, 1, 9]);
  assert.equal(e.isEmpty(e.build('n')), true);
  const slice = e.build('sl', 32, '2d');
  assert.deepEqual(e.bounds(slice, 9), [1, 10, 4, 12]);
  assert.equal(e.run("VEXA3D.csgOps(file, 'sl', 32, '2d')._zOffset"), 0.05);
  assert.equal(e.isEmpty(e.build('hi', 32, '2d')), true);
  assert.equal(e.isEmpty(e.build('ss', 32, '2d')), true);
});

test('without the engraving module text, svg, reliefs and slices build empty', () => {
  const e = evaluator();
  e.setFile({
    objects: [
      { vid: 't', type: 'text' }, { vid: 's', type: 'svg', size: { x: 5 } }, { vid: 'b', type: 'bumpmesh', imageVid: 'img' },
      { vid: 'k', type: 'cube' }, { vid: 'sl', type: 'slice', outershell: 'k' },
      { vid: 'm', type: 'merge2d', union: ['t', 's', 'sl'] }
    ],
    attachments: [{ vid: 'img', filetype: 'image/png', content: '' }]
  });
  for (const vid of ['t', 's', 'b', 'sl', 'm']) {
    assert.equal(e.isEmpty(e.build(vid)), true, vid);
    assert.equal(e.isEmpty(e.build(vid, 32, '2d')), true, vid + ' in 2d');
  }
  assert.deepEqual(e.log.warn, []);
});
