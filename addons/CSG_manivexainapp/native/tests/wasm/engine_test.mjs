// The engine's WebAssembly build against the native tool: the same documents must give
// the same solids through the script binding as through manivexa-cli.
//   node engine_test.mjs <folder with manivexa.js and manivexa.wasm> <manivexa-cli>
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [wasmDir, tool] = process.argv.slice(2);
const jsFile = path.join(wasmDir, 'manivexa.js');
const wasmFile = path.join(wasmDir, 'manivexa.wasm');

// What the engine writes to standard error, while a test listens.
let heard = null;
async function loadEngine() {
  const { default: Manivexa } = await import(pathToFileURL(jsFile).href);
  const module = await Manivexa({
    wasmBinary: fs.readFileSync(wasmFile),
    locateFile: (name) => (name.includes('.wasm') ? wasmFile : name),
    printErr: (text) => (heard ? heard.push(text) : console.error(text))
  });
  module.setup();
  return module;
}
const engine = await loadEngine();

function runTool(op, request) {
  const r = spawnSync(tool, [op], { input: JSON.stringify(request), encoding: 'utf8' });
  return { status: r.status, reply: r.status === 0 ? JSON.parse(r.stdout) : null, stderr: r.stderr };
}

// Signed volume of a triangle mesh given as flat positions (stride values per vertex).
function volumeOf(vp, tv, stride) {
  let v = 0;
  for (let t = 0; t < tv.length; t += 3) {
    const [a, b, c] = [tv[t], tv[t + 1], tv[t + 2]].map((i) => [vp[i * stride], vp[i * stride + 1], vp[i * stride + 2]]);
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

function toolMesh(reply) {
  const vp = Buffer.from(reply.vp, 'base64');
  const tv = Buffer.from(reply.tv, 'base64');
  return {
    numTri: reply.numTri,
    numProp: reply.numProp,
    vertProperties: new Float32Array(vp.buffer, vp.byteOffset, vp.length / 4),
    triVerts: new Uint32Array(tv.buffer, tv.byteOffset, tv.length / 4)
  };
}

function doc(objects) {
  return JSON.stringify({ vid: 'vid1_doc', name: 'Test', visible: true, objects, attachments: [] });
}

const CUBE = { vid: 'cube', type: 'cube', visible: false, size: { x: 20, y: 20, z: 10 } };
const HOLE = { vid: 'hole', type: 'cylinder', visible: false, move: { x: 10, y: 10, z: -1 }, size: { diameter: 8, height: 12 } };
const CUT = { vid: 'cut', type: 'subtract', color: { color: '#ff0000' }, baseObjects: ['cube'], subtractObjects: ['hole'] };
const CUBE_MINUS_CYLINDER = doc([CUBE, HOLE, CUT]);
const NESTED_TRIANGLE_GRIDS = doc([
  { vid: 'p', type: 'triangle', size: { depth: 2 } },
  { vid: 'g1', type: 'hexagonalGrid', baseObjects: ['p'], grid: { columns: 2 } },
  { vid: 'g2', type: 'hexagonalGrid', baseObjects: ['g1'], grid: { rows: 2, columns: 2 } }
]);
const UNION_OF_ITS_OWN_OPERAND = doc([
  { vid: 'p0', type: 'cylinder', rotate: { z: 7.5 } },
  { vid: 'p1', type: 'cylinder', rotate: { x: 30 }, move: { x: 10 } },
  { vid: 'b0', type: 'union', baseObjects: ['p0', 'p1'] },
  { vid: 'b1', type: 'union', baseObjects: ['b0', 'p1'] }
]);
// Four levels of 2 x 2 grids of an overlapping sphere: seconds of booleans.
function nestedSphereGrids(levels) {
  const objects = [{ vid: 'g0', type: 'sphere', size: { diameter: 12 } }];
  for (let i = 1; i <= levels; i++)
    objects.push({ vid: 'g' + i, type: 'hexagonalGrid', baseObjects: ['g' + (i - 1)], grid: { rows: 2, columns: 2 } });
  return doc(objects);
}

// One build through a pipeline set up as the page sets it up.
function wasmBuild(jsonStr, vid, { segments = 96, colors = false } = {}) {
  const p = new engine.VexaPipeline();
  try {
    p.setDefaultCircularSegments(segments);
    p.setWantColors(colors);
    const solid = p.build(jsonStr, vid);
    try {
      if (solid.isEmpty()) return { empty: true };
      return { mesh: solid.getMesh(), volume: solid.volume() };
    } finally {
      solid.delete();
    }
  } finally {
    p.delete();
  }
}

// Joined by float position, as an STL reader joins corners: no triangle with two corners at
// one place, and every edge used as often one way as the other.
function closedByFloatPosition(mesh) {
  const { vertProperties: vp, triVerts: tv, numProp } = mesh;
  const id = new Map();
  const at = (i) => {
    const k = vp[i * numProp] + ',' + vp[i * numProp + 1] + ',' + vp[i * numProp + 2];
    if (!id.has(k)) id.set(k, id.size);
    return id.get(k);
  };
  const count = new Map();
  for (let t = 0; t < tv.length; t += 3) {
    const c = [at(tv[t]), at(tv[t + 1]), at(tv[t + 2])];
    if (c[0] === c[1] || c[1] === c[2] || c[2] === c[0]) return false;
    for (let k = 0; k < 3; k++) {
      const a = c[k], b = c[(k + 1) % 3];
      const key = Math.min(a, b) + ':' + Math.max(a, b);
      count.set(key, (count.get(key) || 0) + (a < b ? 1 : -1));
    }
  }
  for (const n of count.values()) if (n !== 0) return false;
  return true;
}

function surfaceArea(mesh) {
  const { vertProperties: vp, triVerts: tv, numProp } = mesh;
  let area = 0;
  for (let t = 0; t < tv.length; t += 3) {
    const [a, b, c] = [tv[t], tv[t + 1], tv[t + 2]].map((i) => [vp[i * numProp], vp[i * numProp + 1], vp[i * numProp + 2]]);
    const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]], v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
    area += 0.5 * Math.hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
  }
  return area;
}

// STL shells that touch or repeat once welded, and meshes that give no solid: the rows of the
// native table, with manifold-3d's figures.
test('import rows build what manifold-3d builds, or say why not', () => {
  const { rows } = JSON.parse(fs.readFileSync(new URL('../cli/import_rows.json', import.meta.url), 'utf8'));
  for (const row of rows) {
    const jsonStr = JSON.stringify({ vid: 'vid1_doc', name: row.name, objects: row.objects, attachments: row.attachments });
    heard = [];
    let got = null, failure = null;
    try {
      got = wasmBuild(jsonStr, row.vid, { segments: 32 });
    } catch (e) {
      failure = e;
    }
    const said = heard.join('\n');
    heard = null;
    if (row.fails) {
      assert.ok(failure && failure.message.includes(row.fails), row.name + ': ' + (failure ? failure.message : 'built'));
      continue;
    }
    if (failure) throw failure;
    if (row.empty) {
      assert.ok(got.empty, row.name);
      assert.ok(said.includes(row.stderr), row.name + ': ' + said);
      continue;
    }
    assert.ok(!got.empty, row.name + ': ' + said);
    assert.ok(closedByFloatPosition(got.mesh), row.name);
    assert.ok(Math.abs(got.volume - row.volume) <= 1e-6, row.name + ': volume ' + got.volume + ' vs ' + row.volume);
    const area = surfaceArea(got.mesh);
    assert.ok(Math.abs(area - row.area) <= 1e-4, row.name + ': area ' + area + ' vs ' + row.area);
  }
});

test('documents build to the same solids as with the native tool', () => {
  const one = (o) => doc([Object.assign({ vid: 'o' }, o)]);
  const cases = [
    // document, vid, segments, colours
    [CUBE_MINUS_CYLINDER, 'cut', 96, false],
    [CUBE_MINUS_CYLINDER, 'cut', 96, true],
    [one({ type: 'sphere', size: 16 }), 'o', 96, false],
    [one({ type: 'sphere', size: 16 }), 'o', 24, false],
    [one({ type: 'torus', size: { majorDiameter: 30, tubeDiameter: 4 } }), 'o', 96, false],
    [one({ type: 'cone', rotate: { x: 30 } }), 'o', 96, false],
    [one({ type: 'cylinder', size: { diameter: 12, height: 25, tapering: 4 } }), 'o', 96, false],
    [one({ type: 'cube', size: { x: 10, y: 8, z: 6, offset: 2 } }), 'o', 96, false],
    // A pattern of a pattern whose copies touch along edges, and a union holding its own
    // operand: the same solid, though not always the same triangles in the same order.
    [NESTED_TRIANGLE_GRIDS, 'g2', 32, false, 'volume'],
    [UNION_OF_ITS_OWN_OPERAND, 'b1', 48, false, 'volume']
  ];
  for (const [jsonStr, vid, segments, colors, compare] of cases) {
    const what = vid + ' at ' + segments + (colors ? ' with colours' : '');
    const native = runTool('build', { jsonStr, vid, segments, wantColors: colors });
    assert.equal(native.status, 0, native.stderr);
    const want = toolMesh(native.reply);
    const got = wasmBuild(jsonStr, vid, { segments, colors });
    const wantVolume = volumeOf(want.vertProperties, want.triVerts, want.numProp);
    if (compare === 'volume') {
      assert.ok(Math.abs(got.volume - wantVolume) < 1e-6 * Math.abs(wantVolume), what + ': ' + got.volume + ' vs ' + wantVolume);
      continue;
    }
    assert.equal(got.mesh.numTri, want.numTri, what);
    assert.equal(got.mesh.numProp, want.numProp, what);
    assert.ok(got.mesh.vertProperties instanceof Float32Array && got.mesh.triVerts instanceof Uint32Array, what);
    assert.ok(Math.abs(got.volume - wantVolume) < 1e-3 * Math.abs(wantVolume), what + ': ' + got.volume + ' vs ' + wantVolume);
    assert.deepEqual(got.mesh.triVerts, want.triVerts, what);
    assert.deepEqual(got.mesh.vertProperties, want.vertProperties, what);
  }
  // The cut itself: 20 x 20 x 10 less a 96-gon of diameter 8 through it.
  const ngon = 0.5 * 96 * 16 * Math.sin((2 * Math.PI) / 96);
  assert.ok(Math.abs(wasmBuild(CUBE_MINUS_CYLINDER, 'cut').volume - (4000 - 10 * ngon)) < 1e-6);
});

// Twelve cubes turned about x and z and united, and a half ring of a sphere's remains:
// once the heap's state decided the order of CGAL's box events, so one engine instance
// gave another mesh on every build.
function turnedCubes(n) {
  const objects = [];
  for (let i = 0; i < n; i++)
    objects.push({ vid: 'k' + i, type: 'cube', visible: false, size: { x: 10, y: 10, z: 10 }, rotate: { x: 15, z: 3 * i }, move: { x: (i % 10) * 6, y: Math.floor(i / 10) * 6 } });
  objects.push({ vid: 'one', type: 'union', baseObjects: objects.map((o) => o.vid) });
  return doc(objects);
}
const HALF_RING = doc([
  { vid: 'p0', type: 'sphere', size: { diameter: 100 }, move: { x: 10, y: 5, z: 5 }, visible: false },
  { vid: 'p1', type: 'triangle', size: { depth: 50, height: 10, width: 50 }, move: { x: 25, y: 5, z: -7.5 } },
  { vid: 'b0', type: 'subtract', baseObjects: ['p0'], subtractObjects: ['p1', 'p0'], move: { x: 5, y: 0.5, z: 2 } },
  { vid: 'b1', type: 'hexagonalGrid', baseObjects: ['p0'], grid: { columns: 2, rows: 1, x: 20, y: 10 } },
  { vid: 'b2', type: 'union', baseObjects: ['p1', 'p0'] },
  { vid: 'b3', type: 'intersect', baseObjects: ['b0'], intersectObjects: ['b0', 'b2'], move: { x: -1, y: -7.5, z: 10 } },
  { vid: 'b4', type: 'radialArray', baseObjects: ['b0', 'b1', 'b3'], grid: { degree: 180, height: 5, instanceCount: 5, radius: 0 }, move: { x: -1, y: -1, z: 25 } }
]);

// A random document: cylinders and a turned part in a 3 x 3 grid at 0.5 x 20, whose rows
// touch along the cylinders' side edges; it gave one of two meshes, as the heap decided the
// order in which CGAL's face triangulation made its edges.
const CYLINDER_GRID = doc([
  { vid: 'p2', type: 'cylinder', size: { diameter: 20, height: 100 } },
  { vid: 'profile', type: 'rectangle', size: { x: 8, y: 25 } },
  { vid: 'groove', type: 'circle', size: { diameter: 4 }, move: { x: 8, y: 12.5 } },
  { vid: 'turned', type: 'lathe', innercuts: [{ vid: 'groove' }], outcut: ['profile'], size: { segments: 48 }, move: { x: 0, y: -7.5 } },
  { vid: 'b0', type: 'rectangularGrid', baseObjects: ['p2', 'turned', 'p2'], grid: { columns: 3, rows: 3, x: 0.5, y: 20 } }
]);

test('one request built three times in one instance gives one mesh, of the native volume', () => {
  for (const [jsonStr, vid, segments] of [[turnedCubes(12), 'one', 32], [HALF_RING, 'b4', 8], [CYLINDER_GRID, 'b0', 24]]) {
    const builds = [];
    const held = [];
    for (let i = 0; i < 3; i++) {
      builds.push(wasmBuild(jsonStr, vid, { segments }));
      // Something else in between, and a block of the heap held, so the next build meets
      // another heap.
      wasmBuild(NESTED_TRIANGLE_GRIDS, 'g2', { segments: 16 + 8 * i });
      held.push(engine._malloc([100, 70000, 3 << 20][i]));
    }
    held.forEach((p) => engine._free(p));
    for (const b of builds.slice(1)) {
      assert.deepEqual(b.mesh.triVerts, builds[0].mesh.triVerts, vid);
      assert.deepEqual(b.mesh.vertProperties, builds[0].mesh.vertProperties, vid);
    }
    // The native tool's libm turns the parts by other last bits, so its triangles may differ;
    // the solid is the same.
    const native = runTool('build', { jsonStr, vid, segments });
    assert.equal(native.status, 0, native.stderr);
    const want = toolMesh(native.reply);
    const wantVolume = volumeOf(want.vertProperties, want.triVerts, want.numProp);
    assert.ok(Math.abs(builds[0].volume - wantVolume) < 1e-6 * wantVolume, vid + ': ' + builds[0].volume + ' vs ' + wantVolume);
  }
});

test('a grid of rings that touch in points builds, with manifold-3d\'s volume', () => {
  // Ring 20, tube 5, in a 3 x 3 grid at 10 x 5 at 8 segments: a boolean's result that
  // rounds into a crossing is taken by the next one through its clean pieces.
  const rings = doc([
    { vid: 't', type: 'torus', visible: false },
    { vid: 'g', type: 'rectangularGrid', name: 'Raster', baseObjects: ['t'], grid: { rows: 3, columns: 3, x: 10, y: 5 } }
  ]);
  const got = wasmBuild(rings, 'g', { segments: 8 });
  assert.ok(!got.empty);
  const manifold = 5293.0849672305385;  // manifold-3d 3.x, the union of the same rings
  // The retries part touching faces by a few float steps: the volume moves by about their
  // area times that gap.
  assert.ok(Math.abs(got.volume - manifold) < 1e-6 * manifold, got.volume + ' vs ' + manifold);
});

// Surface area of a triangle mesh given as flat positions.
function areaOf(vp, tv, stride) {
  let a = 0;
  for (let t = 0; t < tv.length; t += 3) {
    const [p, q, r] = [tv[t], tv[t + 1], tv[t + 2]].map((i) => [vp[i * stride], vp[i * stride + 1], vp[i * stride + 2]]);
    const u = [q[0] - p[0], q[1] - p[1], q[2] - p[2]], w = [r[0] - p[0], r[1] - p[1], r[2] - p[2]];
    a += Math.hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]) / 2;
  }
  return a;
}

// Corners joined by float position, every edge used once each way.
function closedByPosition(vp, tv, stride) {
  const ids = new Map();
  const id = (i) => {
    const k = vp[i * stride] + ',' + vp[i * stride + 1] + ',' + vp[i * stride + 2];
    if (!ids.has(k)) ids.set(k, ids.size);
    return ids.get(k);
  };
  const edges = new Map();
  for (let t = 0; t < tv.length; t += 3) {
    const c = [id(tv[t]), id(tv[t + 1]), id(tv[t + 2])];
    if (c[0] === c[1] || c[1] === c[2] || c[2] === c[0]) return false;
    for (let k = 0; k < 3; k++) {
      const e = c[k] + ' ' + c[(k + 1) % 3];
      edges.set(e, (edges.get(e) || 0) + 1);
    }
  }
  for (const [e, n] of edges) {
    const [a, b] = e.split(' ');
    if (n !== edges.get(b + ' ' + a)) return false;
  }
  return true;
}

test('booleans at the edge of the arithmetic\'s reach match manifold-3d', () => {
  // The rows of the native table test, written by bench/reach_cases.js.
  const rows = JSON.parse(fs.readFileSync(new URL('../cli/reach_cases.json', import.meta.url), 'utf8'));
  for (const row of rows) {
    const got = wasmBuild(JSON.stringify(row.doc), row.vid, { segments: 32 });
    if (got.empty) {
      assert.ok(row.volume === 0 && row.area === 0, row.name + ': nothing built');
      continue;
    }
    const { vertProperties: vp, triVerts: tv, numProp } = got.mesh;
    const area = areaOf(vp, tv, numProp);
    assert.ok(Math.abs(got.volume - row.volume) <= 1e-6 * Math.max(1, Math.abs(row.volume)), row.name + ': volume ' + got.volume + ' vs ' + row.volume);
    assert.ok(Math.abs(area - row.area) <= 1e-6 * Math.max(1, row.area), row.name + ': area ' + area + ' vs ' + row.area);
    assert.ok(closedByPosition(vp, tv, numProp), row.name + ': not closed by float position');
  }
});

test('a pipeline serves successive documents, and sections slice the current state', () => {
  const p = new engine.VexaPipeline();
  p.setDefaultCircularSegments(96);
  const small = doc([{ vid: 'a', type: 'cube', size: { x: 1, y: 1, z: 1 } }]);
  const big = doc([{ vid: 'a', type: 'cube', size: { x: 2, y: 3, z: 4 } }]);
  const volumes = [small, big, small].map((d) => {
    const s = p.build(d, 'a');
    const v = s.volume();
    s.delete();
    return v;
  });
  assert.deepEqual(volumes.map((v) => Math.round(v * 1e6) / 1e6), [1, 24, 1]);

  // A slice of the cube minus the cylinder, after a build of an earlier state without the hole.
  const slice = (cut) => doc([CUBE, HOLE, cut, { vid: 'sl', type: 'slice', outershell: 'cut', size: { z: 5 } }]);
  const before = p.build(slice(Object.assign({}, CUT, { subtractObjects: [] })), 'cut');
  before.delete();
  const jsonStr = slice(CUT);
  const cs = p.resolve2DCrossSection(jsonStr, 'sl');
  const native = runTool('cross_section', { jsonStr, vid: 'sl', segments: 96 });
  assert.equal(native.status, 0, native.stderr);
  assert.notEqual(native.reply.empty, true);
  assert.equal(cs.isEmpty(), false);
  {
    const rings = engine._crossSectionToPolygons(cs);
    const got = [];
    for (let i = 0; i < rings.size(); i++) {
      const r = rings.get(i);
      const flat = [];
      for (let k = 0; k < r.size(); k++) flat.push(r.get(k));
      r.delete();
      got.push(flat);
    }
    assert.equal(rings.get(rings.size()), undefined);
    rings.delete();
    assert.deepEqual(got, native.reply.rings);
  }
  cs.delete();
  p.delete();
});

test('3MF model XML matches the tool, for one solid and for a list of parts', () => {
  const p = new engine.VexaPipeline();
  p.setDefaultCircularSegments(96);
  p.setWantColors(true);
  const solid = p.build(CUBE_MINUS_CYLINDER, 'cut');
  const one = engine._vexaModelXML(solid, 'Teil <1>');
  solid.delete();
  p.delete();
  const nativeOne = runTool('build_xml', { jsonStr: CUBE_MINUS_CYLINDER, vid: 'cut', segments: 96, name: 'Teil <1>' });
  assert.equal(one, nativeOne.reply.xml);

  const parts = [['cut', 'Schnitt', '#ff0000'], ['cube', 'Wuerfel', '']];
  const multi = engine._vexaMultiObjectXML(CUBE_MINUS_CYLINDER, parts);
  const nativeMulti = runTool('multi_xml', { partsJson: CUBE_MINUS_CYLINDER, parts });
  assert.equal(multi, nativeMulti.reply.xml);
  assert.match(multi, /Schnitt/);
});

// A turned plate whose fine thread and pocket leave edges of zero length in its doubles: both
// 3MF writers of the WebAssembly build collapse them, so the object is closed by its indices.
const THREADED_POCKET_PLATE = JSON.stringify({ objects: [
  { vid: 'o', type: 'rectangle', size: { x: 37.171, y: 36.587 } },
  { vid: 'h', type: 'thread', size: { standard: 'custom', diameter: 8.096, screw: 0.54 }, move: { x: 10, y: 15 } },
  { vid: 'k', type: 'rectangle', size: { x: 8.64, y: 8.89 }, move: { x: 12.5, y: 11.5 } },
  { vid: 'p', type: 'plate', outershell: 'o', size: { depth: 3.89, faseTopOuter: 1.11 },
    innercuts: [{ vid: 'h', depth: 0 }, { vid: 'k', depth: 1.29 }], rotate: { x: -16.97, z: -67.1 } }] });

// Triangles that repeat an index, and undirected edges not used as often each way.
function indexFaults(xml) {
  let repeated = 0;
  const uses = new Map();
  for (const m of xml.matchAll(/<triangle v1="(\d+)" v2="(\d+)" v3="(\d+)"/g)) {
    const v = [m[1], m[2], m[3]].map(Number);
    if (v[0] === v[1] || v[1] === v[2] || v[2] === v[0]) { repeated++; continue; }
    for (let e = 0; e < 3; e++) {
      const [a, b] = [v[e], v[(e + 1) % 3]];
      const key = Math.min(a, b) + ',' + Math.max(a, b);
      uses.set(key, (uses.get(key) || 0) + (a < b ? 1 : -1));
    }
  }
  return { repeated, open: [...uses.values()].filter((n) => n !== 0).length };
}

test('a plate with edges of zero length exports closed, as one object and as a part', () => {
  const p = new engine.VexaPipeline();
  p.setDefaultCircularSegments(96);
  p.setWantColors(true);
  const solid = p.build(THREADED_POCKET_PLATE, 'p');
  const one = engine._vexaModelXML(solid, 'Teil');
  solid.delete();
  p.delete();
  const multi = engine._vexaMultiObjectXML(THREADED_POCKET_PLATE, [['p', 'Teil', '']]);
  for (const xml of [one, multi]) {
    assert.match(xml, /<triangle /);
    assert.deepEqual(indexFaults(xml), { repeated: 0, open: 0 });
  }
});

test('a request past the time limit stops with the tool\'s message, and the next one runs', () => {
  const jsonStr = nestedSphereGrids(4);
  const native = spawnSync(tool, ['build'], {
    input: JSON.stringify({ jsonStr, vid: 'g4', segments: 96 }),
    encoding: 'utf8',
    env: Object.assign({}, process.env, { MANIVEXA_TIME_LIMIT_S: '0.2' })
  });
  assert.equal(native.status, 1);
  const message = /stopped: the request took longer than 0\.2 s/;
  assert.match(native.stderr, message);
  const p = new engine.VexaPipeline();
  try {
    p.setDefaultCircularSegments(96);
    p.setTimeLimit(0.2);
    assert.throws(() => p.build(jsonStr, 'g4'), (e) => e instanceof Error && message.test(e.message));
    // The limit counts from the start of each request.
    const next = p.build(CUBE_MINUS_CYLINDER, 'cut');
    assert.equal(next.isEmpty(), false);
    next.delete();
  } finally {
    p.delete();
  }
});

// The engine has no process alarm here: a 2D union of 10,000 turned copies of a star must
// look at the limit itself and stop near it, naming the step.
test('a union of many outline copies stops at the time limit', () => {
  const star = [];
  for (let i = 0; i < 10; i++) {
    const r = i % 2 ? 4 : 10, a = (i * Math.PI) / 5;
    star.push([30 + r * Math.cos(a), r * Math.sin(a)]);
  }
  const jsonStr = doc([
    { vid: 'star', type: 'text', _polygons: [star] },
    { vid: 'm', type: 'merge2d', union: ['star'], size: { copies: 'radial', copiesCount: 10000 } },
    { vid: 'pl', type: 'plate', outershell: 'm', size: { depth: 2 } }
  ]);
  const p = new engine.VexaPipeline();
  try {
    p.setDefaultCircularSegments(32);
    p.setTimeLimit(2);
    const start = Date.now();
    assert.throws(() => p.build(jsonStr, 'pl'), (e) => e instanceof Error && /stopped: the request took longer than 2 s/.test(e.message));
    const seconds = (Date.now() - start) / 1000;
    console.log('10,000 star copies under a 2 s limit: stopped after ' + seconds.toFixed(2) + ' s');
    // Not a speed goal: without the checks between passes it ran on for minutes.
    assert.ok(seconds < 30, seconds + ' s');
  } finally {
    p.delete();
  }
});

// Chamfers from the straight skeleton: outlines whose contours touch at a point, and
// discs whose offset merges them. Both back ends build the same solid under a short limit.
const L = [[0, 0], [40, 0], [40, 10], [10, 10], [10, 40], [0, 40]];
const outline = (vid, contours) => ({ vid, type: 'text', visible: false, _polygons: contours });
const plate = (vid, shell, size) => ({ vid, type: 'plate', outershell: shell, size });
const SKELETON_ROWS = [
  ['triangle touching the L, from above',
    [outline('o', [L, [[0, 20], [5, 25], [5, 20]]]), plate('p', 'o', { depth: 3, faseTopOuter: 1 })]],
  ['triangle touching the L, from below',
    [outline('o', [L, [[0, 20], [5, 25], [5, 20]]]), plate('a', 'o', { depth: 3 }), plate('p', 'a', { faseTopOuter: 0.5 })]],
  ['diamond touching the bottom edge',
    [outline('o', [L, [[20, 0], [17, 3], [20, 6], [23, 3]]]), plate('p', 'o', { depth: 3, faseTopOuter: 0.5 })]],
  ['squares touching at a corner',
    [outline('o', [[[0, 0], [10, 0], [10, 10], [0, 10]], [[10, 10], [20, 10], [20, 20], [10, 20]]]), plate('p', 'o', { depth: 3, faseTopOuter: 1 })]],
  ['a bow-tie', [outline('o', [[[0, 0], [10, 10], [10, 0], [0, 10]]]), plate('p', 'o', { depth: 3, faseTopOuter: 0.5 })]],
  ['discs merged by the offset, from below',
    [{ vid: 'd1', type: 'circle', visible: false, size: { diameter: 10 } },
      { vid: 'd2', type: 'circle', visible: false, size: { diameter: 10 }, move: { x: 10.5 } },
      { vid: 'o', type: 'merge2d', visible: false, union: ['d1', 'd2'] },
      plate('a', 'o', { depth: 3 }), plate('p', 'a', { faseTopOuter: 1 })]]
];

test('chamfers from the straight skeleton build alike in both back ends, within a short limit', () => {
  for (const [name, objects] of SKELETON_ROWS) {
    const jsonStr = doc(objects);
    const native = spawnSync(tool, ['build'], {
      input: JSON.stringify({ jsonStr, vid: 'p', segments: 64 }),
      encoding: 'utf8',
      env: Object.assign({}, process.env, { MANIVEXA_TIME_LIMIT_S: '10' })
    });
    assert.equal(native.signal, null, name);
    assert.equal(native.status, 0, name + ': ' + native.stderr);
    const want = toolMesh(JSON.parse(native.stdout));
    const wantVolume = volumeOf(want.vertProperties, want.triVerts, want.numProp);
    const p = new engine.VexaPipeline();
    try {
      p.setDefaultCircularSegments(64);
      p.setTimeLimit(10);
      const solid = p.build(jsonStr, 'p');
      assert.equal(solid.isEmpty(), false, name);
      assert.ok(Math.abs(solid.volume() - wantVolume) < 1e-4 * wantVolume, name + ': ' + solid.volume() + ' vs ' + wantVolume);
      solid.delete();
    } finally {
      p.delete();
    }
  }
});

test('a straight skeleton past the time limit stops, naming its step', () => {
  // A star of 2000 points: its skeleton takes far longer than the limit (35 s natively).
  const star = [];
  for (let i = 0; i < 2000; i++) {
    const r = i % 2 ? 30 : 40, a = (2 * Math.PI * i) / 2000;
    star.push([r * Math.cos(a), r * Math.sin(a)]);
  }
  const jsonStr = doc([outline('o', [star]), plate('p', 'o', { depth: 3, faseTopOuter: 1 })]);
  const message = /straight skeleton of a chamfer stopped: the request took longer than 2 s/;
  const native = spawnSync(tool, ['build'], {
    input: JSON.stringify({ jsonStr, vid: 'p', segments: 64 }),
    encoding: 'utf8',
    env: Object.assign({}, process.env, { MANIVEXA_TIME_LIMIT_S: '2' })
  });
  assert.equal(native.status, 1);
  assert.match(native.stderr, message);
  const p = new engine.VexaPipeline();
  try {
    p.setTimeLimit(2);
    assert.throws(() => p.build(jsonStr, 'p'), (e) => e instanceof Error && message.test(e.message));
  } finally {
    p.delete();
  }
});

test('engine errors reach the script as errors, and the module stays usable', () => {
  const far = doc([{ vid: 'f', type: 'cube', move: { x: 1e9 }, size: { x: 1, y: 1, z: 1 } }]);
  assert.equal(runTool('build', { jsonStr: far, vid: 'f', segments: 96 }).status, 1);
  const p = new engine.VexaPipeline();
  assert.throws(() => p.build(far, 'f'), (e) => e instanceof Error && /1e8/.test(e.message));
  const again = p.build(CUBE_MINUS_CYLINDER, 'cut');
  assert.equal(again.isEmpty(), false);
  again.delete();
  // An unreadable document is the empty solid, not an error.
  const none = p.build('{ not json', 'cut');
  assert.equal(none.isEmpty(), true);
  none.delete();
  p.delete();

  // Argument types without a script form refuse every call, naming the type.
  for (const fn of ['_vexaPlate', '_vexaPlateShell', '_vexaBumpMeshToManifold', '_vexaBumpMeshToCylinderManifold', '_vexaStlBufferToManifold']) {
    assert.throws(() => engine[fn](), (e) => /unbound type/i.test(e.message) || /UnboundTypeError/.test(e.name), fn);
  }
});

test('shape functions take numbers, vectors and engine objects', () => {
  const cube = engine._vexaCube(2, 3, 4, 0, false, 0);
  assert.ok(Math.abs(cube.volume() - 24) < 1e-9);
  const slice = engine._vexaSliceToCrossSection(cube, 1);
  assert.ok(Math.abs(slice.area() - 6) < 1e-6);
  const circle = engine._vexaCircle(2, 32);
  const square = engine._vexaRectangle(4, 4, 0, 0);
  const list = new engine.Vector_crossSection();
  list.push_back(circle);
  const ring = engine._vexaDifference2D(square, list);
  assert.ok(ring.area() < 16 && ring.area() > 12);
  // Straight, the prism holds height x area; twisted, its ruled sides bend inwards.
  const straight = engine._vexaExtrudeTwist(ring, 5, 0, 1, 0);
  assert.ok(Math.abs(straight.volume() - 5 * ring.area()) < 1e-6);
  const twisted = engine._vexaExtrudeTwist(ring, 5, 90, 8, 0);
  assert.ok(twisted.volume() < straight.volume() && twisted.volume() > 0.9 * straight.volume());
  for (const o of [cube, slice, circle, square, list, ring, straight, twisted]) o.delete();
});
