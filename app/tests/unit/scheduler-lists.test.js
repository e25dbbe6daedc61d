'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { createEnv, boxDocument, openDocument, solidReply } = require('../helpers/scheduler-env');
const { plain } = require('../helpers/vm-loader');

function worker(env) {
  return env.workers[env.workers.length - 1];
}

function lastPost(env) {
  const w = worker(env);
  return w.posts[w.posts.length - 1];
}

async function settle(env) {
  for (let i = 0; i < 5; i++) {
    env.clock.advance(0);
    await new Promise((r) => setImmediate(r));
  }
}

test('STL buffers of more objects than the job limit, each reply heavy, all come back in list order', async () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(12));
  const vids = doc.objects.map((o) => o.vid).reverse();
  const progress = [];
  const completions = [];
  env.V.async.generateStlBuffers(doc, vids, undefined, (vid, done, total) => progress.push([vid, done, total]), (e) => completions.push(e));
  for (let i = 0; i < vids.length; i++) {
    const m = lastPost(env);
    assert.deepEqual([m.vid, m.aim, m.resolution], [vids[i], 'stl', 64]);
    if (i === 3) worker(env).reply({ vid: m.vid, error: 'kaputt', seq: m.seq });
    else worker(env).reply(solidReply(env, m, 102400));
    await settle(env);
  }
  // Every heavy reply recycles the worker and the next job starts a new one
  // (the error reply carries no solid, so the job after it keeps its worker).
  assert.equal(env.workers.length, 11);
  assert.equal(completions.length, 1);
  const entries = completions[0];
  assert.deepEqual(plain(entries.map((e) => e.vid)), vids);
  assert.deepEqual(plain(entries.map((e) => e.error)), vids.map((v, i) => (i === 3 ? 'kaputt' : null)));
  assert.equal(entries[3].stlBuffer, null);
  // A unit cube: 12 triangles of binary STL.
  assert.equal(entries[0].stlBuffer.byteLength, 84 + 50 * 12);
  assert.deepEqual(progress.map((p) => p[1] + '/' + p[2]), vids.map((v, i) => (i + 1) + '/12'));
  assert.deepEqual(progress.map((p) => p[0]), vids);
});

test('STL buffers complete even when the bytes of the objects are ready in another order', async () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(2));
  // The first object's bytes take longer than the second's.
  const slow = [];
  const original = env.ctx.CSG.prototype.toStlBinary;
  let calls = 0;
  env.ctx.CSG.prototype.toStlBinary = function () {
    const blob = original.call(this);
    if (calls++ > 0) return blob;
    return { arrayBuffer: () => new Promise((resolve) => slow.push(() => resolve(blob.arrayBuffer()))) };
  };
  const progress = [];
  let entries = null;
  env.V.async.generateStlBuffers(doc, ['b0', 'b1'], 64, (vid, done) => progress.push(vid + ':' + done), (e) => { entries = e; });
  worker(env).reply(solidReply(env, lastPost(env)));
  await settle(env);
  worker(env).reply(solidReply(env, lastPost(env)));
  await settle(env);
  assert.deepEqual(progress, ['b1:1']);
  slow[0]();
  await settle(env);
  assert.deepEqual(progress, ['b1:1', 'b0:2']);
  assert.deepEqual(plain(entries.map((e) => e.vid)), ['b0', 'b1']);
});

test('lists complete at once when empty, and after a worker crash with an error text', async () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(3));
  const got = [];
  env.V.async.generateCAGs(doc, [], 32, (l) => got.push(['cag-empty', plain(l)]));
  env.V.async.generateStlBuffers(doc, [], 64, null, (l) => got.push(['stl-empty', plain(l)]));
  assert.deepEqual(got, [['cag-empty', []], ['stl-empty', []]]);
  assert.equal(env.workers.length, 0);

  env.V.async.generateStlBuffers(doc, ['b0', 'b1', 'b2'], 64, null, (l) => got.push(['stl', l]));
  env.V.async.generateCAGs(doc, ['b0', 'b1'], 32, (l) => got.push(['cag', plain(l)]));
  worker(env).reply(solidReply(env, lastPost(env)));
  await settle(env);
  worker(env).crash('out of memory');
  await settle(env);
  // The crash ends b1's build; b2 and the outline list go to a new worker.
  assert.equal(env.workers.length, 2);
  assert.deepEqual(lastPost(env).vid, 'b2');
  worker(env).crash();
  await settle(env);
  assert.equal(lastPost(env).op, 'cag-list');
  worker(env).crash('weg');
  await settle(env);
  const stl = got.find((g) => g[0] === 'stl')[1];
  assert.deepEqual(plain(stl.map((e) => [e.vid, e.error, e.stlBuffer === null])), [
    ['b0', null, false], ['b1', 'CSG Worker-Crash: out of memory', true], ['b2', 'CSG Worker-Crash: unbekannt', true]]);
  assert.deepEqual(got.find((g) => g[0] === 'cag')[1], [
    { vid: 'b0', cag: null, error: 'CSG Worker-Crash: weg' }, { vid: 'b1', cag: null, error: 'CSG Worker-Crash: weg' }]);
  assert.ok(env.log.error.includes('[VEXA3D.async] CSG Worker-Crash: unbekannt'));
  assert.ok(env.log.info.includes('[VEXA3D.async] CSG Worker recycelt (crash) - Speicher freigegeben.'));
});

test('outline lists: restored outlines, null for empty ones, an error reply gives an empty list', async () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(2));
  const got = [];
  // Three arguments: the third is the callback.
  env.V.async.generateCAGs(doc, ['b0', 'b1'], (l) => got.push(l));
  const m = lastPost(env);
  assert.deepEqual([m.op, plain(m.vids), m.resolution], ['cag-list', ['b0', 'b1'], 32]);
  const square = vm.runInContext('CAG.rectangle({ corner1: [0, 0], corner2: [2, 3] }).toCompactBinary()', env.ctx);
  worker(env).reply({ op: 'cag-list', results: [{ vid: 'b0', cagData: square }, { vid: 'b1', cagData: null }], seq: m.seq });
  await settle(env);
  env.V.async.generateCAGs(doc, ['b0'], 16, (l) => got.push(l));
  worker(env).reply({ op: 'cag-list', error: 'CAG generation failed', results: [], seq: lastPost(env).seq });
  await settle(env);
  assert.equal(got[0][0].vid, 'b0');
  assert.equal(got[0][0].cag.sides.length, 4);
  assert.equal(got[0][1].cag, null);
  assert.deepEqual(plain(got[1]), []);
  assert.ok(env.log.error.includes('CAG Worker Error: CAG generation failed'));
  // Outline replies do not count as builds.
  assert.equal(env.host.state.jobCount, 0);
});
