#!/usr/bin/env node
// Everyday booleans (everyday_booleans.json) in the native tool and in the WebAssembly
// build, as one table; with --before <build folder> an earlier build's figures stand beside
// them, measured in the same run. Figures only; nothing is asserted.
//   node booleans_run.js <build folder> [--before <build folder>]
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { pathToFileURL } = require('url');

const DOCS = path.join(__dirname, 'everyday_booleans.json');

function parseArgs(argv) {
  const opts = { build: 'build', before: process.env.BENCH_BEFORE_DIR || null };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--before' && i + 1 < argv.length) opts.before = argv[++i];
    else opts.build = argv[i];
  }
  return opts;
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

// Native figures of one build folder through manivexa-cli, by case name; empty when it has
// no tool. Each run is a process of its own, as the desktop shell's builds are; the process
// start alone (probe) is printed apart.
function runNative(build, cases) {
  const tool = path.join(build, 'bin', 'manivexa-cli');
  const out = new Map();
  if (!fs.existsSync(tool)) return out;
  const start = [];
  for (let r = 0; r < 5; ++r) {
    const t0 = process.hrtime.bigint();
    spawnSync(tool, ['probe'], { input: '{}' });
    start.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  out.set('process start (probe)', { ms: median(start) });
  for (const c of cases) {
    const input = JSON.stringify({ jsonStr: JSON.stringify({ objects: c.objects }), vid: c.vid, segments: c.segments });
    const times = [];
    let reply = null;
    for (let r = 0; r < (c.runs || 5); ++r) {
      const t0 = process.hrtime.bigint();
      const res = spawnSync(tool, ['build'], { input, maxBuffer: 1 << 30 });
      times.push(Number(process.hrtime.bigint() - t0) / 1e6);
      if (res.status !== 0) {
        reply = { error: String(res.stderr).trim() };
        break;
      }
      reply = JSON.parse(res.stdout);
    }
    out.set(c.name, reply.error ? reply : { ms: median(times), triangles: reply.numTri || 0 });
  }
  return out;
}

async function loadEngine(build) {
  const dir = path.resolve(build, 'wasm');
  const js = path.join(dir, 'manivexa.js'), wasm = path.join(dir, 'manivexa.wasm');
  if (!fs.existsSync(js) || !fs.existsSync(wasm)) return null;
  const { default: Manivexa } = await import(pathToFileURL(js).href);
  const module = await Manivexa({ wasmBinary: fs.readFileSync(wasm), locateFile: (n) => (n.includes('.wasm') ? wasm : n) });
  module.setup();
  return module;
}

// WebAssembly figures: a fresh pipeline per run, as the page's engine worker builds.
function runWasm(engine, cases) {
  const out = new Map();
  if (!engine) return out;
  for (const c of cases) {
    const jsonStr = JSON.stringify({ objects: c.objects });
    const times = [];
    let triangles = 0, volume = 0;
    for (let r = 0; r < (c.runs || 5); ++r) {
      const p = new engine.VexaPipeline();
      try {
        p.setDefaultCircularSegments(c.segments);
        const t0 = performance.now();
        const solid = p.build(jsonStr, c.vid);
        times.push(performance.now() - t0);
        triangles = solid.numTri(), volume = solid.volume();
        solid.delete();
      } catch (e) {
        out.set(c.name, { error: String(e && e.message ? e.message : e) });
        break;
      } finally {
        p.delete();
      }
    }
    if (!out.has(c.name)) out.set(c.name, { ms: median(times), triangles, volume });
  }
  return out;
}

function cell(r) {
  if (!r) return '-'.padStart(10);
  if (r.error) return 'failed'.padStart(10);
  return r.ms.toFixed(1).padStart(10);
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const cases = JSON.parse(fs.readFileSync(DOCS, 'utf8'));
  const columns = [];
  if (opts.before) columns.push(['before native', runNative(opts.before, cases)]);
  columns.push(['native', runNative(opts.build, cases)]);
  // One engine at a time: each holds its own memory.
  if (opts.before) columns.push(['before wasm', runWasm(await loadEngine(opts.before), cases)]);
  columns.push(['wasm', runWasm(await loadEngine(opts.build), cases)]);
  console.log('everyday booleans: median build ms per case' + (opts.before ? ` (before: ${opts.before})` : ''));
  console.log(['case'.padEnd(30), ...columns.map(([h]) => h.padStart(14)), 'tris'.padStart(8), 'volume'.padStart(12)].join(' '));
  for (const name of ['process start (probe)', ...cases.map((c) => c.name)]) {
    // Triangles and volume as the WebAssembly build gives them.
    const now = columns[columns.length - 1][1].get(name);
    const known = now && !now.error && now.volume !== undefined;
    console.log([name.padEnd(30), ...columns.map(([, m]) => cell(m.get(name)).padStart(14)),
      String(known ? now.triangles : '-').padStart(8), (known ? now.volume.toFixed(4) : '-').padStart(12)].join(' '));
  }
  for (const [h, m] of columns)
    for (const [name, r] of m) if (r.error) console.log(`${h}, ${name}: ${r.error}`);
}

module.exports = { runNative, runWasm, loadEngine };

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
