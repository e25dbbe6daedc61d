'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { evaluator, round } = require('../helpers/evaluator-env');
const { plain } = require('../helpers/vm-loader');

const square = (vid, s, x, y) => ({ vid, type: 'rectangle', size: { x: s, y: s }, move: { x: x || 0, y: y || 0 } });

// Heights of the faces that cover the point (x, y): horizontal polygons containing it.
const COVER = `(function (s, x, y) {
  var zs = [];
  s.polygons.forEach(function (p) {
    if (Math.abs(p.plane.normal.z) < 0.99) return;
    var v = p.vertices, inside = false;
    for (var i = 0, j = v.length - 1; i < v.length; j = i++) {
      var a = v[i].pos, b = v[j].pos;
      if ((a.y > y) !== (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    if (inside) zs.push(Math.round(v[0].pos.z * 1e6) / 1e6 + 0);
  });
  return zs.sort(function (a, b) { return a - b; });
})`;

function covers(e, solid, x, y) {
  e.ctx.__s = solid;
  return plain(e.run(COVER + '(__s, ' + x + ', ' + y + ')'));
}

test('plain plates: pockets of a depth, through cuts for 0, negative or too deep, plain vids cut nothing', () => {
  const e = evaluator();
  const cases = [
    { cut: { vid: 'c', depth: 0 }, volume: 1200 - 48, cover: [] },
    { cut: { vid: 'c', depth: -1 }, volume: 1200 - 48, cover: [] },
    { cut: { vid: 'c', depth: 9 }, volume: 1200 - 48, cover: [] },
    { cut: { vid: 'c', depth: 1 }, volume: 1200 - 16, cover: [0, 2] },
    { cut: 'c', volume: 1200, cover: [0, 3] },
    { cut: { vid: 'gone', depth: 1 }, volume: 1200, cover: [0, 3] }
  ];
  for (const c of cases) {
    e.setFile({ objects: [square('r', 20), square('c', 4, 8, 8), { vid: 'p', type: 'plate', outershell: 'r', innercuts: [c.cut], size: { depth: 3 } }] });
    const plate = e.build('p');
    assert.equal(round(e.volume(plate), 6), c.volume, JSON.stringify(c.cut));
    assert.deepEqual(covers(e, plate, 10, 10), c.cover, JSON.stringify(c.cut));
  }
});

test('plate sizes: default depth 3, offset grows the outline, chamfers along the top edges', () => {
  const e = evaluator();
  e.setFile({ objects: [
    square('r', 20), square('c', 4, 8, 8),
    { vid: 'd', type: 'plate', outershell: 'r', innercuts: [] },
    { vid: 'o', type: 'plate', outershell: 'r', innercuts: [], size: { depth: 2, offset: -2 } },
    { vid: 'f', type: 'plate', outershell: 'r', innercuts: [], size: { depth: 3, faseTopOuter: 1 } },
    { vid: 'k', type: 'plate', outershell: 'r', innercuts: [{ vid: 'c', depth: 1 }], size: { depth: 3, faseTopInner: 2 } },
    { vid: 'none', type: 'plate', outershell: '', innercuts: [] },
    { vid: 'lost', type: 'plate', outershell: 'gone', innercuts: [] },
    { vid: 'solid', type: 'plate', outershell: 'cube', innercuts: [] },
    { vid: 'cube', type: 'cube', size: { x: 1, y: 1, z: 1 } }
  ] });
  assert.deepEqual(e.bounds(e.build('d'), 9), [0, 0, 0, 20, 20, 3]);
  assert.deepEqual(e.bounds(e.build('o'), 9), [2, 2, 0, 18, 18, 2]);
  // A 45-degree chamfer of 1: the top face is 18 by 18, the sides keep 2 mm.
  const f = e.build('f');
  e.ctx.__s = f;
  const top = plain(e.run('(function () { var xs = []; __s.polygons.forEach(function (p) { p.vertices.forEach(function (v) { if (Math.abs(v.pos.z - 3) < 1e-9) xs.push(v.pos.x); }); }); return [Math.min.apply(null, xs), Math.max.apply(null, xs)]; })()'));
  assert.deepEqual(top.map((v) => round(v, 9)), [1, 19]);
  assert.equal(round(e.volume(f), 6), round(1200 - (400 - (400 + 324 + 360) / 3), 6));
  // A countersink of 2 on a 1 mm pocket is only 1 mm: the opening at the top
  // reaches 1 mm beyond the cut, the pocket floor stays at 2.
  const k = e.build('k');
  e.ctx.__s = k;
  const opening = plain(e.run('(function () { var xs = []; __s.polygons.forEach(function (p) { p.vertices.forEach(function (v) { if (Math.abs(v.pos.z - 3) < 1e-9 && v.pos.x > 1 && v.pos.x < 19 && v.pos.y > 5 && v.pos.y < 15) xs.push(v.pos.x); }); }); return Math.min.apply(null, xs); })()'));
  assert.equal(round(opening, 6), 7);
  assert.deepEqual(covers(e, k, 10, 10), [0, 2]);
  for (const vid of ['none', 'lost', 'solid']) assert.equal(e.isEmpty(e.build(vid)), true, vid);
});

test('a threaded through hole opens both faces of the plate', () => {
  const e = evaluator();
  e.setFile({ objects: [
    square('r', 12), { vid: 't', type: 'thread', size: { standard: 'M5', height: 8, segments: 0 }, move: { x: 6, y: 6, z: 40 } },
    { vid: 'p', type: 'plate', outershell: 'r', innercuts: [{ vid: 't', depth: 0 }], size: { depth: 3 } },
    { vid: 'n', type: 'thread', size: { diameter: 0, screw: 1 } },
    { vid: 'q', type: 'plate', outershell: 'r', innercuts: [{ vid: 'n', depth: 0 }], size: { depth: 3 } }
  ] });
  const plate = e.build('p', 16);
  assert.deepEqual(covers(e, plate, 6, 6), []);
  assert.deepEqual(e.bounds(plate, 9), [0, 0, 0, 12, 12, 3]);
  const v = e.volume(plate);
  const minor = 2.066987298107781;
  assert.ok(v < 432 - 3 * 16 / 2 * minor * minor * Math.sin(Math.PI / 8) && v > 432 - 3 * Math.PI * 2.5 * 2.5, String(v));
  // A thread object without a diameter cuts nothing.
  assert.equal(round(e.volume(e.build('q')), 6), 432);
});

test('plates on plates machine the underside; plates on turned parts machine the top', () => {
  const e = evaluator();
  e.setFile({ objects: [
    square('r', 20), square('c', 4, 8, 8),
    { vid: 'b', type: 'plate', outershell: 'r', innercuts: [], size: { depth: 5 }, move: { z: 10 } },
    { vid: 'u', type: 'plate', outershell: 'b', innercuts: [{ vid: 'c', depth: 2 }, { vid: 'c', depth: 0 }], size: { depth: 99 }, move: { x: 100 } },
    { vid: 'deep', type: 'plate', outershell: 'b', innercuts: [{ vid: 'c', depth: 50 }] },
    { vid: 'uu', type: 'plate', outershell: 'u', innercuts: [] },
    { vid: 'prof', type: 'rectangle', size: { x: 10, y: 20 } },
    { vid: 'l', type: 'lathe', outcut: ['prof'], size: { segments: 8 } },
    { vid: 'c0', type: 'rectangle', size: { x: 2, y: 2 }, move: { x: -1, y: -1 } },
    { vid: 'top', type: 'plate', outershell: 'l', innercuts: [{ vid: 'c0', depth: 5 }] }
  ] });
  const under = e.build('u');
  // B's own placement, then this plate's move; depth 0 skips that cut.
  assert.deepEqual(e.bounds(under, 9), [100, 0, 10, 120, 20, 15]);
  assert.equal(round(e.volume(under), 6), 2000 - 32);
  e.ctx.__s = under;
  assert.deepEqual(covers(e, under, 110, 10), [12, 15]);
  assert.equal(round(e.volume(e.build('deep')), 6), 2000 - 80);
  assert.equal(e.isEmpty(e.build('uu')), true);
  const turned = e.build('top');
  assert.deepEqual(covers(e, turned, 0, 0), [0, 15]);
});
