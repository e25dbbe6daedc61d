// End-to-end timing of `manivexa-cli build`: process start, parse, build, encode.
// A document of 20 overlapping primitives built under "_all_" at the view resolution
// (96 segments) and the export resolution (192). Prints medians; asserts nothing.
'use strict';

const { spawnSync } = require('child_process');
const path = require('path');

const tool = path.resolve(process.argv[2] || 'build/bin/manivexa-cli');
const runs = Number(process.env.BENCH_RUNS || 7);

function documentOf20() {
  const kinds = ['cube', 'cylinder', 'sphere', 'cone', 'torus', 'triangle'];
  const objects = [];
  for (let i = 0; i < 20; i++) {
    const type = kinds[i % kinds.length];
    const s = 12 + i * 0.7;  // distinct sizes, so no two faces coincide by accident
    const size = {
      cube: { x: s, y: s * 0.8, z: s * 0.6 },
      cylinder: { diameter: s, height: s * 1.3 },
      sphere: { diameter: s },
      cone: { diameter: s, height: s },
      torus: { majorDiameter: s * 1.5, tubeDiameter: s * 0.3 },
      triangle: { width: s, height: s * 0.7, depth: s * 0.9 },
    }[type];
    objects.push({
      vid: `vid17000000000${String(i).padStart(2, '0')}_bench${i}`,
      type,
      name: `${type} ${i}`,
      size,
      move: { x: (i % 5) * 6.3, y: Math.floor(i / 5) * 5.7, z: (i % 3) * 1.1 },
    });
  }
  return { name: 'bench', objects, attachments: [] };
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const doc = JSON.stringify(documentOf20());
console.log(`manivexa-cli build, 20 overlapping primitives under "_all_", median of ${runs} runs`);
{
  const times = [];
  for (let r = 0; r < runs; r++) {
    const t0 = process.hrtime.bigint();
    spawnSync(tool, ['probe'], { input: '{}' });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  console.log(`  process start (probe): ${median(times).toFixed(1)} ms`);
}
for (const segments of [96, 192]) {
  const input = JSON.stringify({ jsonStr: doc, vid: '_all_', segments, wantColors: true });
  const times = [];
  let numTri = 0;
  for (let r = 0; r < runs; r++) {
    const t0 = process.hrtime.bigint();
    const res = spawnSync(tool, ['build'], { input, maxBuffer: 1 << 30 });
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    if (res.status !== 0) {
      console.log(`  segments ${segments}: failed (exit ${res.status}): ${String(res.stderr).trim()}`);
      break;
    }
    numTri = JSON.parse(res.stdout).numTri || 0;
    times.push(ms);
  }
  if (times.length)
    console.log(`  segments ${segments}: ${median(times).toFixed(1)} ms (${numTri} triangles)`);
}
