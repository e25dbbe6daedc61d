/* The engine bridge add-on: asks the shell whether the engine tool answers
   and, if so, lets it build every solid of the page in place of the
   built-in evaluator, which stays behind as the fallback of every call. */
(function (root) {
  'use strict';
  var registry = root.VEXA3Daddons = root.VEXA3Daddons || {};
  var entry = registry.CSG_manivexainapp = {
    status: 'loading',
    version: '0.1.5',
    native: false,
    vexamanifold: null,
    worker: null,
    Module: null
  };

  var V = root.VEXA3D = root.VEXA3D || {};
  var M = V.manivexa = V.manivexa || {};
  var B = M.bridge = M.bridge || {};
  var TAG = '[CSG_manivexainapp] ';

  B.POLL_MS = 50;
  B.MAX_POLLS = 600;
  // The start document may come from a slow fetch or from the shell: wait
  // for it much longer than for the page's own scripts.
  B.MAX_DOCUMENT_POLLS = 6000;

  function log(kind) {
    var c = root.console;
    var args = Array.prototype.slice.call(arguments, 1);
    if (c && typeof c[kind] === 'function') c[kind].apply(c, args);
  }

  // Polls until test() holds or the polls run out; resolves either way.
  function poll(test, limit) {
    var n = 0;
    return new Promise(function (resolve) {
      (function again() {
        var value = test();
        if (value || n++ >= (limit || B.MAX_POLLS)) resolve(value);
        else root.setTimeout(again, B.POLL_MS);
      })();
    });
  }

  function coreReady() {
    return !!(V.async && typeof V.async.generate === 'function' && root.THREE);
  }

  function checkCore() {
    if (!V.async || typeof V.async.generate !== 'function') throw new Error('VEXA3D nicht initialisiert');
    if (!root.THREE) throw new Error('THREE.js nicht verfuegbar');
  }

  // The document of the tab the page shows, once it is in the store.
  B.activeDocument = function () {
    var d = root.document;
    var node = d && typeof d.querySelector === 'function' ? d.querySelector('[data-vexa3d-tab]') : null;
    if (!node || typeof V.get !== 'function' || !V.utils || typeof V.utils.getTabFromCtx !== 'function') return null;
    var tab = V.utils.getTabFromCtx(V.get(node));
    return tab && tab.file && typeof tab.file === 'object' ? tab.file : null;
  };

  function buildable(doc) {
    return (Array.isArray(doc.objects) ? doc.objects : []).filter(function (o) {
      return o && o.visible !== false && o.type !== 'parameter' && typeof o.vid === 'string' && o.vid !== '';
    });
  }

  B.FRAME_LIMIT_MS = 8000;

  // The start view frames the first build's solids once all of them are
  // there (one camera flight, not one per early mesh), or after
  // FRAME_LIMIT_MS when some never report back.
  function frameWhenBuilt(list) {
    var view = V.threem;
    if (!view || typeof view.scheduleAutoFit !== 'function' || !list.length) return;
    var waiting = new Set(list.map(function (o) { return o.vid; }));
    var timer = null;
    var frame = function () {
      if (!waiting) return;
      waiting = null;
      root.clearTimeout(timer);
      M.results.onViewDone = null;
      view.scheduleAutoFit();
    };
    M.results.onViewDone = function (vid) {
      if (!waiting) return;
      waiting.delete(vid);
      if (!waiting.size) frame();
    };
    timer = root.setTimeout(frame, B.FRAME_LIMIT_MS);
  }

  // Builds every shown object of the active tab once, as soon as both the
  // back end is decided and the start document is loaded.
  function firstBuild(installed) {
    return poll(function () { return B.activeDocument(); }, B.MAX_DOCUMENT_POLLS).then(function (doc) {
      if (!doc) return 0;
      // A page without its 3D view has nowhere to show the meshes.
      if (!V.threem || typeof V.threem.addCSGObject !== 'function') {
        log('warn', TAG + 'VEXA3D.threem.addCSGObject nicht verfuegbar');
        return 0;
      }
      var list = buildable(doc);
      // The built-in back end releases its views itself: its meshes keep the
      // view's own auto-fit waiting instead.
      if (installed) frameWhenBuilt(list);
      else if (typeof V.threem.scheduleAutoFit === 'function') V.threem.scheduleAutoFit();
      list.forEach(function (o) {
        try {
          V.async.generate(doc, o.vid, 'threem', 32);
        } catch (e) {
          if (installed) log('error', TAG + 'regenerate ' + o.vid + ' failed:', e);
        }
      });
      if (!installed) return list.length;
      if (V.editor2d && typeof V.editor2d.refresh === 'function') V.editor2d.refresh(doc);
      var preview = V.panel && V.panel.preview;
      if (preview && preview.isActive && typeof preview.generatePreview === 'function') preview.generatePreview();
      if (list.length) log('info', TAG + 'regeneriere ' + list.length + ' Objekte im aktiven Tab mit Manifold-Engine');
      return list.length;
    });
  }

  // kind "native", or "wasm" with the loaded engine module.
  B.install = function (kind, module) {
    var A = V.async;
    if (kind === 'native') entry.native = true;
    else entry.Module = module;
    entry.status = 'ready';
    var kept = { generate: A.generate, generateCAGs: A.generateCAGs, generateStlBuffers: A.generateStlBuffers };
    B.kept = kept;
    var isReady = function () { return entry.status === 'ready'; };
    var backEnd = kind === 'native' ? M.native.createBackEnd(kept, isReady) : M.wasm.createBackEnd(module, kept, isReady);
    A.generate = backEnd.generate;
    A.generateCAGs = backEnd.generateCAGs;
    A.generateStlBuffers = backEnd.generateStlBuffers;
    // Views still with the built-in evaluator are asked again of the engine
    // by the first build; their answers would only show the design twice.
    if (A.viewQueue && typeof A.viewQueue.clear === 'function') A.viewQueue.clear();
    B.firstBuild = firstBuild(true);
    log('info', TAG + (kind === 'native'
      ? 'aktiv (native Subprozess-Engine, ersetzt csg.js-Worker).'
      : 'aktiv (Manifold-Engine im Web Worker, ersetzt csg.js-Worker).'));
  };

  // The engine on the page's thread, then its worker; installed once the
  // page core is there.
  B.loadWebAssembly = function () {
    // The worker loads its own engine at the same time as the page's
    // thread: the first drawing waits for whichever is later, not for both
    // one after the other.
    M.wasm.startWorker();
    return Promise.resolve().then(M.wasm.load).catch(function (e) {
      M.wasm.stopWorker();
      throw e;
    }).then(function (module) {
      return poll(coreReady).then(function () {
        checkCore();
        B.install('wasm', module);
        return true;
      });
    });
  };

  function fail(err) {
    entry.status = 'failed';
    M.results.showBanner(err && err.message ? err.message : String(err));
    log('error', TAG + 'konnte nicht geladen werden:', err);
    B.firstBuild = firstBuild(false);
  }

  B.start = function () {
    var core = root.__WEMBRA__ && root.__WEMBRA__.core;
    var probe = core && typeof core.invoke === 'function'
      ? Promise.resolve().then(function () { return core.invoke('manivexa_probe'); }).then(M.native.parseReply).then(function (answer) {
        if (!answer || answer.ok !== true) {
          log('info', TAG + 'probe ohne ok - WASM-Fallback.');
          return false;
        }
        return poll(coreReady).then(function () {
          checkCore();
          B.install('native');
          return true;
        });
      }).catch(function (e) {
        log('warn', TAG + 'nativer Pfad nicht verfuegbar (' + M.native.errorText(e) + ') - WASM-Fallback.');
        return false;
      })
      : Promise.resolve(false);
    B.started = probe.then(function (installed) {
      if (installed) return true;
      return B.loadWebAssembly().catch(function (e) { fail(e); return false; });
    });
    return B.started;
  };

  root.setTimeout(function () { B.start(); }, 0);
})(typeof self !== 'undefined' ? self : this);
