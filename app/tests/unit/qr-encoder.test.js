'use strict';
// The QR encoder against two decoders, the page's own scan (ZXing-C++ in
// WebAssembly, as the page build delivers it) and jsQR, and against facts
// of the published tables.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { createContext, runFile, APP_DIR } = require('../helpers/vm-loader');
const { correctedSource } = require('../../tools/jsqr');

// The encoder, and the page's own decode: the scan add-on over the reader
// (without the page's core the add-on only says so). The reader's file is
// fetched as the page fetches it, from beside the add-on.
const WASM = fs.readFileSync(path.join(APP_DIR, 'node_modules/zxing-wasm/dist/reader/zxing_reader.wasm'));
const fetched = [];
const ctx = createContext({ console: { error() {}, log() {}, warn() {} } });
ctx.window = ctx;
ctx.fetch = async (url) => {
  fetched.push(url);
  return { ok: true, status: 200, arrayBuffer: async () => WASM.buffer.slice(WASM.byteOffset, WASM.byteOffset + WASM.length) };
};
['src/core/addons.js', 'node_modules/zxing-wasm/dist/iife/reader/index.js', 'src/addons/EXPORT_qrcode/encoder.js',
  'src/addons/scan_qr.js'].forEach((f) => runFile(ctx, f));
const qr = ctx.VEXA3Daddons.EXPORT_qrcode.qr;
const decode = ctx.VEXA3Daddons.scan_qr.decode;
// jsQR, a second reader of its own make.
const jsQR = runFile(createContext(), 'tools/jsqr.js#jsqrScript').jsQR;

// The symbol as RGBA pixels with a quiet zone of 4 modules.
function pixels(symbol, scale) {
  const side = (symbol.size + 8) * scale;
  const data = new Uint8ClampedArray(side * side * 4).fill(255);
  for (let r = 0; r < symbol.size; r++) {
    for (let c = 0; c < symbol.size; c++) {
      if (!symbol.modules[r][c]) continue;
      for (let y = 0; y < scale; y++) {
        for (let x = 0; x < scale; x++) {
          const at = (((4 + r) * scale + y) * side + (4 + c) * scale + x) * 4;
          data[at] = data[at + 1] = data[at + 2] = 0;
        }
      }
    }
  }
  return { data, side };
}

async function roundTrip(bytes) {
  const symbol = qr.encode(bytes);
  assert.ok(symbol, 'a symbol for ' + bytes.length + ' bytes');
  const { data, side } = pixels(symbol, 3);
  const found = await decode(data, side, side);
  assert.ok(found, 'the page\'s decode finds the code of ' + bytes.length + ' bytes');
  const other = jsQR(data, side, side);
  assert.ok(other, 'jsQR finds the code of ' + bytes.length + ' bytes');
  return { symbol, found, other };
}

function filler(n, seed) {
  const out = new Uint8Array(n);
  let x = seed;
  for (let i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

test('payloads of every size class come back byte for byte, in the smallest version', async () => {
  const design = JSON.stringify(JSON.parse(fs.readFileSync(path.join(APP_DIR, 'tests/fixtures/delete-refs.lumo'), 'utf8')));
  const utf8 = Buffer.from('{"name":"Würfel für Jörg – größer","objects":[]}', 'utf8');
  const cases = [
    ['1 byte', Buffer.from('A'), 1],
    ['16 bytes', Buffer.from('x'.repeat(16)), 1],
    ['17 bytes', Buffer.from('x'.repeat(17)), 2],
    ['270 bytes (16-bit count field)', filler(270, 1), 10],
    ['271 bytes', filler(271, 2), 11],
    ['857 bytes', filler(857, 3), 20],
    ['2952 bytes', filler(2952, 4), 40],
    ['UTF-8 text with umlauts', utf8, qr.versionForBytes(utf8.length)],
    ['a small design', Buffer.from(design, 'utf8'), qr.versionForBytes(Buffer.byteLength(design))]
  ];
  for (const [name, bytes, version] of cases) {
    const { symbol, found, other } = await roundTrip(bytes);
    assert.equal(symbol.version, version, name);
    assert.equal(symbol.size, 4 * version + 17, name);
    assert.equal(found.version, version, name);
    assert.deepEqual(Buffer.from(found.binaryData), Buffer.from(bytes), name);
    assert.equal(other.version, version, name);
    assert.deepEqual(Buffer.from(other.binaryData), Buffer.from(bytes), name);
  }
  assert.deepEqual(fetched, ['addons/scan_qr/zxing_reader.wasm'], 'the reader is fetched once, from the page\'s own files');
});

// Without the designator readers guess the character set from the bytes,
// and some guess Shift JIS for German text.
test('the byte segment is marked UTF-8 (ECI 26), and non-ASCII text reads back as it was', async () => {
  for (const text of ['Würfel', 'Würfel für Jörg – größer', '{"name":"Straße Ø 5 mm, 90°"}', 'Кубик 立方体']) {
    const { symbol, found, other } = await roundTrip(Buffer.from(text, 'utf8'));
    assert.equal(found.hasECI, true, text);
    assert.equal(found.data, text, text);
    assert.equal(other.data, text, text);
    assert.equal(symbol.version, qr.versionForBytes(Buffer.byteLength(text)), text);
  }
});

// Every version, as drawn, is read in the browser tests; here the versions
// beside the one whose decoder table needed the correction.
test('full symbols of versions 22 to 24 read back with both decoders', async () => {
  const missed = [];
  for (let v = 22; v <= 24; v++) {
    const bytes = filler(qr.byteCapacity(v), v);
    const symbol = qr.encode(bytes);
    assert.equal(symbol.version, v);
    const { data, side } = pixels(symbol, 2);
    const found = await decode(data, side, side);
    if (!found || !Buffer.from(found.binaryData).equals(Buffer.from(bytes))) missed.push('page ' + v);
    const other = jsQR(data, side, side);
    if (!other || !Buffer.from(other.binaryData).equals(Buffer.from(bytes))) missed.push('jsQR ' + v);
  }
  assert.deepEqual(missed, []);
});

test('the decoder\'s version-23 alignment entry is corrected, and only that', () => {
  const wrong = 'versionNumber: 23,\n alignmentPatternCenters: [6, 30, 54, 74, 102],';
  const right = 'versionNumber: 23,\n alignmentPatternCenters: [6, 30, 54, 78, 102],';
  assert.equal(correctedSource('a ' + wrong + ' b [6, 30, 54, 74, 102]'), 'a ' + right + ' b [6, 30, 54, 74, 102]');
  assert.equal(correctedSource(right), right);
  assert.throws(() => correctedSource('versionNumber: 23, alignmentPatternCenters: [6, 30]'), /version-23 alignment table not found/);
});

test('byte capacities and version choice follow the level-L table', () => {
  // The standard's byte-mode capacities less the 12 bits of the ECI header.
  const capacities = { 1: 16, 2: 31, 5: 105, 9: 229, 10: 270, 20: 857, 30: 1731, 40: 2952 };
  for (const [v, n] of Object.entries(capacities)) {
    assert.equal(qr.byteCapacity(Number(v)), n, 'version ' + v);
    assert.equal(qr.versionForBytes(n), Number(v), n + ' bytes');
    assert.equal(qr.versionForBytes(n + 1), Number(v) + 1 > 40 ? 0 : Number(v) + 1, n + 1 + ' bytes');
  }
  for (const v of [0, 41, 2.5, 'x']) assert.equal(qr.byteCapacity(v), 0, String(v));
  assert.equal(qr.versionForBytes(0), 1);
  assert.equal(qr.encode(new Uint8Array(2953)), null);
});

test('format, version and alignment information match the published values', () => {
  // Level L, masks 0 to 7, after masking with 101010000010010.
  const format = [0x77C4, 0x72F3, 0x7DAA, 0x789D, 0x662F, 0x6318, 0x6C41, 0x6976];
  format.forEach((bits, mask) => assert.equal(qr.formatBits(mask), bits, 'mask ' + mask));
  assert.equal(qr.versionBits(7), 0x07C94);
  assert.equal(qr.versionBits(21), 0x15683);
  assert.equal(qr.versionBits(40), 0x28C69);
  assert.deepEqual([...qr.alignmentPositions(1)], []);
  assert.deepEqual([...qr.alignmentPositions(2)], [6, 18]);
  assert.deepEqual([...qr.alignmentPositions(7)], [6, 22, 38]);
  assert.deepEqual([...qr.alignmentPositions(32)], [6, 34, 60, 86, 112, 138]);
  assert.deepEqual([...qr.alignmentPositions(40)], [6, 30, 58, 86, 114, 142, 170]);
});

test('a symbol carries its format bits in both copies and the fixed patterns', () => {
  for (const n of [5, 100, 600]) {
    const s = qr.encode(filler(n, n));
    const m = s.modules;
    const at = (r, c) => (m[r][c] ? 1 : 0);
    // Copy 1, most significant bit first: row 8 from the left, then up column 8.
    const first = [0, 1, 2, 3, 4, 5, 7, 8].map((c) => at(8, c)).concat([7, 5, 4, 3, 2, 1, 0].map((r) => at(r, 8)));
    // Copy 2: column 8 from the bottom, then row 8 to the right edge.
    const second = [];
    for (let r = s.size - 1; r >= s.size - 7; r--) second.push(at(r, 8));
    for (let c = s.size - 8; c < s.size; c++) second.push(at(8, c));
    const want = qr.formatBits(s.mask).toString(2).padStart(15, '0');
    assert.equal(first.join(''), want, n + ' bytes, first copy');
    assert.equal(second.join(''), want, n + ' bytes, second copy');
    assert.equal(at(s.size - 8, 8), 1, 'the dark module');
    for (let i = 8; i < s.size - 8; i++) assert.equal(at(6, i), i % 2 === 0 ? 1 : 0, 'timing');
    // Finder rings around (3, 3): dark, light, dark core; separator light.
    assert.deepEqual([0, 1, 2, 3, 4, 5, 6, 7].map((c) => at(3, c)), [1, 0, 1, 1, 1, 0, 1, 0]);
  }
});

test('the mask score adds runs, 2 x 2 blocks, finder-like patterns and the dark share', () => {
  const grid = (fn) => Array.from({ length: 21 }, (_, y) => Array.from({ length: 21 }, (_, x) => fn(x, y)));
  const cases = [
    // 42 lines of 21: 42 x (3 + 16); 400 blocks x 3; no dark: 10 x (10 - 1).
    ['all light', grid(() => false), 42 * 19 + 400 * 3 + 90],
    ['all dark', grid(() => true), 42 * 19 + 400 * 3 + 90],
    ['checkerboard', grid((x, y) => (x + y) % 2 === 0), 0],
    // Dark rows 0, 2, ..., 20: 21 row runs; 231 of 441 dark scores 0.
    ['stripes', grid((x, y) => y % 2 === 0), 21 * 19],
    // A checkerboard whose top row is 1011101 and then 14 light modules:
    // the run of 14 scores 3 + 9, the pattern counts in both directions
    // (light padding before it, four light modules after it), 215 dark.
    ['finder-like', grid((x, y) => (y === 0 ? x < 7 && x !== 1 && x !== 5 : (x + y) % 2 === 0)), 12 + 2 * 40]
  ];
  for (const [name, modules, want] of cases) assert.equal(qr.penalty(modules), want, name);
});
