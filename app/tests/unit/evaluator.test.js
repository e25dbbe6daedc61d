'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { load, plain } = require('../helpers/vm-loader');

function evaluator() {
  const warnings = [];
  const ctx = load(['csg-1', 'vexa-utils', 'parameter', 'vexa-csg'], {
    console: { warn: (...a) => warnings.push(a.join(' ')), error() {}, info() {}, log() {} }
  });
  const run = (code) => vm.runInContext(code, ctx);
  const bounds = (code) => {
    const b = run('(' + code + ').getBounds()');
    return [b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z].map((v) => Math.round(v * 1e9) / 1e9 + 0);
  };
  return { ctx, run, bounds, warnings };
}

test('placement turns about z, then y, then x, then moves', () => {
  const e = evaluator();
  e.run(`var file = { objects: [
    { vid: 'c', type: 'cube', size: { x: 2, y: 1, z: 1 }, rotate: { x: 90, y: 0, z: 90 }, move: { x: 10, y: '0', z: '=1+1' } }
  ] };`);
  assert.deepEqual(e.bounds("VEXA3D.csgOps(file, 'c', 32)"), [9, -1, 2, 10, 0, 4]);
});

test('numbers are read from numbers, expressions and leading digits; sizes have a floor', () => {
  const e = evaluator();
  const read = (v) => e.run('VEXA3D.csgOps.readNumber({ objects: [] }, ' + JSON.stringify(v) + ')');
  assert.deepEqual([12, '12.5mm', ' =2*3', 'abc', null, undefined, NaN].map(read), [12, 12.5, 6, 0, 0, 0, 0]);
  assert.deepEqual(e.bounds("VEXA3D.csgOps({ objects: [{ vid: 'c', type: 'cube', size: { x: 0, y: 'x', z: 1 } }] }, 'c')"),
    [0, 0, 0, 0.0001, 0.0001, 1]);
});

test('outlines are lifted into thin slabs at their z offset; solids pass unchanged', () => {
  const e = evaluator();
  assert.deepEqual(e.bounds("(function () { var c = CAG.rectangle({ corner1: [0, 0], corner2: [2, 1] }); c._zOffset = 0.1; return VEXA3D.csgFromCAG(c); })()"),
    [0, 0, 0.1, 2, 1, 0.101]);
  assert.equal(e.run("var s = CSG.sphere({ radius: 1 }); VEXA3D.csgFromCAG(s) === s"), true);
  assert.deepEqual(plain(['rectangle', 'circle', 'triangle2d', 'merge2d', 'slice', 'text', 'svg', 'cube', 'plate'].map((t) => e.run('VEXA3D.is2DObjectType(' + JSON.stringify(t) + ')'))),
    [true, true, true, true, true, true, true, false, false]);
});

test('booleans combine their operands; missing objects and unknown types build empty with a warning', () => {
  const e = evaluator();
  e.run(`var file = { objects: [
    { vid: 'a', type: 'cube', size: { x: 4, y: 4, z: 4 } },
    { vid: 'b', type: 'cube', size: { x: 2, y: 2, z: 8 }, move: { x: 1, y: 1, z: -2 } },
    { vid: 'd', type: 'subtract', baseObjects: ['a'], subtractObjects: ['b'] },
    { vid: 'i', type: 'intersect', baseObjects: ['a'], intersectObjects: ['b'] },
    { vid: 'j', type: 'intersect', baseObjects: ['a'], intersectObjects: [] },
    { vid: 'u', type: 'union', baseObjects: ['a', { vid: 'b' }, 'gone'] },
    { vid: 'w', type: 'wormhole' }
  ] };`);
  assert.deepEqual(e.bounds("VEXA3D.csgOps(file, 'i')"), [1, 1, 0, 3, 3, 4]);
  assert.deepEqual(e.bounds("VEXA3D.csgOps(file, 'j')"), [0, 0, 0, 4, 4, 4]);
  assert.deepEqual(e.bounds("VEXA3D.csgOps(file, 'u')"), [0, 0, -2, 4, 4, 6]);
  // The hole goes through: the difference has the inner walls.
  assert.ok(e.run("VEXA3D.csgOps(file, 'd').polygons.length") > 6);
  assert.equal(e.run("VEXA3D.csgOps(file, 'w').polygons.length"), 0);
  assert.deepEqual(e.warnings, ['Object not found: gone', 'w - Unknown type: wormhole']);
});

const { evaluator: withHelpers } = require('../helpers/evaluator-env');

test('colours: short and long hex, a zero alpha keeps the operands, anything unreadable is opaque white', () => {
  const e = withHelpers();
  const cases = [
    { color: { color: '#f00' }, want: [1, 0, 0, 1] },
    { color: { color: '#00ff0080' }, want: [0, 1, 0, 128 / 255] },
    { color: { color: '#ff000000' }, want: [0, 0, 1, 1] },
    { color: { color: '#12345' }, want: [1, 1, 1, 1] },
    { color: { color: 7 }, want: [1, 1, 1, 1] },
    { color: { color: '' }, want: [0, 0, 1, 1] },
    { want: [0, 0, 1, 1] }
  ];
  cases.forEach((c, i) => {
    e.setFile({ objects: [
      { vid: 'blue', type: 'cube', size: { x: 1, y: 1, z: 1 }, color: { color: '#0000ff' } },
      Object.assign({ vid: 'u', type: 'union', baseObjects: ['blue'] }, c.color ? { color: c.color } : {})
    ] });
    const colour = plain(e.run("VEXA3D.csgOps(file, 'u').polygons[0].shared.color"));
    assert.deepEqual(colour, c.want, 'case ' + i);
  });
});

test('stacked outlines rise by 0.05 mm per 2D object before them; text and svg count but get no offset', () => {
  const e = withHelpers();
  const rect = (vid) => ({ vid, type: 'rectangle', size: { x: 1, y: 1 } });
  e.setFile({ objects: [rect('a'), { vid: 'c', type: 'cube' }, rect('b'), rect('d')] });
  assert.deepEqual(['a', 'b', 'd'].map((v) => e.run(`VEXA3D.csgOps(file, '${v}', 32, '2d')._zOffset`)), [0.05, 0.1, 0.15000000000000002]);
  e.setFile({ objects: [{ vid: 't', type: 'text' }, rect('a'), rect('b')] });
  assert.deepEqual(['a', 'b'].map((v) => e.run(`VEXA3D.csgOps(file, '${v}', 32, '2d')._zOffset`)), [0.1, 0.15000000000000002]);
  // The lift puts the slab at its offset.
  assert.deepEqual(e.bounds(e.build('a')), [0, 0, 0.1, 1, 1, 0.101]);
});

test('"_all_" unites the shown objects only; objects without geometry build empty without a warning', () => {
  const e = withHelpers();
  e.setFile({ objects: [
    { vid: 'p', type: 'parameter', value: { value: 3 } },
    { vid: 'h', type: 'cube', visible: false, size: { x: 9, y: 9, z: 9 } },
    { vid: 'f', type: 'fraese' }
  ] });
  assert.equal(e.isEmpty(e.build('_all_')), true);
  e.run("file.objects.push({ vid: 'a', type: 'cube', size: { x: 1, y: 2, z: 3 } }, { vid: 'r', type: 'rectangle', size: { x: 4, y: 1 } })");
  assert.deepEqual(e.bounds(e.build('_all_')), [0, 0, 0, 4, 2, 3]);
  assert.deepEqual(e.log.warn, []);
});

test('a reference back into its own chain builds as empty, so every evaluation ends', () => {
  const e = withHelpers();
  e.setFile({ objects: [
    { vid: 'c', type: 'cube', size: { x: 1, y: 1, z: 1 } },
    { vid: 'a', type: 'union', baseObjects: ['c', 'b'] },
    { vid: 'b', type: 'mirror', baseObjects: ['a'], mirror: { axis: 'z' } },
    { vid: 's', type: 'slice', outershell: 'g' },
    { vid: 'g', type: 'rectangularGrid', baseObjects: ['s'], grid: { rows: 1, columns: 1 } }
  ] });
  // Inside a, the mirror meets a again and is empty: a is c alone.
  assert.deepEqual(e.bounds(e.build('a')), [0, 0, 0, 1, 1, 1]);
  assert.deepEqual(e.bounds(e.build('b')), [0, 0, -1, 1, 1, 0]);
  assert.equal(e.isEmpty(e.build('g')), true);
});
