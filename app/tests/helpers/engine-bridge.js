// A node context with the engine bridge add-on, a scriptable shell bridge
// and a recording stand-in for the scheduler's back end and the 3D view.
'use strict';

const { load, filesOf, runFile } = require('./vm-loader');

// Engine reply of a mesh: positions (and colours) as flat numbers, triangle
// indices as flat numbers.
function meshReply(props, tris, opts) {
  const o = opts || {};
  const numProp = o.numProp || 3;
  return {
    flipWinding: !!o.flip,
    numProp,
    numTri: o.numTri === undefined ? tris.length / 3 : o.numTri,
    tv: Buffer.from(new Uint32Array(tris).buffer).toString('base64'),
    vp: Buffer.from(new Float32Array(props).buffer).toString('base64')
  };
}

// A closed tetrahedron, outward.
const TETRA = {
  props: [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1],
  tris: [0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3]
};

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

// Waits until test() holds, turning the event loop; fails after ~2 s.
async function until(test, what) {
  for (let i = 0; i < 400; i++) {
    if (test()) return;
    await new Promise((r) => setTimeout(r, 5));
  }
  throw new Error('timed out waiting for ' + (what || 'condition'));
}

// options: invoke(cmd, args) -> answer or promise (undefined: no shell
// bridge), doc (the active tab's document; null: not loaded yet),
// noAsync (no scheduler), console (sink).
function setup(options) {
  const opts = options || {};
  const calls = { invoke: [], kept: [], notify: [], shown: [], downloads: [], logs: [], progress: [], fits: 0 };
  const log = (kind) => (...args) => calls.logs.push([kind, args.map((a) => (a && a.message) ? a.message : String(a)).join(' ')]);
  const fakeConsole = { log: log('log'), debug: log('debug'), info: log('info'), warn: log('warn'), error: log('error') };
  const globals = { Blob, console: fakeConsole };
  if (opts.invoke) {
    globals.__WEMBRA__ = {
      core: {
        invoke(cmd, args) {
          calls.invoke.push([cmd, args]);
          return opts.invoke(cmd, args);
        }
      }
    };
  }
  const ctx = load(['three', 'jszip', 'csg-1', 'vexa-utils', 'parameter', 'vexa-store', 'vexa-3mf-package'], globals);
  const V = ctx.VEXA3D;
  if (!opts.noAsync) {
    const notifyDone = (vid) => calls.notify.push(vid);
    V.async = {
      viewQueue: { notifyDone },
      showProgress(label, done, total) { calls.progress.push([label, done, total]); },
      generate(...args) {
        calls.kept.push(['generate', ...args]);
        if (args[2] === undefined || args[2] === 'threem') notifyDone(args[1]);
      },
      generateCAGs(...args) {
        calls.kept.push(['generateCAGs', ...args]);
        if (typeof args[3] === 'function') args[3]([]);
      },
      generateStlBuffers(...args) {
        calls.kept.push(['generateStlBuffers', ...args]);
        if (typeof args[4] === 'function') args[4]([]);
      }
    };
  }
  V.threem = {
    scheduleAutoFit() { calls.fits += 1; },
    addCSGObject(vid, record, opacity) {
      if (opts.showThrows) throw new Error('view broke');
      const m = record && record.colorMesh;
      calls.shown.push({
        vid, opacity, mesh: !!m,
        triangles: m ? m.geometry.getAttribute('position').count / 3 : 0,
        colored: !!(m && m.geometry.getAttribute('color')),
        material: m ? { color: m.material.color.getHex(), opacity: m.material.opacity, transparent: m.material.transparent, vertexColors: m.material.vertexColors } : null,
        previewColor: m ? m.userData.previewColor : undefined,
        record
      });
    }
  };
  let doc = opts.doc === undefined ? null : opts.doc;
  for (const f of filesOf('CSG_manivexainapp')) runFile(ctx, f);
  const M = V.manivexa;
  M.bridge.POLL_MS = 1;
  M.bridge.activeDocument = () => doc;
  M.results.offerDownload = (data, name, type) => calls.downloads.push({ data, name, type });
  return {
    ctx, V, M, calls,
    entry: ctx.VEXA3Daddons.CSG_manivexainapp,
    setDocument(d) { doc = d; },
    // The request of the i-th manivexa_run call, parsed.
    request(i) {
      const runs = calls.invoke.filter((c) => c[0] === 'manivexa_run');
      const c = runs[i === undefined ? runs.length - 1 : i];
      return c && { op: c[1].op, body: JSON.parse(c[1].payloadJson) };
    },
    runs() {
      return calls.invoke.filter((c) => c[0] === 'manivexa_run').map((c) => ({ op: c[1].op, body: JSON.parse(c[1].payloadJson) }));
    }
  };
}

// A shell that answers the probe and hands every run to `run(op, body)`.
function nativeShell(run) {
  return (cmd, args) => {
    if (cmd === 'manivexa_probe') return '{"ok":true,"version":"1.0.0"}\n';
    if (cmd === 'manivexa_run') return run(args.op, JSON.parse(args.payloadJson));
    return Promise.reject('unbekannter Befehl ' + cmd);
  };
}

// A context whose bridge has installed the native back end.
async function nativeSetup(run, options) {
  const env = setup(Object.assign({ invoke: nativeShell(run), doc: { objects: [] } }, options || {}));
  await tick();
  await env.M.bridge.started;
  if (env.entry.status !== 'ready') throw new Error('native back end not installed: ' + env.entry.status);
  await env.M.bridge.firstBuild;
  return env;
}

module.exports = { setup, nativeSetup, nativeShell, meshReply, TETRA, deferred, tick, until };
