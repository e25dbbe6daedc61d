#!/usr/bin/env node
// Booleans at the edge of the arithmetic's reach, as design documents, with the volume and
// surface area that manifold-3d gives for the same trees. Meshes travel as binary STL
// attachments (float32, so every coordinate here is one a float holds); offsets below the
// STL weld grid are `cube` objects with `move`; outlines are `svg` objects with the rings
// the page would send.
//   node reach_cases.js          prints the table
//   node reach_cases.js --write  rewrites the tests' fixture with the figures
//   node reach_cases.js --tool build/bin/manivexa-cli
//                                also builds every case (the open ones too) with that tool, on
//                                the planned and on the general path, beside manifold-3d's figures
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const RESOLUTION = 1e-6;
const FIXTURE = path.join(__dirname, '../tests/cli/reach_cases.json');

// An indexed mesh: { verts: [[x,y,z]...], tris: [[a,b,c]...] }, outward.
function box(lo, hi) {
  const verts = [];
  for (let i = 0; i < 8; ++i) verts.push([i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]]);
  const quads = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]];
  return { verts, tris: quads.flatMap(([a, b, c, d]) => [[a, b, c], [a, c, d]]) };
}

// A convex polygon in the xy plane (counter-clockwise) from z0 to z1.
function prism(poly, z0, z1) {
  const n = poly.length;
  const verts = [...poly.map(([x, y]) => [x, y, z0]), ...poly.map(([x, y]) => [x, y, z1])];
  const tris = [];
  for (let i = 1; i + 1 < n; ++i) tris.push([0, i + 1, i], [n, n + i, n + i + 1]);
  for (let i = 0; i < n; ++i) {
    const j = (i + 1) % n;
    tris.push([i, j, n + j], [i, n + j, n + i]);
  }
  return { verts, tris };
}

// The frustum between the face of the cube [-1,1]^3 across `axis` on side `sign` and the
// face of [-2,2]^3 beyond it: the six of them tile the shell between the two cubes.
function frustum(axis, sign) {
  const u = (axis + 1) % 3, v = (axis + 2) % 3;
  const verts = [];
  for (const d of [1, 2])
    for (const [a, b] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
      const p = [0, 0, 0];
      p[axis] = sign * d, p[u] = a * d, p[v] = b * d;
      verts.push(p);
    }
  // Ring 0..3 inside, 4..7 outside; turned outward afterwards.
  const tris = [[0, 2, 1], [0, 3, 2], [4, 5, 6], [4, 6, 7]];
  for (let i = 0; i < 4; ++i) {
    const j = (i + 1) % 4;
    tris.push([i, j, 4 + j], [i, 4 + j, 4 + i]);
  }
  return orient({ verts, tris });
}

// A band of half-width `w` and height `h` along the closed path `path` of right-angled
// turns, as one closed surface: where the path crosses itself, so does the surface. Also
// its pieces, one convex block per leg, whose union is the region it encloses.
function band(path, w, h) {
  const n = path.length;
  const normal = (a, b) => {
    const dx = b[0] - a[0], dy = b[1] - a[1], l = Math.hypot(dx, dy);
    return [-dy / l, dx / l];
  };
  const left = [], right = [];
  for (let i = 0; i < n; ++i) {
    const p = path[i], n1 = normal(path[(i + n - 1) % n], p), n2 = normal(p, path[(i + 1) % n]);
    const m = [w * (n1[0] + n2[0]), w * (n1[1] + n2[1])];
    left.push([p[0] + m[0], p[1] + m[1]]), right.push([p[0] - m[0], p[1] - m[1]]);
  }
  // Corner i: left bottom 4i, left top 4i+1, right bottom 4i+2, right top 4i+3.
  const verts = [];
  for (let i = 0; i < n; ++i) verts.push([...left[i], 0], [...left[i], h], [...right[i], 0], [...right[i], h]);
  const tris = [];
  const quad = (a, b, c, d) => tris.push([a, b, c], [a, c, d]);
  for (let i = 0; i < n; ++i) {
    const j = (i + 1) % n, [li, lj, ri, rj] = [4 * i, 4 * j, 4 * i + 2, 4 * j + 2];
    quad(li + 1, ri + 1, rj + 1, lj + 1);  // top
    quad(li, lj, rj, ri);                  // bottom
    quad(li, li + 1, lj + 1, lj);          // left wall
    quad(ri, rj, rj + 1, ri + 1);          // right wall
  }
  const pieces = [];
  for (let i = 0; i < n; ++i) {
    const j = (i + 1) % n;
    pieces.push(orient(prismOf([left[i], left[j], right[j], right[i]], 0, h)));
  }
  return { mesh: orient({ verts, tris }), pieces };
}

function prismOf(poly, z0, z1) {
  const area = poly.reduce((s, p, i) => s + p[0] * poly[(i + 1) % poly.length][1] - poly[(i + 1) % poly.length][0] * p[1], 0);
  return prism(area < 0 ? [...poly].reverse() : poly, z0, z1);
}

function signedVolume({ verts, tris }) {
  let six = 0;
  for (const [a, b, c] of tris) {
    const [p, q, r] = [verts[a], verts[b], verts[c]];
    six += p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) + p[2] * (q[0] * r[1] - q[1] * r[0]);
  }
  return six / 6;
}

function orient(m) {
  return signedVolume(m) < 0 ? { verts: m.verts, tris: m.tris.map(([a, b, c]) => [a, c, b]) } : m;
}

function stl({ verts, tris }) {
  const buf = Buffer.alloc(84 + 50 * tris.length);
  buf.writeUInt32LE(tris.length, 80);
  tris.forEach((t, i) => {
    const at = 84 + 50 * i;
    t.forEach((v, k) => verts[v].forEach((x, a) => buf.writeFloatLE(x, at + 12 + 12 * k + 4 * a)));
  });
  return buf.toString('base64');
}

// A case: named solids (meshes or cubes), a tree of booleans over them, the vid to build.
// Tree nodes: a solid's name, or [op, base, ...others] with op union, subtract, intersect.
function documentOf(c) {
  const objects = [], attachments = [];
  for (const [name, s] of Object.entries(c.solids)) {
    if (s.rings) {
      const o = { vid: name, type: 'svg', visible: false, size: { z: s.height }, _polygons: s.rings };
      if (s.at) o.move = { x: s.at[0], y: s.at[1], z: s.at[2] };
      if (s.rotate) o.rotate = { x: s.rotate[0], y: s.rotate[1], z: s.rotate[2] };
      objects.push(o);
    } else if (s.mesh) {
      attachments.push({ vid: 'stl_' + name, filetype: 'model/stl', content: stl(s.mesh) });
      const o = { vid: name, type: 'polygons', visible: false, attachmentVids: ['stl_' + name] };
      if (s.rotate) o.rotate = { x: s.rotate[0], y: s.rotate[1], z: s.rotate[2] };
      if (s.at) o.move = { x: s.at[0], y: s.at[1], z: s.at[2] };
      objects.push(o);
    } else {
      const o = { vid: name, type: 'cube', visible: false, size: { x: s.size[0], y: s.size[1], z: s.size[2] },
                  move: { x: s.at[0], y: s.at[1], z: s.at[2] } };
      if (s.rotate) o.rotate = { x: s.rotate[0], y: s.rotate[1], z: s.rotate[2] };
      objects.push(o);
    }
  }
  let count = 0;
  function node(t) {
    if (typeof t === 'string') return t;
    const [op, base, ...rest] = t;
    const vid = 'op' + ++count;
    const key = { union: 'baseObjects', subtract: 'subtractObjects', intersect: 'intersectObjects' }[op];
    const o = { vid, type: op, visible: false, baseObjects: [node(base)] };
    if (op === 'union') o.baseObjects.push(...rest.map(node));
    else o[key] = rest.map(node);
    objects.push(o);
    return vid;
  }
  const vid = node(c.tree);
  return { doc: { vid: 'vid1_doc', name: c.name, visible: true, objects, attachments }, vid };
}

// The tool's turn of an object: Rx Ry Rz with cosines of pi/180 a (z acts first), as a
// column-major 4 x 4 matrix.
function rotation([ax, ay, az]) {
  const r = (a) => Math.PI / 180 * a;
  const [cx, sx, cy, sy, cz, sz] = [Math.cos(r(ax)), Math.sin(r(ax)), Math.cos(r(ay)), Math.sin(r(ay)), Math.cos(r(az)), Math.sin(r(az))];
  const X = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]], Y = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]], Z = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]];
  const mul = (A, B) => A.map((row) => [0, 1, 2].map((j) => row[0] * B[0][j] + row[1] * B[1][j] + row[2] * B[2][j]));
  const R = mul(mul(X, Y), Z);
  return [R[0][0], R[1][0], R[2][0], 0, R[0][1], R[1][1], R[2][1], 0, R[0][2], R[1][2], R[2][2], 0, 0, 0, 0, 1];
}

function rotated(p, angles) {
  const m = rotation(angles);
  return [0, 1, 2].map((r) => m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2]);
}

function oracle(wasm, c) {
  const { Manifold, Mesh, CrossSection } = wasm;
  const meshOf = (p) => {
    const mesh = new Mesh({ numProp: 3, vertProperties: new Float32Array(p.verts.flat()), triVerts: new Uint32Array(p.tris.flat()) });
    mesh.merge();
    return mesh;
  };
  const temps = [];
  const solids = {};
  for (const [name, s] of Object.entries({ ...c.solids, ...(c.oracleSolids || {}) })) {
    let m;
    if (s.rings) {
      const cs = new CrossSection(s.rings, 'Positive');
      m = cs.extrude(s.height);
      cs.delete();
      for (const step of [s.rotate && ((x) => x.transform(rotation(s.rotate))), s.at && ((x) => x.translate(s.at))]) {
        if (!step) continue;
        temps.push(m);
        m = step(m);
      }
    } else if (s.pieces) {
      const parts = s.pieces.map((p) => new Manifold(meshOf(p)));
      temps.push(...parts);
      m = Manifold.union(parts);
    } else if (s.mesh) {
      m = new Manifold(meshOf(s.mesh));
      if (s.rotate) {
        temps.push(m);
        m = m.transform(rotation(s.rotate));
      }
      if (s.at) {
        temps.push(m);
        m = m.translate(s.at);
      }
    } else {
      let cube = Manifold.cube(s.size);
      if (s.rotate) {
        temps.push(cube);
        cube = cube.transform(rotation(s.rotate));
      }
      temps.push(cube);
      m = cube.translate(s.at);
    }
    temps.push(m);
    // The engine's resolution: parts thinner than it are not kept.
    m = m.setTolerance(RESOLUTION);
    temps.push(m);
    solids[name] = m;
  }
  function evaluate(t) {
    if (typeof t === 'string') return solids[t];
    const [op, base, ...rest] = t;
    let r = evaluate(base);
    if (op === 'union') {
      const all = [r, ...rest.map(evaluate)];
      r = Manifold.union(all);
    } else {
      const others = rest.map(evaluate);
      const joined = others.length === 1 ? others[0] : Manifold.union(others);
      if (others.length > 1) temps.push(joined);
      r = op === 'subtract' ? r.subtract(joined) : r.intersect(joined);
    }
    temps.push(r);
    return r;
  }
  const r = evaluate(c.tree);
  const figures = { volume: r.volume(), area: r.surfaceArea() };
  for (const m of temps) m.delete();
  return figures;
}

const shellCube = box([-1, -1, -1], [1, 1, 1]);
const frusta = [];
for (let axis = 0; axis < 3; ++axis) for (const sign of [1, -1]) frusta.push(frustum(axis, sign));

// A band along a path that crosses its own first leg at (2, 0).
const crossingBand = band([[0, 0], [6, 0], [6, 4], [2, 4], [2, -3], [0, -3]], 0.5, 1);
const bandSolid = { mesh: crossingBand.mesh, pieces: crossingBand.pieces };
const sideCube = { size: [2, 2, 2], at: [1.2, -1.3, 0.4] };
// The band with its first triangle's edge split at its middle on that side only, the gap
// filled by a triangle of no area, as meshes from other programs mend their T-joints.
function withCap({ verts, tris }) {
  const [a, b, c] = tris[0], mid = verts.length;
  return {
    verts: [...verts, verts[a].map((x, i) => (x + verts[b][i]) / 2)],
    tris: [[a, mid, c], ...tris.slice(1), [mid, b, c], [a, b, mid]]
  };
}
const cappedBand = { mesh: withCap(crossingBand.mesh), pieces: crossingBand.pieces };
const turn = 30, side = 10;

// The rim of a logo at 180 mm, with the speck its outline holds where a curve ends: a
// triangle 0.0074 mm wide and 0.00011 mm high whose tip is a corner of the rim.
const logoRim = [[86.32061004638672, 176.41937255859375], [83.2012939453125, 176.4748764038086], [83.2049560546875, 176.47499084472656], [83.19751739501953, 176.47499084472656], [83.2012939453125, 176.4748764038086], [80.04032135009766, 176.41708374023438], [80.04032135009766, 170.0], [86.32061004638672, 170.0]];
// A square and a triangle of 1.5e-9 mm2 on one of its corners.
const speckOnACorner = [[[10, 10], [30, 10], [30, 30], [10, 30]], [[30, 30], [30.0008, 30.0000015], [29.9988, 30.0000015]]];

const CASES = [
  {
    // Exact small-integer coordinates; the frusta meet on the planes through the cube's edges.
    name: 'CubeWithTheSixFrustaOfItsShell',
    solids: Object.fromEntries([['c', { mesh: shellCube }], ...frusta.map((f, i) => ['f' + i, { mesh: f }])]),
    tree: ['union', 'c', 'f0', 'f1', 'f2', 'f3', 'f4', 'f5']
  },
  {
    name: 'CubeWithThreeFrustaOfItsShell',
    solids: { c: { mesh: shellCube }, f0: { mesh: frusta[0] }, f2: { mesh: frusta[2] }, f4: { mesh: frusta[4] } },
    tree: ['union', 'c', 'f0', 'f2', 'f4']
  },
  {
    // The second extrusion crosses the first one's 45-degree wall at x = y = 4/3, which
    // rounds; the punch lies outside with its wall on that plane.
    name: 'UnionMinusAPunchOnItsDiagonalWall',
    solids: {
      a: { mesh: prism([[0, 0], [3, 0], [3, 3]], 0, 1) },
      b: { mesh: prism([[0, 0.5], [3, 0.5], [0, 2]], 0, 1) },
      p: { mesh: prism([[0, 0], [3, 3], [-1, 3]], -1, 2) }
    },
    tree: ['subtract', ['union', 'a', 'b'], 'p']
  },
  {
    // The second cube is moved by the first one's turned side, so their faces meet on a
    // tilted plane that rounding leaves a hair apart.
    name: 'TurnedCubesFaceToFace',
    solids: {
      a: { size: [side, side, side], at: [0, 0, 0], rotate: [turn, 0, turn] },
      b: { size: [side, side, side], at: rotated([side, 0, 0], [turn, 0, turn]), rotate: [turn, 0, turn] }
    },
    tree: ['union', 'a', 'b']
  },
  {
    // Turned cubes whose top faces lie on one tilted plane, cut by a third that reaches
    // through it: the union's new corners on that plane are rounded off it.
    name: 'TurnedCubesOnOneTiltedPlaneCut',
    solids: {
      a: { size: [side, side, side], at: [0, 0, 0], rotate: [turn, 0, turn] },
      b: { size: [side, side, side], at: rotated([5, 5, 0], [turn, 0, turn]), rotate: [turn, 0, turn] },
      c: { size: [side, side, side], at: rotated([2, 2, -side / 2], [turn, 0, turn]), rotate: [turn, 0, turn] }
    },
    tree: ['subtract', ['union', 'a', 'b'], 'c']
  },
  ...['union', 'subtract', 'intersect'].map((op) => ({
    name: 'BandCrossingItself' + op[0].toUpperCase() + op.slice(1) + 'Cube',
    solids: { s: bandSolid, c: sideCube },
    tree: [op, 's', 'c']
  })),
  ...['union', 'subtract', 'intersect'].map((op) => ({
    name: 'CappedBandCrossingItself' + op[0].toUpperCase() + op.slice(1) + 'Cube',
    solids: { s: cappedBand, c: sideCube },
    tree: [op, 's', 'c']
  })),
  { name: 'SvgLogoRimWithASpeck', solids: { s: { rings: [logoRim], height: 2 } }, tree: 's' },
  // Turned about the origin and moved back near it, so the float steps of the reply are small.
  { name: 'SvgLogoRimWithASpeckTurned', solids: { s: { rings: [logoRim], height: 2, at: rotated([-83.2, -173, -1], [31, -17, 47]), rotate: [31, -17, 47] } }, tree: 's' },
  { name: 'SvgSpeckOnACorner', solids: { s: { rings: speckOnACorner, height: 3 } }, tree: 's' },
  { name: 'SvgSpeckOnACornerAtX150', solids: { s: { rings: speckOnACorner, height: 3, at: [150, 0, 0] } }, tree: 's' },
  { name: 'SvgSpeckOnACornerTurned', solids: { s: { rings: speckOnACorner, height: 3, at: [20, -30, 4], rotate: [31, -17, 47] } }, tree: 's' },
  {
    name: 'UnitCubesOverlappingBy5e-10Intersected',
    solids: { a: { size: [1, 1, 1], at: [0, 0, 0] }, b: { size: [1, 1, 1], at: [1 - 5e-10, 1 - 5e-10, 1 - 5e-10] } },
    tree: ['intersect', 'a', 'b']
  },
  {
    // A block of 30 million mm3; the cut, its floor tilted to fall 28.282 mm over the
    // block's 70, stops 2e-12 short of the block's end and leaves a sheet of 990 mm2.
    // manifold-3d keeps the sheet as two faces on one another (area 1076579.9); it has no
    // thickness, so the figures are those of the cut that reaches the block's end.
    name: 'CutLeavingA2e-12Sheet',
    solids: {
      a: { size: [1540, 70, 278.282], at: [0, 0, -278.282] },
      b: { size: [1600, 200, 50000], at: [2.04636e-12, 0, 0], rotate: [-Math.atan2(28.282, 70) * 180 / Math.PI, 0, 0] }
    },
    oracleSolids: { b: { size: [1600, 200, 50000], at: [0, 0, 0], rotate: [-Math.atan2(28.282, 70) * 180 / Math.PI, 0, 0] } },
    tree: ['subtract', 'a', 'b']
  }
];

// Solids turned and moved as one (a turn that is no multiple of 90 degrees, a move no
// double holds): their faces that coincide in the reals lie on one plane but for the
// rounding of each solid's own corners. Their volume and area are those of the solids as
// they are, where manifold-3d's figures are exact; turned, it keeps some of the faces.
function turnedAsOne(name, solids, tree, rotate, at) {
  const placed = {}, plain = {};
  for (const [k, s] of Object.entries(solids)) {
    const base = s.at || [0, 0, 0];
    const moved = rotated(base, rotate).map((x, i) => x + at[i]);
    placed[k] = s.mesh ? { mesh: s.mesh, rotate, at: moved }
      : s.rings ? { rings: s.rings, height: s.height, rotate, at: moved } : { size: s.size, rotate, at: moved };
    plain[k] = s;
  }
  return { name, solids: placed, oracleSolids: plain, tree };
}

const turnedCube = (at) => ({ size: [side, side, side], at });
const frustaSolids = (ids) => Object.fromEntries([['c', { mesh: shellCube }], ...ids.map((i) => ['f' + i, { mesh: frusta[i] }])]);
// Profiles of an extrusion along x whose ends lie on 45-degree planes, each ending where the
// next begins. The offsets are floats, but the far corner 0.7 + 1 is not: stored as a float
// it lies 6e-8 beyond the next profile's start, so the ends overlap in a wedge that thick.
const profileStep = Math.fround(0.7);
const profile = prism([[0, 0], [profileStep, 0], [profileStep + 1, 1], [1, 1]], 0, 0.5);
const profiles = Object.fromEntries([...Array(20).keys()].map((k) => ['s' + k, { mesh: profile, at: [k * profileStep, 0, 0] }]));
// A bar of base 1 whose walls rise at 45 degrees (volume 7.5, area 17 + 15 sqrt 2), united with
// a taller triangle against its right wall, and that triangle punched out again through the
// whole height: the punch's wall lies on the plane where the two extrusions met. The union's
// edge up the triangle's corner passes the bar's top corner, which rounding leaves a hair
// off it.
const barOutline = (o) => [[0, 0], [1, 0], [8.5, 7.5], [7.5, 7.5]].map(([x, y]) => [x + o[0], y + o[1]]);
const besideBar = (o) => [[1, 0], [8.5, 0], [8.5, 7.5]].map(([x, y]) => [x + o[0], y + o[1]]);
const barAndPunch = (kind, o, high) => {
  const ext = (poly, z0, z1) => kind === 'svg' ? { rings: [poly], height: z1 - z0, at: [0, 0, z0] } : { mesh: prism(poly, z0, z1) };
  return { a: ext(barOutline(o), 0, 1), b: ext(besideBar(o), 0, high), p: ext(besideBar(o), -1, high + 1) };
};
const barMinusPunch = ['subtract', ['union', 'a', 'b'], 'p'];

CASES.push(
  turnedAsOne('TurnedCubeOnTheSharedTopOfTwo', { a: turnedCube([0, 0, 0]), b: turnedCube([side, 0, 0]), c: turnedCube([5, 0, side]) },
              ['union', 'a', 'b', 'c'], [turn, 0, turn], [0, 0, 0]),
  turnedAsOne('TurnedCubeOnTheSharedTopOfTwoAtACorner', { a: turnedCube([0, 0, 0]), b: turnedCube([side, 0, 0]), c: turnedCube([3, 3, side]) },
              ['union', ['union', 'a', 'b'], 'c'], [turn, 0, turn], [0, 0, 0]),
  turnedAsOne('TurnedCubeOverhangingTheTopOfTwo', { a: turnedCube([0, 0, 0]), b: turnedCube([side, 0, 0]), c: turnedCube([5, 5, side]) },
              ['union', 'a', 'b', 'c'], [turn, 0, turn], [0, 0, 0]),
  turnedAsOne('TurnedCubeOnTheTopOfTwoOverlapping', { a: turnedCube([0, 0, 0]), b: turnedCube([5, 5, 0]), c: turnedCube([2, 2, side]) },
              ['union', 'a', 'b', 'c'], [turn, 0, turn], [0, 0, 0]),
  // The third cube's bottom lies on two tops, each a hair out of its own plane and of the
  // other's once turned.
  turnedAsOne('TurnedCubeOnTheSharedTopOfTwoOffCentre', { a: turnedCube([0, 0, 0]), b: turnedCube([side, 0, 0]), c: turnedCube([2, 2, side]) },
              ['union', 'a', 'b', 'c'], [turn, 0, turn], [0, 0, 0]),
  turnedAsOne('TurnedCubeOnTheSharedTopOfTwoNearItsEdge', { a: turnedCube([0, 0, 0]), b: turnedCube([side, 0, 0]), c: turnedCube([5, 6.2, side]) },
              ['union', 'a', 'b', 'c'], [turn, 0, turn], [0, 0, 0]),
  // The cube and the frusta share the corners of each quad where they meet, but cut it
  // along other diagonals; turned, the quad is no longer flat.
  turnedAsOne('TurnedCubeWithTheSixFrustaOfItsShell', frustaSolids([0, 1, 2, 3, 4, 5]), ['union', 'c', 'f0', 'f1', 'f2', 'f3', 'f4', 'f5'], [30, 0, 30], [0.3, 0.1, 0.2]),
  turnedAsOne('TurnedCubeWithThreeFrustaOfItsShell', frustaSolids([0, 2, 4]), ['union', 'c', 'f0', 'f2', 'f4'], [17, 23, 41], [0.1, 0.7, 1.3]),
  turnedAsOne('TurnedCubeWithTwoFrustaOfItsShell', frustaSolids([0, 2]), ['union', 'c', 'f0', 'f2'], [17, 23, 41], [0.1, 0.7, 1.3]),
  // The profiles' ends lie a wedge of up to 6e-8 apart, far beyond the rounding of a turn
  // but within what an STL knows of its planes.
  turnedAsOne('TwentyProfilesEndToEndTurned', profiles, ['union', ...Object.keys(profiles)], [17, 23, 41], [0, 0.1, 0.3]),
  // Left a zero-volume fin on the bar's wall (area 89.4 for 38.2), on both paths.
  turnedAsOne('BarAndTallerTriangleMinusItTurned', barAndPunch('stl', [0, 0], 2), barMinusPunch, [17, 23, 41], [0.1, 0.2, 0.3]),
  turnedAsOne('BarAndTallerTriangleMinusItAsOutlinesTurned', barAndPunch('svg', [13.1, -4.7], 2), barMinusPunch, [17, 23, 41], [0.1, 0.2, 0.3]),
  // Turned about z only the parts stay prisms; their outlines' union kept both walls where
  // they meet (area 120.07 for 98.86 before the punch), and the punch left the bar 2.5e-5 short.
  turnedAsOne('BarAndTriangleMinusItTurnedAboutZ', barAndPunch('stl', [0, 0], 1), barMinusPunch, [0, 0, 30], [0.1, 0.2, 0.3])
);

// Cases still wrong are printed beside the table, not written to the fixture.
const OPEN_CASES = [];

// Volume and area of the tool's reply to a build request (float32 corners, as a slicer reads
// them), or the tool's failure.
function toolFigures(tool, doc, vid, general) {
  const env = { ...process.env };
  if (general) env.MANIVEXA_GENERAL_BOOLEANS = '1';
  else delete env.MANIVEXA_GENERAL_BOOLEANS;
  const request = JSON.stringify({ jsonStr: JSON.stringify(doc), vid, segments: 32, wantColors: false });
  const r = spawnSync(tool, ['build'], { input: request, env, maxBuffer: 1 << 30 });
  if (r.status !== 0) return { error: `exit ${r.status}: ${String(r.stderr).trim().split('\n').pop()}` };
  const reply = JSON.parse(r.stdout);
  if (reply.empty) return { volume: 0, area: 0, tris: 0 };
  const vp = Buffer.from(reply.vp, 'base64'), tv = Buffer.from(reply.tv, 'base64');
  const np = reply.numProp;
  const corner = (i) => [0, 1, 2].map((a) => vp.readFloatLE(4 * (np * tv.readUInt32LE(4 * i) + a)));
  let six = 0, area = 0;
  for (let t = 0; t < tv.length / 12; ++t) {
    const [p, q, s] = [corner(3 * t), corner(3 * t + 1), corner(3 * t + 2)];
    six += p[0] * (q[1] * s[2] - q[2] * s[1]) - p[1] * (q[0] * s[2] - q[2] * s[0]) + p[2] * (q[0] * s[1] - q[1] * s[0]);
    const u = [q[0] - p[0], q[1] - p[1], q[2] - p[2]], w = [s[0] - p[0], s[1] - p[1], s[2] - p[2]];
    area += Math.hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]) / 2;
  }
  return { volume: (reply.flipWinding ? -six : six) / 6, area, tris: tv.length / 12 };
}

function printTool(tool, c, f) {
  const { doc, vid } = documentOf(c);
  for (const general of [false, true]) {
    const t = toolFigures(tool, doc, vid, general);
    const label = general ? '  general' : '  planned';
    if (t.error) {
      console.log(`${label.padEnd(40)} ${t.error}`);
      continue;
    }
    const dv = t.volume - f.volume, da = t.area - f.area;
    console.log(`${label.padEnd(40)} volume ${t.volume.toPrecision(12).padStart(18)}  area ${t.area.toPrecision(12).padStart(18)}` +
                `  (${dv.toExponential(1)}, ${da.toExponential(1)}; ${t.tris} triangles)`);
  }
}

async function main() {
  const mod = await import('manifold-3d');
  const wasm = await mod.default();
  wasm.setup();
  const at = process.argv.indexOf('--tool');
  const tool = at > 0 ? path.resolve(process.argv[at + 1]) : null;
  const rows = [];
  for (const c of CASES) {
    const { doc, vid } = documentOf(c);
    const f = oracle(wasm, c);
    rows.push({ name: c.name, vid, volume: f.volume, area: f.area, doc });
    console.log(`${c.name.padEnd(40)} volume ${f.volume.toPrecision(12).padStart(18)}  area ${f.area.toPrecision(12).padStart(18)}`);
    if (tool) printTool(tool, c, f);
  }
  for (const c of OPEN_CASES) {
    const f = oracle(wasm, c);
    console.log(`${c.name.padEnd(40)} volume ${f.volume.toPrecision(12).padStart(18)}  area ${f.area.toPrecision(12).padStart(18)}  (open, not in the fixture)`);
    if (tool) printTool(tool, c, f);
  }
  if (process.argv.includes('--write')) fs.writeFileSync(FIXTURE, JSON.stringify(rows, null, 1) + '\n');
}

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = { CASES, OPEN_CASES, documentOf, oracle, box, prism, frustum, rotated, orient };
