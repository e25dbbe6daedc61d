'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../helpers/browser');

let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

// A picked file whose bytes the shell's picker kept reads the same as
// through FileReader: texts in each encoding FileReader tells by its mark,
// broken UTF-8, binary data URLs with and without a type.
test('kept bytes of a picked file read as FileReader reads the file', async () => {
  const page = await env.open();
  const rows = await page.evaluate(async () => {
    const U = VEXA3D.utils;
    const viaReader = (file, how) => new Promise((resolve, reject) => {
      const r = new FileReader();
      r.onload = () => resolve(r.result);
      r.onerror = () => reject(r.error);
      if (how === 'text') r.readAsText(file); else r.readAsDataURL(file);
    });
    const cases = [
      ['utf-8', [0x7b, 0x22, 0xc3, 0xa4, 0x22, 0x7d], '', 'text'],
      ['utf-8 mark', [0xef, 0xbb, 0xbf, 0x61, 0x62], '', 'text'],
      ['utf-16le mark', [0xff, 0xfe, 0x61, 0x00, 0xe4, 0x00], '', 'text'],
      ['utf-16be mark', [0xfe, 0xff, 0x00, 0x61, 0x00, 0xe4], '', 'text'],
      ['broken utf-8', [0x7b, 0xff, 0x7d, 0xc3], '', 'text'],
      ['empty', [], '', 'text'],
      ['binary', Array.from({ length: 70000 }, (_, i) => (i * 7) & 255), '', 'dataurl'],
      ['typed', [1, 2, 3, 4], 'model/stl', 'dataurl']
    ];
    const out = [];
    for (const [name, list, type, how] of cases) {
      const bytes = new Uint8Array(list);
      const plain = new File([bytes], 'a', { type });
      const kept = new File([bytes], 'a', { type });
      U.keepPickedBytes(kept, bytes);
      out.push([name, await U.readFileAs(kept, how) === await viaReader(plain, how)]);
    }
    // Bytes that are not the file's are not taken for it.
    const other = new File([new Uint8Array([1, 2])], 'b');
    U.keepPickedBytes(other, new Uint8Array([9]));
    out.push(['other bytes', await U.readFileAs(other, 'text') === '\u0001\u0002']);
    return out;
  });
  for (const [name, same] of rows) assert.equal(same, true, name);
});

// A file's record holds the base64 FileReader makes, from kept bytes or from the file,
// across the slices the text is made in; its bytes stay beside it while the content is
// the text they were encoded to.
test('a record of a file holds its base64 and keeps its bytes beside it', async () => {
  const page = await env.open();
  const rows = await page.evaluate(async () => {
    const U = VEXA3D.utils;
    const A = VEXA3D.panel.attachments;
    const viaReader = (file) => new Promise((resolve) => {
      const r = new FileReader();
      r.onload = () => resolve(U.dataUrlBase64(r.result));
      r.readAsDataURL(file);
    });
    const out = [];
    for (const n of [0, 1, 2, 3, (3 << 20) + 1]) {
      const bytes = new Uint8Array(n).map((_, i) => (i * 131 + (i >> 8)) & 255);
      for (const kept of [false, true]) {
        const file = new File([bytes], 'a.stl');
        if (kept) U.keepPickedBytes(file, bytes);
        const rec = await A.recordOfFile({ attachments: [] }, file, 'model/stl');
        const back = U.contentBytes(rec);
        out.push([n + (kept ? ' kept' : ''), rec.content === await viaReader(file) && rec.filename === 'a.stl' &&
          !!back && back.length === n && back.every((v, i) => v === bytes[i]) && !JSON.stringify(rec).includes('bytes')]);
        rec.content = rec.content + 'AAAA';
        out.push([n + (kept ? ' kept' : '') + ', changed', U.contentBytes(rec) === null]);
      }
    }
    return out;
  });
  for (const [name, same] of rows) assert.equal(same, true, name);
});
