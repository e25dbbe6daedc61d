// Counts, for folders of real SVG files, the svg objects the engine
// refuses or builds empty when it gets what the page's request preparation
// sends: at the page's default size, and moved far from
// the origin and tilted (other float steps in the reply). Figures only.
//   node tests/bench/svg-engine-corpus.js [folder ...]   (default: the octicons)
//   SVG_ENGINE_DIR: folder of manivexa.js / manivexa.wasm (default: the page build)
//   SVG_ENGINE_CLI: the native tool instead (one process per request)
//   SVG_SAMPLE=n: at most n files per folder (default: all)
//   SVG_SHARD=k/n: only every n-th file from the k-th on (to run in parts)
//   SVG_KEEP=dir: writes each refused request there as JSON
'use strict';

const fs = require('fs');
const { spawnSync } = require('child_process');
const path = require('path');
const { pathToFileURL } = require('url');
const { load, runFile } = require('../helpers/vm-loader');
const { OCTICONS } = require('../helpers/svg-oracle');

const ENGINE_DIR = process.env.SVG_ENGINE_DIR ||
  path.join(process.env.BRIVO_PAGE_DIR || path.resolve(__dirname, '../../brivo'), 'addons/CSG_manivexainapp/js');

const quiet = { log() {}, info() {}, debug() {}, warn() {}, error() {} };
const ctx = load(['csg-1', 'polygon-clipping', 'svgpath', 'clipper-lib', 'opentype', 'vexa-utils', 'parameter', 'engrave', 'vexa-csg'],
  { atob, console: quiet });
runFile(ctx, 'src/addons/CSG_manivexainapp/prepare.js');
const P = ctx.VEXA3D.manivexa.prepare;

// Placements: the default object, then far out and tilted.
const PLACES = [
  ['40 mm', { size: { x: 40, y: 40, z: 3, keepRatio: true } }],
  ['40 mm at x 150', { size: { x: 40, y: 40, z: 3, keepRatio: true }, move: { x: 150, y: -73.3, z: 0 } }],
  ['40 mm tilted', { size: { x: 40, y: 40, z: 3, keepRatio: true }, move: { x: 21.7, y: 8.1, z: 4 }, rotate: { x: 31, y: -17, z: 47 } }],
  ['7 mm', { size: { x: 7, y: 7, z: 1, keepRatio: true } }],
  ['180 mm at y -90', { size: { x: 180, y: 180, z: 2, keepRatio: true }, move: { x: 3, y: -90, z: 0 } }]
];

function docOf(text, place) {
  return {
    objects: [Object.assign({ vid: 's', type: 'svg', svgVid: 'a' }, JSON.parse(JSON.stringify(place)))],
    attachments: [{ vid: 'a', filetype: 'image/svg+xml', filename: 's.svg', content: Buffer.from(text, 'utf8').toString('base64') }]
  };
}

function filesIn(dir) {
  return fs.readdirSync(dir).filter((f) => f.endsWith('.svg')).sort().map((f) => path.join(dir, f));
}

// build(request text) -> 'built' | 'empty', or throws the refusal.
async function engineBuild() {
  const cli = process.env.SVG_ENGINE_CLI;
  if (cli) {
    return (text) => {
      const r = spawnSync(cli, ['build'], { input: JSON.stringify({ jsonStr: text, vid: 's' }), encoding: 'utf8', maxBuffer: 1 << 28 });
      if (r.status !== 0) throw new Error(r.stderr.trim().split('\n').pop());
      return JSON.parse(r.stdout).empty ? 'empty' : 'built';
    };
  }
  const { default: Manivexa } = await import(pathToFileURL(path.join(ENGINE_DIR, 'manivexa.js')).href);
  const engine = await Manivexa({ wasmBinary: fs.readFileSync(path.join(ENGINE_DIR, 'manivexa.wasm')), printErr() {} });
  if (typeof engine.setup === 'function') engine.setup();
  return (text) => {
    const pipeline = new engine.VexaPipeline();
    try {
      const solid = pipeline.build(text, 's');
      const empty = solid.isEmpty();
      solid.delete();
      return empty ? 'empty' : 'built';
    } finally {
      pipeline.delete();
    }
  };
}

async function main() {
  const build = await engineBuild();
  const keep = process.env.SVG_KEEP;
  if (keep) fs.mkdirSync(keep, { recursive: true });
  const folders = process.argv.slice(2).length ? process.argv.slice(2) : [OCTICONS];
  console.log('svg objects through the page\'s preparation and the engine (' + (process.env.SVG_ENGINE_CLI || ENGINE_DIR) + ')');
  for (const dir of folders) {
    let files = filesIn(dir);
    const n = Number(process.env.SVG_SAMPLE);
    if (n > 0) files = files.filter((_, i) => i % Math.max(1, Math.floor(files.length / n)) === 0).slice(0, n);
    const shard = /^(\d+)\/(\d+)$/.exec(process.env.SVG_SHARD || '');
    if (shard) files = files.filter((_, i) => i % Number(shard[2]) === Number(shard[1]));
    const counts = PLACES.map(() => ({ built: 0, empty: 0, refused: 0, unsent: 0 }));
    const reasons = new Map();
    for (const f of files) {
      const text = fs.readFileSync(f, 'utf8');
      PLACES.forEach(([name, place], k) => {
        P.clearCache();
        const sent = P.prepareDocument(docOf(text, place));
        const rings = sent.objects[0]._polygons;
        if (!Array.isArray(rings) || !rings.length) { counts[k].unsent++; return; }
        try {
          counts[k][build(JSON.stringify(sent))]++;
        } catch (e) {
          counts[k].refused++;
          const why = String(e && e.message || e).replace(/\d+/g, 'N');
          reasons.set(why, (reasons.get(why) || 0) + 1);
          console.log('    refused: ' + path.basename(f) + ' (' + name + '): ' + (e && e.message || e));
          if (keep) fs.writeFileSync(path.join(keep, path.basename(f, '.svg') + '-' + k + '.json'), JSON.stringify(sent));
        }
      });
    }
    console.log('  ' + dir + ': ' + files.length + ' files');
    PLACES.forEach(([name], k) => {
      const c = counts[k];
      console.log('    ' + name.padEnd(18) + ' built ' + c.built + ', empty ' + c.empty + ', refused ' + c.refused + ', no rings sent ' + c.unsent);
    });
    for (const [why, count] of reasons) console.log('    ' + count + ' x ' + why);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
