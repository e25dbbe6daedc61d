'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createEnv } = require('../helpers/scheduler-env');

// The queue in front of a back end that only records what it is asked.
function queueEnv() {
  const env = createEnv();
  const calls = [];
  env.V.async.generate = (file, vid, aim, resolution) => calls.push({ file: file.name, vid, aim, resolution });
  return Object.assign(env, { calls, Q: env.V.async.viewQueue });
}

test('three quick requests for one object build the first and the last', () => {
  const env = queueEnv();
  const A = env.V.async;
  A.requestView({ name: 'one' }, 'x');
  A.requestView({ name: 'two' }, 'x', 24);
  A.requestView({ name: 'three' }, 'x', 16);
  A.requestView({ name: 'other' }, 'y');
  assert.deepEqual(env.calls, [
    { file: 'one', vid: 'x', aim: 'threem', resolution: 32 },
    { file: 'other', vid: 'y', aim: 'threem', resolution: 32 }
  ]);
  env.Q.notifyDone('x');
  assert.deepEqual(env.calls[2], { file: 'three', vid: 'x', aim: 'threem', resolution: 16 });
  env.Q.notifyDone('x');
  env.Q.notifyDone('x');
  assert.equal(env.calls.length, 3);
  assert.equal(env.Q.inFlight.has('x'), false);
});

test('a build that never reports back releases its object after 15 s', () => {
  const env = queueEnv();
  env.V.async.requestView({ name: 'one' }, 'x');
  env.V.async.requestView({ name: 'two' }, 'x');
  env.clock.advance(14999);
  assert.equal(env.calls.length, 1);
  env.clock.advance(1);
  assert.deepEqual(env.log.warn, ['[VEXA3D.async] Stall-Guard fuer x - Generierung gilt als abgeschlossen.']);
  assert.equal(env.calls[1].file, 'two');
  // The released request has its own guard.
  assert.equal(env.Q.stall.size, 1);
  env.Q.notifyDone('x');
  assert.equal(env.Q.stall.size, 0);
  assert.equal(env.clock.pending(), 0);
});

test('a back end that throws releases the object at once', () => {
  const env = queueEnv();
  env.V.async.generate = () => { throw new Error('kaputt'); };
  env.V.async.requestView({ name: 'one' }, 'x');
  assert.deepEqual(env.log.error, ['[VEXA3D.async] requestView dispatch error: Error: kaputt']);
  assert.equal(env.Q.inFlight.size + env.Q.stall.size, 0);
});

test('the queue reaches the back end installed at the time of dispatch', () => {
  const env = queueEnv();
  env.V.async.requestView({ name: 'one' }, 'x');
  env.V.async.requestView({ name: 'two' }, 'x');
  const later = [];
  env.V.async.generate = (file, vid) => later.push(file.name + ':' + vid);
  env.Q.notifyDone('x');
  assert.deepEqual(later, ['two:x']);
});

test('forget drops the waiting request; clear drops everything without building', () => {
  const env = queueEnv();
  const A = env.V.async;
  A.requestView({ name: 'one' }, 'x');
  A.requestView({ name: 'two' }, 'x');
  env.Q.forget('x');
  env.Q.notifyDone('x');
  assert.equal(env.calls.length, 1);
  A.requestView({ name: 'three' }, 'y');
  A.requestView({ name: 'four' }, 'y');
  env.Q.clear();
  assert.deepEqual([env.Q.inFlight.size, env.Q.pending.size, env.Q.stall.size, env.clock.pending()], [0, 0, 0, 0]);
  A.requestView({ name: 'five' }, 'y');
  assert.deepEqual(env.calls.map((c) => c.file), ['one', 'three', 'five']);
});

test('a build that a back end still holds is never counted as stalled', () => {
  const env = queueEnv();
  const building = new Set(['x']);
  env.Q.holdWhile((vid) => building.has(vid));
  env.Q.holdWhile(() => { throw new Error('a faulty holder counts as not holding'); });
  env.V.async.requestView({ name: 'one' }, 'x');
  env.V.async.requestView({ name: 'two' }, 'x');
  env.clock.advance(3 * 15000);
  assert.deepEqual([env.calls.length, env.log.warn.length], [1, 0], 'held: nothing is sent behind it');
  // The back end lost it (its worker ended): the guard releases at its next turn.
  building.delete('x');
  env.clock.advance(15000);
  assert.deepEqual(env.log.warn, ['[VEXA3D.async] Stall-Guard fuer x - Generierung gilt als abgeschlossen.']);
  assert.equal(env.calls[1].file, 'two');
});
