// Prints, for folders of real SVG files, how close the page's outline comes
// to what resvg paints (area within 2 %, empty outlines) and how long the
// engine request preparation of an svg object takes: the largest files, the
// slowest, and a second preparation after a size edit. Figures only; nothing
// here asserts a time.
//   node tests/bench/svg-corpus.js [folder ...]     (default: the octicons)
//   SVG_SAMPLE=n: at most n files per folder for the areas (default 150);
//   SVG_RUNS=n: the best of n preparations (default 3).
'use strict';

const fs = require('fs');
const path = require('path');
const layout = require('../../tools/layout');
const { load, runFile } = require('../helpers/vm-loader');
const { renderedArea, frameOf, OCTICONS } = require('../helpers/svg-oracle');

const IDS = ['csg-1', 'polygon-clipping', 'svgpath', 'clipper-lib', 'opentype', 'vexa-utils', 'parameter', 'engrave', 'vexa-csg'];
const known = new Set([].concat(layout.libraries, layout.modules).map((s) => s.id));
const quiet = { log() {}, info() {}, debug() {}, warn() {}, error() {} };
const ctx = load(IDS.filter((id) => known.has(id)), { atob, console: quiet });
runFile(ctx, 'src/addons/CSG_manivexainapp/prepare.js');
const V = ctx.VEXA3D;
const P = V.manivexa.prepare;

function docOf(text, size) {
  return {
    objects: [{ vid: 's', type: 'svg', svgVid: 'a', size }],
    attachments: [{ vid: 'a', filetype: 'image/svg+xml', filename: 's.svg', content: Buffer.from(text, 'utf8').toString('base64') }]
  };
}

// Wall and processor time in ms: on a shared machine the processor time
// shows the work when other jobs hold the cores.
function ms(fn) {
  const c0 = process.cpuUsage();
  const t0 = process.hrtime.bigint();
  fn();
  const c = process.cpuUsage(c0);
  return { wall: Number(process.hrtime.bigint() - t0) / 1e6, cpu: (c.user + c.system) / 1e3 };
}

// First preparation of a file not read before, then one after the
// object's width changed. A trailing space makes each run a new file.
let runs = 0;
function preparation(text) {
  P.clearCache();
  const fresh = text + ' '.repeat(++runs % 64);
  const first = ms(() => P.prepareDocument(docOf(fresh, { x: 100, y: 100, z: 2 })));
  const edit = ms(() => P.prepareDocument(docOf(fresh, { x: 120, y: 100, z: 2 })));
  return { first, edit };
}

const best = (list, k, t) => Math.min(...list.map((r) => r[k][t]));

// Area of the outline in user units (the object sized as the frame).
function pageArea(text) {
  const f = frameOf(text);
  const d = docOf(text, { x: f[2], y: f[3], keepRatio: false });
  const cag = V.engrave.svgToCAG(d.objects[0], d, P.numberReader(d));
  return cag.sides.length ? cag.area() : 0;
}

function filesIn(dir) {
  return fs.readdirSync(dir).filter((f) => f.endsWith('.svg')).sort().map((f) => path.join(dir, f));
}

function sample(files, count) {
  const step = Math.max(1, Math.floor(files.length / count));
  const out = [];
  for (let i = 0; i < files.length && out.length < count; i += step) out.push(files[i]);
  return out;
}

const folders = process.argv.slice(2).length ? process.argv.slice(2) : [OCTICONS];
const count = Number(process.env.SVG_SAMPLE) || 150;
console.log('SVG corpora: page outline against resvg, engine request preparation (node ' + process.version + ')');
for (const dir of folders) {
  const all = filesIn(dir);
  const picked = sample(all, count);
  let within = 0, empty = 0, worst = [];
  for (const f of picked) {
    const text = fs.readFileSync(f, 'utf8');
    const want = renderedArea(text, 384);
    const got = pageArea(text);
    const diff = want > 0 ? (got - want) / want : (got > 0 ? 1 : 0);
    if (Math.abs(diff) <= 0.02) within++;
    if (!(got > 0) && want > 0) empty++;
    worst.push([diff, path.basename(f)]);
  }
  worst.sort((a, b) => Math.abs(b[0]) - Math.abs(a[0]));
  // Times: the sample and the ten largest files of the folder.
  const largest = all.map((f) => [fs.statSync(f).size, f]).sort((a, b) => b[0] - a[0]).slice(0, 10).map((x) => x[1]);
  const timed = [...new Set(picked.concat(largest))].map((f) => {
    const text = fs.readFileSync(f, 'utf8');
    const runs = Array.from({ length: Number(process.env.SVG_RUNS) || 3 }, () => preparation(text));
    return {
      name: path.basename(f), bytes: text.length,
      first: best(runs, 'first', 'wall'), firstCpu: best(runs, 'first', 'cpu'), edit: best(runs, 'edit', 'wall'), editCpu: best(runs, 'edit', 'cpu')
    };
  });
  const slow = (k) => timed.filter((t) => t[k] >= 100).length;
  const maxOf = (k) => Math.max(...timed.map((t) => t[k]));
  const n = (v) => v.toFixed(1).padStart(8);
  console.log('  ' + dir + ': ' + within + ' of ' + picked.length + ' within 2 % of resvg, ' + empty + ' empty;' +
    ' worst ' + worst.slice(0, 3).map((w) => w[1] + ' ' + (100 * w[0]).toFixed(1) + ' %').join(', '));
  console.log('    preparation of ' + timed.length + ' files (wall / processor ms): max ' + maxOf('first').toFixed(1) + ' / ' +
    maxOf('firstCpu').toFixed(1) + ', at 100 ms or more ' + slow('first') + ' / ' + slow('firstCpu') +
    '; after a size edit max ' + maxOf('edit').toFixed(1) + ' / ' + maxOf('editCpu').toFixed(1));
  const slowest = timed.filter((t) => t.first >= 100).sort((a, b) => b.first - a.first).slice(0, 5);
  if (slowest.length) console.log('    slowest: ' + slowest.map((t) => t.name + ' ' + t.first.toFixed(0) + ' / ' + t.firstCpu.toFixed(0) + ' ms').join(', '));
  for (const f of largest) {
    const t = timed.find((x) => x.name === path.basename(f));
    console.log('    ' + t.name.padEnd(28) + String(t.bytes).padStart(8) + ' bytes  first' + n(t.first) + ' /' + n(t.firstCpu) +
      ' ms   size edit' + n(t.edit) + ' /' + n(t.editCpu) + ' ms');
  }
}
