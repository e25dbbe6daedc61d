'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const vm = require('vm');
const { assemble, build, escapeInline, TEMPLATE_ASSIGNMENT } = require('../../tools/build');
const layout = require('../../tools/layout');
const { APP_DIR, createContext } = require('../helpers/vm-loader');

// The inline scripts of a page, by id, as the browser would read them.
function scriptsOf(html) {
  const out = new Map();
  const re = /<script id="([^"]+)">\n([\s\S]*?)\n<\/script>/g;
  let m;
  while ((m = re.exec(html)) !== null) out.set(m[1], m[2]);
  return out;
}

const html = assemble(layout, APP_DIR);
const scripts = scriptsOf(html);

test('the page holds every script under its id, in layout order', () => {
  const ids = [].concat(layout.libraries, layout.modules, layout.data, [layout.addonVariables], layout.addons, [layout.start])
    .map((s) => s.id);
  assert.deepEqual([...scripts.keys()], ids);
  for (const id of ['csg-1', 'csg-2-formats', 'polygon-clipping', 'opentype', 'vexa-utils', 'parameter']) {
    assert.ok(scripts.get(id).length > 0, id);
  }
  assert.match(html, /^<!DOCTYPE html>\n<html lang="de">/);
  assert.match(html, /<body translate="no"><div id="app"><\/div><\/body>/);
  const start = html.indexOf('<!--addon-start-->');
  const end = html.indexOf('<!--addon-end-->');
  assert.ok(start > html.indexOf('id="vexa-newfile-json"') && end > start && end < html.indexOf('id="vexa-boot"'));
});

test('the start document is one assignment alone in its script, found first', () => {
  const text = scripts.get('vexa-template-json');
  assert.ok(text.startsWith(TEMPLATE_ASSIGNMENT) && text.endsWith(';'));
  assert.equal(html.indexOf(TEMPLATE_ASSIGNMENT), html.indexOf('<script id="vexa-template-json">\n') + '<script id="vexa-template-json">\n'.length);
  const g = createContext({ window: {} });
  vm.runInContext(text, g);
  const doc = require('../../tools/start-document').startDocument();
  assert.deepEqual(JSON.parse(JSON.stringify(g.window.VEXA3DtemplateJson)), doc);
});

test('inline texts cannot end their element early', () => {
  const cases = [
    ['a = "</script><img src=x>"', 'a = "<\\/script><img src=x>"'],
    ['a = "</SCRIPT >"', 'a = "<\\/SCRIPT >"'],
    ['a = "<!-- <script>"', 'a = "<\\!-- <script>"'],
    ['b = "</style>"', 'b = "<\\/style>"']
  ];
  for (const [src, out] of cases) {
    assert.equal(escapeInline(src), out);
    // Still the same string for the script.
    assert.equal(vm.runInNewContext(escapeInline(src).replace(/^\w = /, '')), vm.runInNewContext(src.replace(/^\w = /, '')));
  }
});

test('document texts with markup stay inside their data script', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-'));
  fs.mkdirSync(path.join(dir, 'src'));
  const hostile = { name: '</script><script>window.__pwned=1</script><!--', objects: [] };
  fs.writeFileSync(path.join(dir, 'src/doc.json'), JSON.stringify(hostile));
  fs.writeFileSync(path.join(dir, 'src/boot.js'), 'void 0;');
  const mini = { title: 't', lang: 'de', styles: [], libraries: [], modules: [],
    data: [{ id: 'd', global: 'VEXA3DtemplateJson', file: 'src/doc.json' }], addons: [], start: { id: 's', files: ['src/boot.js'] } };
  const page = assemble(mini, dir);
  const found = scriptsOf(page);
  assert.deepEqual([...found.keys()], ['d', 's']);
  const g = createContext({ window: {} });
  vm.runInContext(found.get('d'), g);
  assert.equal(g.window.VEXA3DtemplateJson.name, hostile.name);
  assert.equal((page.match(/<\/script>/g) || []).length, 2);
});

test('bad sources fail the build with a clear message', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-'));
  fs.mkdirSync(path.join(dir, 'src'));
  fs.writeFileSync(path.join(dir, 'src/bad.json'), '{ not json');
  fs.writeFileSync(path.join(dir, 'src/leak.js'), 'var s = "' + TEMPLATE_ASSIGNMENT + '";');
  const base = { title: 't', lang: 'de', styles: [], libraries: [], modules: [], data: [], addons: [], start: { id: 's', files: ['src/leak.js'] } };
  assert.throws(() => assemble(Object.assign({}, base, { data: [{ id: 'd', global: 'X', file: 'src/bad.json' }] }), dir), /bad\.json is not valid JSON/);
  assert.throws(() => assemble(base, dir), /contains the start-document assignment/);
  assert.throws(() => assemble(Object.assign({}, base, { libraries: [{ id: 'x', files: ['node_modules/nope/x.js'] }] }), dir), /page source missing: node_modules\/nope\/x\.js \(run npm ci/);
  assert.throws(() => assemble(Object.assign({}, base, { modules: [{ id: 's', files: ['src/bad.json'] }] }), dir), /does not parse/);
  fs.writeFileSync(path.join(dir, 'src/ok.js'), 'void 0;');
  assert.throws(() => assemble(Object.assign({}, base, { modules: [{ id: 's', files: ['src/ok.js'] }] }), dir), /used twice/);
  fs.writeFileSync(path.join(dir, 'src/regex.js'), 'var r = /<!--/u;');
  assert.throws(() => assemble(Object.assign({}, base, { modules: [{ id: 'r', files: ['src/regex.js'] }] }), dir), /script r does not parse/);
});

// Runs fn with the page build taking the engine's WebAssembly files from dir.
// Both WebAssembly builds (engine and mesh module) are looked for in dir.
function withWasmDir(dir, fn) {
  const names = ['VEXA_WASM_DIR', 'VEXA_MESHFIX_DIR'];
  const before = names.map((n) => process.env[n]);
  for (const n of names) process.env[n] = dir;
  try {
    return fn();
  } finally {
    names.forEach((n, i) => {
      if (before[i] === undefined) delete process.env[n];
      else process.env[n] = before[i];
    });
  }
}

test('a rebuild wipes the old page but keeps the engine files', () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'brivo-'));
  const kept = path.join(out, 'addons/CSG_manivexainapp/js');
  fs.mkdirSync(kept, { recursive: true });
  fs.writeFileSync(path.join(kept, 'manivexa.wasm'), 'wasm');
  const mesh = path.join(out, 'addons/import_STLminify/vendor/meshfix-wasm');
  fs.mkdirSync(mesh, { recursive: true });
  fs.writeFileSync(path.join(mesh, 'meshfix-core.wasm'), 'mesh');
  fs.writeFileSync(path.join(out, 'addons/CSG_manivexainapp/stale.js'), 'x');
  fs.mkdirSync(path.join(out, 'addons/old'), { recursive: true });
  fs.writeFileSync(path.join(out, 'addons/old/file'), 'x');
  fs.writeFileSync(path.join(out, 'leftover.txt'), 'x');
  withWasmDir(fs.mkdtempSync(path.join(os.tmpdir(), 'no-wasm-')), () => build(out));
  const list = (d) => fs.readdirSync(d).sort();
  assert.deepEqual(list(out), ['addons', 'index.html']);
  assert.deepEqual(list(path.join(out, 'addons')), ['CSG_manivexainapp', 'LANG_switch', 'import_STLminify', 'scan_qr']);
  assert.deepEqual(list(path.join(out, 'addons/CSG_manivexainapp')), ['js']);
  assert.equal(fs.readFileSync(path.join(kept, 'manivexa.wasm'), 'utf8'), 'wasm');
  assert.deepEqual(list(mesh), ['base64.js', 'meshes.js', 'meshfix-core.wasm', 'worker.js']);
  assert.equal(fs.readFileSync(path.join(mesh, 'meshfix-core.wasm'), 'utf8'), 'mesh');
  assert.equal(fs.readFileSync(path.join(out, 'index.html'), 'utf8'), html);
});

test('the engine files come into the page when their build exists, and only then', () => {
  const wasm = fs.mkdtempSync(path.join(os.tmpdir(), 'wasm-'));
  const js = (out) => path.join(out, 'addons/CSG_manivexainapp/js');
  const files = (out) => fs.readdirSync(js(out)).sort();
  // The build folder has only the loader: nothing of it is copied, and the page builds.
  fs.writeFileSync(path.join(wasm, 'manivexa.js'), 'export default 1;');
  const partial = fs.mkdtempSync(path.join(os.tmpdir(), 'brivo-'));
  withWasmDir(wasm, () => build(partial));
  assert.deepEqual(files(partial), ['vexamanifold.js']);
  // Both files: copied with their time, and a later build brings a newer engine.
  fs.writeFileSync(path.join(wasm, 'manivexa.wasm'), 'one');
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'brivo-'));
  withWasmDir(wasm, () => build(out));
  assert.deepEqual(files(out), ['manivexa.js', 'manivexa.wasm', 'vexamanifold.js']);
  const age = (f) => fs.statSync(f).mtimeMs;
  assert.ok(Math.abs(age(path.join(js(out), 'manivexa.wasm')) - age(path.join(wasm, 'manivexa.wasm'))) < 1);
  fs.writeFileSync(path.join(wasm, 'manivexa.wasm'), 'two!');
  withWasmDir(wasm, () => build(out));
  assert.equal(fs.readFileSync(path.join(js(out), 'manivexa.wasm'), 'utf8'), 'two!');
  // The mesh module goes beside its worker, on the same terms.
  const mesh = path.join(out, 'addons/import_STLminify/vendor/meshfix-wasm');
  assert.deepEqual(fs.readdirSync(mesh).sort(), ['base64.js', 'meshes.js', 'worker.js']);
  fs.writeFileSync(path.join(wasm, 'meshfix-core.js'), 'var MeshfixCore;');
  fs.writeFileSync(path.join(wasm, 'meshfix-core.wasm'), 'mesh');
  withWasmDir(wasm, () => build(out));
  assert.deepEqual(fs.readdirSync(mesh).sort(), ['base64.js', 'meshes.js', 'meshfix-core.js', 'meshfix-core.wasm', 'worker.js']);
});

test('an unchanged rebuild leaves the page file untouched', () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'brivo-'));
  build(out);
  const index = path.join(out, 'index.html');
  const old = new Date(2000, 0, 1);
  fs.utimesSync(index, old, old);
  build(out);
  assert.equal(fs.statSync(index).mtimeMs, old.getTime());
  fs.writeFileSync(index, 'stale');
  build(out);
  assert.equal(fs.readFileSync(index, 'utf8'), html);
});

test('an unchanged rebuild writes no file, and a changed one only what changed', () => {
  const wasm = fs.mkdtempSync(path.join(os.tmpdir(), 'wasm-'));
  fs.writeFileSync(path.join(wasm, 'manivexa.js'), 'export default 1;');
  fs.writeFileSync(path.join(wasm, 'manivexa.wasm'), 'one');
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'brivo-'));
  withWasmDir(wasm, () => build(out));
  const old = new Date(2000, 0, 1);
  const walk = (d, rel = '') => fs.readdirSync(path.join(d, rel), { withFileTypes: true })
    .flatMap((e) => e.isDirectory() ? walk(d, rel + e.name + '/') : [rel + e.name]).sort();
  const files = walk(out);
  assert.ok(files.length > 10 && files.includes('addons/LANG_switch/de-de/basis.json'), files.join(' '));
  for (const f of files) {
    if (!f.startsWith('addons/CSG_manivexainapp/js/manivexa.')) fs.utimesSync(path.join(out, f), old, old);
  }
  const times = () => Object.fromEntries(walk(out).map((f) => [f, fs.statSync(path.join(out, f)).mtimeMs]));
  const before = times();
  withWasmDir(wasm, () => build(out));
  assert.deepEqual(times(), before);
  assert.deepEqual(fs.readdirSync(path.dirname(out)).filter((n) => n.startsWith('.' + path.basename(out))), [], 'no staging folder stays behind');
  // A changed engine file is replaced; the rest keeps its time.
  fs.writeFileSync(path.join(wasm, 'manivexa.wasm'), 'two!');
  withWasmDir(wasm, () => build(out));
  const after = times();
  const changed = Object.keys(after).filter((f) => after[f] !== before[f]);
  assert.deepEqual(changed, ['addons/CSG_manivexainapp/js/manivexa.wasm']);
});

test('the worker scripts run one after another in a bare worker-like context', () => {
  // The evaluator worker joins these scripts' texts; absent ones are empty.
  const order = ['csg-1', 'csg-2-formats', 'stl-parser', 'vexa-utils', 'polygon-clipping', 'svgpath', 'opentype', 'engrave', 'vexa-csg', 'parameter'];
  const text = order.map((id) => scripts.get(id) || '').join('\n');
  const g = createContext();
  vm.runInContext(text, g, { filename: 'worker.js' });
  vm.runInContext('var cube = CSG.cube({ radius: 1 }); var bin = cube.toCompactBinary();', g);
  assert.equal(g.cube.polygons.length, 6);
  assert.equal(typeof g.CAG.fromSides, 'function');
  assert.equal(typeof g.CSG.prototype.toStlBinary, 'function');
  assert.equal(typeof g.polygonClipping.union, 'function');
  assert.equal(typeof g.svgpath('M0 0a5 5 0 1010 0').abs, 'function');
  assert.equal(typeof g.opentype.parse, 'function');
  assert.equal(g.VEXA3D.parameter({ objects: [{ vid: 'p', type: 'parameter', value: { value: 4 } }] }, '={{p}}*2'), 8);
  assert.equal(typeof g.VEXA3D.utils.syncPartvalues, 'function');
  for (const mod of layout.modules.filter((m) => m.worker)) assert.ok(scripts.has(mod.id), mod.id);
});

test('the built-in font is embedded from its npm package and the worker draws text with it', () => {
  const order = ['csg-1', 'vexa-utils', 'polygon-clipping', 'opentype', 'engrave', 'vexa-csg'];
  const g = createContext({ atob });
  vm.runInContext(order.map((id) => scripts.get(id)).join('\n'), g, { filename: 'worker.js' });
  const E = g.VEXA3D.engrave;
  assert.equal(E.defaultFontBase64, require('../../tools/default-font').fontBase64());
  const cag = E.textToCAG({ vid: 't', type: 'text', text: { content: 'brivo' } }, { objects: [], attachments: [] }, Number);
  assert.ok(cag.sides.length > 0 && cag.area() > 50, String(cag.area()));
  for (const fn of ['svgToCAG', 'heightmapToCSG', 'heightmapToCylinderCSG', 'sliceToCAG']) assert.equal(typeof E[fn], 'function', fn);
});

test('every core module loads without a DOM', () => {
  const g = createContext();
  for (const mod of layout.modules) vm.runInContext(scripts.get(mod.id), g, { filename: mod.id });
  for (const name of ['utils', 'parameter', 'tabfile', 'hash', 'docnav', 'replace', 'locale', 'template', 'init', 'get']) {
    assert.ok(g.VEXA3D[name], name);
  }
});
