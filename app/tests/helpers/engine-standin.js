// The page as the desktop shell would show it, without the shell: a stand-in
// for window.__WEMBRA__ whose `manivexa_probe` and `manivexa_run` run the
// real engine tool in node (the shell's runner contract: stdout on exit 0,
// else the trimmed stderr or the exit text), a recorder of the meshes the 3D
// view is handed, and a minimal view queue while the page has no scheduler.
'use strict';

const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const TOOL = path.resolve(process.env.MANIVEXA_CLI || path.join(__dirname, '../../../build/bin/manivexa-cli'));
const RUN_LIMIT_MS = 120000;

function runTool(tool, op, payload) {
  return new Promise((resolve) => {
    if (!tool || !fs.existsSync(tool) || !fs.statSync(tool).isFile()) {
      resolve({ error: 'manivexa-cli nicht gefunden (App-Ressource fehlt)' });
      return;
    }
    const child = spawn(tool, [op], { stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    const timer = setTimeout(() => child.kill('SIGKILL'), RUN_LIMIT_MS);
    child.stdout.on('data', (b) => out.push(b));
    child.stderr.on('data', (b) => err.push(b));
    child.on('error', (e) => {
      clearTimeout(timer);
      resolve({ error: 'manivexa-cli konnte nicht gestartet werden: ' + e.message });
    });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (code === 0) {
        resolve({ out: Buffer.concat(out).toString('utf8') });
        return;
      }
      const text = Buffer.concat(err).toString('utf8').trim();
      resolve({ error: text || 'manivexa-cli ' + op + ' fehlgeschlagen (Exit ' + (signal ? 'None' : 'Some(' + code + ')') + ')' });
    });
    child.stdin.on('error', () => {});
    child.stdin.end(payload);
  });
}

// Runs in the page before its own scripts.
function pageSide() {
  window.__views = [];
  window.__builtIn = [];
  window.__WEMBRA__ = {
    core: {
      invoke(cmd, args) {
        const run = cmd === 'manivexa_probe' ? ['probe', '{}'] : cmd === 'manivexa_run' ? [args.op, args.payloadJson] : null;
        if (!run) return Promise.reject('unbekannter Befehl: ' + cmd);
        return window.__manivexaTool(run[0], run[1]).then((r) => (r.error !== undefined ? Promise.reject(r.error) : r.out));
      }
    }
  };

  // Modules take the view with `V.threem = V.threem || {}`, so the view
  // handed out comes back here: its function is recorded once only.
  const recorded = new WeakSet();
  const record = (fn) => {
    if (fn && recorded.has(fn)) return fn;
    const w = recordCall(fn);
    recorded.add(w);
    return w;
  };
  const recordCall = (fn) => function (vid, rec, opacity) {
    const m = rec && rec.colorMesh;
    const entry = { vid, mesh: !!m, tris: 0, colored: false, box: null, opacity, at: performance.now() };
    if (m) {
      const g = m.geometry;
      entry.tris = g.getAttribute('position').count / 3;
      entry.colored = !!g.getAttribute('color');
      g.computeBoundingBox();
      entry.box = [g.boundingBox.min.x, g.boundingBox.min.y, g.boundingBox.min.z, g.boundingBox.max.x, g.boundingBox.max.y, g.boundingBox.max.z];
    }
    window.__views.push(entry);
    return fn ? fn.apply(this, arguments) : undefined;
  };
  const watchView = (view) => new Proxy(view, {
    set(target, key, value) {
      target[key] = key === 'addCSGObject' && typeof value === 'function' ? record(value) : value;
      return true;
    }
  });
  const V = window.VEXA3D = window.VEXA3D || {};
  let view = watchView({ addCSGObject: record(null) });
  Object.defineProperty(V, 'threem', {
    configurable: true,
    enumerable: true,
    get: () => view,
    set: (v) => {
      if (v === view) return;
      const target = v || {};
      if (typeof target.addCSGObject === 'function') target.addCSGObject = record(target.addCSGObject);
      view = watchView(target);
    }
  });

  document.addEventListener('DOMContentLoaded', () => {
    if (!V.async || typeof V.async.generate !== 'function') {
      const q = { inFlight: new Set(), pending: new Map() };
      const dispatch = (file, vid, res) => {
        q.inFlight.add(vid);
        try {
          V.async.generate(file, vid, 'threem', res || 32);
        } catch (e) {
          q.notifyDone(vid);
        }
      };
      q.notifyDone = (vid) => {
        if (!q.inFlight.has(vid) && !q.pending.has(vid)) return;
        q.inFlight.delete(vid);
        const p = q.pending.get(vid);
        if (p) {
          q.pending.delete(vid);
          dispatch(p.file, vid, p.resolution);
        }
      };
      V.async = {
        viewQueue: q,
        requestView(file, vid, res) {
          if (q.inFlight.has(vid) || q.pending.has(vid)) q.pending.set(vid, { file, resolution: res || 32 });
          else dispatch(file, vid, res);
        },
        generate(file, vid, aim) {
          if (!aim || aim === 'threem') setTimeout(() => q.notifyDone(vid), 0);
        },
        generateCAGs(file, vids, res, cb) { if (typeof cb === 'function') cb([]); },
        generateStlBuffers(file, vids, res, progress, done) { if (typeof done === 'function') done([]); }
      };
    }
    // Every call that reaches the built-in back end (before the bridge, or
    // as its fallback) is written down.
    // When the bridge has already taken over, its kept function is the one.
    const bridge = V.manivexa && V.manivexa.bridge;
    const owner = bridge && bridge.kept ? bridge.kept : V.async;
    const builtIn = owner.generate;
    owner.generate = function (file, vid, aim) {
      window.__builtIn.push({ vid, aim });
      return builtIn.apply(this, arguments);
    };
  }, { once: true });
}

// Opens the page with the stand-in. options.tool: path of the engine tool
// (null: missing); options.breakRuns(op): when true, the run's request is
// sent to the real tool unreadable, so the tool itself fails;
// options.onRun(op, payload) sees every request as the page sent it.
async function openWithTool(env, options) {
  const opts = options || {};
  const tool = opts.tool === undefined ? TOOL : opts.tool;
  const page = await env.context.newPage();
  await page.exposeBinding('__manivexaTool', async (source, op, payload) => {
    if (opts.onRun) opts.onRun(op, payload);
    const broken = opts.breakRuns && op !== 'probe' && opts.breakRuns(op);
    return runTool(tool, op, broken ? '{"jsonStr":' : payload);
  });
  await page.addInitScript(pageSide);
  if (opts.setup) await opts.setup(page);
  await page.goto(env.url + (opts.hash || ''));
  await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1);
  return page;
}

module.exports = { TOOL, runTool, openWithTool };
