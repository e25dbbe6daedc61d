'use strict';
// The WebAssembly back end of the engine bridge with a stand-in engine
// module and worker: where each call runs, with which settings, and what
// happens to failures.
const test = require('node:test');
const assert = require('node:assert/strict');
const { setup, TETRA, tick, until } = require('../helpers/engine-bridge');
const { plain } = require('../helpers/vm-loader');

// An engine module that records its pipelines and gives a tetrahedron for
// every vid except "empty" (empty solid) and "bad" (throws).
function standInEngine() {
  const log = { pipelines: [], builds: [], sections: [], deleted: 0 };
  class Solid {
    constructor(vid) { this.vid = vid; }
    isEmpty() { return this.vid === 'empty'; }
    volume() { return this.vid === 'inside-out' ? -1 : 1; }
    getMesh() {
      return { numProp: 3, numTri: 4, vertProperties: new Float32Array(TETRA.props), triVerts: new Uint32Array(TETRA.tris) };
    }
    delete() { log.deleted++; }
  }
  class VexaPipeline {
    constructor() { this.colors = false; this.segments = 64; log.pipelines.push(this); }
    setDefaultCircularSegments(n) { this.segments = n; }
    setWantColors(on) { this.colors = on; }
    build(jsonStr, vid) {
      log.builds.push({ vid, segments: this.segments, colors: this.colors });
      if (vid === 'bad') throw new Error('engine says no');
      return new Solid(vid);
    }
    resolve2DCrossSection(jsonStr, vid) {
      log.sections.push({ vid, segments: this.segments });
      return { isEmpty: () => vid === 'empty', delete() { log.deleted++; } };
    }
    delete() { log.deleted++; }
  }
  const vector = (items) => ({ size: () => items.length, get: (i) => items[i], delete() { log.deleted++; } });
  return {
    log,
    module: {
      VexaPipeline,
      _crossSectionToPolygons: () => vector([vector([0, 0, 2, 0, 2, 2, 0, 2])]),
      _vexaModelXML: () => '<model/>'
    }
  };
}

// A worker stand-in that keeps what it is sent; `reply` delivers a message.
function standInWorker() {
  const listeners = { message: [], error: [] };
  return {
    sent: [],
    postMessage(msg) { this.sent.push(msg); },
    addEventListener(kind, fn) { listeners[kind].push(fn); },
    reply(data) { listeners.message.forEach((fn) => fn({ data })); },
    fail(message) { listeners.error.forEach((fn) => fn({ message })); }
  };
}

// A page whose bridge has installed the WebAssembly back end.
async function wasmSetup(options) {
  const engine = standInEngine();
  const worker = standInWorker();
  const env = setup(Object.assign({ doc: { objects: [] } }, options || {}));
  env.ctx.Worker = function () { return worker; };
  env.ctx.URL.createObjectURL = () => 'blob:engine';
  env.ctx.location = { href: 'http://x/app/index.html' };
  env.M.wasm.load = () => {
    env.entry.vexamanifold = { analyzeMeshClosure: () => ({ tris: 4, degenerateTris: 0, boundaryEdges: 0, nonManifoldEdges: 0 }) };
    return Promise.resolve(engine.module);
  };
  await tick();
  await env.M.bridge.started;
  assert.equal(env.entry.status, 'ready');
  await env.M.bridge.firstBuild;
  return Object.assign(env, { engine, worker });
}

const doc = () => ({ vid: 'd', name: 'Doc', objects: [{ vid: 'a', type: 'cube' }, { vid: 'b', type: 'cube' }] });

test('view builds go to the worker, which is told where the engine is; replies find their build by id', async () => {
  const env = await wasmSetup();
  const { worker } = env;
  assert.deepEqual(plain(worker.sent[0]), {
    op: 'init', urlJs: 'http://x/app/addons/CSG_manivexainapp/js/manivexa.js?v=0.1.5',
    urlWasm: 'http://x/app/addons/CSG_manivexainapp/js/manivexa.wasm?v=0.1.5',
    urlHelpers: 'http://x/app/addons/CSG_manivexainapp/js/vexamanifold.js?v=0.1.5'
  });
  assert.equal(env.entry.worker, worker);
  assert.equal(env.entry.Module, env.engine.module);
  const d = doc();
  env.V.async.generate(d, 'a', 'threem', 32);
  env.V.async.generate(d, 'b', undefined);
  const [ba, bb] = worker.sent.slice(1);
  assert.deepEqual([ba.op, ba.vid, ba.resolution, ba.wantColors, ba.aim, bb.resolution], ['build', 'a', 32, false, 'threem', undefined]);
  assert.deepEqual(JSON.parse(ba.jsonStr), plain(d));
  assert.notEqual(ba.id, bb.id);
  // Answered out of order: each reply reaches the build it belongs to.
  const mesh = { numTri: 4, numProp: 3, vertProperties: new Float32Array(TETRA.props), triVerts: new Uint32Array(TETRA.tris), flipWinding: false };
  worker.reply({ op: 'build', id: bb.id, vid: 'b', empty: true });
  worker.reply({ op: 'build', id: ba.id, vid: 'a', meshGL: mesh });
  worker.reply({ op: 'build', id: ba.id, vid: 'a', meshGL: mesh });
  worker.reply({ op: 'ready' });
  assert.deepEqual(plain(env.calls.shown.map((s) => [s.vid, s.mesh, s.triangles])), [['b', false, 0], ['a', true, 4]]);
  assert.deepEqual(plain(env.calls.notify), ['b', 'a']);
  assert.equal(env.engine.log.builds.length, 0, 'nothing built on the page thread');
});

test('a failed worker build goes to the built-in back end; after init-error views are built on the page thread', async () => {
  const env = await wasmSetup();
  const { worker } = env;
  const d = doc();
  env.V.async.generate(d, 'a', 'threem', 32);
  worker.reply({ op: 'build', id: worker.sent[1].id, vid: 'a', error: 'kaputt' });
  assert.deepEqual(plain(env.calls.kept.map((c) => c.slice(0, 5))), plain([['generate', d, 'a', 'threem', 32]]));
  assert.ok(env.calls.logs.some(([k, t]) => k === 'error' && t === '[CSG_manivexainapp] worker build error: kaputt'));

  worker.reply({ op: 'init-error', error: 'HTTP 404 fuer x' });
  assert.equal(env.entry.worker, null);
  assert.ok(env.calls.logs.some(([k, t]) => k === 'warn' && t.startsWith('[CSG_manivexainapp] worker init fehlgeschlagen, threem faellt auf sync zurueck: HTTP 404')));
  const before = worker.sent.length;
  env.V.async.generate(d, 'b', 'threem', 32);
  assert.equal(worker.sent.length, before);
  assert.deepEqual(env.engine.log.builds, [{ vid: 'b', segments: 96, colors: false }]);
  assert.equal(env.calls.shown.pop().triangles, 4);
});

test('page-thread calls: segments from the resolution, one pipeline while they stay, colours only for one 3MF build', async () => {
  const env = await wasmSetup();
  env.worker.fail('boom');
  assert.equal(env.entry.worker, null);
  const { log } = env.engine;
  const d = doc();
  const cases = [
    // call, vid, segments, colours during the build
    [() => env.V.async.generate(d, 'a', 'stl'), 'a', 192, false],
    [() => env.V.async.generate(d, 'a', 'stl', 64), 'a', 192, false],
    [() => env.V.async.generate(d, 'b', '3mf', 32), 'b', 96, true],
    [() => env.V.async.generate(d, 'a', 'threem', 32), 'a', 96, false],
    [() => env.V.async.generateStlBuffers(d, ['a'], undefined, null, () => {}), 'a', 192, false]
  ];
  for (const [call, vid, segments, colors] of cases) {
    call();
    // Exports start once the progress line has been drawn.
    await tick();
    assert.deepEqual(log.builds.pop(), { vid, segments, colors });
  }
  // 192, 96 and 192 again: a new pipeline for each change, the same one otherwise.
  assert.deepEqual(log.pipelines.map((p) => p.segments), [192, 96, 192]);
  assert.equal(log.pipelines[1].colors, false, 'colours are off again after the 3MF build');
  await tick();
  assert.deepEqual(plain(env.calls.downloads.map((x) => [x.name, x.type])), [['Doc.stl', 'application/sla'], ['Doc.stl', 'application/sla']]);

  let sections = null;
  env.V.async.generateCAGs(d, ['a', 'empty'], (list) => { sections = list; });
  assert.deepEqual(log.sections, [{ vid: 'a', segments: 96 }, { vid: 'empty', segments: 96 }]);
  assert.deepEqual([sections[0].vid, sections[0].cag.sides.length, sections[1].cag], ['a', 4, null]);

  let entries = null;
  env.V.async.generateStlBuffers(d, ['a', 'empty', 'bad'], 32, null, (list) => { entries = list; });
  assert.deepEqual(plain(entries.map((e) => [e.vid, e.stlBuffer ? e.stlBuffer.byteLength : 0, e.error])),
    [['a', 84 + 4 * 50, null], ['empty', 0, 'empty'], ['bad', 0, 'engine says no']]);
  // A failing STL download is made by the built-in back end.
  env.V.async.generate(d, 'bad', 'stl');
  await tick();
  assert.deepEqual(plain(env.calls.kept.map((c) => c.slice(0, 4))), plain([['generate', d, 'bad', 'stl']]));
});

test('the worker loads its engine beside the page thread, and goes when the page thread cannot load', async () => {
  for (const fails of [false, true]) {
    const engine = standInEngine();
    const worker = Object.assign(standInWorker(), { terminated: false, terminate() { this.terminated = true; } });
    const env = setup({ doc: { objects: [] } });
    env.ctx.Worker = function () { return worker; };
    env.ctx.URL.createObjectURL = () => 'blob:engine';
    env.ctx.location = { href: 'http://x/index.html' };
    let finish;
    env.M.wasm.load = () => new Promise((resolve, reject) => {
      finish = () => (fails ? reject(new Error('HTTP 404 fuer x')) : resolve(engine.module));
    });
    await tick();
    assert.equal(typeof finish, 'function', 'the page-thread load has started');
    assert.deepEqual(worker.sent.map((m) => m.op), ['init'], 'the worker was told to load before the page thread finished');
    finish();
    await env.M.bridge.started;
    assert.deepEqual([env.entry.status, worker.terminated, env.entry.worker === worker], fails ? ['failed', true, false] : ['ready', false, true]);
  }
});

test('an STL download is built in the worker at 192 segments, with a status line from the click to the file', async () => {
  const env = await wasmSetup();
  const { worker, calls } = env;
  const d = doc();
  const mesh = () => ({ numTri: 4, numProp: 3, vertProperties: new Float32Array(TETRA.props), triVerts: new Uint32Array(TETRA.tris), flipWinding: false });
  env.V.async.generate(d, '_all_', 'stl', 64);
  const sent = worker.sent.pop();
  assert.deepEqual([sent.op, sent.vid, sent.aim, sent.resolution, sent.wantColors], ['build', '_all_', 'stl', 64, false]);
  assert.deepEqual(plain(calls.progress), [['STL', 0, 1]], 'the status line shows at once');
  // The worker sends the finished file and its closure check.
  const m = mesh();
  const file = env.M.results.stlBinary({ numTri: 4, stride: 3, vp: m.vertProperties, tv: m.triVerts, flip: false });
  worker.reply({ op: 'build', id: sent.id, vid: '_all_', stl: file, closure: { tris: 4, degenerateTris: 0, boundaryEdges: 0, nonManifoldEdges: 0 } });
  assert.deepEqual(plain(calls.progress), [['STL', 0, 1], ['STL', 1, 1]]);
  assert.deepEqual(plain(calls.downloads.map((x) => [x.name, x.type, x.data.byteLength])), [['Doc.stl', 'application/sla', 84 + 4 * 50]]);
  assert.equal(calls.downloads[0].data, file, 'the worker\'s bytes are offered as they came');
  // Faces the engine kept crossing are said to the user, not only on the console.
  env.V.async.generate(d, '_all_', 'stl', 64);
  const crossed = worker.sent.pop();
  worker.reply({ op: 'build', id: crossed.id, vid: '_all_', stl: file.slice(0), closure: null, lines: [
    'object "Gewinde" (vidT): its faces cross once rounded to floats (12 pairs of faces crossing, 0 faces without area); kept as built',
    'something else', 'object _all_: its faces cross once rounded to floats (3 pairs of faces crossing, 1 faces without area); kept as built'] });
  assert.ok(calls.logs.some(([kind, text]) => kind === 'warn' &&
    text.endsWith('Im STL kreuzen sich Flächen (15 Paare, bei „Gewinde“, „Doc“); die Datei ist trotzdem gespeichert, ein Slicer kann daran scheitern.')),
  JSON.stringify(calls.logs));
  calls.downloads.length = 1;
  calls.progress.length = 2;
  assert.equal(env.engine.log.builds.length, 0, 'nothing built on the page thread');

  // A failure in the worker goes to the built-in back end and ends the line.
  env.V.async.generate(d, 'a', 'stl');
  const again = worker.sent.pop();
  assert.equal(again.resolution, 64);
  worker.reply({ op: 'build', id: again.id, vid: 'a', error: 'kaputt' });
  assert.deepEqual(plain(calls.kept.map((c) => c.slice(0, 4))), plain([['generate', d, 'a', 'stl']]));
  assert.deepEqual(plain(calls.progress.slice(2)), [['STL', 0, 1], ['STL', 1, 1]]);
});

test('3MF exports are made in the worker, which sends the model XML for the page to pack', async () => {
  const env = await wasmSetup();
  const { worker, calls } = env;
  const d = doc();
  env.V.async.generate(d, '_all_', '3mf', 64);
  env.V.async.generate(d, 'a', '3mf', 64);
  env.V.async.generate(d, 'empty', '3mf', 64);
  const [all, one, none] = worker.sent.slice(-3);
  assert.deepEqual(plain([all.aim, all.vid, all.parts, all.name]), ['3mf', '_all_', [['a', 'a', ''], ['b', 'b', '']], 'Doc']);
  assert.deepEqual(plain([one.aim, one.vid, one.resolution, one.name]), ['3mf', 'a', 64, 'Doc']);
  assert.deepEqual(plain(calls.progress), [['3MF', 0, 1], ['3MF', 0, 1], ['3MF', 0, 1]]);
  worker.reply({ op: 'build', id: all.id, vid: '_all_', xml: '<model/>' });
  worker.reply({ op: 'build', id: one.id, vid: 'a', error: 'kaputt' });
  worker.reply({ op: 'build', id: none.id, vid: 'empty', empty: true });
  await until(() => calls.progress.length === 6, 'all three ended');
  assert.deepEqual(plain(calls.downloads.map((x) => [x.name, x.type])), [['Doc.3mf', 'model/3mf']]);
  assert.ok(calls.logs.some(([k, t]) => k === 'error' && t === '[CSG_manivexainapp] 3MF-Export fehlgeschlagen: kaputt'));
  assert.equal(env.engine.log.builds.length, 0, 'nothing built on the page thread');
});

test('a single-object 3MF takes the model XML before the solid is released', async () => {
  const env = await wasmSetup();
  env.worker.fail('boom');
  const helpers = await import('../../src/addons/CSG_manivexainapp/js/vexamanifold.js');
  env.entry.vexamanifold = helpers;
  const released = new Set();
  env.engine.module._vexaModelXML = (solid, name) => {
    if (released.has(solid)) throw new Error('Cannot pass deleted object as a pointer of type Manifold');
    return '<model name="' + name + '"/>';
  };
  const Pipeline = env.engine.module.VexaPipeline;
  const build = Pipeline.prototype.build;
  Pipeline.prototype.build = function (jsonStr, vid) {
    const solid = build.call(this, jsonStr, vid);
    solid.delete = () => released.add(solid);
    return solid;
  };
  const packed = [];
  env.V['3mf'].packModel = (xml) => { packed.push(xml); return Promise.resolve(new Blob([xml])); };
  const saved = globalThis.VEXA3D;
  globalThis.VEXA3D = env.V;
  try {
    env.V.async.generate(doc(), 'b', '3mf', 32);
    for (let i = 0; i < 20 && !env.calls.downloads.length; i++) await tick();
  } finally {
    globalThis.VEXA3D = saved;
  }
  assert.deepEqual(packed, ['<model name="Doc"/>']);
  assert.deepEqual(plain(env.calls.downloads.map((x) => x.name)), ['Doc.3mf']);
  assert.equal(released.size, 1, 'the solid is released');
  assert.deepEqual(plain(env.calls.progress), [['3MF', 0, 1], ['3MF', 1, 1]]);
});

test('the engine worker builds only the newest waiting view of an object; exports are never dropped', async () => {
  const env = setup({ doc: { objects: [] } });
  const posted = [];
  const built = [];
  const timers = [];
  const scope = { postMessage: (m) => posted.push(m), setTimeout: (fn) => timers.push(fn) };
  const solid = (vid) => ({
    isEmpty: () => false, volume: () => 1, delete() {},
    getMesh: () => ({ numTri: 1, numProp: 3, vertProperties: new Float32Array(9), triVerts: new Uint32Array([0, 1, 2]) })
  });
  const engineModule = {
    VexaPipeline: class {
      setDefaultCircularSegments() {}
      setWantColors() {}
      build(json, vid) { built.push(json); return solid(vid); }
      delete() {}
    },
    _vexaMultiObjectXML: (json, parts) => '<all ' + parts.length + '/>',
    _vexaModelXML: (s, name) => '<one ' + name + '/>'
  };
  let loaded;
  env.M.engineWorker.main(scope, () => new Promise((r) => { loaded = () => r(engineModule); }), env.M.results.stlBinary);
  const send = (msg) => scope.onmessage({ data: msg });
  const view = (id, vid) => send({ op: 'build', id, vid, jsonStr: vid + id, resolution: 32, aim: 'threem' });
  const run = () => { while (timers.length) timers.shift()(); };
  // Sent while the engine loads: a, a again, b, an STL of a, a once more.
  send({ op: 'init', urlJs: 'j', urlWasm: 'w' });
  view(1, 'a');
  view(2, 'a');
  view(3, 'b');
  send({ op: 'build', id: 4, vid: 'a', jsonStr: 'stl4', resolution: 64, aim: 'stl' });
  view(5, 'a');
  loaded();
  await tick();
  run();
  // Sent once loaded, faster than the worker takes them: only the last counts.
  view(6, 'b');
  view(7, 'b');
  send({ op: 'build', id: 8, vid: '_all_', jsonStr: 'doc', aim: '3mf', parts: [['a', 'A', '']], name: 'Doc' });
  send({ op: 'build', id: 9, vid: 'a', jsonStr: 'one9', aim: '3mf', name: 'Doc' });
  run();
  const answer = (m) => m.op === 'ready' ? 'ready' : m.id + (m.superseded ? ' superseded' : m.meshGL || m.stl ? ' built' : m.xml ? ' ' + m.xml : ' ' + m.error);
  assert.deepEqual(posted.map(answer), ['1 superseded', '2 superseded', '3 built', '4 built', '5 built', 'ready', '6 superseded', '7 built',
    '8 <all 1/>', '9 <one Doc/>']);
  assert.deepEqual(built, ['b3', 'stl4', 'a5', 'b7', 'one9']);
  // An STL comes as the finished file, unchecked without the helpers.
  const stl = posted.find((m) => m.id === 4);
  assert.deepEqual([stl.stl.byteLength, stl.closure, 'meshGL' in stl], [84 + 50, null, false]);
});
