// Writes import_rows.json: documents whose STL shells touch, overlap or repeat once
// welded, each with the volume and surface area that manifold-3d gives for the region they
// enclose, and STL meshes that give no solid, with what the engine says. The native
// table test, the WebAssembly test and the determinism test read the file.
//   node import_rows.js            prints the figures and rewrites import_rows.json
// manifold-3d comes from ../../bench/node_modules (npm ci there).
'use strict';

const fs = require('fs');
const path = require('path');

const BENCH = path.join(__dirname, '..', '..', 'bench', 'node_modules', 'manifold-3d');

// --- meshes -----------------------------------------------------------------------------

// The 12 outward triangles of the cube of side s at `at`, as corner triples.
function cube(at = [0, 0, 0], s = 1) {
  const c = (i) => [at[0] + (i & 1) * s, at[1] + ((i >> 1) & 1) * s, at[2] + ((i >> 2) & 1) * s];
  const faces = [[0, 2, 3], [0, 3, 1], [4, 5, 7], [4, 7, 6], [0, 1, 5], [0, 5, 4],
    [2, 6, 7], [2, 7, 3], [0, 4, 6], [0, 6, 2], [1, 3, 7], [1, 7, 5]];
  return faces.map((f) => f.map(c));
}

// Binary STL of the shells (lists of triangles), in order.
function binaryStl(shells) {
  const tris = shells.flat();
  const b = Buffer.alloc(84 + 50 * tris.length);
  b.write('shells', 0);
  b.writeUInt32LE(tris.length, 80);
  let o = 84;
  for (const t of tris) {
    o += 12;  // normal, not read
    for (const v of t) for (const x of v) { b.writeFloatLE(x, o); o += 4; }
    o += 2;
  }
  return b;
}

// The engine's weld: float coordinates on a grid of 1e-5, a key taking the position of its
// first corner. Returns each shell's triangles as welded positions.
function weld(shells) {
  const first = new Map();
  const f = (x) => Math.fround(x);
  const key = (v) => v.map((x) => Math.round(f(x) * 100000)).join(',');
  return shells.map((tris) => tris.map((t) => t.map((v) => {
    const k = key(v);
    if (!first.has(k)) first.set(k, v.map(f));
    return first.get(k);
  })));
}

// --- documents --------------------------------------------------------------------------

function stlAttachment(vid, shells) {
  return { vid, filename: vid + '.stl', filetype: 'model/stl', content: binaryStl(shells).toString('base64') };
}

function polygons(vid, name, attachments, extra = {}) {
  return Object.assign({ vid, name, type: 'polygons', attachmentVids: attachments }, extra);
}

function cubeObject(vid, size, at) {
  return { vid, type: 'cube', visible: false, size: { x: size, y: size, z: size }, move: { x: at[0], y: at[1], z: at[2] } };
}

// --- the rows ---------------------------------------------------------------------------

const unit = (x, y, z) => cube([x, y, z]);
const SHELLS = {
  FaceShared: [unit(0, 0, 0), unit(1, 0, 0)],
  EdgeShared: [unit(0, 0, 0), unit(1, 1, 0)],
  Repeated: [unit(0, 0, 0), unit(0, 0, 0)],
  ApartBy1e7: [unit(0, 0, 0), unit(1 + 1e-7, 0, 0)],
  // Four cubes of a 2 x 2 x 2 checkerboard: six edges of four faces, all through the middle.
  Checkerboard: [unit(0, 0, 0), unit(1, 1, 0), unit(1, 0, 1), unit(0, 1, 1)],
  // A box with a second box standing on its corner: they meet in one point only.
  StackedAtACorner: [cube([0, 0, 0], 2), cube([2, 2, 2], 1)]
};

function rows(wasm) {
  const { Manifold, Mesh } = wasm;
  const out = [];
  const live = [];
  const keep = (m) => (live.push(m), m);

  function shellSolid(tris) {
    const vp = [], tv = [];
    const index = new Map();
    for (const t of tris) for (const v of t) {
      const k = v.join(',');
      if (!index.has(k)) index.set(k, index.size), vp.push(...v);
      tv.push(index.get(k));
    }
    return keep(new Manifold(new Mesh({ numProp: 3, vertProperties: new Float32Array(vp), triVerts: new Uint32Array(tv) })));
  }
  // The region the welded shells enclose, moved by `by`.
  function region(shells, by = [0, 0, 0]) {
    const parts = weld(shells).map(shellSolid);
    return keep(keep(Manifold.union(parts)).translate(by));
  }
  function figures(m) { return { volume: m.volume(), area: m.surfaceArea() }; }

  for (const [name, shells] of Object.entries(SHELLS)) {
    out.push(Object.assign({
      name: 'StlShells' + name,
      objects: [polygons('p', name, ['a'])],
      attachments: [stlAttachment('a', shells)],
      vid: 'p'
    }, figures(region(shells))));
  }
  // Cut: a cube of 0.5 from the corner of the second shell (of the first, when they repeat).
  for (const [name, at] of [['FaceShared', [1.5, 0.5, 0.5]], ['Repeated', [0.5, 0.5, 0.5]], ['ApartBy1e7', [1.5, 0.5, 0.5]]]) {
    const cutter = keep(keep(Manifold.cube([0.5, 0.5, 0.5])).translate(at));
    out.push(Object.assign({
      name: 'StlShells' + name + 'MinusACube',
      objects: [polygons('p', name, ['a'], { visible: false }), cubeObject('c', 0.5, at),
        { vid: 'cut', type: 'subtract', baseObjects: ['p'], subtractObjects: ['c'] }],
      attachments: [stlAttachment('a', SHELLS[name])],
      vid: 'cut'
    }, figures(keep(region(SHELLS[name]).subtract(cutter)))));
  }
  // The union of a split mesh with its copy moved 0.6 mm.
  out.push(Object.assign({
    name: 'StlShellsEdgeSharedUnitedWithItsCopy',
    objects: [polygons('p', 'EdgeShared', ['a'], { visible: false }),
      polygons('q', 'EdgeShared moved', ['a'], { visible: false, move: { x: 0.6, y: 0, z: 0 } }),
      { vid: 'u', type: 'union', baseObjects: ['p', 'q'] }],
    attachments: [stlAttachment('a', SHELLS.EdgeShared)],
    vid: 'u'
  }, figures(keep(region(SHELLS.EdgeShared).add(region(SHELLS.EdgeShared, [0.6, 0, 0]))))));

  // Meshes that give no solid: alone the object builds what is left and says why; whatever
  // needs it fails, naming it.
  const open = unit(0, 0, 0).slice(0, 11);
  const far = unit(0, 0, 0).map((t) => t.map((v) => (v[0] === 1 && v[1] === 1 && v[2] === 1 ? [30000, 1, 1] : v)));
  for (const [name, shells, line] of [['Open', [open], 'FAILED: Manifold status=2 (NotManifold)'],
    ['BeyondTheKeyRange', [far], 'REJECTED: vertex (30000, 1, 1) of triangle 2 is not finite or beyond +-21474.83647']]) {
    const said = 'object "' + name + '" (p): STL attachment "a.stl" (a) is left out: ' + line;
    out.push({
      name: 'StlRefused' + name,
      objects: [polygons('p', name, ['a'])],
      attachments: [stlAttachment('a', shells)],
      vid: 'p', empty: true, stderr: said
    });
    out.push({
      name: 'StlRefused' + name + 'NeededByACut',
      objects: [cubeObject('c', 2, [0, 0, 0]), polygons('p', name, ['a'], { visible: false }),
        { vid: 'cut', name: 'Cut', type: 'subtract', baseObjects: ['c'], subtractObjects: ['p'] }],
      attachments: [stlAttachment('a', shells)],
      vid: 'cut', fails: 'object "Cut" (cut) cannot be built without it: ' + said
    });
  }

  for (const m of live) m.delete();
  return out;
}

async function main() {
  const { default: Module } = await import(path.join(BENCH, 'manifold.js'));
  const wasm = await Module();
  wasm.setup();
  const table = rows(wasm);
  for (const r of table) {
    const what = r.fails ? 'fails: ' + r.fails : r.empty ? 'empty, says: ' + r.stderr : `volume ${r.volume}, area ${r.area}`;
    console.log(`${r.name}: ${what}`);
  }
  const file = path.join(__dirname, 'import_rows.json');
  fs.writeFileSync(file, JSON.stringify({
    about: 'Written by import_rows.js from manifold-3d ' + require(path.join(BENCH, 'package.json')).version + '; do not edit.',
    rows: table
  }, null, 1) + '\n');
  console.log('wrote ' + file);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
