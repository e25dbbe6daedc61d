'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createEnv, boxDocument, openDocument, solidReply } = require('../helpers/scheduler-env');
const { plain } = require('../helpers/vm-loader');

function worker(env) {
  return env.workers[env.workers.length - 1];
}

function lastPost(env) {
  const w = worker(env);
  return w.posts[w.posts.length - 1];
}

// Answers the request now at the worker and lets the queue move on.
function answer(env, data) {
  worker(env).reply(data);
  env.clock.advance(0);
}

function answerSolid(env, bytes) {
  answer(env, solidReply(env, lastPost(env), bytes));
}

function answerError(env, text) {
  const m = lastPost(env);
  answer(env, { vid: m.vid, error: text, seq: m.seq });
}

test('one request at a time: the next job is posted only after the reply to the previous one', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(3));
  for (const o of doc.objects) env.V.async.requestView(doc, o.vid);
  assert.equal(env.workers.length, 1);
  assert.deepEqual(worker(env).posts.map((p) => [p.vid, p.aim, p.resolution, p.seq]), [['b0', 'threem', 32, 1]]);
  assert.equal(env.host.slotState(), 'waiting');
  // The posted document is solved and is a copy.
  assert.notEqual(lastPost(env).file, doc);
  answerSolid(env);
  answerSolid(env);
  assert.deepEqual(worker(env).posts.map((p) => p.vid), ['b0', 'b1', 'b2']);
  answerSolid(env);
  assert.deepEqual(env.shown.map((s) => s.vid), ['b0', 'b1', 'b2']);
  assert.equal(env.V.async.viewQueue.inFlight.size, 0);
  assert.equal(env.host.slotState(), 'free');
});

test('requests that build nothing release the object at once', () => {
  const cases = [
    { name: 'hidden object', vid: 'b1', edit: (d) => { d.objects[1].visible = false; } },
    { name: 'vid not in the open document', vid: 'elsewhere', edit: () => {} },
    { name: 'no document in the tab', vid: 'b0', edit: (d, env) => { env.V.tabs.tab1 = {}; } },
    { name: 'an aim that is none', vid: 'b0', aim: 'constructor', edit: () => {} },
    { name: 'another unknown aim', vid: 'b0', aim: 'svg', edit: () => {} }
  ];
  for (const c of cases) {
    const env = createEnv();
    const doc = openDocument(env, boxDocument(2));
    c.edit(doc, env);
    if (c.aim) env.V.async.generate(doc, c.vid, c.aim, 32);
    else env.V.async.requestView(doc, c.vid);
    assert.equal(env.workers.length, 0, c.name);
    assert.equal(env.V.async.viewQueue.inFlight.size, 0, c.name);
  }
});

test('a view build that always fails runs five times, on a fresh worker and then in waves at falling resolutions', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(1));
  env.V.async.requestView(doc, 'b0', 40);
  const runs = [];
  const failAndRecord = () => {
    runs.push({ resolution: lastPost(env).resolution, at: env.clock.now(), worker: env.workers.length });
    answerError(env, 'zu komplex');
  };
  failAndRecord();
  failAndRecord();
  for (let i = 0; i < 3; i++) {
    const before = worker(env).posts.length + env.workers.length;
    env.clock.advance(1999);
    assert.equal(worker(env).posts.length + env.workers.length, before, 'a wave waits 2000 ms');
    env.clock.advance(1);
    failAndRecord();
  }
  assert.deepEqual(runs.map((r) => r.resolution), [40, 40, 32, 24, 16]);
  assert.deepEqual(runs.map((r) => r.at), [0, 0, 2000, 4000, 6000]);
  // The retry and every wave start on a fresh worker.
  assert.deepEqual(runs.map((r) => r.worker), [1, 2, 3, 4, 5]);
  assert.ok(env.log.info.includes('[VEXA3D.async] CSG Worker recycelt (error-retry) - Speicher freigegeben.'));
  assert.ok(env.log.warn.includes('[VEXA3D.async] b0 fehlgeschlagen - Fertigstellungs-Welle eingeplant (naechste Aufloesung 24).'));
  assert.ok(env.log.info.includes('[VEXA3D.async] Fertigstellungs-Welle fuer 1 Objekt(e) eingeplant.'));
  assert.deepEqual(env.errorStates, [{ vid: 'b0', message: 'zu komplex' }]);
  assert.deepEqual(env.log.error, ['CSG Worker Error (b0): zu komplex']);
  env.clock.advance(10000);
  assert.equal(worker(env).posts.length, 1, 'nothing runs after the fifth failure');
  assert.deepEqual(env.alerts, []);
});

test('a failing wave of several objects is one batch; a success on the way ends the ladder', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(2));
  env.V.async.requestView(doc, 'b0');
  env.V.async.requestView(doc, 'b1');
  answerError(env, 'x'); // b0 attempt 0 -> retry queued behind b1
  answerError(env, 'x'); // b1 attempt 0
  answerError(env, 'x'); // b0 attempt 1 -> wave
  answerError(env, 'x'); // b1 attempt 1 -> same wave
  env.clock.advance(2000);
  assert.ok(env.log.info.includes('[VEXA3D.async] Fertigstellungs-Welle fuer 2 Objekt(e) eingeplant.'));
  assert.deepEqual([lastPost(env).vid, lastPost(env).resolution], ['b0', 32]);
  answerSolid(env);
  answerSolid(env);
  assert.deepEqual(env.shown.map((s) => s.vid), ['b0', 'b1']);
  env.clock.advance(60000);
  assert.deepEqual(env.errorStates, []);
});

test('an STL export that fails is built twice and then tells the user', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(1));
  env.V.async.generate(doc, '_all_', 'stl', 64);
  answerError(env, 'kein Speicher');
  assert.deepEqual([lastPost(env).aim, lastPost(env).resolution, env.workers.length], ['stl', 64, 2]);
  answerError(env, 'kein Speicher');
  env.clock.advance(10000);
  assert.equal(worker(env).posts.length, 1);
  assert.deepEqual(env.alerts, ['STL-Export fehlgeschlagen: kein Speicher']);
  assert.deepEqual(env.downloads, []);
});

test('STL and 3MF results are offered as downloads under the right names', async () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(2, { name: 'Haus/Dach' }));
  doc.objects[1].name = 'Tür/Fenster';
  const written = [];
  env.V['3mf'] = { exportCSG: (csg, opts) => { written.push(opts); return Promise.resolve('PKG'); } };
  env.V.async.generate(doc, 'b1', 'stl', 64);
  answerSolid(env);
  env.V.async.generate(doc, '_all_', 'stl', 64);
  answerSolid(env);
  env.V.async.generate(doc, '_all_', '3mf', 64);
  answerSolid(env);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(env.downloads.map((d) => d.filename), ['Tür_Fenster.stl', 'Haus_Dach.stl', 'Haus/Dach.3mf']);
  assert.deepEqual(plain(written), [{ unit: 'millimeter', name: 'Haus/Dach' }]);
  assert.equal(typeof env.downloads[0].data.arrayBuffer, 'function', 'binary STL as a blob');
});

test('a 3MF writer that rejects tells the user', async () => {
  const env = createEnv({ worker: false });
  const doc = openDocument(env, boxDocument(1));
  env.V['3mf'] = { exportCSG: () => Promise.reject(new Error('No triangles to export')) };
  env.V.async.generate(doc, '_all_', '3mf', 64);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(env.alerts, ['3MF-Export fehlgeschlagen: No triangles to export']);
  assert.ok(env.log.error.includes('3MF Download Error: Error: No triangles to export'));
});

test('without a worker a 3MF export and the whole-document preview are still made', async () => {
  const env = createEnv({ worker: false });
  const doc = openDocument(env, boxDocument(2));
  env.V['3mf'] = { exportCSG: () => Promise.resolve('PKG') };
  env.V.panel = { preview: { mostImportantColor: '#ff0000' } };
  env.V.async.generate(doc, '_all_', '3mf', 64);
  env.V.async.requestView(doc, '_all_');
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(env.downloads.map((d) => [d.filename, d.data]), [['Kiste.3mf', 'PKG']]);
  assert.deepEqual(env.shown.map((s) => [s.vid, s.opacity, s.pair.colorMesh.userData.previewColor]), [['_preview_', 1, '#ff0000']]);
  assert.ok(env.log.error.includes('Web Workers are not supported'));
  assert.equal(env.V.async.viewQueue.inFlight.size, 0);
});

test('the download aim builds at once on the page and names the file after the aim', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(1));
  env.V.async.generate(doc, '_all_', 'download!preview', 32);
  env.V.async.generate(doc, '_all_', 'download!', 32);
  assert.deepEqual(env.downloads.map((d) => [d.filename, d.type]), [
    ['preview.stl', 'application/octet-stream'], ['model.stl', 'application/octet-stream']]);
  assert.equal(env.workers.length, 0);
});

test('the eleventh counted build and the build after a heavy reply start on a fresh worker', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(14));
  for (const o of doc.objects) env.V.async.requestView(doc, o.vid);
  for (let i = 0; i < 10; i++) answerSolid(env);
  assert.equal(env.workers.length, 2);
  assert.deepEqual(env.workers[1].posts.map((p) => p.vid), ['b10']);
  assert.ok(env.log.info.includes('[VEXA3D.async] CSG Worker recycelt (periodic) - Speicher freigegeben.'));
  answerSolid(env, 102399);
  assert.equal(env.workers.length, 2, 'just below the limit keeps the worker');
  answerSolid(env, 102400);
  assert.equal(env.workers.length, 3);
  assert.ok(env.log.info.includes('[VEXA3D.async] CSG Worker recycelt (heavy-job) - Speicher freigegeben.'));
  assert.equal(env.workers[1].terminated, true);
  answerSolid(env);
  answerSolid(env);
  assert.equal(env.shown.length, 14);
});

test('a worker without work is recycled after 30 s', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(2));
  env.V.async.requestView(doc, 'b0');
  env.clock.advance(29000);
  assert.equal(worker(env).terminated, false, 'the idle time starts when the last reply is in');
  answerSolid(env);
  env.clock.advance(29999);
  env.V.async.requestView(doc, 'b1');
  env.clock.advance(29999);
  assert.equal(worker(env).terminated, false, 'a new request cancels the idle timer');
  answerSolid(env);
  env.clock.advance(30000);
  assert.equal(worker(env).terminated, true);
  assert.deepEqual(env.log.info, ['[VEXA3D.async] CSG Worker recycelt (idle) - Speicher freigegeben.']);
  env.V.async.requestView(doc, 'b0');
  assert.equal(env.workers.length, 2);
});

test('an export shows its status line from the request until its file is offered or it has failed for good', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(1));
  const lines = [];
  env.V.async.showProgress = (label, done, total) => lines.push(label + ' ' + done + '/' + total);
  env.V['3mf'] = { exportCSG: () => Promise.resolve('PKG') };
  env.V.async.generate(doc, '_all_', 'stl', 64);
  env.V.async.generate(doc, 'b0', 'stl', 64);
  assert.deepEqual(lines, ['STL 0/1', 'STL 0/2'], 'shown at once, before any build');
  answerSolid(env);
  answerSolid(env);
  assert.deepEqual(lines.slice(2), ['STL 0/1', 'STL 1/1'], 'gone once both files are offered');
  // A failure is retried once on a fresh worker; the line stays until the end.
  env.V.async.generate(doc, '_all_', '3mf', 64);
  answerError(env, 'kein Speicher');
  assert.deepEqual(lines.slice(4), ['3MF 0/1']);
  answerError(env, 'kein Speicher');
  assert.deepEqual(lines.slice(4), ['3MF 0/1', '3MF 1/1']);
});
