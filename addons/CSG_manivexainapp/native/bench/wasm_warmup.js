#!/usr/bin/env node
// The WebAssembly engine's first builds, build by build: the first rows of
// everyday_booleans.json (the stools), five builds each, in a fresh engine of one build
// folder per process, as the page's engine worker has one. The folders take turns round by
// round. booleans_run.js loads all its engines into one process, where they share the
// browser engine's background compiler threads, so an engine's first builds there also
// wait for the others' compiling. Figures only; nothing is asserted.
//   node wasm_warmup.js [--rounds N] <build folder>...
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { loadEngine, threadCpuNs, median } = require('./booleans_run');

const DOCS = path.join(__dirname, 'everyday_booleans.json');
const ROWS = 3, RUNS = 5;

// In the child: the builds of one folder, their CPU ms as one JSON line.
async function child(build) {
  const module = await loadEngine(build);
  const cpu = [];
  for (const c of JSON.parse(fs.readFileSync(DOCS, 'utf8')).slice(0, ROWS)) {
    const jsonStr = JSON.stringify({ objects: c.objects });
    for (let r = 0; r < RUNS; ++r) {
      const p = new module.VexaPipeline();
      try {
        p.setDefaultCircularSegments(c.segments);
        const t0 = threadCpuNs();
        const solid = p.build(jsonStr, c.vid);
        cpu.push((threadCpuNs() - t0) / 1e6);
        solid.delete();
      } finally {
        p.delete();
      }
    }
  }
  process.stdout.write(JSON.stringify(cpu) + '\n');
}

function main() {
  const argv = process.argv.slice(2);
  let rounds = 10;
  const builds = [];
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--rounds' && i + 1 < argv.length) rounds = Math.max(1, Number(argv[++i]) | 0);
    else builds.push(argv[i]);
  }
  const runs = builds.map(() => []);
  for (let r = 0; r < rounds; ++r)
    builds.forEach((b, i) => {
      const res = spawnSync(process.execPath, [__filename, '--child', b], { encoding: 'utf8' });
      if (res.status === 0) runs[i].push(JSON.parse(res.stdout));
      else console.error(`${b}: ${res.stderr.trim()}`);
    });
  const names = JSON.parse(fs.readFileSync(DOCS, 'utf8')).slice(0, ROWS).map((c) => c.name);
  console.log(`WebAssembly warm-up: median CPU ms over ${rounds} fresh engines, build by build`);
  builds.forEach((b, i) => {
    if (!runs[i].length) return;
    const byBuild = runs[i][0].map((_, k) => median(runs[i].map((run) => run[k])));
    console.log(b);
    console.log('  builds   ' + byBuild.map((x) => x.toFixed(1).padStart(5)).join(' '));
    // Each row as booleans_run.js takes it (the median of its five builds), then the median
    // of that over the engines.
    names.forEach((name, k) => {
      const row = median(runs[i].map((run) => median(run.slice(RUNS * k, RUNS * (k + 1)))));
      console.log(`  ${name.padEnd(30)} ${row.toFixed(1)}`);
    });
  });
}

if (process.argv[2] === '--child') child(process.argv[3]);
else main();
