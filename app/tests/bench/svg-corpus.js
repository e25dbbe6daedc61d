// Prints, for folders of real SVG files, how close the page's outline comes
// to what resvg paints (area within 2 %, empty outlines) and how long the
// engine request preparation of an svg object takes: every file once, the
// slowest again (by wall and processor time, first and after a size edit),
// the largest, and a second preparation after a size edit.
// Figures only; nothing here asserts a time.
//   node tests/bench/svg-corpus.js [folder ...]     (default: the octicons)
//   Folders are read with their subfolders.
//   SVG_SAMPLE=n: at most n files per folder for the areas (default 150);
//   SVG_RUNS=n: the best of n preparations for the slowest and largest
//   files (default 3).
//   BRIVO_BEFORE_APP_DIR=<another page checkout>: the same figures of that
//   page beside this one's, file by file in turn (before -> after).
//   SVG_CONTEXT=vm: the page timed in a node vm context, as the unit tests
//   load it. There every read of a global (Math among them) goes through
//   the context's interceptor and costs a hundred times what it costs in
//   a browser or a worker, which weighs on the offsetting library most.
//   By default each page runs in a worker thread of its own, its scripts
//   in the worker's own global scope, as the evaluator worker runs them.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

const IDS = ['csg-1', 'polygon-clipping', 'svgpath', 'clipper-lib', 'opentype', 'vexa-utils', 'parameter', 'engrave', 'vexa-csg'];
const quiet = { log() {}, info() {}, debug() {}, warn() {}, error() {} };

// The page of a checkout, in this thread: its preparation and its outline
// area.
function pageOf(appDir, context) {
  const layout = require(path.join(appDir, 'tools/layout'));
  const known = new Set([].concat(layout.libraries, layout.modules).map((s) => s.id));
  const ids = IDS.filter((id) => known.has(id));
  let V;
  if (context === 'vm') {
    const { load, runFile } = require(path.join(appDir, 'tests/helpers/vm-loader'));
    const ctx = load(ids, { atob, console: quiet });
    runFile(ctx, 'src/addons/CSG_manivexainapp/prepare.js');
    V = ctx.VEXA3D;
  } else {
    const { scriptPart } = require(path.join(appDir, 'tools/build'));
    const all = [].concat(layout.libraries, layout.modules);
    const files = [].concat(...ids.map((id) => all.find((s) => s.id === id).files), ['src/addons/CSG_manivexainapp/prepare.js']);
    globalThis.self = globalThis;
    globalThis.console = quiet;
    for (const f of files) {
      const text = f.includes('#') ? scriptPart(appDir, f) : fs.readFileSync(path.join(appDir, f), 'utf8');
      vm.runInThisContext(text, { filename: path.join(appDir, f.split('#')[0]) });
    }
    V = globalThis.VEXA3D;
  }
  const P = V.manivexa.prepare;
  return {
    P,
    // Area in user units, the object sized as the frame [x, y, w, h].
    area(text, f) {
      const d = docOf(text, { x: f[2], y: f[3], keepRatio: false });
      const cag = V.engrave.svgToCAG(d.objects[0], d, P.numberReader(d));
      return cag.sides.length ? cag.area() : 0;
    }
  };
}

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
function preparation(page, text) {
  const P = page.P;
  P.clearCache();
  const fresh = text + ' '.repeat(++runs % 64);
  const first = ms(() => P.prepareDocument(docOf(fresh, { x: 100, y: 100, z: 2 })));
  const edit = ms(() => P.prepareDocument(docOf(fresh, { x: 120, y: 100, z: 2 })));
  return { first, edit };
}

// The best of n preparations: {first, firstCpu, edit, editCpu}.
function timing(page, text, n) {
  const list = Array.from({ length: n }, () => preparation(page, text));
  const best = (k, t) => Math.min(...list.map((r) => r[k][t]));
  return { first: best('first', 'wall'), firstCpu: best('first', 'cpu'), edit: best('edit', 'wall'), editCpu: best('edit', 'cpu') };
}

function filesIn(dir) {
  const out = [];
  (function walk(d) {
    for (const e of fs.readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))) {
      const full = path.join(d, e.name);
      if (e.isDirectory()) walk(full);
      else if (e.name.endsWith('.svg')) out.push(full);
    }
  })(dir);
  return out;
}

function sample(files, count) {
  const step = Math.max(1, Math.floor(files.length / count));
  const out = [];
  for (let i = 0; i < files.length && out.length < count; i += step) out.push(files[i]);
  return out;
}

// A page in a worker of its own: area(text) and timing(text, n) answer
// by promise, one request at a time.
function workerPage(appDir, context) {
  const w = new Worker(__filename, { workerData: { appDir, context } });
  let waiting = null;
  w.on('message', (m) => { const r = waiting; waiting = null; r(m); });
  w.on('error', (e) => { throw e; });
  const ask = (m) => new Promise((resolve) => { waiting = resolve; w.postMessage(m); });
  return {
    area: (text, frame) => ask({ op: 'area', text, frame }),
    timing: (text, n) => ask({ op: 'timing', text, n }),
    end: () => w.terminate()
  };
}

if (!isMainThread) {
  const page = pageOf(workerData.appDir, workerData.context);
  parentPort.on('message', (m) => {
    parentPort.postMessage(m.op === 'area' ? page.area(m.text, m.frame) : timing(page, m.text, m.n));
  });
} else {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

async function main() {
  const { renderedArea, frameOf, OCTICONS } = require('../helpers/svg-oracle');
  const context = process.env.SVG_CONTEXT === 'vm' ? 'vm' : 'worker';
  const pages = [];
  if (process.env.BRIVO_BEFORE_APP_DIR) pages.push({ name: 'before', page: workerPage(path.resolve(process.env.BRIVO_BEFORE_APP_DIR), context) });
  pages.push({ name: pages.length ? 'after' : 'this page', page: workerPage(path.join(__dirname, '../..'), context) });

  const folders = process.argv.slice(2).length ? process.argv.slice(2) : [OCTICONS];
  const count = Number(process.env.SVG_SAMPLE) || 150;
  const RUNS = Number(process.env.SVG_RUNS) || 3;
  const SLOWEST = 10;
  const n = (v) => v.toFixed(1).padStart(7);
  const name = (f, dir) => path.relative(dir, f);
  console.log('SVG corpora: page outline against resvg, engine request preparation (node ' + process.version + ', pages timed in ' +
    (context === 'vm' ? 'a vm context' : 'worker threads') + ')' +
    (pages.length > 1 ? '; before = ' + process.env.BRIVO_BEFORE_APP_DIR + ', each file timed with both in turn' : ''));
  for (const dir of folders) {
    const all = filesIn(dir);
    const picked = sample(all, count);
    const stats = pages.map(() => ({ within: 0, empty: 0, worst: [], times: new Map() }));
    for (const f of picked) {
      const text = fs.readFileSync(f, 'utf8');
      const want = renderedArea(text, 384);
      for (let i = 0; i < pages.length; i++) {
        const got = await pages[i].page.area(text, frameOf(text));
        const diff = want > 0 ? (got - want) / want : (got > 0 ? 1 : 0);
        const s = stats[i];
        if (Math.abs(diff) <= 0.02) s.within++;
        if (!(got > 0) && want > 0) s.empty++;
        s.worst.push([diff, name(f, dir)]);
      }
    }
    // Times: every file once, then the slowest and the largest the best of
    // RUNS, the pages in turn.
    const texts = new Map(all.map((f) => [f, fs.readFileSync(f, 'utf8')]));
    for (const f of all) for (let i = 0; i < pages.length; i++) stats[i].times.set(f, await pages[i].page.timing(texts.get(f), 1));
    const largest = all.slice().sort((a, b) => texts.get(b).length - texts.get(a).length).slice(0, SLOWEST);
    const again = new Set(largest);
    // A wall time may hold a pause of the machine: the slowest by each
    // figure are timed again.
    stats.forEach((s) => ['first', 'firstCpu', 'edit', 'editCpu'].forEach((k) => {
      [...s.times].sort((a, b) => b[1][k] - a[1][k]).slice(0, SLOWEST).forEach(([f]) => again.add(f));
    }));
    for (const f of again) for (let i = 0; i < pages.length; i++) stats[i].times.set(f, await pages[i].page.timing(texts.get(f), RUNS));

    console.log('  ' + dir + ' (' + all.length + ' files)');
    pages.forEach((p, i) => {
      const s = stats[i];
      const t = [...s.times.values()];
      const maxOf = (k) => Math.max(...t.map((x) => x[k]));
      const slow = (k) => t.filter((x) => x[k] >= 100).length;
      s.worst.sort((a, b) => Math.abs(b[0]) - Math.abs(a[0]));
      const slowest = [...s.times].sort((a, b) => b[1].first - a[1].first).slice(0, 5);
      console.log('    ' + p.name + ': ' + s.within + ' of ' + picked.length + ' within 2 % of resvg, ' + s.empty + ' empty; worst ' +
        s.worst.slice(0, 3).map((w) => w[1] + ' ' + (100 * w[0]).toFixed(1) + ' %').join(', '));
      console.log('      preparation (wall / processor ms): max ' + maxOf('first').toFixed(1) + ' / ' + maxOf('firstCpu').toFixed(1) +
        ', at 100 ms or more ' + slow('first') + ' / ' + slow('firstCpu') + ' of ' + t.length +
        '; after a size edit max ' + maxOf('edit').toFixed(1) + ' / ' + maxOf('editCpu').toFixed(1));
      console.log('      slowest: ' + slowest.map(([f, x]) => name(f, dir) + ' ' + x.first.toFixed(0) + ' / ' + x.firstCpu.toFixed(0)).join(', '));
    });
    console.log('    largest files, first preparation and after a size edit (wall / processor ms' + (pages.length > 1 ? ', before -> after' : '') + '):');
    for (const f of largest) {
      const cell = (k, c) => stats.map((s) => n(s.times.get(f)[k]) + ' /' + n(s.times.get(f)[c])).join('  ->');
      console.log('      ' + name(f, dir).padEnd(26) + String(texts.get(f).length).padStart(8) + ' bytes  first ' + cell('first', 'firstCpu') +
        '   size edit ' + cell('edit', 'editCpu'));
    }
  }
  pages.forEach((p) => p.page.end());
}
