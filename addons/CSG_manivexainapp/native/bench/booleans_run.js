#!/usr/bin/env node
// Everyday booleans (everyday_booleans.json) in the native tool and in the WebAssembly
// build, as one table; with --before <build folder> an earlier build's figures stand beside
// them, measured in the same run (--before again, or folders separated by ":" in
// BENCH_BEFORE_DIR, for several). Designs of long_designs.json (seconds each) are measured
// natively only, beside the same builds (BENCH_QUICK=1 leaves them out). Figures only;
// nothing is asserted.
//   node booleans_run.js <build folder> [--before <build folder>]...
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { pathToFileURL } = require('url');

const DOCS = path.join(__dirname, 'everyday_booleans.json');
const LONG_DOCS = path.join(__dirname, 'long_designs.json');

function parseArgs(argv) {
  const opts = { build: 'build', before: [] };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--before' && i + 1 < argv.length) opts.before.push(argv[++i]);
    else opts.build = argv[i];
  }
  if (!opts.before.length && process.env.BENCH_BEFORE_DIR) opts.before = process.env.BENCH_BEFORE_DIR.split(':').filter(Boolean);
  return opts;
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

// One run of the tool: wall and CPU milliseconds (user and system, from the shell's
// `times` of its one child, so a loaded machine shows in the wall figure only).
function runTool(tool, op, input) {
  const t0 = process.hrtime.bigint();
  const res = spawnSync('bash', ['-c', '"$0" "$1"; status=$?; times >&2; exit $status', tool, op],
    { input, maxBuffer: 1 << 30 });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  const err = String(res.stderr);
  const m = /(\d+)m([\d.]+)s (\d+)m([\d.]+)s\s*$/.exec(err);
  const cpu = m ? (60 * Number(m[1]) + Number(m[2]) + 60 * Number(m[3]) + Number(m[4])) * 1000 : NaN;
  // The two lines of `times` are not the tool's.
  const stderr = err.replace(/(\d+m[\d.]+s \d+m[\d.]+s\s*){2}$/, '');
  return { status: res.status, stdout: res.stdout, stderr, ms, cpu };
}

// Native figures of build folders through manivexa-cli, by case name, one map per folder
// (empty when it has no tool). Each run is a process of its own, as the desktop shell's
// builds are, and the folders take turns run by run, so a change in the machine's load
// falls on all alike; the process start alone (probe) is printed apart.
function runNativeBeside(builds, cases) {
  const tools = builds.map((b) => path.join(b, 'bin', 'manivexa-cli'));
  const outs = tools.map(() => new Map());
  const live = tools.map((t) => fs.existsSync(t));
  const measure = (name, runs, input, op) => {
    const times = tools.map(() => []), cpus = tools.map(() => []);
    const replies = tools.map(() => null);
    for (let r = 0; r < runs; ++r)
      tools.forEach((tool, i) => {
        if (!live[i] || (replies[i] && replies[i].error)) return;
        const res = runTool(tool, op, input);
        times[i].push(res.ms);
        cpus[i].push(res.cpu);
        if (res.status !== 0) replies[i] = { error: res.stderr.trim() };
        else replies[i] = op === 'probe' ? {} : JSON.parse(res.stdout);
      });
    tools.forEach((_, i) => {
      if (!live[i]) return;
      const reply = replies[i];
      outs[i].set(name, reply.error ? reply : { ms: median(times[i]), cpu: median(cpus[i]), triangles: reply.numTri || 0 });
    });
  };
  measure('process start (probe)', 7, '{}', 'probe');
  for (const c of cases) {
    // Rows taken from the random documents keep their request's colour flag.
    const input = JSON.stringify({ jsonStr: JSON.stringify({ objects: c.objects }), vid: c.vid, segments: c.segments,
      ...(c.wantColors ? { wantColors: true } : {}) });
    measure(c.name, c.runs || 5, input, 'build');
  }
  return outs;
}

function runNative(build, cases) {
  return runNativeBeside([build], cases)[0];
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

// CPU nanoseconds of the calling thread so far. The engine runs on this thread, while V8
// compiles the module and collects garbage on threads of its own; process.cpuUsage() counts
// those too, so its figures stood above the wall time. null where the kernel gives no
// thread figure. The kernel brings a running thread's figure there up to date only at a
// scheduler tick (4 ms) or a switch; process.cpuUsage() brings it up to date first.
function threadCpuNs() {
  try {
    process.cpuUsage();
    return Number(fs.readFileSync('/proc/thread-self/schedstat', 'utf8').split(' ')[0]);
  } catch (e) {
    return null;
  }
}

// WebAssembly figures of several engines, run in turn case by case and run by run, so a
// change in the machine's load falls on all of them alike: a fresh pipeline per run, as
// the page's engine worker builds.
function runWasmBeside(engines, cases) {
  const outs = engines.map(() => new Map());
  for (const c of cases) {
    const jsonStr = JSON.stringify({ objects: c.objects });
    const runs = engines.map(() => ({ times: [], cpus: [], triangles: 0, volume: 0 }));
    for (let r = 0; r < (c.runs || 5); ++r) {
      engines.forEach((engine, i) => {
        if (!engine || outs[i].has(c.name)) return;
        const p = new engine.VexaPipeline();
        try {
          p.setDefaultCircularSegments(c.segments);
          const n0 = threadCpuNs(), c0 = process.cpuUsage(), t0 = performance.now();
          const solid = p.build(jsonStr, c.vid);
          runs[i].times.push(performance.now() - t0);
          const n1 = threadCpuNs();
          const used = process.cpuUsage(c0);
          runs[i].cpus.push(n0 !== null && n1 !== null ? (n1 - n0) / 1e6 : (used.user + used.system) / 1000);
          runs[i].triangles = solid.numTri(), runs[i].volume = solid.volume();
          solid.delete();
        } catch (e) {
          outs[i].set(c.name, { error: String(e && e.message ? e.message : e) });
        } finally {
          p.delete();
        }
      });
    }
    engines.forEach((engine, i) => {
      const o = runs[i];
      if (engine && !outs[i].has(c.name))
        outs[i].set(c.name, { ms: median(o.times), cpu: median(o.cpus), triangles: o.triangles, volume: o.volume });
    });
  }
  return outs;
}

function runWasm(engine, cases) {
  return runWasmBeside([engine], cases)[0];
}

// CPU time, with the wall time after it where the two differ by more than a tenth (a
// loaded machine, or a build that waits).
function cell(r) {
  if (!r) return '-';
  if (r.error) return 'failed';
  const cpu = Number.isFinite(r.cpu) ? r.cpu : r.ms;
  return Math.abs(r.ms - cpu) > 0.1 * cpu ? `${cpu.toFixed(1)} (${r.ms.toFixed(1)})` : cpu.toFixed(1);
}

// A column head per earlier build: "before" alone, or "before 1", "before 2"... in the
// order given.
function beforeNames(before) {
  return before.map((_, i) => (before.length === 1 ? 'before' : `before ${i + 1}`));
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const cases = JSON.parse(fs.readFileSync(DOCS, 'utf8'));
  const names = beforeNames(opts.before);
  const columns = [];
  const native = runNativeBeside([...opts.before, opts.build], cases);
  opts.before.forEach((_, i) => columns.push([`${names[i]} native`, native[i]]));
  columns.push(['native', native[native.length - 1]]);
  const engines = [];
  for (const b of [...opts.before, opts.build]) engines.push(await loadEngine(b));
  const wasm = runWasmBeside(engines, cases);
  opts.before.forEach((_, i) => columns.push([`${names[i]} wasm`, wasm[i]]));
  columns.push(['wasm', wasm[wasm.length - 1]]);
  console.log('everyday booleans: median CPU ms per case (wall ms in brackets where it differs)');
  opts.before.forEach((b, i) => console.log(`  ${names[i]}: ${b}`));
  console.log(['case'.padEnd(30), ...columns.map(([h]) => h.padStart(18)), 'tris'.padStart(8), 'volume'.padStart(12)].join(' '));
  for (const name of ['process start (probe)', ...cases.map((c) => c.name)]) {
    // Triangles and volume as the WebAssembly build gives them.
    const now = columns[columns.length - 1][1].get(name);
    const known = now && !now.error && now.volume !== undefined;
    console.log([name.padEnd(30), ...columns.map(([, m]) => cell(m.get(name)).padStart(18)),
      String(known ? now.triangles : '-').padStart(8), (known ? now.volume.toFixed(4) : '-').padStart(12)].join(' '));
  }
  for (const [h, m] of columns)
    for (const [name, r] of m) if (r.error) console.log(`${h}, ${name}: ${r.error}`);

  // Long designs: native only (a WebAssembly build of one takes minutes), no probe row.
  if (process.env.BENCH_QUICK || !fs.existsSync(LONG_DOCS)) return;
  const long = JSON.parse(fs.readFileSync(LONG_DOCS, 'utf8'));
  const longNative = runNativeBeside([...opts.before, opts.build], long);
  const heads = [...names.map((n) => `${n} native`), 'native'];
  console.log('long designs, native: median CPU ms per case (wall ms in brackets where it differs)');
  console.log(['case'.padEnd(30), ...heads.map((h) => h.padStart(18)), 'tris'.padStart(8)].join(' '));
  for (const c of long) {
    const now = longNative[longNative.length - 1].get(c.name);
    console.log([c.name.padEnd(30), ...longNative.map((m) => cell(m.get(c.name)).padStart(18)),
      String(now && !now.error ? now.triangles : '-').padStart(8)].join(' '));
  }
  longNative.forEach((m, i) => {
    for (const [name, r] of m) if (r.error) console.log(`${heads[i]}, ${name}: ${r.error}`);
  });
}

module.exports = { runNative, runNativeBeside, runTool, runWasm, runWasmBeside, loadEngine, threadCpuNs, median };

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
