'use strict';
// The built-in evaluator and the engine tool build the same designs into
// solids of the same volume and extent; they differ only in tessellation
// where curves are approximated. Runs when the engine tool has been built.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { evaluator } = require('../helpers/evaluator-env');

const TOOL = path.resolve(process.env.MANIVEXA_CLI || path.join(__dirname, '../../../build/bin/manivexa-cli'));
const haveTool = fs.existsSync(TOOL);

function engineSolid(doc, vid, segments) {
  const reply = JSON.parse(execFileSync(TOOL, ['build'], {
    input: JSON.stringify({ jsonStr: JSON.stringify(doc), vid, segments }), timeout: 60000
  }).toString());
  if (reply.empty) return { volume: 0, bounds: null };
  const bytes = (b64) => { const b = Buffer.from(b64, 'base64'); return b.buffer.slice(b.byteOffset, b.byteOffset + b.length); };
  const vp = new Float32Array(bytes(reply.vp));
  const tv = new Uint32Array(bytes(reply.tv));
  const n = reply.numProp;
  const at = (i) => [vp[i * n], vp[i * n + 1], vp[i * n + 2]];
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < vp.length / n; i++) at(i).forEach((c, k) => { lo[k] = Math.min(lo[k], c); hi[k] = Math.max(hi[k], c); });
  let v = 0;
  for (let t = 0; t < reply.numTri; t++) {
    const a = at(tv[3 * t]), b = at(tv[3 * t + 1]), c = at(tv[3 * t + 2]);
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return { volume: (reply.flipWinding ? -v : v) / 6, bounds: lo.concat(hi) };
}

const o = (vid, type, rest) => Object.assign({ vid, type }, rest);
const rect = (vid, x, y, more) => Object.assign({ vid, type: 'rectangle', size: { x, y } }, more || {});
const circle = (vid, d, more) => Object.assign({ vid, type: 'circle', size: { diameter: d } }, more || {});
const plate = (vid, outershell, innercuts, size) => o(vid, 'plate', { outershell, innercuts, size });

const CASES = [
  ['tapered cube', 'a', [o('a', 'cube', { size: { x: 10, y: 20, z: 5, offset: 2 } })]],
  ['tapered cylinder', 'a', [o('a', 'cylinder', { size: { diameter: 10, height: 8, tapering: 4 } })]],
  ['cone', 'a', [o('a', 'cone', { size: { diameter: 10, height: 6 } })]],
  ['triangle, placed', 'a', [o('a', 'triangle', { size: { width: 10, height: 5, depth: 2 }, rotate: { x: 90, z: 90 }, move: { x: 10, z: 2 } })]],
  ['subtract', 'd', [o('a', 'cube', { size: { x: 4, y: 4, z: 4 } }), o('b', 'cylinder', { size: { diameter: 2, height: 8 }, move: { x: 2, y: 2, z: -2 } }),
    o('d', 'subtract', { baseObjects: ['a'], subtractObjects: ['b'] })]],
  ['plate: chamfer, pocket, through cut', 'p', [rect('r', 30, 20), circle('c', 8, { move: { x: 10, y: 10 } }), rect('q', 6, 6, { move: { x: 20, y: 5 } }),
    plate('p', 'r', [{ vid: 'c', depth: 0 }, { vid: 'q', depth: 1 }], { depth: 3, faseTopOuter: 1, faseTopInner: 0.5 })]],
  ['plate offset', 'p', [rect('r', 30, 20), plate('p', 'r', [], { depth: 2, offset: 2 })]],
  ['plate on plate', 'p2', [rect('r', 30, 20), circle('c', 8, { move: { x: 10, y: 10 } }), plate('p', 'r', [], { depth: 5 }),
    plate('p2', 'p', [{ vid: 'c', depth: 2 }], { faseTopOuter: 1 })]],
  ['plate on lathe', 'p2', [rect('r', 10, 20), circle('c', 4), o('l', 'lathe', { outcut: ['r'], innercuts: [] }), plate('p2', 'l', [{ vid: 'c', depth: 5 }])]],
  ['loft square to circle', 'l', [rect('s', 20, 20, { move: { x: -10, y: -10 } }), circle('c', 10), o('l', 'loft', { bottom: ['s'], top: ['c'], size: { height: 10 } })]],
  ['loft moved', 'l', [rect('s', 20, 20), rect('t', 10, 10), o('l', 'loft', { bottom: ['s'], top: ['t'], size: { height: 10, x: 3, y: 2 } })]],
  ['loft walls', 'l', [rect('s', 20, 20), o('l', 'loft', { bottom: ['s'], top: ['s'], size: { height: 10, wall: 2 } })]],
  ['lathe with inner cut', 'l', [rect('r', 10, 20), rect('i', 3, 10, { move: { x: 2, y: 10 } }), o('l', 'lathe', { outcut: ['r'], innercuts: ['i'] })]],
  ['twist', 'w', [rect('r', 10, 10, { move: { x: -5, y: -5 } }), o('w', 'extrudetwist', { baseObjects: ['r'], size: { height: 10, twist: 90, slices: 20 } })]],
  ['merge2d plate', 'p', [rect('r', 20, 20), circle('c', 10, { move: { x: 10, y: 10 } }), o('m', 'merge2d', { union: ['r'], subtract: ['c'] }), plate('p', 'm', [], { depth: 2 })]],
  ['merge2d radial copies', 'p', [circle('c', 6, { move: { x: 10 } }), o('m', 'merge2d', { union: ['c'], size: { copies: 'radial', copiesCount: 6, copiesDegree: 360 } }),
    plate('p', 'm', [], { depth: 2 })]],
  ['merge2d mirror and scale', 'p', [o('t', 'triangle2d', { size: { x: 10, y: 5 } }), o('m', 'merge2d', { union: ['t'], size: { mirror: 'x', scalex: 200, scaley: 50 } }),
    plate('p', 'm', [], { depth: 2 })]],
  ['radial array', 'g', [o('a', 'cube', { size: { x: 5, y: 2, z: 2 }, move: { x: 10 } }), o('g', 'radialArray', { baseObjects: ['a'], grid: { instanceCount: 4, degree: 270, height: 6 } })]],
  ['rectangular grid', 'g', [o('a', 'cube', { size: { x: 5, y: 5, z: 5 } }), o('g', 'rectangularGrid', { baseObjects: ['a'], grid: { rows: 2, columns: 3, x: 10, y: 10 } })]],
  ['mirror', 's', [o('a', 'cone', { size: { diameter: 10, height: 5 } }), o('s', 'mirror', { baseObjects: ['a'], mirror: { axis: 'z' } })]],
  ['rounded rectangle plate', 'p', [rect('r', 20, 10, { size: { x: 20, y: 10, corners: 3 } }), plate('p', 'r', [], { depth: 2 })]]
];

test('the built-in evaluator agrees with the engine on volumes and extents', { skip: haveTool ? false : 'engine tool not built' }, () => {
  const e = evaluator();
  for (const [name, vid, objects] of CASES) {
    const doc = { objects, attachments: [] };
    e.setFile(doc);
    const ours = e.run('VEXA3D.csgFromCAG(VEXA3D.csgOps(file, ' + JSON.stringify(vid) + ', 32))');
    const theirs = engineSolid(doc, vid, 32);
    const v = e.volume(ours);
    assert.ok(Math.abs(v - theirs.volume) <= 3e-3 * Math.abs(theirs.volume), name + ': volume ' + v + ' against ' + theirs.volume);
    e.bounds(ours, 9).forEach((b, i) => assert.ok(Math.abs(b - theirs.bounds[i]) < 0.01, name + ': bounds ' + e.bounds(ours, 3) + ' against ' + theirs.bounds));
  }
});
