'use strict';
// The page's own base64, as node has it (no TextDecoder fast path is needed for it to be
// right): bytes to text and back at every padding, across the slices the text is made in.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('../helpers/vm-loader');

const SLICE = 3 << 20;

function bytesOf(n) {
  const b = new Uint8Array(n);
  for (let i = 0; i < n; i++) b[i] = (i * 131 + (i >> 8)) & 255;
  return b;
}

test('base64 text and bytes round trip at odd lengths and slice borders, as node encodes', async () => {
  const lengths = [0, 1, 2, 3, 4, 5, 7, 8, 255, SLICE + 2];
  for (const withDecoder of [true, false]) {
    const U = load(['vexa-utils'], withDecoder ? {} : { TextDecoder: undefined }).VEXA3D.utils;
    for (const n of lengths) {
      const bytes = bytesOf(n);
      const want = Buffer.from(bytes).toString('base64');
      const name = n + ' bytes' + (withDecoder ? '' : ', no TextDecoder');
      const text = await U.base64Text(bytes);
      assert.equal(text, want, name);
      assert.equal(Buffer.from(U.base64Bytes(bytes)).toString('latin1'), want, name);
      assert.equal(await U.asciiText(new Uint8Array(Buffer.from(want, 'latin1'))), want, name);
      if (n < 1000) assert.deepEqual(Buffer.from(U.base64ToBytes(text)), Buffer.from(bytes), name);
    }
  }
});
