#!/usr/bin/env node
// Prints the kernel benchmark as one table: our time (bench_kernel), the same cases in
// manifold-3d's WebAssembly build, and the ratio. Figures only; nothing is asserted.
// The runs are interleaved (ours, theirs, ours, ...) so that load on a shared machine hits
// both alike; --with-3d adds a column with every boolean forced down the 3D path, and
// --before (or BENCH_BEFORE_DIR, a build folder) an earlier build's times and ratios.
//   node run.js [path/to/bench_kernel] [--runs N] [--with-3d] [--before path/to/bench_kernel]
'use strict';

const path = require('path');
const { spawnSync } = require('child_process');
const { manifoldCases } = require('./manifold_cases.js');

function parseArgs(argv) {
  const dir = process.env.BENCH_BEFORE_DIR;
  const opts = { bench: null, runs: 5, with3d: false, before: dir ? path.join(dir, 'bin/bench_kernel') : null };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--runs' && i + 1 < argv.length) opts.runs = Math.max(1, Number(argv[++i]) | 0);
    else if (argv[i] === '--with-3d') opts.with3d = true;
    else if (argv[i] === '--before' && i + 1 < argv.length) opts.before = argv[++i];
    else opts.bench = argv[i];
  }
  if (!opts.bench) opts.bench = path.join(__dirname, '../../../../build/bin/bench_kernel');
  return opts;
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  const n = v.length;
  return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

function runOurs(bench, runs, extra = []) {
  const res = spawnSync(bench, ['--json', '--runs', String(runs), ...extra], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  if (res.error) {
    console.error(`run.js: cannot run ${bench}: ${res.error.message}`);
    return new Map();
  }
  const out = new Map();
  for (const line of res.stdout.split('\n')) {
    if (!line.trim()) continue;
    const r = JSON.parse(line);
    out.set(r.case, r);
  }
  return out;
}

async function loadManifold() {
  let mod;
  try {
    mod = await import('manifold-3d');
  } catch (e) {
    if (e && e.code !== 'ERR_MODULE_NOT_FOUND') throw e;
    console.error('run.js: manifold-3d is not installed here (npm ci in this folder); its column stays empty');
    return null;
  }
  const wasm = await mod.default();
  wasm.setup();
  return wasm;
}

// One pass over the cases in manifold-3d.
function runTheirs(wasm, heavy = false) {
  const out = new Map();
  if (!wasm) return out;
  for (const c of manifoldCases(wasm, heavy)) {
    try {
      const t0 = performance.now();
      const { result, temps } = c.run();
      const mesh = result.getMesh();
      const ms = performance.now() - t0;
      out.set(c.name, { triangles: mesh.numTri, genus: result.genus(), volume: result.volume(), ms });
      result.delete();
      for (const t of temps) t.delete();
    } catch (e) {
      console.error(`run.js: manifold-3d ${c.name} failed: ${e && e.message ? e.message : e}`);
      out.set(c.name, { error: true });
    }
  }
  return out;
}

// Folds one pass into the collected runs: the times are kept, the rest is the last seen.
function collect(into, pass) {
  for (const [name, r] of pass) {
    const seen = into.get(name);
    if (r.error || (seen && seen.error)) into.set(name, { error: true });
    else if (!seen) into.set(name, { ...r, all: [r.ms] });
    else seen.all.push(r.ms), seen.triangles = r.triangles, seen.volume = r.volume;
  }
}

function medians(runs) {
  for (const r of runs.values()) if (!r.error) r.ms = median(r.all);
  return runs;
}

function ratioOf(a, b) {
  return a && b && !a.error && !b.error && b.ms > 0 ? (a.ms / b.ms).toFixed(2) + 'x' : '-';
}

function cell(v, width) {
  return String(v).padStart(width);
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const wasm = await loadManifold();
  const ours = new Map(), theirs = new Map(), solid = new Map(), before = new Map();
  for (let r = 0; r < opts.runs; ++r) {
    if (opts.before) collect(before, runOurs(opts.before, 1));
    collect(ours, runOurs(opts.bench, 1));
    collect(theirs, runTheirs(wasm));
    if (opts.with3d) collect(solid, runOurs(opts.bench, 1, ['--3d']));
  }
  // The heavy cases once each (BENCH_QUICK=1 leaves them out); an earlier build may not have them.
  if (!process.env.BENCH_QUICK) {
    collect(ours, runOurs(opts.bench, 1, ['--heavy']));
    collect(theirs, runTheirs(wasm, true));
    if (opts.before) collect(before, runOurs(opts.before, 1, ['--heavy']));
  }
  medians(ours), medians(theirs), medians(solid), medians(before);
  const names = [...new Set([...ours.keys(), ...theirs.keys()])];
  console.log(`kernel benchmark: median of ${opts.runs} interleaved runs, build + operation + mesh export, ms` +
    (opts.before ? ` (before: ${opts.before})` : ''));
  console.log(['case'.padEnd(28), cell('ours ms', 10), cell('tris', 8), cell('m3d ms', 10), cell('tris', 8), cell('ratio', 8), cell('volume diff', 12), cell('genus', 11),
    ...(opts.with3d ? [cell('3D path ms', 11)] : []), ...(opts.before ? [cell('before ms', 10), cell('before', 8)] : [])].join(' '));
  const fmt = (r, key, digits) => (!r ? '-' : r.error ? 'failed' : r[key].toFixed(digits));
  for (const name of names) {
    const a = ours.get(name);
    const b = theirs.get(name);
    const both = a && b && !a.error && !b.error;
    const ratio = ratioOf(a, b);
    // Relative difference of the result volumes: the two kernels should agree closely.
    const dv = both ? (Math.abs(a.volume - b.volume) / Math.max(Math.abs(b.volume), 1e-12)).toExponential(1) : '-';
    console.log([
      name.padEnd(28),
      cell(fmt(a, 'ms', 2), 10), cell(a && !a.error ? a.triangles : '-', 8),
      cell(fmt(b, 'ms', 2), 10), cell(b && !b.error ? b.triangles : '-', 8),
      cell(ratio, 8), cell(dv, 12), cell(`${a && a.genus !== undefined ? a.genus : '-'}/${b && b.genus !== undefined ? b.genus : '-'}`, 11),
      ...(opts.with3d ? [cell(fmt(solid.get(name), 'ms', 2), 11)] : []),
      ...(opts.before ? [cell(fmt(before.get(name), 'ms', 2), 10), cell(ratioOf(before.get(name), b), 8)] : []),
    ].join(' '));
  }
  console.log('ratio = ours / manifold-3d (below 1 means ours is faster); volume diff is relative; genus ours/theirs');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
