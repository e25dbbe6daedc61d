'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');

// A binary STL of an axis-aligned box, as base64.
function boxStl(x0, y0, z0, x1, y1, z1) {
  const p = (i) => [i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0];
  const quads = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]];
  const tris = [];
  quads.forEach((q) => { tris.push([q[0], q[1], q[2]], [q[0], q[2], q[3]]); });
  const buf = Buffer.alloc(84 + 50 * tris.length);
  buf.writeUInt32LE(tris.length, 80);
  tris.forEach((t, i) => {
    t.forEach((v, k) => p(v).forEach((c, j) => buf.writeFloatLE(c, 84 + 50 * i + 12 + 12 * k + 4 * j)));
  });
  return buf.toString('base64');
}

test('STL meshes: the listed attachments united, unreadable ones skipped with an error, then placed', () => {
  const e = evaluator();
  e.setFile({
    objects: [
      { vid: 'm', type: 'polygons', attachmentVids: ['s1', 's2', 'bad', 'png'], move: { x: 10 }, color: { color: '#ff0000' } },
      { vid: 'none', type: 'polygons', attachmentVids: ['bad'], move: { x: 10 } }
    ],
    attachments: [
      { vid: 's1', filetype: 'model/stl', content: boxStl(0, 0, 0, 1, 1, 1) },
      { vid: 'png', filetype: 'image/png', content: boxStl(0, 0, 0, 50, 50, 50) },
      { vid: 'bad', filetype: 'model/stl', content: '%%%' },
      { vid: 's2', filetype: 'model/stl', content: boxStl(2, 0, 0, 3, 2, 1) }
    ]
  });
  const mesh = e.build('m');
  assert.deepEqual(e.bounds(mesh, 5), [10, 0, 0, 13, 2, 1]);
  assert.equal(round(e.volume(mesh), 5), 3);
  assert.equal(e.log.error.length, 1);
  assert.match(e.log.error[0], /^STL parse error for vid bad /);
  assert.equal(e.isEmpty(e.build('none')), true);
});

// An embedded design: a cube whose edge is its important parameter "edge".
function withPart(e, include) {
  const nested = {
    vid: 'inner', lastmodify: 7,
    objects: [
      { vid: 'edge', type: 'parameter', info: { isimportant: 2 }, value: { value: 2 } },
      { vid: 'k', type: 'cube', size: { x: '={{edge}}', y: 1, z: 1 } },
      { vid: 'hidden', type: 'cube', visible: false, size: { x: 50, y: 50, z: 50 } }
    ]
  };
  e.setFile({
    objects: [{ vid: 'outer', type: 'parameter', value: { value: 4 } }, Object.assign({ vid: 'i', type: 'includepart', attachmentVid: 'doc' }, include)],
    attachments: [{ vid: 'doc', filetype: 'vexa', content: nested }]
  });
  // Count how often a nested design is solved.
  e.run('var __solves = 0, __solve = VEXA3D.parameter.solveAllObjects; VEXA3D.parameter.solveAllObjects = function (d) { if (d && d.vid === "inner") __solves += 1; return __solve(d); };');
}

test('embedded designs: part values go to the important parameters, evaluated in the outer design', () => {
  const cases = [
    { include: {}, bounds: [0, 0, 0, 2, 1, 1] },
    { include: { partvalues: [null] }, bounds: [0, 0, 0, 2, 1, 1] },
    { include: { partvalues: [5] }, bounds: [0, 0, 0, 5, 1, 1] },
    { include: { partvalues: ['={{outer}}*2'], move: { z: 1 } }, bounds: [0, 0, 1, 8, 1, 2] }
  ];
  for (const c of cases) {
    const e = evaluator();
    withPart(e, c.include);
    assert.deepEqual(e.bounds(e.build('i'), 9), c.bounds, JSON.stringify(c.include));
  }
  const e = evaluator();
  withPart(e, {});
  e.run("file.attachments[0].filetype = 'model/stl'");
  assert.equal(e.isEmpty(e.build('i')), true);
});

test('embedded designs are built once per key; 48 other parts push an entry out', () => {
  const e = evaluator();
  withPart(e, { partvalues: [3] });
  e.build('i');
  e.build('i');
  assert.equal(e.run('__solves'), 1);
  assert.equal(e.run('VEXA3D.csgOps._partCache.size'), 1);
  for (let v = 10; v < 58; v++) {
    e.run('file.objects[1].partvalues = [' + v + ']');
    e.build('i');
  }
  assert.equal(e.run('VEXA3D.csgOps._partCache.size'), 48);
  e.run('file.objects[1].partvalues = [3]');
  assert.deepEqual(e.bounds(e.build('i'), 9), [0, 0, 0, 3, 1, 1]);
  assert.equal(e.run('__solves'), 50);
  // Without values, the solved design is kept per include key across resolutions.
  const f = evaluator();
  withPart(f, {});
  f.build('i', 32);
  f.build('i', 64);
  assert.equal(f.run('__solves'), 1);
  assert.equal(f.run('VEXA3D.csgOps._includeCache.size'), 1);
  assert.equal(f.run('VEXA3D.csgOps._partCache.size'), 2);
});
