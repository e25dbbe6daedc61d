// The engraving module in a worker-like vm context, with measures of the
// outlines and solids it makes.
'use strict';

const vm = require('vm');
const { load } = require('./vm-loader');

// A fresh context; `errors` collects console.error lines as text.
function engraveContext(globals) {
  const errors = [];
  const quiet = { log() {}, info() {}, warn() {}, error: (...a) => errors.push(a.map(String).join(' ')) };
  const ctx = load(['csg-1', 'polygon-clipping', 'svgpath', 'clipper-lib', 'opentype', 'vexa-utils', 'parameter', 'engrave', 'vexa-csg'],
    Object.assign({ atob, console: quiet }, globals || {}));
  const E = ctx.VEXA3D.engrave;
  // The built-in evaluator's number reading.
  const num = (doc) => (v) => ctx.VEXA3D.csgOps.readNumber(doc || {}, v);
  const run = (code) => vm.runInContext(code, ctx);
  return { ctx, E, errors, num, run };
}

// Closed rings of an outline as plain [x, y] lists, with their signed areas.
function ringsOf(cag) {
  if (!cag.sides.length) return [];
  return Array.from(cag.getOutlinePaths(), (p) => {
    const pts = Array.from(p.points, (v) => [v.x, v.y]);
    let a = 0;
    for (let i = 0; i < pts.length; i++) {
      const q = pts[(i + 1) % pts.length];
      a += pts[i][0] * q[1] - q[0] * pts[i][1];
    }
    return { pts, area: a / 2 };
  });
}

function bounds(points) {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return { minX: Math.min(...xs), maxX: Math.max(...xs), minY: Math.min(...ys), maxY: Math.max(...ys) };
}

function outlineBounds(cag) {
  return bounds([].concat(...ringsOf(cag).map((r) => r.pts)));
}

// Volume by the divergence theorem (positive when the faces point out) and
// the number of directed edges without their opposite partner.
function solidFacts(csg) {
  const key = (v) => v.pos.x + ',' + v.pos.y + ',' + v.pos.z;
  const edges = new Map();
  let volume = 0;
  for (const p of csg.polygons) {
    const vs = p.vertices;
    for (let i = 1; i + 1 < vs.length; i++) {
      const a = vs[0].pos, b = vs[i].pos, c = vs[i + 1].pos;
      volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6;
    }
    for (let i = 0; i < vs.length; i++) {
      const e = key(vs[i]) + '>' + key(vs[(i + 1) % vs.length]);
      edges.set(e, (edges.get(e) || 0) + 1);
    }
  }
  let open = 0;
  for (const [e, n] of edges) {
    const [a, b] = e.split('>');
    if (n !== 1 || edges.get(b + '>' + a) !== 1) open++;
  }
  const b = csg.polygons.length ? csg.getBounds() : null;
  return { polygons: csg.polygons.length, volume, open, min: b && [b[0].x, b[0].y, b[0].z], max: b && [b[1].x, b[1].y, b[1].z] };
}

const near = (a, b, eps) => Math.abs(a - b) <= (eps === undefined ? 1e-9 : eps);

module.exports = { engraveContext, ringsOf, bounds, outlineBounds, solidFacts, near };
