'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createEnv, boxDocument, openDocument, solidReply, SCRIPT_IDS } = require('../helpers/scheduler-env');

function worker(env) {
  return env.workers[env.workers.length - 1];
}

function lastPost(env) {
  const w = worker(env);
  return w.posts[w.posts.length - 1];
}

test('the worker script is the inline scripts in their order, then the message handler', async () => {
  const env = createEnv();
  let source = null;
  env.ctx.Blob = class { constructor(parts, opts) { source = parts.join(''); this.type = opts.type; } };
  env.host.ensureWorker();
  const order = SCRIPT_IDS.map((id) => source.indexOf('/* ' + id + ' */'));
  assert.deepEqual(order, [...order].sort((a, b) => a - b));
  assert.ok(order.every((i) => i >= 0));
  assert.match(source, /\(function \(scope\) \{[\s\S]*\}\)\(self\);$/);
});

test('a page that cannot start a worker builds every request on its own thread', () => {
  const cases = [
    { name: 'no Worker', options: { worker: false }, log: ['error', 'Web Workers are not supported'] },
    { name: 'a required script missing', options: { scripts: SCRIPT_IDS.filter((id) => id !== 'stl-parser') }, log: ['warn', 'CSG Script tags not found - using sync fallback'] },
    { name: 'creation throws', options: { throwOnCreate: true }, log: ['error', 'Failed to create CSG Worker: Error: no workers here'] }
  ];
  for (const c of cases) {
    const env = createEnv(c.options);
    const doc = openDocument(env, boxDocument(2));
    doc.objects[1].color = { color: '#ff000080' };
    env.V.csg.generateAll(doc);
    assert.deepEqual(env.shown.filter((s) => s.vid).map((s) => [s.vid, s.opacity]), [['b0', 1], ['b1', 128 / 255]], c.name);
    assert.ok(env.log[c.log[0]].includes(c.log[1]), c.name);
    assert.equal(env.V.async.viewQueue.inFlight.size, 0, c.name);
  }
});

test('a build the evaluator cannot make on the page marks the object and releases it', () => {
  const env = createEnv({ worker: false });
  const doc = openDocument(env, boxDocument(1));
  env.V.csgOps.types.cube = () => { throw new Error('Geometrie kaputt'); };
  env.V.async.requestView(doc, 'b0');
  assert.deepEqual(env.errorStates, [{ vid: 'b0', message: 'Geometrie kaputt' }]);
  assert.ok(env.log.error.includes('CSG Error (sync): Error: Geometrie kaputt'));
  assert.equal(env.V.async.viewQueue.inFlight.size, 0);
});

test('a hung build is given up after the time limit and the next one runs on a fresh worker', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(2));
  env.V.async.requestView(doc, 'b0');
  env.V.async.generate(doc, 'b1', 'stl', 64);
  const limit = env.host.JOB_TIMEOUT_MS;
  env.clock.advance(limit - 1);
  assert.equal(env.workers.length, 1);
  env.clock.advance(1);
  assert.equal(env.workers[0].terminated, true);
  assert.deepEqual(env.errorStates, [{ vid: 'b0', message: 'CSG Worker antwortet nicht (Zeitlimit ueberschritten)' }]);
  // No retry of a hung build: the STL export is next, on a new worker.
  assert.deepEqual([env.workers.length, lastPost(env).vid, lastPost(env).aim], [2, 'b1', 'stl']);
  worker(env).reply(solidReply(env, lastPost(env)));
  assert.deepEqual(env.downloads.map((d) => d.filename), ['Box 1.stl']);
  assert.ok(env.log.info.includes('[VEXA3D.async] CSG Worker recycelt (timeout) - Speicher freigegeben.'));
});

test('a crash during a view build retries it on a fresh worker', () => {
  const env = createEnv();
  const doc = openDocument(env, boxDocument(1));
  env.V.async.requestView(doc, 'b0');
  worker(env).crash('boom');
  env.clock.advance(0);
  assert.equal(env.workers.length, 2);
  assert.deepEqual([lastPost(env).vid, lastPost(env).resolution], ['b0', 32]);
  worker(env).reply(solidReply(env, lastPost(env)));
  assert.deepEqual(env.shown.map((s) => s.vid), ['b0']);
  // The crashed worker's late messages are ignored.
  env.workers[0].onmessage({ data: { vid: 'b0', error: 'late', seq: 1 } });
  assert.deepEqual(env.errorStates, []);
});

test('a reply for a document that is no longer open is dropped', () => {
  const env = createEnv();
  const first = openDocument(env, boxDocument(2));
  env.V.csg.generateAll(first);
  const stale = lastPost(env);
  // Open another document holding an object with the same vid.
  const second = openDocument(env, boxDocument(1));
  second.objects[0].size.x = 9;
  env.V.csg.generateAll(second);
  worker(env).reply(solidReply(env, stale));
  env.clock.advance(0);
  assert.deepEqual(env.shown.filter((s) => s.vid), [], 'the old b0 is not shown');
  // The queued b1 of the first document builds nothing; the new b0 builds.
  const next = lastPost(env);
  assert.deepEqual([next.vid, next.file.objects[0].size.x], ['b0', 9]);
  worker(env).reply(solidReply(env, next));
  assert.deepEqual(env.shown.filter((s) => s.vid).map((s) => s.vid), ['b0']);
  assert.equal(env.V.async.viewQueue.inFlight.size, 0);
});

test('a wave leaves out the objects of a document closed meanwhile', () => {
  const env = createEnv();
  const first = openDocument(env, boxDocument(1));
  env.V.async.requestView(first, 'b0');
  const m = lastPost(env);
  worker(env).reply({ vid: 'b0', error: 'x', seq: m.seq });
  env.clock.advance(0);
  worker(env).reply({ vid: 'b0', error: 'x', seq: lastPost(env).seq });
  openDocument(env, boxDocument(1));
  env.clock.advance(2000);
  assert.equal(worker(env).posts.length, 1, 'the wave drops the old document');
  assert.deepEqual(env.errorStates, []);
});

test('the opacity of a shown object comes from its colour and is never NaN', () => {
  const cases = [
    ['#3a86ffff', false, 1],
    ['#3a86ff80', false, 128 / 255],
    ['#3a86ff', false, 1],
    ['#abc', false, 1],
    ['#3a86ff00', false, 0],
    ['#3a86ff00', true, 1],
    ['#zzzzzzzz', false, 1],
    ['#12', false, 1],
    [42, false, 1],
    [undefined, false, 1]
  ];
  for (const [color, operandColour, opacity] of cases) {
    const env = createEnv({ worker: false });
    const doc = openDocument(env, boxDocument(1));
    if (color !== undefined) doc.objects[0].color = { color };
    if (operandColour) {
      // Alpha 00 shows the operands' colours.
      doc.objects.push({ vid: 'u', type: 'union', visible: true, baseObjects: ['b0'], color: { color } });
      doc.objects[0].color = { color: '#00ff00ff' };
    }
    const vid = operandColour ? 'u' : 'b0';
    env.V.async.requestView(doc, vid);
    assert.equal(env.shown[0].opacity, opacity, String(color) + (operandColour ? ' over a coloured operand' : ''));
  }
});
