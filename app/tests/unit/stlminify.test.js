'use strict';
// The STL reduction add-on on the page side: its STL helpers, the attachment hook with a
// stand-in mesh worker (what is left alone, what is recorded, failures) and its installation.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('../helpers/vm-loader');
const { binaryStl, sphere } = require('../helpers/meshfix');

const TETRA = { positions: [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], faces: [[0, 2, 1], [0, 1, 3], [1, 2, 3], [2, 0, 3]] };

// A mesh worker stand-in: answers each method through `answers` (a function of the
// request, or a value), records the requests, and can crash.
function standInWorker(answers) {
  const log = { created: 0, requests: [], terminated: 0 };
  class Worker {
    constructor(url) {
      log.created++;
      log.url = url;
      this.alive = true;
      log.current = this;
    }
    postMessage(msg) {
      log.requests.push({ method: msg.method, id: msg.id, params: msg.params, bytes: msg.buffer ? msg.buffer.byteLength : 0 });
      const a = answers[msg.method];
      setImmediate(() => {
        if (!this.alive) return;
        if (a === 'crash') { this.onerror({ message: 'boom' }); return; }
        let reply;
        try {
          reply = { id: msg.id, result: typeof a === 'function' ? a(msg) : a };
        } catch (e) {
          reply = { id: msg.id, error: { message: e.message } };
        }
        this.onmessage({ data: { type: 'progress', requestId: msg.id, step: 'x', stepIndex: 0, totalSteps: 5 } });
        this.onmessage({ data: reply });
      });
    }
    terminate() { this.alive = false; log.terminated++; }
  }
  return { Worker, log };
}

// "load" as the worker does it: the bytes, or base64 given as bytes, decoded; counted.
function loadAnswer(m) {
  const text = Buffer.from(m.buffer).toString('latin1');
  if (m.params.encoding !== 'binary' && !/^[A-Za-z0-9+/=\s]*$/.test(text)) throw new Error('base64: invalid character at 0');
  const b = m.params.encoding === 'binary' ? Buffer.from(m.buffer) : Buffer.from(text, 'base64');
  const n = b.length >= 84 ? b.readUInt32LE(80) : 0;
  return { bytes: b.length, binary: true, triangles: n, complete: 84 + 50 * n <= b.length };
}
const SOLID = { solid: true, status: 0, statusName: 'NoError', numVert: 4, numTri: 4 };
const FINS = { solid: false, status: 2, statusName: 'NotManifold', numVert: 50002, numTri: 100004 };

const GOOD = {
  init: true,
  load: loadAnswer,
  analyze: { faces: 600000, vertices: 300002, skippedNonFinite: 0 },
  checkSolid: SOLID,
  decimate: { verticesBefore: 300002, verticesAfter: 50002, facesBefore: 600000, facesAfter: 100000, reachedTarget: true },
  repair: { weld: { merged: 0 }, removeDegenerates: null, splitVertices: { split: 0 }, fillHoles: { filled: 0 }, fixNormals: { flippedFaces: 0 },
    verticesBefore: 50002, verticesAfter: 50002, facesBefore: 100000, facesAfter: 100000, check: SOLID },
  exportMesh: () => ({ buffer: new Uint8Array(Buffer.from(binaryStl(TETRA.positions, TETRA.faces).toString('base64'), 'latin1')).buffer })
};

function page(answers, extra) {
  const out = { log: [], warn: [] };
  const w = standInWorker(answers || GOOD);
  const ctx = load(['vexa-utils', 'stl-parser', 'addon-import_STLminify'], Object.assign({
    console: { log: (...a) => out.log.push(a.join(' ')), warn: (...a) => out.warn.push(a.join(' ')), info() {}, error() {} },
    atob, btoa, TextEncoder, TextDecoder,
    setInterval, clearInterval, DataView, Uint8Array, ArrayBuffer, Promise,
    Worker: w.Worker
  }, extra || {}));
  return { V: ctx.VEXA3D, addons: ctx.VEXA3Daddons, worker: w.log, out, ctx };
}

// A binary STL of more than 3145728 base64 characters that declares `count` triangles
// (the records beyond the first are zero).
function bigStl(count) {
  const buf = Buffer.alloc(84 + 50 * count);
  buf.writeUInt32LE(count, 80);
  return buf;
}
const attachment = (bytes, type) => ({ vid: 'vid1', filename: 'big.stl', filetype: type || 'model/stl', content: Buffer.from(bytes).toString('base64') });

test('triangle counts of text and binary STL', () => {
  const { V } = page();
  const text = (s) => Buffer.from(s, 'latin1');
  const facet = 'facet normal 0 0 1\n outer loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n endloop\nendfacet\n';
  const withHead = (head, count) => { const b = Buffer.alloc(84); b.write(head, 0, 'latin1'); b.writeUInt32LE(count, 80); return b; };
  const cases = [
    ['text: each facet once, endfacet not counted', text('solid x\n' + facet + facet + facet + 'endsolid x\n'), 3],
    ['text: "solid" after blanks and in capitals', text('  SOLID x\n' + facet + 'endsolid\n'), 1],
    ['binary: the count at byte 80', withHead('binary part', 123456), 123456],
    ['binary despite "solid": a zero byte in the head', withHead('solid x', 7), 7],
    ['binary: a head not beginning with "solid"', text('mesh ' + facet.repeat(3)), text('mesh ' + facet.repeat(3)).readUInt32LE(80)],
    ['short binary: no count', Buffer.from([1, 2, 3]), 0],
    ['empty', Buffer.alloc(0), 0]
  ];
  for (const [name, bytes, count] of cases) assert.equal(V.stlMinify.countSTLTriangles(new Uint8Array(bytes)), count, name);
});

test('indexMesh welds at the scale and keeps the order of first appearance', () => {
  const { V } = page();
  const S = V.stlMinify;
  const pos = [0, 0, 0, 1, 0, 0, 1.000004, 0, 0, 0, 1, 0, 1.00001, 0, 0, 0, 0, 0];
  const a = S.indexMesh(pos);
  assert.deepEqual(Array.from(a.positions), [0, 0, 0, 1, 0, 0, 0, 1, 0, 1.00001, 0, 0]);
  assert.deepEqual(Array.from(a.indices), [0, 1, 1, 2, 3, 0]);
  // A coarser scale welds more; given indices are remapped.
  const b = S.indexMesh(pos, [5, 4, 3], 1000);
  assert.deepEqual(Array.from(b.indices), [0, 1, 2]);
  assert.equal(b.positions.length, 9);
});

test('writeSTLBinary and parseSTLToMesh round trip, with unit normals', () => {
  const { V } = page();
  const S = V.stlMinify;
  const positions = TETRA.positions.flat();
  const indices = TETRA.faces.flat();
  const bytes = S.writeSTLBinary(positions, indices);
  const b = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  assert.equal(b.length, 84 + 50 * 4);
  assert.ok(b.subarray(0, 80).every((x) => x === 0));
  assert.equal(b.readUInt32LE(80), 4);
  assert.deepEqual([b.readFloatLE(84), b.readFloatLE(88), b.readFloatLE(92)], [0, 0, -1], 'normal of the first face');
  assert.equal(b.readUInt16LE(84 + 48), 0);
  // Triangles as corner coordinates, whatever the order of the distinct vertices.
  const corners = (m) => Array.from(m.indices, (i) => Array.from(m.positions.slice(3 * i, 3 * i + 3)));
  const back = S.parseSTLToMesh(bytes);
  assert.equal(back.positions.length, 12, 'four distinct vertices');
  assert.deepEqual(corners(back), indices.map((i) => TETRA.positions[i]));
  // The same from text, and a truncated binary reads only its whole records.
  const text = 'solid t\n' + TETRA.faces.map((f) => 'facet normal 0 0 0\nouter loop\n' +
    f.map((v) => 'vertex ' + TETRA.positions[v].join(' ') + '\n').join('') + 'endloop\nendfacet\n').join('') + 'endsolid t\n';
  assert.deepEqual(corners(S.parseSTLToMesh(new Uint8Array(Buffer.from(text)))), corners(back));
  const cut = S.parseSTLToMesh(bytes.subarray(0, 84 + 50 * 2 + 20));
  assert.deepEqual(corners(cut), corners(back).slice(0, 6));
  // A zero-area triangle keeps its zero normal.
  const flat = Buffer.from(S.writeSTLBinary([0, 0, 0, 1, 0, 0, 2, 0, 0], [0, 1, 2]));
  assert.deepEqual([flat.readFloatLE(84), flat.readFloatLE(88), flat.readFloatLE(92)], [0, 0, 0]);
});

test('prepareAttachment: what is left alone, what is only checked, and it never rejects', async () => {
  const limitChars = 3145728;
  // Not STL or no text: the worker is not asked.
  {
    const { V, worker } = page();
    for (const a of [undefined, attachment(bigStl(300000), 'image/png'), { filetype: 'model/stl', content: { nested: true } }]) {
      const before = JSON.stringify(a);
      assert.equal(await V.stlMinify.prepareAttachment(a), a);
      assert.equal(JSON.stringify(a), before);
    }
    assert.equal(worker.created, 0);
  }
  // Small or few triangles: checked as the engine reads it; a solid stays as it is.
  const atLimit = bigStl(Math.floor(limitChars * 3 / 4 / 50) - 2);
  const cases = [
    ['exactly at the size limit', attachment(atLimit), ['load', 'analyze', 'checkSolid']],
    ['large text, few triangles', attachment(bigStl(150000)), ['load', 'analyze', 'checkSolid']]
  ];
  assert.ok(attachment(atLimit).content.length <= limitChars);
  for (const [name, a, methods] of cases) {
    const { V, worker, out } = page();
    const before = JSON.stringify(a);
    assert.equal(await V.stlMinify.prepareAttachment(a), a, name);
    assert.equal(JSON.stringify(a), before, name + ': unchanged');
    assert.deepEqual(worker.requests.slice(1).map((r) => r.method), methods, name);
    assert.deepEqual(out.warn, [], name);
  }
  // Unreadable base64 is left to the engine; a head that promises more triangles than the
  // file holds is refused by the engine too, and the attachment says so.
  {
    const { V, out } = page();
    const a = { filetype: 'model/stl', content: '%%%' + 'A'.repeat(limitChars) };
    await V.stlMinify.prepareAttachment(a);
    assert.equal(a._stlproblem, undefined);
    assert.equal(out.warn.filter((w) => w.startsWith('[import_STLminify] preprocess fehlgeschlagen, STL unveraendert:')).length, 1, out.warn.join('\n'));
    const lying = bigStl(70000);
    lying.writeUInt32LE(10000000, 80);
    const b = attachment(lying);
    const content = b.content;
    await V.stlMinify.prepareAttachment(b);
    assert.equal(b.content, content);
    assert.equal(b._stlproblem, 'REJECTED: binary size mismatch (3500084 < 500000084 expected for 10000000 tris)');
  }
  // With a lower limit the 150000-triangle file is reduced.
  const { V } = page();
  const a = attachment(bigStl(150000));
  await V.stlMinify.prepareAttachment(a, { triLimit: 100000 });
  assert.equal(a._stlminify.reduced, true);
});

test('a large STL is reduced: content replaced, record added, one line on the console, progress told', async () => {
  const { V, worker, out } = page();
  const a = attachment(bigStl(210000));
  const sizeBefore = a.content.length;
  assert.ok(sizeBefore > 3145728);
  const seen = [];
  const result = await V.stlMinify.prepareAttachment(a, { onProgress: (step, stepShare, share) => seen.push([step, share]) });
  assert.equal(result, a);
  // A large import is reduced whatever the engine would make of it: it is not checked first.
  assert.deepEqual(worker.requests.map((r) => r.method), ['init', 'load', 'analyze', 'decimate', 'repair', 'exportMesh']);
  assert.equal(worker.url, './addons/import_STLminify/vendor/meshfix-wasm/worker.js');
  assert.deepEqual(worker.requests.map((r) => r.id), [1, 2, 3, 4, 5, 6]);
  assert.deepEqual(plain(worker.requests[0].params), { coreUrl: 'meshfix-core.js', wasmUrl: 'meshfix-core.wasm' });
  assert.equal(worker.requests[1].bytes, sizeBefore, 'the base64 text goes to the worker as bytes');
  assert.deepEqual(plain(worker.requests[1].params), { encoding: 'base64' });
  assert.deepEqual(plain(worker.requests[2].params), { format: 'stl', held: true });
  assert.deepEqual(plain(worker.requests[3].params), { targetFaces: 100000, aspectRatio: 0.1, normalDeviation: 15, hausdorffError: 0.1 });
  // Every hole is closed, however large.
  assert.deepEqual(plain(worker.requests[4].params), { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges: 0 });
  assert.deepEqual(plain(worker.requests[5].params), { format: 'stl', encoding: 'base64' });
  assert.equal(Buffer.from(a.content, 'base64').readUInt32LE(80), 4, 'the exported mesh');
  const r = plain(a._stlminify);
  assert.deepEqual(r, {
    reduced: true, before: 600000, after: 100000, sizeBefore, sizeAfter: a.content.length,
    engine: 'meshfix-wasm-pmp', version: '0.3.1',
    decimate: { verticesBefore: 300002, verticesAfter: 50002, facesBefore: 600000, facesAfter: 100000, reachedTarget: true,
      aspectRatio: 0.1, normalDeviation: 15, hausdorffError: 0.1 },
    repair: { engine: 'meshfix-wasm', version: '0.3.1', applied: true, weld: { merged: 0 }, removeDegenerates: null,
      splitVertices: { split: 0 }, fillHoles: { filled: 0 }, fixNormals: { flippedFaces: 0 }, facesBefore: 100000, facesAfter: 100000 }
  });
  assert.deepEqual(out.log.filter((l) => l.startsWith('[import_STLminify] PMP')), [
    '[import_STLminify] PMP decimate+repair: 600000 -> 100000 (Ziel 100000, reached=true) -> 100000 faces (' +
    Math.round(sizeBefore / 1024) + ' -> 0 KB base64) [meshfix-wasm-pmp]']);
  // The worker's progress reaches the caller with the whole reduction's share.
  assert.ok(seen.length >= 5, JSON.stringify(seen));
  assert.ok(seen.every(([, share]) => share >= 0 && share <= 1), JSON.stringify(seen));
  // The worker stays for the next reduction.
  await V.stlMinify.prepareAttachment(attachment(bigStl(210000)));
  assert.equal(worker.created, 1);
  assert.deepEqual(worker.requests.slice(6).map((r) => [r.method, r.id]),
    [['load', 7], ['analyze', 8], ['decimate', 9], ['repair', 10], ['exportMesh', 11]]);
});

test('a picked file\'s own bytes go to the worker, a copy moved there, not its text decoded again', async () => {
  const { V, worker } = page();
  const stl = bigStl(210000);
  const a = attachment(stl);
  const bytes = new Uint8Array(stl);
  V.utils.contentBytes = (r) => (r === a ? bytes : null);
  await V.stlMinify.prepareAttachment(a);
  assert.deepEqual(plain(worker.requests[1]), { method: 'load', id: 2, params: { encoding: 'binary' }, bytes: stl.length });
  assert.equal(a._stlminify.before, 600000);
  assert.equal(bytes.length, stl.length, 'the page keeps its bytes');
});

test('the share of the whole reduction grows with the steps', () => {
  const { V } = page();
  const S = V.stlMinify;
  const order = [['load', 0], ['load', 1], ['analyze', 0], ['decimate', 0], ['decimate', 0.5], ['decimate', 1], ['weld', 0],
    ['removeDegenerates', 0], ['splitVertices', 0], ['fillHoles', 0], ['fixNormals', 0], ['export', 0], ['export', 1]];
  const shares = order.map(([step, share]) => S.progressShare(step, share));
  for (let i = 1; i < shares.length; i++) assert.ok(shares[i] >= shares[i - 1], JSON.stringify(shares));
  assert.equal(shares[0], 0);
  assert.equal(shares[shares.length - 1], 1);
  assert.equal(S.progressShare('unknown', 0), null);
});

test('pipeline failures leave the attachment as imported and say why', async () => {
  const bad = (over) => Object.assign({}, GOOD, over);
  const cases = [
    ['empty repair', bad({ repair: Object.assign({}, GOOD.repair, { facesAfter: 0 }) }), 'meshfix produced empty mesh'],
    ['no decimate count', bad({ decimate: { facesAfter: 'many' } }), 'meshfix decimate returned invalid result'],
    ['no repair count', bad({ repair: {} }), 'meshfix repair returned invalid result'],
    ['empty export', bad({ exportMesh: () => ({ buffer: new ArrayBuffer(0) }) }), 'meshfix exportMesh returned empty'],
    ['module error', bad({ analyze: () => { throw new Error('Failed to load mesh'); } }), 'Failed to load mesh'],
    ['error without text', bad({ decimate: () => { throw new Error(''); } }), 'meshfix error'],
    ['worker crash during init', bad({ init: 'crash' }), 'meshfix-worker error: boom'],
    ['worker crash later', bad({ repair: 'crash' }), 'meshfix worker terminated']
  ];
  for (const [name, answers, message] of cases) {
    const { V, out } = page(answers);
    const a = attachment(bigStl(210000));
    const before = JSON.stringify(a);
    assert.equal(await V.stlMinify.prepareAttachment(a), a, name);
    assert.equal(JSON.stringify(a), before, name + ': unchanged, the import was a solid');
    assert.deepEqual(out.warn, ['[import_STLminify] PMP pipeline fehlgeschlagen, STL unveraendert: ' + message], name);
  }
  // An import the engine cannot read either says why in words. Where the repair leaves the
  // reduced mesh open, that mesh is kept: far smaller than the import, and no worse.
  const OPEN = Object.assign({}, FINS, { unpairedEdges: 160, repeatedEdges: 0, collapsedTriangles: 0, nonFiniteTriangles: 0 });
  const words = 'Kein geschlossener Körper (160 offene Kanten), wird nicht gebaut';
  {
    const { V, out, worker } = page(bad({ checkSolid: OPEN, repair: Object.assign({}, GOOD.repair, { check: OPEN }) }));
    const a = attachment(bigStl(210000));
    const content = a.content;
    await V.stlMinify.prepareAttachment(a);
    // The import is checked only once the repair failed, loaded again after the export.
    assert.deepEqual(worker.requests.map((r) => r.method),
      ['init', 'load', 'analyze', 'decimate', 'repair', 'exportMesh', 'load', 'analyze', 'checkSolid']);
    assert.notEqual(a.content, content);
    assert.equal(Buffer.from(a.content, 'base64').readUInt32LE(80), 4, 'the reduced mesh');
    assert.deepEqual([a._stlminify.before, a._stlminify.after], [600000, 100000]);
    assert.equal(a._stlproblem, words);
    assert.deepEqual(out.warn, ['[import_STLminify] PMP repair: kein geschlossener Körper, das verkleinerte STL bleibt: ' +
      'Manifold status=2 (NotManifold), numVert=50002, numTri=100004']);
  }
  {
    // Every edge of the repaired mesh paired, but its faces cross: no solid either, said so.
    const CROSSING = Object.assign({}, FINS, { status: 0, statusName: 'NoError', solid: false, unpairedEdges: 0, repeatedEdges: 0,
      collapsedTriangles: 0, nonFiniteTriangles: 0, crossingFaces: 14 });
    const { V, out } = page(bad({ checkSolid: OPEN, repair: Object.assign({}, GOOD.repair, { check: CROSSING }) }));
    const a = attachment(bigStl(210000));
    await V.stlMinify.prepareAttachment(a);
    assert.equal(Buffer.from(a.content, 'base64').readUInt32LE(80), 4, 'the reduced mesh');
    assert.equal(a._stlproblem, 'Kein geschlossener Körper (14 Flächen, die einander schneiden), wird nicht gebaut');
    assert.deepEqual(out.warn, ['[import_STLminify] PMP repair: kein geschlossener Körper, das verkleinerte STL bleibt: ' +
      'self-intersecting: 14 crossing faces, numVert=50002, numTri=100004']);
  }
  {
    // The reduced mesh is open but the import itself a solid: the import stays, untold.
    const { V } = page(bad({ repair: Object.assign({}, GOOD.repair, { check: OPEN }) }));
    const a = attachment(bigStl(210000));
    const before = JSON.stringify(a);
    await V.stlMinify.prepareAttachment(a);
    assert.equal(JSON.stringify(a), before);
  }
  {
    const { V, out, worker } = page(bad({ checkSolid: OPEN, repair: Object.assign({}, GOOD.repair, { facesAfter: 0 }) }));
    const a = attachment(bigStl(210000));
    const content = a.content;
    await V.stlMinify.prepareAttachment(a);
    assert.deepEqual(worker.requests.map((r) => r.method),
      ['init', 'load', 'analyze', 'decimate', 'repair', 'load', 'analyze', 'checkSolid']);
    assert.equal(a.content, content, 'nothing to keep');
    assert.equal(a._stlminify, undefined);
    assert.equal(a._stlproblem, words);
    assert.deepEqual(out.warn, ['[import_STLminify] PMP pipeline fehlgeschlagen, STL unveraendert: meshfix produced empty mesh']);
  }
});

test('a small import the engine would not make a solid of is repaired without decimation', async () => {
  const { V, worker } = page(Object.assign({}, GOOD, { checkSolid: FINS, analyze: { faces: 12, vertices: 8, skippedNonFinite: 1, firstNonFinite: 3 } }));
  const a = attachment(binaryStl(TETRA.positions, TETRA.faces));
  await V.stlMinify.prepareAttachment(a);
  assert.deepEqual(worker.requests.slice(1).map((r) => r.method), ['load', 'analyze', 'checkSolid', 'repair', 'exportMesh']);
  assert.equal(a._stlminify.decimate, null);
  assert.deepEqual([a._stlminify.before, a._stlminify.after, a._stlminify.repair.facesBefore], [4, 100000, 100000]);
});

test('a crashed or failed worker is replaced by the next reduction', async () => {
  let first = true;
  const answers = Object.assign({}, GOOD, { init: () => { if (first) { first = false; throw new Error('no module'); } return true; } });
  const { V, worker } = page(answers);
  await V.stlMinify.prepareAttachment(attachment(bigStl(210000)));
  assert.equal(worker.terminated, 1, 'a failed init ends the worker');
  const a = attachment(bigStl(210000));
  await V.stlMinify.prepareAttachment(a);
  assert.equal(worker.created, 2);
  assert.equal(a._stlminify.reduced, true);
});

test('two reductions at once take turns on the one worker', async () => {
  const active = [];
  let overlap = false;
  const answers = Object.assign({}, GOOD, {
    load: (m) => { if (active.length) overlap = true; active.push(m.id); return loadAnswer(m); },
    exportMesh: () => { active.pop(); return GOOD.exportMesh(); }
  });
  const { V, worker } = page(answers);
  const a = attachment(bigStl(210000));
  const b = attachment(bigStl(220000));
  await Promise.all([V.stlMinify.prepareAttachment(a), V.stlMinify.prepareAttachment(b)]);
  assert.equal(overlap, false);
  const one = ['load', 'analyze', 'decimate', 'repair', 'exportMesh'];
  assert.deepEqual(worker.requests.map((r) => r.method), ['init'].concat(one, one));
  assert.equal(worker.requests[1].bytes, a.content.length ? worker.requests[1].bytes : 0);
  assert.ok(worker.requests[6].bytes > worker.requests[1].bytes, 'each its own mesh, in order');
  assert.ok(a._stlminify && b._stlminify);
});

test('installation: the hook is replaced and the entry says ready; without a hook, standalone', async () => {
  const { V, addons, out } = page();
  assert.equal(V.prepareStlAttachment, V.stlMinify.prepareAttachment);
  assert.equal(V.prepareStlAttachment._stlMinifyWrapped, true);
  assert.deepEqual([addons.import_STLminify.status, addons.import_STLminify.version], ['ready', '2.0.0']);
  assert.equal(addons.import_STLminify.api, V.stlMinify);
  assert.equal(V.stlMinify.version, '2.0.0');
  assert.ok(out.log.includes('import_STLminify ready (v2.0.0): PMP-Decimate+Repair im Worker (meshfix-wasm)'));

  // Without the STL reader, the add-on waits for the hook, then gives up.
  const polls = [];
  const ctx = load(['addon-import_STLminify'], {
    console: { log: (...a) => polls.push(a.join(' ')), warn() {} },
    setInterval: (fn) => { polls.timer = fn; return 1; }, clearInterval: () => { polls.cleared = true; }
  });
  assert.equal(ctx.VEXA3Daddons.import_STLminify.status, 'loading');
  for (let i = 0; i < 199; i++) polls.timer();
  assert.equal(ctx.VEXA3Daddons.import_STLminify.status, 'loading');
  polls.timer();
  assert.equal(ctx.VEXA3Daddons.import_STLminify.status, 'standalone');
  assert.ok(polls.cleared);
  assert.ok(polls.includes('import_STLminify standalone (v2.0.0): Kern ohne VEXA3D-Hook'));
});

test('the reduction record shows as before and after triangle counts in the attachments panel', () => {
  const ctx = load(['vexa-utils', 'vexa-attachments'], { console: { log() {}, warn() {}, error() {} } });
  const A = ctx.VEXA3D.panel.attachments;
  assert.ok(A && typeof A.reductionText === 'function');
  assert.equal(A.reductionText({ _stlminify: { reduced: true, before: 1002528, after: 99998 } }), '1.002.528 → 99.998 Dreiecke');
  for (const a of [{}, { _stlminify: { reduced: false, before: 1, after: 1 } }, null]) assert.equal(A.reductionText(a), '');
});

test('why an import is no solid, in words, for its row and its object', () => {
  const { V } = page();
  const words = V.stlMinify.problemWords;
  const rows = [
    [{ unpairedEdges: 160 }, 'Kein geschlossener Körper (160 offene Kanten), wird nicht gebaut'],
    [{ unpairedEdges: 1, repeatedEdges: 1 }, 'Kein geschlossener Körper (1 offene Kante, 1 Kante mit zu vielen Flächen), wird nicht gebaut'],
    [{ nonFiniteTriangles: 2, collapsedTriangles: 1 },
      'Kein geschlossener Körper (2 Dreiecke mit ungültigen Ecken, 1 Dreieck ohne Fläche), wird nicht gebaut'],
    [{ outOfRangeVertices: 1 }, 'Kein geschlossener Körper (1 Ecke weiter als 21474,83647 mm vom Ursprung), wird nicht gebaut'],
    [{ status: 2 }, 'Kein geschlossener Körper, wird nicht gebaut'],
    [{ status: 0, crossingFaces: 12 }, 'Kein geschlossener Körper (12 Flächen, die einander schneiden), wird nicht gebaut'],
    [{ status: 0, crossingFaces: 9000, crossingCapped: true },
      'Kein geschlossener Körper (mindestens 9000 Flächen, die einander schneiden), wird nicht gebaut']
  ];
  for (const [check, text] of rows) assert.equal(words(check), text, JSON.stringify(check));
  assert.equal(words(null), null);
  const ctx = load(['vexa-utils', 'vexa-attachments'], { console: { log() {}, warn() {}, error() {} } });
  const A = ctx.VEXA3D.panel.attachments;
  assert.equal(A.problemText({ filetype: 'model/stl', _stlproblem: rows[0][1] }), rows[0][1]);
  assert.equal(A.problemText({ filetype: 'image/png', _stlproblem: rows[0][1] }), '');
});
