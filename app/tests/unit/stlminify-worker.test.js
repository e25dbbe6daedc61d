'use strict';
// The mesh worker with the built mesh module, in node: reduction of a large sphere within
// its limits, repair of a broken mesh, and the worker's error texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { NodeMeshWorker, client, binaryStl, sphere, readStl, edgeDefects, signedVolume, skip } = require('../helpers/meshfix');
const { engineDefects, withFins, openDome, oneSidedStrip } = require('../helpers/meshfix');

const arrayBuffer = (buf) => buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength);

async function started() {
  const worker = new NodeMeshWorker();
  const call = client(worker);
  const init = await call('init', { coreUrl: 'meshfix-core.js', wasmUrl: 'meshfix-core.wasm' });
  assert.equal(init.result, true);
  return { worker, call };
}

test('a 400k-triangle sphere is reduced to at most 100k, closed, outward and within the Hausdorff limit', { skip }, async () => {
  const R = 10;
  const input = sphere(224, R);  // 401408 triangles
  assert.ok(input.faces.length > 400000);
  const { worker, call } = await started();
  const stats = await call('analyze', { format: 'stl' }, arrayBuffer(binaryStl(input.positions, input.faces)));
  assert.equal(stats.result.faces, input.faces.length);
  assert.equal(stats.result.watertight, true);
  const d = (await call('decimate', { targetFaces: 100000, aspectRatio: 0.1, normalDeviation: 15, hausdorffError: 0.1 })).result;
  assert.equal(d.facesBefore, input.faces.length);
  assert.equal(d.targetVertices, 50002);
  assert.ok(d.facesAfter <= 100000 && d.reachedTarget, JSON.stringify(d));
  const r = (await call('repair', { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges: 100 })).result;
  assert.equal(r.removeDegenerates, null, 'a watertight mesh keeps its triangles');
  assert.equal(r.facesBefore, d.facesAfter);
  const steps = (names) => worker.progress.filter((p) => names.includes(p.step));
  const REPAIR = ['weld', 'removeDegenerates', 'splitVertices', 'fillHoles', 'fixNormals'];
  assert.deepEqual(steps(REPAIR).map((p) => [p.step, p.stepIndex, p.totalSteps]),
    [['weld', 0, 5], ['removeDegenerates', 1, 5], ['splitVertices', 2, 5], ['fillHoles', 3, 5], ['fixNormals', 4, 5]]);
  // The decimation tells its share as it goes, growing to the end.
  const shares = steps(['decimate']).map((p) => p.share);
  assert.ok(shares.length > 20, 'decimation progress: ' + shares.length);
  for (let i = 1; i < shares.length; i++) assert.ok(shares[i] >= shares[i - 1]);
  assert.ok(shares[shares.length - 1] > 0.9, String(shares[shares.length - 1]));
  assert.equal(r.check.solid, true, JSON.stringify(r.check));
  const out = await call('exportMesh', { format: 'stl' });
  const mesh = readStl(out.result.buffer);
  assert.equal(mesh.faces.length, r.facesAfter);
  assert.equal(edgeDefects(mesh.faces), 0, 'closed and consistently oriented');
  // On a sphere both directions of the Hausdorff distance follow from radii: every vertex
  // lies within the limit of the sphere, and every face plane (outward) no further in.
  for (const p of mesh.positions) assert.ok(Math.abs(Math.hypot(...p) - R) <= 0.1 + 1e-5, 'vertex off the sphere: ' + p);
  for (const [a, b, c] of mesh.faces) {
    const [p, q, s] = [mesh.positions[a], mesh.positions[b], mesh.positions[c]];
    const u = [q[0] - p[0], q[1] - p[1], q[2] - p[2]];
    const w = [s[0] - p[0], s[1] - p[1], s[2] - p[2]];
    const n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]];
    const plane = (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / Math.hypot(...n);
    assert.ok(plane >= R - 0.1 - 1e-5, 'face too far inside or facing in: ' + plane);
  }
});

// Two tetrahedra sharing one corner (a non-manifold vertex), one of them with a face
// missing (a hole), a face turned the wrong way, an exact duplicate of a vertex and a
// degenerate sliver; plus a closed box with a hole of 10 edges.
function brokenMesh() {
  const positions = [];
  const faces = [];
  const add = (pts, tris) => {
    const base = positions.length;
    positions.push(...pts);
    faces.push(...tris.map((t) => t.map((i) => base + i)));
  };
  // Tetrahedron A, outward; its apex is shared with B.
  add([[0, 0, 0], [4, 0, 0], [0, 4, 0], [1, 1, 4]], [[0, 2, 1], [0, 1, 3], [1, 2, 3], [2, 0, 3]]);
  // Tetrahedron B above it, touching at (1, 1, 4) through its own copy of that corner,
  // 5e-7 away; one side is missing (a hole of 3 edges) and one is given inside out.
  add([[1, 1, 4.0000005], [5, 1, 8], [1, 5, 8], [-3, -3, 8]], [[1, 2, 3], [0, 2, 1], [0, 3, 1]]);
  // A sliver (zero area) along an edge of A.
  add([[0, 0, 0], [2, 0, 0], [4, 0, 0]], [[0, 1, 2]]);
  return { positions, faces };
}

// A cylinder wall of 10 segments with both caps, one cap left out: a hole of 10 edges.
function openCylinder() {
  const positions = [[0, 0, 0], [0, 0, 5]];
  const faces = [];
  for (let i = 0; i < 10; i++) {
    const a = (2 * Math.PI * i) / 10;
    positions.push([3 * Math.cos(a), 3 * Math.sin(a), 0], [3 * Math.cos(a), 3 * Math.sin(a), 5]);
  }
  const lo = (i) => 2 + 2 * (i % 10);
  const hi = (i) => 3 + 2 * (i % 10);
  for (let i = 0; i < 10; i++) {
    faces.push([lo(i), lo(i + 1), hi(i + 1)], [lo(i), hi(i + 1), hi(i)]);
    faces.push([0, lo(i + 1), lo(i)]);
  }
  return { positions, faces };
}

test('repair: welds, removes slivers, splits the shared corner, fills holes and orients outward', { skip }, async () => {
  const cases = [
    { name: 'two tetrahedra at one corner', mesh: brokenMesh() },
    { name: 'cylinder with a 10-edge hole', mesh: openCylinder(), filled: 1 }
  ];
  for (const c of cases) {
    const { call } = await started();
    const stats = (await call('analyze', { format: 'stl' }, arrayBuffer(binaryStl(c.mesh.positions, c.mesh.faces)))).result;
    assert.equal(stats.watertight, false, c.name);
    const r = (await call('repair', { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges: 100 })).result;
    assert.ok(r.fillHoles.filled >= 1, c.name + ': ' + JSON.stringify(r.fillHoles));
    const mesh = readStl((await call('exportMesh', { format: 'stl' })).result.buffer);
    assert.equal(edgeDefects(mesh.faces), 0, c.name + ': closed and consistently oriented');
    assert.ok(signedVolume(mesh) > 0, c.name + ': outward');
    if (c.name.startsWith('two')) {
      assert.ok(r.weld.merged >= 1, 'the near copy of the corner is welded: ' + JSON.stringify(r.weld));
      assert.ok(r.removeDegenerates && r.removeDegenerates.removed >= 1, JSON.stringify(r.removeDegenerates));
      assert.ok(r.splitVertices.split >= 1, 'the shared corner is split: ' + JSON.stringify(r.splitVertices));
      assert.equal(mesh.faces.length, 8, 'two tetrahedra');
    }
  }
});

// The engine's rules as the check reads them: shells that touch along an edge or repeat are
// split by the engine and build; an edge used more often one way than the other is open; a
// corner beyond the weld grid's range is refused.
test('the solid check follows the engine: touching and repeated shells build, far corners do not', { skip }, async () => {
  const cube = (x, y, z) => ({
    positions: [0, 1, 2, 3, 4, 5, 6, 7].map((i) => [x + (i & 1), y + ((i >> 1) & 1), z + ((i >> 2) & 1)]),
    faces: [[0, 2, 3], [0, 3, 1], [4, 5, 7], [4, 7, 6], [0, 1, 5], [0, 5, 4], [2, 6, 7], [2, 7, 3], [0, 4, 6], [0, 6, 2], [1, 3, 7], [1, 7, 5]]
  });
  const join = (...meshes) => {
    const out = { positions: [], faces: [] };
    for (const m of meshes) {
      const base = out.positions.length;
      out.positions.push(...m.positions);
      out.faces.push(...m.faces.map((f) => f.map((v) => v + base)));
    }
    return out;
  };
  const far = cube(0, 0, 0);
  far.positions[7] = [30000, 1, 1];
  const open = cube(0, 0, 0);
  open.faces.pop();
  const rows = [
    ['cubes sharing an edge', join(cube(0, 0, 0), cube(1, 1, 0)), { solid: true, repeatedEdges: 2, unpairedEdges: 0 }],
    ['a cube written twice', join(cube(0, 0, 0), cube(0, 0, 0)), { solid: true, repeatedEdges: 36, unpairedEdges: 0 }],
    ['a cube without a triangle', open, { solid: false, unpairedEdges: 3 }],
    ['a corner at x = 30000', far, { solid: false, outOfRangeVertices: 1 }]
  ];
  for (const [name, mesh, want] of rows) {
    const { call } = await started();
    await call('analyze', { format: 'stl' }, arrayBuffer(binaryStl(mesh.positions, mesh.faces)));
    const check = (await call('checkSolid', {})).result;
    for (const k of Object.keys(want)) assert.equal(check[k], want[k], name + ': ' + k + ' in ' + JSON.stringify(check));
  }
});

test('holes above the edge limit stay open', { skip }, async () => {
  const { call } = await started();
  const m = openCylinder();
  await call('analyze', { format: 'stl' }, arrayBuffer(binaryStl(m.positions, m.faces)));
  const r = (await call('repair', { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges: 9 })).result;
  assert.deepEqual([r.fillHoles.holes, r.fillHoles.filled, r.fillHoles.tooLarge], [1, 0, 1]);
});

test('error texts of the worker', { skip }, async () => {
  const { call } = await started();
  const errorOf = async (...args) => { const a = await call(...args); return a.error && a.error.message; };
  for (const m of ['decimate', 'repair', 'exportMesh']) assert.equal(await errorOf(m, { targetFaces: 10 }), 'No mesh loaded', m);
  assert.equal(await errorOf('smooth', {}), 'Unknown method: smooth');
  // A head that declares more triangles than the file holds is refused, and no mesh stays.
  const tetra = binaryStl([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], [[0, 2, 1], [0, 1, 3], [1, 2, 3], [2, 0, 3]]);
  const lying = Buffer.from(tetra);
  lying.writeUInt32LE(50000000, 80);
  assert.match(await errorOf('analyze', { format: 'stl' }, arrayBuffer(lying)), /declares 50000000 triangles/);
  assert.equal(await errorOf('decimate', { targetFaces: 10 }), 'No mesh loaded');
  assert.equal((await call('analyze', { format: 'stl' }, arrayBuffer(tetra))).result.faces, 4);
  const exactlyOne = 'Exactly one of targetVertices, targetFaces, or targetRatio must be provided';
  for (const p of [{}, { targetFaces: 2, targetVertices: 3 }, { targetRatio: 0.5, targetFaces: 2 }]) {
    assert.equal(await errorOf('decimate', p), exactlyOne, JSON.stringify(p));
  }
  assert.equal((await call('decimate', { targetRatio: 1 })).result.facesAfter, 4);
});

// Meshes the engine would not make a solid of, as they come from the files children find:
// each row is repaired into one that the engine's own weld reads as closed, or the check
// says in the engine's words why not (a hole over an explicit limit).
test('fins, non-finite vertices and a wide open end: repaired to a solid, or refused over a limit', { skip }, async () => {
  const ball = sphere(12, 10);  // 1152 triangles
  const nan = sphere(12, 10);
  const badFace = 1000;
  const badPos = nan.positions.length;
  nan.positions.push([NaN, 0, 0]);
  nan.faces[badFace] = [nan.faces[badFace][0], nan.faces[badFace][1], badPos];
  const tube = { positions: [], faces: [] };
  const N = 120;  // one open end of 120 edges, more than the 100 that are filled
  for (let i = 0; i < N; i++) {
    const a = (2 * Math.PI * i) / N;
    tube.positions.push([5 * Math.cos(a), 5 * Math.sin(a), 0], [5 * Math.cos(a), 5 * Math.sin(a), 8]);
  }
  tube.positions.push([0, 0, 0]);
  for (let i = 0; i < N; i++) {
    const lo = 2 * i, hi = 2 * i + 1, lo2 = 2 * ((i + 1) % N), hi2 = 2 * ((i + 1) % N) + 1;
    tube.faces.push([lo, lo2, hi2], [lo, hi2, hi], [2 * N, lo2, lo]);
  }
  const rows = [
    { name: 'sphere with fins on 40 edges', mesh: withFins(ball, 40), before: 'NotManifold', faces: ball.faces.length },
    { name: 'sphere with a non-finite vertex in triangle 1000', mesh: nan, before: 'NonFiniteVertex', skipped: 1 },
    { name: 'tube open at one end (120 edges)', mesh: tube, before: 'NotManifold' },
    { name: 'tube open at one end, holes up to 100 edges', mesh: tube, before: 'NotManifold', limit: 100, fails: true }
  ];
  for (const row of rows) {
    const { call } = await started();
    const stl = binaryStl(row.mesh.positions, row.mesh.faces);
    const load = (await call('load', { encoding: 'base64' }, arrayBuffer(Buffer.from(stl.toString('base64'), 'latin1')))).result;
    assert.deepEqual([load.bytes, load.triangles, load.complete], [stl.length, row.mesh.faces.length, true], row.name);
    const stats = (await call('analyze', { format: 'stl', held: true })).result;
    assert.equal(stats.skippedNonFinite, row.skipped || 0, row.name);
    if (row.skipped) assert.equal(stats.firstNonFinite, badFace, row.name);
    const before = (await call('checkSolid', {})).result;
    assert.deepEqual([before.solid, before.statusName], [false, row.before], row.name + ': ' + JSON.stringify(before));
    const r = (await call('repair', { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges: row.limit || 0 })).result;
    if (row.fails) {
      assert.deepEqual([r.check.solid, r.check.status, r.check.statusName], [false, 2, 'NotManifold'], row.name);
      assert.ok(r.check.unpairedEdges >= N, JSON.stringify(r.check));
      continue;
    }
    assert.equal(r.check.solid, true, row.name + ': ' + JSON.stringify(r));
    const out = (await call('exportMesh', { format: 'stl', encoding: 'base64' })).result;
    const mesh = readStl(Buffer.from(Buffer.from(out.buffer).toString('latin1'), 'base64'));
    assert.equal(engineDefects(mesh), 0, row.name + ': closed under the engine weld');
    assert.ok(signedVolume(mesh) > 0, row.name + ': outward');
    if (row.faces) assert.equal(mesh.faces.length, row.faces, row.name + ': the fins are gone, the ball stays whole');
  }
});

test('a decimated sphere with fins comes out as one solid', { skip }, async () => {
  const ball = sphere(80, 10);  // 51200 triangles
  const { call } = await started();
  const stl = binaryStl(...Object.values(withFins(ball, 200)));
  await call('analyze', { format: 'stl' }, arrayBuffer(stl));
  const d = (await call('decimate', { targetFaces: 10000, aspectRatio: 0.1, normalDeviation: 15, hausdorffError: 0.1 })).result;
  assert.ok(d.facesAfter <= 10400, JSON.stringify(d));
  const r = (await call('repair', { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges: 100 })).result;
  assert.equal(r.check.solid, true, JSON.stringify(r));
  const mesh = readStl((await call('exportMesh', { format: 'stl' })).result.buffer);
  assert.equal(engineDefects(mesh), 0);
  assert.ok(Math.abs(signedVolume(mesh) - (4 / 3) * Math.PI * 1000) < 0.05 * (4 / 3) * Math.PI * 1000, 'one ball, no shells of no volume');
});

// A scan's open base is its largest hole: a bumpy dome open at the bottom (180 edges) with
// three smaller holes in its side is closed into one outward solid that the engine reads.
// With a base of 900 edges the patch is searched among Delaunay patches only.
test('an open dome: its base (180 or 900 edges) and its side holes are closed', { skip }, async () => {
  for (const rim of [180, 900]) {
    const dome = openDome({ rim, rings: rim > 200 ? 5 : 12 });
    const { call } = await started();
    const stats = (await call('analyze', { format: 'stl' }, arrayBuffer(binaryStl(dome.positions, dome.faces)))).result;
    assert.deepEqual([stats.faces, stats.boundaryEdges], [dome.faces.length, rim + 26]);
    const r = (await call('repair', { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges: 0 })).result;
    assert.deepEqual([r.fillHoles.holes, r.fillHoles.filled, r.fillHoles.largestHoleEdges], [4, 4, rim], JSON.stringify(r.fillHoles));
    assert.equal(r.check.solid, true, rim + ': ' + JSON.stringify(r.check));
    const mesh = readStl((await call('exportMesh', { format: 'stl' })).result.buffer);
    assert.equal(engineDefects(mesh), 0, rim + ': closed under the engine weld');
    // About half a spheroid of radius 20 and height 15: 2/3 pi r^2 h.
    const volume = signedVolume(mesh);
    assert.ok(Math.abs(volume - (2 / 3) * Math.PI * 400 * 15) < 0.05 * (2 / 3) * Math.PI * 400 * 15, rim + ': ' + volume);
  }
});

// Closing the border of a one-sided strip pairs every edge, so the edge check alone calls
// it a solid; its faces lie on or cross each other, and the repair's check must say so.
test('a one-sided strip closed by the repair is no solid: its faces cross', { skip }, async () => {
  const rows = [
    ['a wave, 20 quads', oneSidedStrip({ segments: 20, wave: 3 }), 100],
    ['a wave, 100 quads, no hole limit', oneSidedStrip({ segments: 100, length: 100, wave: 5 }), 0]
  ];
  for (const [name, strip, maxHoleEdges] of rows) {
    const { call } = await started();
    const stats = (await call('analyze', { format: 'stl' }, arrayBuffer(binaryStl(strip.positions, strip.faces)))).result;
    assert.equal(stats.boundaryEdges, strip.faces.length + 2, name + ': one border around the strip');
    const r = (await call('repair', { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges })).result;
    assert.equal(r.fillHoles.filled, 1, name + ': ' + JSON.stringify(r.fillHoles));
    const mesh = readStl((await call('exportMesh', { format: 'stl' })).result.buffer);
    assert.equal(engineDefects(mesh), 0, name + ': every edge paired, as the engine reads it');
    assert.equal(r.check.solid, false, name + ': ' + JSON.stringify(r.check));
    assert.ok(r.check.crossingFaces >= 2, name + ': ' + JSON.stringify(r.check));
  }
});
