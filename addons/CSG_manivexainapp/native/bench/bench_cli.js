// End-to-end timing of `manivexa-cli build`: process start, parse, build, encode.
// Documents built under "_all_": 20 overlapping primitives at the view resolution
// (96 segments) and the export resolution (192); two flat 2D objects and a cylinder at 32;
// ten flat 2D objects and five solids at 96. Prints medians; asserts nothing.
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

// A rectangle of the default size, a circle and a cylinder standing in both.
function documentOf2D() {
  return { name: 'flat', objects: [
    { vid: 'vid1700000000001_rect', type: 'rectangle', name: 'r', size: { x: 100, y: 50 } },
    { vid: 'vid1700000000002_circ', type: 'circle', name: 'c', size: { diameter: 40 }, move: { x: 30, y: 20 } },
    { vid: 'vid1700000000003_cyl', type: 'cylinder', name: 'z', size: { diameter: 20, height: 10 }, move: { x: 40, y: 20 } },
  ], attachments: [] };
}

// Flat 2D objects (refined to 0.5 mm at these resolutions) with solids standing in them.
function documentOfFlats(flats, solids) {
  const objects = [];
  for (let i = 0; i < flats; i++) {
    const vid = `vid17000000001${String(i).padStart(2, '0')}_flat${i}`;
    const move = { x: (i % 5) * 22, y: Math.floor(i / 5) * 30 };
    if (i % 2 === 0) objects.push({ vid, type: 'rectangle', name: `r${i}`, size: { x: 40 + i, y: 25 }, move });
    else objects.push({ vid, type: 'circle', name: `c${i}`, size: { diameter: 30 + i }, move: { x: move.x + 15, y: move.y + 12 } });
  }
  for (let i = 0; i < solids; i++) {
    const type = i % 2 ? 'cube' : 'cylinder';
    const size = type === 'cube' ? { x: 8, y: 8, z: 10 } : { diameter: 12, height: 10 };
    objects.push({ vid: `vid17000000002${String(i).padStart(2, '0')}_solid${i}`, type, name: `${type} ${i}`, size,
      move: { x: 12 + (i * 19) % 90, y: 8 + (i * 13) % 50 } });
  }
  return { name: 'flats', objects, attachments: [] };
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const doc = JSON.stringify(documentOf20());
console.log(`manivexa-cli build under "_all_", median of ${runs} runs`);
{
  const times = [];
  for (let r = 0; r < runs; r++) {
    const t0 = process.hrtime.bigint();
    spawnSync(tool, ['probe'], { input: '{}' });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  console.log(`  process start (probe): ${median(times).toFixed(1)} ms`);
}
const cases = [
  { label: '20 primitives', doc, segments: 96 },
  { label: '20 primitives', doc, segments: 192 },
  { label: '2 flat 2D objects and a cylinder', doc: JSON.stringify(documentOf2D()), segments: 32 },
  { label: '10 flat 2D objects and 5 solids', doc: JSON.stringify(documentOfFlats(10, 5)), segments: 96 },
];
for (const { label, doc, segments } of cases) {
  const input = JSON.stringify({ jsonStr: doc, vid: '_all_', segments, wantColors: true });
  const times = [];
  let numTri = 0;
  for (let r = 0; r < runs; r++) {
    const t0 = process.hrtime.bigint();
    const res = spawnSync(tool, ['build'], { input, maxBuffer: 1 << 30 });
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    if (res.status !== 0) {
      console.log(`  ${label}, segments ${segments}: failed (exit ${res.status}): ${String(res.stderr).trim()}`);
      break;
    }
    numTri = JSON.parse(res.stdout).numTri || 0;
    times.push(ms);
  }
  if (times.length)
    console.log(`  ${label}, segments ${segments}: ${median(times).toFixed(1)} ms (${numTri} triangles)`);
}

// Patterns of patterns: each level a 2 x 2 hexagonal grid of the level below, whose later
// copies land on earlier ones. Built as the pattern's own vid; three runs each.
function nestedGrids(base, levels) {
  const objects = [Object.assign({ vid: 'g0' }, base)];
  for (let i = 1; i <= levels; i++)
    objects.push({ vid: `g${i}`, type: 'hexagonalGrid', baseObjects: [`g${i - 1}`], grid: { rows: 2, columns: 2 } });
  return JSON.stringify({ name: 'nested', objects, attachments: [] });
}
const turnedTriangle = { type: 'triangle', size: { depth: 2 }, rotate: { z: 7.5 } };
const sphere12 = { type: 'sphere', size: { diameter: 12 } };
const lyingCylinder = { type: 'cylinder', rotate: { x: 90 } };
console.log('patterns of patterns at segments 96, median of 3 runs');
for (const [label, base, levels] of [
  ['turned triangle', turnedTriangle, 2], ['turned triangle', turnedTriangle, 3], ['turned triangle', turnedTriangle, 4],
  ['sphere d 12', sphere12, 2], ['sphere d 12', sphere12, 3], ['lying cylinder', lyingCylinder, 2]
]) {
  const input = JSON.stringify({ jsonStr: nestedGrids(base, levels), vid: `g${levels}`, segments: 96 });
  const times = [];
  let outcome = '';
  for (let r = 0; r < 3; r++) {
    const t0 = process.hrtime.bigint();
    const res = spawnSync(tool, ['build'], { input, maxBuffer: 1 << 30, env: Object.assign({}, process.env, { MANIVEXA_TIME_LIMIT_S: '60' }) });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    outcome = res.status === 0 ? `${JSON.parse(res.stdout).numTri || 0} triangles` : `failed: ${String(res.stderr).trim()}`;
    if (res.status !== 0) break;
  }
  console.log(`  ${label}, ${levels} levels: ${median(times).toFixed(1)} ms (${outcome})`);
}
