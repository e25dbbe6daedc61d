// A context for the generation scheduler: the page scripts it needs, a
// manual clock, a fake Worker whose posts the test answers, a fake document
// holding the inline script ids, and recorders for the view and downloads.
'use strict';

const vm = require('vm');
const { load } = require('./vm-loader');

function createClock() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  return {
    setTimeout(fn, ms) {
      const id = nextId++;
      timers.set(id, { at: now + Math.max(0, ms || 0), fn, id });
      return id;
    },
    clearTimeout(id) { timers.delete(id); },
    now: () => now,
    pending: () => timers.size,
    // Runs every timer due up to now + ms, in time order.
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let next = null;
        for (const t of timers.values()) if (t.at <= end && (!next || t.at < next.at || (t.at === next.at && t.id < next.id))) next = t;
        if (!next) break;
        timers.delete(next.id);
        now = next.at;
        next.fn();
      }
      now = end;
    }
  };
}

const SCRIPT_IDS = ['csg-1', 'csg-2-formats', 'stl-parser', 'vexa-utils', 'polygon-clipping', 'svgpath', 'opentype',
  'engrave', 'vexa-csg', 'parameter'];

// options: { worker: false } for a page without workers, { scripts: [...] }
// for the inline script ids present, { throwOnCreate: true }.
function createEnv(options) {
  const opts = options || {};
  const clock = createClock();
  const workers = [];
  const log = { error: [], warn: [], info: [] };
  const shown = [];
  const errorStates = [];
  const downloads = [];
  const alerts = [];
  const ids = new Set(opts.scripts || SCRIPT_IDS);

  class FakeWorker {
    constructor(url) {
      if (opts.throwOnCreate) throw new Error('no workers here');
      this.url = url;
      this.posts = [];
      this.terminated = false;
      this.onmessage = null;
      this.onerror = null;
      workers.push(this);
    }
    postMessage(message) { this.posts.push(message); }
    terminate() { this.terminated = true; }
    // Test side: answer a posted request.
    reply(data) { this.onmessage({ data }); }
    crash(message) { this.onerror({ message, preventDefault() {} }); }
  }

  const consoleRecorder = {
    error: (...a) => log.error.push(a.map(String).join(' ')),
    warn: (...a) => log.warn.push(a.map(String).join(' ')),
    info: (...a) => log.info.push(a.map(String).join(' ')),
    log: () => {}
  };
  const fakeDocument = {
    getElementById: (id) => (ids.has(id) ? { textContent: '/* ' + id + ' */' } : null)
  };
  const globals = {
    console: consoleRecorder,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    Blob,
    URL: { createObjectURL: () => 'blob:worker', revokeObjectURL() {} },
    document: fakeDocument,
    alert: (t) => alerts.push(t),
    ArrayBuffer,
    Promise
  };
  if (opts.worker !== false) globals.Worker = FakeWorker;
  const ctx = load(['csg-1', 'csg-2-formats', 'vexa-utils', 'parameter', 'vexa-store', 'vexa-csg', 'vexa-async'], globals);
  const V = ctx.VEXA3D;
  V.threem = {
    addCSGObject: (vid, pair, opacity) => shown.push({ vid, pair, opacity }),
    setErrorState: (vid, message) => errorStates.push({ vid, message }),
    clear: () => shown.push({ cleared: true })
  };
  ctx.THREE = { CSG: { fromCSG: (csg) => ({ colorMesh: { userData: {}, polygons: csg.polygons.length }, wireframe: {} }) } };
  // Downloads are recorded instead of clicked.
  V.async.offerDownload = (data, filename, type) => downloads.push({ data, filename, type });
  return { ctx, V, clock, workers, log, shown, errorStates, downloads, alerts, host: V.async._host };
}

// A document of simple solids; the tab holds it as the open document.
function boxDocument(count, extra) {
  const objects = [];
  for (let i = 0; i < count; i++) {
    objects.push({ vid: 'b' + i, type: 'cube', name: 'Box ' + i, visible: true, size: { x: 1 + i, y: 2, z: 3 }, move: { x: 0, y: 0, z: 0 } });
  }
  return Object.assign({ vid: 'doc', name: 'Kiste', objects }, extra || {});
}

function openDocument(env, file) {
  env.V.tabs.tab1 = { file };
  return file;
}

// A reply with a solid whose typed arrays total the given byte size.
function solidReply(env, msg, bytes) {
  const data = vm.runInContext('CSG.cube({ corner1: [0, 0, 0], corner2: [1, 1, 1] }).toCompactBinary()', env.ctx);
  if (bytes !== undefined) {
    let have = 0;
    for (const k of Object.keys(data)) if (ArrayBuffer.isView(data[k])) have += data[k].byteLength;
    data.padding = new Uint8Array(Math.max(0, bytes - have));
  }
  return { vid: msg.vid, csgData: data, aim: msg.aim, seq: msg.seq };
}

module.exports = { createEnv, createClock, boxDocument, openDocument, solidReply, SCRIPT_IDS };
