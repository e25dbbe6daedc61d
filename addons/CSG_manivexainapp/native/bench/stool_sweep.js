#!/usr/bin/env node
// The start document's stool at every seat diameter from 1 to 60 mm on its 6 mm leg, as a
// child typing a diameter builds it: native (through manivexa-cli, process start included)
// and WebAssembly, the slowest and the median diameter per column; with --before <build
// folder> an earlier build's figures stand beside them, measured in the same run. Figures
// only; nothing is asserted.
//   node stool_sweep.js <build folder> [--before <build folder>]
'use strict';

const { runNative, runWasm, loadEngine } = require('./booleans_run');

const DIAMETERS = Array.from({ length: 60 }, (_, i) => i + 1);

function stool(d) {
  return {
    name: `seat d ${d}`, vid: 'stool', segments: 96, runs: 3,
    objects: [
      { vid: 'seat', type: 'cylinder', visible: false, size: { diameter: d, height: 5 }, move: { x: 0, y: 0, z: 20 } },
      { vid: 'leg', type: 'cylinder', visible: false, size: { diameter: 6, height: 20 }, move: { x: 0, y: 0, z: 0 } },
      { vid: 'stool', type: 'union', baseObjects: ['seat', 'leg'] }
    ]
  };
}

// CPU time where it was measured, so a loaded machine does not show as a slow build.
const ms = (r) => (Number.isFinite(r.cpu) ? r.cpu : r.ms);

function summary(results) {
  const rows = DIAMETERS.map((d) => [d, results.get(`seat d ${d}`)]).filter(([, r]) => r);
  if (!rows.length) return 'not built';
  const failed = rows.filter(([, r]) => r.error).map(([d]) => d);
  const ok = rows.filter(([, r]) => !r.error).sort((a, b) => ms(a[1]) - ms(b[1]));
  if (!ok.length) return 'failed';
  const [worstD, worst] = ok[ok.length - 1];
  const median = ms(ok[Math.floor(ok.length / 2)][1]);
  return `median ${median.toFixed(1)} ms, slowest ${ms(worst).toFixed(1)} ms (seat d ${worstD})` +
    (failed.length ? `, failed at d ${failed.join(' ')}` : '');
}

async function main() {
  const args = process.argv.slice(2);
  let build = 'build', before = process.env.BENCH_BEFORE_DIR || null;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--before' && i + 1 < args.length) before = args[++i];
    else build = args[i];
  }
  const cases = DIAMETERS.map(stool);
  const columns = [];
  if (before) columns.push(['before native', () => runNative(before, cases)]);
  columns.push(['native', () => runNative(build, cases)]);
  if (before) columns.push(['before wasm', async () => runWasm(await loadEngine(before), cases)]);
  columns.push(['wasm', async () => runWasm(await loadEngine(build), cases)]);
  console.log('stool, seat d 1 to 60 mm on a leg of d 6 (96 segments), median CPU ms of 3 builds per diameter' +
    (before ? ` (before: ${before})` : ''));
  for (const [name, run] of columns) {
    const results = await run();
    const start = results.get('process start (probe)');
    console.log(`  ${name.padEnd(14)} ${summary(results)}` + (start ? `; process start ${ms(start).toFixed(1)} ms` : ''));
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
