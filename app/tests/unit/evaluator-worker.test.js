'use strict';
// The evaluator worker as the page assembles it: the real texts of the inline
// scripts plus the message handler, run in a context with no DOM.
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { load, filesOf, APP_DIR, plain } = require('../helpers/vm-loader');
const { scriptPart } = require('../../tools/build');

function scriptText(id) {
  try {
    return filesOf(id).map((f) => scriptPart(APP_DIR, f)).join('\n');
  } catch (e) {
    return null; // an optional script the page does not have yet
  }
}

function startWorker() {
  const page = load(['vexa-async'], {});
  const source = page.VEXA3D.async._host.workerSource({
    getElementById: (id) => { const t = scriptText(id); return t === null ? null : { textContent: t }; }
  });
  const posted = [];
  const scope = vm.createContext({ console: { warn() {}, error() {}, info() {}, log() {} }, ArrayBuffer, Uint8Array });
  scope.self = scope;
  scope.postMessage = (data, transfer) => posted.push({ data, transfer: transfer || [] });
  new vm.Script(source, { filename: 'evaluator-worker' }).runInContext(scope);
  return { scope, posted, send: (data) => scope.onmessage({ data: vm.runInContext('(' + JSON.stringify(data) + ')', scope) }) };
}

const file = {
  vid: 'd', name: 'W', objects: [
    { vid: 'p', type: 'parameter', visible: true, value: { value: 4 } },
    { vid: 'c', type: 'cube', visible: true, size: { x: 2, y: 3, z: '={{p}}' }, move: { x: 1, y: 0, z: 0 } },
    { vid: 'u', type: 'union', visible: true, baseObjects: ['c', 'missing'] },
    { vid: 'q', type: 'nosuchtype', visible: true }
  ]
};

test('the worker builds one object and transfers each buffer of the reply once', () => {
  const w = startWorker();
  w.send({ file, vid: 'c', aim: 'stl', resolution: 16, seq: 7 });
  const { data, transfer } = w.posted[0];
  assert.deepEqual([data.vid, data.aim, data.seq, data.error], ['c', 'stl', 7, undefined]);
  const csg = w.scope.CSG.fromCompactBinary(data.csgData);
  const b = csg.getBounds();
  assert.deepEqual([b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z], [1, 0, 0, 3, 3, 4]);
  assert.equal(new Set(transfer).size, transfer.length);
  assert.ok(transfer.length >= 4);
  assert.ok(transfer.every((t) => t instanceof w.scope.ArrayBuffer || Object.prototype.toString.call(t) === '[object ArrayBuffer]'));
});

test('the worker answers a failed build with its message and an outline list per vid', () => {
  const w = startWorker();
  w.scope.VEXA3D.csgOps.types.cube = () => { throw new Error('zu gross'); };
  vm.runInContext(`VEXA3D.csgOps.types.square = () => CAG.rectangle({ corner1: [0, 0], corner2: [2, 2] });
    VEXA3D.csgOps.types.nothing = () => new CAG();`, w.scope);
  const withOutlines = JSON.parse(JSON.stringify(file));
  withOutlines.objects.push({ vid: 's', type: 'square', visible: true }, { vid: 'n', type: 'nothing', visible: true });
  w.send({ file: withOutlines, vid: 'c', seq: 1 });
  w.send({ op: 'cag-list', file: withOutlines, vids: ['s', 'n', 'c'], resolution: 32, seq: 2 });
  assert.deepEqual(plain(w.posted[0].data), { vid: 'c', error: 'zu gross', seq: 1 });
  const list = w.posted[1].data;
  assert.deepEqual([list.op, list.seq], ['cag-list', 2]);
  assert.deepEqual(plain(list.results.map((r) => [r.vid, r.cagData === null])), [['s', false], ['n', true], ['c', true]]);
  assert.equal(w.scope.CAG.fromCompactBinary(list.results[0].cagData).sides.length, 4);
});

test('the whole document, missing references and unknown types build without failing', () => {
  const w = startWorker();
  w.send({ file, vid: '_all_', seq: 1 });
  w.send({ file, vid: 'u', seq: 2 });
  w.send({ file, vid: 'q', seq: 3 });
  const volumes = w.posted.map((p) => w.scope.CSG.fromCompactBinary(p.data.csgData).polygons.length);
  assert.deepEqual(volumes, [6, 6, 0]);
});
