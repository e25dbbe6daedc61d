'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { load } = require('../helpers/vm-loader');

function reader() {
  const log = { warn: [], error: [] };
  const ctx = load(['csg-1', 'vexa-utils', 'stl-parser'], {
    console: { warn: (...a) => log.warn.push(a.join(' ')), error: (...a) => log.error.push(a.join(' ')), info() {}, log() {} },
    atob: (t) => Buffer.from(t, 'base64').toString('latin1'),
    DataView, Uint8Array, ArrayBuffer, Promise
  });
  return { V: ctx.VEXA3D, log, ctx };
}

// A binary STL of the given triangles (each 9 numbers), with a header text.
function binaryStl(triangles, header, claimed) {
  const buf = Buffer.alloc(84 + 50 * triangles.length);
  buf.write(header || 'binary', 0, 'latin1');
  buf.writeUInt32LE(claimed === undefined ? triangles.length : claimed, 80);
  triangles.forEach((t, i) => t.forEach((v, k) => buf.writeFloatLE(v, 84 + 50 * i + 12 + 4 * k)));
  return new Uint8Array(buf);
}

const GOOD = [0, 0, 0, 1, 0, 0, 0, 1, 0];

test('binary or text is told by the header', () => {
  const { V } = reader();
  const cases = [['binary', true], ['solid part', false], ['  SOLID part', false], ['solidworks', false], ['', true], ['facet', true]];
  for (const [header, binary] of cases) assert.equal(V.isBinaryStl(binaryStl([], header)), binary, JSON.stringify(header));
});

test('bad triangles are skipped and counted, a short buffer gives the empty solid', () => {
  const r = reader();
  const solid = r.V.parseStlBinary(binaryStl([GOOD, [0, 0, NaN, 1, 0, 0, 0, 1, 0], [0, 0, 0, 1, 1, 1, 1, 1, 1]]));
  assert.equal(solid.polygons.length, 1);
  assert.deepEqual(r.log.warn, [
    'STL Binary: 1 Dreiecke mit NaN uebersprungen (erstes: #1)',
    'STL Binary: 1 kollineare Dreiecke uebersprungen (erstes: #2)']);
  const short = binaryStl([GOOD], 'binary', 10).slice(0, 500);
  assert.equal(r.V.parseStlBinary(short).polygons.length, 0);
  assert.deepEqual(r.log.error, ['STL Binary: buffer too small for claimed triangle count']);
});

test('text STL: facets of three vertices each, a facet with four shifts the rest', () => {
  const r = reader();
  const facet = (vs) => 'facet normal 0 0 1\nouter loop\n' + vs.map((v) => 'vertex ' + v.join(' ')).join('\n') + '\nendloop\nendfacet\n';
  const two = 'solid t\n' + facet([[0, 0, 0], [1, 0, 0], [0, 1, 0]]) + facet([[0, 0, 1], [1, 0, 1], [0, 1, 1]]) + 'endsolid t\n';
  assert.equal(r.V.parseStlAscii(two).polygons.length, 2);
  const shifted = 'solid t\n' + facet([[0, 0, 0], [1, 0, 0], [0, 1, 0], [5, 5, 5]]) + facet([[0, 0, 1], [1, 0, 1], [0, 1, 1]]) + 'endsolid\n';
  assert.equal(r.V.parseStlAscii(shifted).polygons.length, 2);
  assert.deepEqual(r.log.warn, ['STL Ascii: expected 3 vertices per normal, got 3.5']);
  assert.equal(r.V.parseStlAscii('kein STL').polygons.length, 0);
  assert.equal(r.log.warn[1], 'STL Ascii: no valid data found');
  // A binary file whose header says solid is read as text: nothing in it.
  const b64 = Buffer.from(binaryStl([GOOD], 'solid but binary')).toString('base64');
  assert.equal(r.V.parseStlFromBase64(b64).polygons.length, 0);
  assert.equal(r.V.parseStlFromBase64(Buffer.from(binaryStl([GOOD])).toString('base64')).polygons.length, 1);
});

test('the import hooks hand the attachment on unchanged', async () => {
  const r = reader();
  const a = vm.runInContext('({ vid: "a", filetype: "model/stl" })', r.ctx);
  assert.equal(await r.V.prepareStlAttachment(a), a);
  const list = await r.V.splitStlAttachment(a);
  assert.equal(list.length, 1);
  assert.equal(list[0], a);
});
