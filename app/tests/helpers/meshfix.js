// The STL reduction's mesh worker in node: worker.js runs in a vm context of its own with
// the built mesh module, and a Worker-like object passes messages to it the way a browser
// does (asynchronously, buffers moved). Also generators of test meshes as binary STL.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const APP_DIR = path.resolve(__dirname, '../..');
const WORKER_FILE = path.join(APP_DIR, 'src/addons/import_STLminify/worker/worker.js');
const MODULE_DIR = process.env.VEXA_MESHFIX_DIR || path.join(APP_DIR, '..', 'build', 'meshfix');
const CORE_JS = path.join(MODULE_DIR, 'meshfix-core.js');
const CORE_WASM = path.join(MODULE_DIR, 'meshfix-core.wasm');
const built = fs.existsSync(CORE_JS) && fs.existsSync(CORE_WASM);
const skip = built ? false : 'mesh module not built (' + MODULE_DIR + ')';

function copyOf(msg) {
  return structuredClone(msg);
}

// A worker whose scope is a vm context: `onmessage` on this side gets its answers.
class NodeMeshWorker {
  constructor() {
    this.onmessage = null;
    this.onerror = null;
    this.progress = [];
    this.terminated = false;
    const base = 'file://' + path.join(MODULE_DIR, 'worker.js');
    const scope = {
      console, URL, TextDecoder, TextEncoder, WebAssembly, setTimeout, clearTimeout,
      location: { href: base },
      fetch: async (url) => {
        const file = new URL(url).pathname;
        const bytes = fs.readFileSync(file);
        return { ok: true, status: 200, arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) };
      },
      // The module from its build folder, the worker's own scripts from beside worker.js.
      importScripts: (...urls) => urls.forEach((url) => {
        let file = new URL(url).pathname;
        if (!fs.existsSync(file)) file = path.join(path.dirname(WORKER_FILE), path.basename(file));
        if (!fs.existsSync(file)) file = path.join(APP_DIR, 'src/core', path.basename(file));
        new vm.Script(fs.readFileSync(file, 'utf8'), { filename: file }).runInContext(this.scope);
      }),
      postMessage: (msg) => {
        if (this.terminated) return;
        const copy = copyOf(msg);
        if (copy && copy.type === 'progress') this.progress.push(copy);
        setImmediate(() => { if (!this.terminated && this.onmessage) this.onmessage({ data: copy }); });
      }
    };
    scope.self = scope;
    this.scope = vm.createContext(scope);
    new vm.Script(fs.readFileSync(WORKER_FILE, 'utf8'), { filename: WORKER_FILE }).runInContext(this.scope);
  }

  postMessage(msg) {
    const copy = copyOf(msg);
    setImmediate(() => this.scope.onmessage({ data: copy }));
  }

  terminate() { this.terminated = true; }
}

// Sends requests and waits for the answer with the same id.
function client(worker) {
  let id = 0;
  const waiting = new Map();
  worker.onmessage = (ev) => {
    const w = waiting.get(ev.data.id);
    if (!w) return;
    waiting.delete(ev.data.id);
    w(ev.data);
  };
  return (method, params, buffer) => new Promise((resolve) => {
    waiting.set(++id, resolve);
    worker.postMessage({ id, method, params: params || {}, buffer });
  });
}

// Binary STL of a triangle list: positions [[x, y, z], ...], faces [[a, b, c], ...].
function binaryStl(positions, faces) {
  const buf = Buffer.alloc(84 + 50 * faces.length);
  buf.writeUInt32LE(faces.length, 80);
  faces.forEach((f, k) => f.forEach((v, c) => {
    for (let a = 0; a < 3; a++) buf.writeFloatLE(positions[v][a], 84 + 50 * k + 12 + 12 * c + 4 * a);
  }));
  return buf;
}

// A sphere as a subdivided octahedron: 8 n^2 triangles, outward.
function sphere(n, r) {
  const positions = [];
  const faces = [];
  const seen = new Map();
  const vertex = (x, y, z) => {
    const l = Math.hypot(x, y, z);
    const p = [r * x / l, r * y / l, r * z / l];
    const key = p.map((c) => Math.round(c * 1e6)).join(',');
    if (!seen.has(key)) { seen.set(key, positions.length); positions.push(p); }
    return seen.get(key);
  };
  for (const sx of [1, -1]) for (const sy of [1, -1]) for (const sz of [1, -1]) {
    const grid = [];
    for (let i = 0; i <= n; i++) {
      grid.push([]);
      for (let j = 0; j <= n - i; j++) grid[i].push(vertex(sx * i / n, sy * j / n, sz * (n - i - j) / n));
    }
    const add = sx * sy * sz < 0 ? (a, b, c) => faces.push([a, c, b]) : (a, b, c) => faces.push([a, b, c]);
    for (let i = 0; i < n; i++) for (let j = 0; j < n - i; j++) {
      add(grid[i][j], grid[i + 1][j], grid[i][j + 1]);
      if (j + 1 < n - i) add(grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1]);
    }
  }
  return { positions, faces };
}

// Reads a binary STL into welded positions and faces (exact float equality).
function readStl(bytes) {
  const b = Buffer.from(bytes.buffer ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength) : bytes);
  const count = b.readUInt32LE(80);
  const positions = [];
  const faces = [];
  const seen = new Map();
  for (let t = 0; t < count; t++) {
    const f = [];
    for (let c = 0; c < 3; c++) {
      const at = 84 + 50 * t + 12 + 12 * c;
      const p = [b.readFloatLE(at), b.readFloatLE(at + 4), b.readFloatLE(at + 8)];
      const key = p.join(',');
      if (!seen.has(key)) { seen.set(key, positions.length); positions.push(p); }
      f.push(seen.get(key));
    }
    faces.push(f);
  }
  return { positions, faces };
}

// Closed and consistently oriented: every edge is used once in each direction.
function edgeDefects(faces) {
  const directed = new Map();
  for (const f of faces) {
    for (let k = 0; k < 3; k++) {
      const key = f[k] + '>' + f[(k + 1) % 3];
      directed.set(key, (directed.get(key) || 0) + 1);
    }
  }
  let defects = 0;
  for (const [key, n] of directed) {
    const [a, b] = key.split('>');
    if (n !== 1 || directed.get(b + '>' + a) !== 1) defects++;
  }
  return defects;
}

function signedVolume({ positions, faces }) {
  let v = 0;
  for (const [a, b, c] of faces) {
    const [p, q, r] = [positions[a], positions[b], positions[c]];
    v += p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) + p[2] * (q[0] * r[1] - q[1] * r[0]);
  }
  return v / 6;
}

// The engine's reading of a mesh: vertices welded by cell of the 0.00001 grid (halves away
// from zero), then the edge defects of the closed check; a face that collapses counts too.
function engineDefects({ positions, faces }) {
  const cell = (v) => Math.sign(v) * Math.round(Math.abs(Math.fround(v)) * 100000);
  const ids = new Map();
  const id = positions.map((p) => {
    const key = p.map(cell).join(',');
    if (!ids.has(key)) ids.set(key, ids.size);
    return ids.get(key);
  });
  const welded = faces.map((f) => f.map((v) => id[v]));
  const collapsed = welded.filter(([a, b, c]) => a === b || b === c || a === c).length;
  return collapsed + edgeDefects(welded.filter(([a, b, c]) => a !== b && b !== c && a !== c));
}

// The mesh with a small fin triangle standing on each of `count` edges, spread over it:
// those edges are used by three triangles.
function withFins({ positions, faces }, count) {
  const out = { positions: positions.slice(), faces: faces.slice() };
  const step = Math.max(1, Math.floor(faces.length / count));
  for (let k = 0; k < count; k++) {
    const [a, b, c] = faces[k * step];
    const [p, q, r] = [positions[a], positions[b], positions[c]];
    // Beside the edge a-b, lifted off the surface.
    const m = [0, 1, 2].map((i) => (p[i] + q[i]) / 2);
    const tip = [0, 1, 2].map((i) => m[i] * 1.05 + (m[i] - r[i]) * 0.2);
    out.positions.push(tip);
    out.faces.push([a, b, out.positions.length - 1]);
  }
  return out;
}

// A bumpy dome as a scan leaves it: `rim` points around an open base (a hole of `rim`
// edges), `rings` rings of them up to an apex, and `holes` smaller holes cut into its side
// (each ring pair of quads k wide opens a hole of 2k + 2 edges), outward.
function openDome({ rim = 180, rings = 12, radius = 20, height = 15, holes = [2, 3, 5] } = {}) {
  const positions = [];
  const faces = [];
  const at = (j, i) => j * rim + (i % rim);
  for (let j = 0; j < rings; j++) {
    const t = j / rings;
    const r = radius * Math.cos(t * Math.PI / 2);
    for (let i = 0; i < rim; i++) {
      const a = (2 * Math.PI * i) / rim;
      const bump = 0.4 * Math.sin(5 * a) * Math.sin(Math.PI * t);
      positions.push([(r + bump) * Math.cos(a), (r + bump) * Math.sin(a), height * Math.sin(t * Math.PI / 2)]);
    }
  }
  const apex = positions.length;
  positions.push([0, 0, height]);
  // Quads left out for the small holes: on ring band 3, spread around.
  const gap = new Set();
  holes.forEach((k, h) => {
    const start = Math.floor(((h + 0.5) * rim) / holes.length);
    for (let q = 0; q < k; q++) gap.add(3 * rim + ((start + q) % rim));
  });
  for (let j = 0; j + 1 < rings; j++) {
    for (let i = 0; i < rim; i++) {
      if (gap.has(j * rim + i)) continue;
      faces.push([at(j, i), at(j, i + 1), at(j + 1, i + 1)], [at(j, i), at(j + 1, i + 1), at(j + 1, i)]);
    }
  }
  for (let i = 0; i < rim; i++) faces.push([at(rings - 1, i), at(rings - 1, i + 1), apex]);
  return { positions, faces };
}

// A one-sided strip of triangles, as a surface scan or a sheet model leaves it: `segments`
// quads along x, `width` wide, one layer, its one border loop of 2 * segments + 2 edges;
// `wave` lifts it into a wave along its length. Closing the border pairs every edge, but
// the closing faces lie on or cross the strip.
function oneSidedStrip({ segments = 20, length = 40, width = 4, wave = 0 } = {}) {
  const positions = [];
  const faces = [];
  for (let i = 0; i <= segments; i++) {
    const x = (length * i) / segments;
    const z = wave * Math.sin((2 * Math.PI * i) / segments);
    positions.push([x, 0, z], [x, width, z]);
  }
  for (let i = 0; i < segments; i++) {
    const [a, b, c, d] = [2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3];
    faces.push([a, c, d], [a, d, b]);
  }
  return { positions, faces };
}

module.exports = {
  oneSidedStrip, openDome, engineDefects, withFins, NodeMeshWorker, client, binaryStl, sphere, readStl, edgeDefects, signedVolume, skip, MODULE_DIR };
