/* import_STLminify: large STL imports are decimated and repaired in the mesh worker
   before they are stored, so that every later build reads a mesh of about 100000
   triangles. Hooks into the attachment path as VEXA3D.prepareStlAttachment. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var S = V.stlMinify = V.stlMinify || {};
  var addons = root.VEXA3Daddons = root.VEXA3Daddons || {};

  var VERSION = '2.0.0';
  var MODULE_ENGINE = 'meshfix-wasm-pmp';
  var MODULE_VERSION = '0.3.1';
  var WORKER_URL = './addons/import_STLminify/vendor/meshfix-wasm/worker.js';
  var TAG = '[import_STLminify]';

  S.version = VERSION;
  S.config = {
    sizeLimit: 3145728,
    triLimit: 200000,
    pmpTargetFaces: 100000,
    pmpAspectRatio: 0.1,
    pmpNormalDeviation: 15,
    pmpHausdorffError: 0.1,
    repairWeldEpsilon: 1e-6,
    repairMinArea: 1e-10,
    repairMaxHoleEdges: 100
  };

  var entry = addons.import_STLminify = addons.import_STLminify || {};
  entry.status = 'loading';
  entry.version = VERSION;
  entry.api = S;

  // --- the mesh worker -------------------------------------------------------------

  var worker = null;
  var started = null;   // promise of the answer to "init"
  var initId = 0;
  var nextId = 1;       // one counter for every request of the page
  var waiting = {};

  // The start gets the worker's own error, every other waiting request the end.
  function rejectAll(startId, startMessage) {
    var ids = Object.keys(waiting);
    var all = waiting;
    waiting = {};
    ids.forEach(function (id) {
      all[id].reject(new Error(Number(id) === startId ? startMessage : 'meshfix worker terminated'));
    });
  }

  function stopWorker() {
    if (worker) {
      try { worker.terminate(); } catch (e) { /* gone already */ }
    }
    worker = null;
    started = null;
    initId = 0;
  }

  function onAnswer(event) {
    var msg = event.data || {};
    if (msg.type === 'progress') return;
    var w = waiting[msg.id];
    if (!w) return;
    delete waiting[msg.id];
    if (msg.error) w.reject(new Error(msg.error.message || 'meshfix error'));
    else w.resolve(msg.result);
  }

  function onCrash(event) {
    var text = event && event.message ? event.message : 'unknown';
    var startId = initId;
    stopWorker();
    rejectAll(startId, 'meshfix-worker error: ' + text);
  }

  function send(method, params, buffer) {
    var id = nextId++;
    return {
      id: id,
      promise: new Promise(function (resolve, reject) {
        waiting[id] = { resolve: resolve, reject: reject };
        var msg = { id: id, method: method, params: params || {} };
        if (buffer) {
          msg.buffer = buffer;
          worker.postMessage(msg, [buffer]);
        } else {
          worker.postMessage(msg);
        }
      })
    };
  }

  function ensureWorker() {
    if (started) return started;
    try {
      worker = new root.Worker(WORKER_URL);
    } catch (e) {
      worker = null;
      return Promise.reject(e);
    }
    worker.onmessage = onAnswer;
    worker.onerror = onCrash;
    var init = send('init', { coreUrl: 'meshfix-core.js', wasmUrl: 'meshfix-core.wasm' });
    initId = init.id;
    started = init.promise.then(function (r) {
      initId = 0;
      return r;
    }, function (e) {
      // The next reduction starts afresh.
      stopWorker();
      throw e;
    });
    return started;
  }

  function call(method, params, buffer) {
    if (!worker) return Promise.reject(new Error('meshfix worker terminated'));
    return send(method, params, buffer).promise;
  }

  function isCount(v) { return typeof v === 'number' && isFinite(v); }

  function isArrayBuffer(v) { return Object.prototype.toString.call(v) === '[object ArrayBuffer]'; }

  function reduce(bytes) {
    var c = S.config;
    var copy = S._bytesOf(bytes).slice().buffer;
    var decimated;
    var repaired;
    return ensureWorker().then(function () {
      return call('analyze', { format: 'stl' }, copy);
    }).then(function () {
      return call('decimate', {
        targetFaces: c.pmpTargetFaces, aspectRatio: c.pmpAspectRatio,
        normalDeviation: c.pmpNormalDeviation, hausdorffError: c.pmpHausdorffError
      });
    }).then(function (d) {
      if (!d || !isCount(d.facesAfter)) throw new Error('meshfix decimate returned invalid result');
      decimated = d;
      return call('repair', { weldEpsilon: c.repairWeldEpsilon, minArea: c.repairMinArea, maxHoleEdges: c.repairMaxHoleEdges });
    }).then(function (r) {
      if (!r || !isCount(r.facesAfter)) throw new Error('meshfix repair returned invalid result');
      if (r.facesAfter === 0) throw new Error('meshfix produced empty mesh');
      repaired = r;
      return call('exportMesh', { format: 'stl' });
    }).then(function (out) {
      if (!out || !isArrayBuffer(out.buffer) || out.buffer.byteLength === 0) {
        throw new Error('meshfix exportMesh returned empty');
      }
      return {
        buf: new Uint8Array(out.buffer),
        result: {
          decimate: decimated,
          repair: repaired,
          verticesBefore: decimated.verticesBefore,
          verticesAfter: repaired.verticesAfter,
          facesBefore: decimated.facesBefore,
          facesAfter: repaired.facesAfter
        }
      };
    });
  }

  // The worker holds one current mesh: reductions take turns.
  var turn = Promise.resolve();

  S.minifyAndRepair = function (bytes) {
    var run = turn.then(function () { return reduce(bytes); });
    turn = run.then(function () {}, function () {});
    return run;
  };

  // --- the attachment hook -----------------------------------------------------------

  function decodeBase64(text) {
    var binary = root.atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // In blocks, so that no argument list grows with the file.
  function encodeBase64(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 32768) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)));
    }
    return root.btoa(parts.join(''));
  }

  function messageOf(e) { return e && e.message ? e.message : String(e); }

  function reductionRecord(before, after, result) {
    var c = S.config;
    var d = result.decimate;
    var r = result.repair;
    return {
      reduced: true,
      before: result.facesBefore,
      after: result.facesAfter,
      sizeBefore: before,
      sizeAfter: after,
      engine: MODULE_ENGINE,
      version: MODULE_VERSION,
      decimate: {
        verticesBefore: d.verticesBefore, verticesAfter: d.verticesAfter,
        facesBefore: d.facesBefore, facesAfter: d.facesAfter,
        reachedTarget: !!d.reachedTarget,
        aspectRatio: c.pmpAspectRatio, normalDeviation: c.pmpNormalDeviation, hausdorffError: c.pmpHausdorffError
      },
      repair: {
        engine: 'meshfix-wasm', version: MODULE_VERSION, applied: true,
        weld: r.weld, removeDegenerates: r.removeDegenerates === undefined ? null : r.removeDegenerates,
        splitVertices: r.splitVertices, fillHoles: r.fillHoles, fixNormals: r.fixNormals,
        facesBefore: d.facesAfter, facesAfter: r.facesAfter
      }
    };
  }

  S.prepareAttachment = function (attachment, options) {
    return new Promise(function (resolve) {
      var c = S.config;
      var limit = options && typeof options.triLimit === 'number' && options.triLimit > 0 ? options.triLimit : c.triLimit;
      if (!attachment || attachment.filetype !== 'model/stl' || typeof attachment.content !== 'string' ||
          attachment.content.length <= c.sizeLimit) {
        resolve(attachment);
        return;
      }
      var bytes;
      var count;
      try {
        bytes = decodeBase64(attachment.content);
        count = S.countSTLTriangles(bytes);
        // A head that promises more triangles than the file holds is left to the STL
        // reader, which refuses it; nothing is allocated for it here.
        if (S._isBinary(bytes) && 84 + 50 * count > bytes.length) {
          throw new Error('binary STL declares ' + count + ' triangles but has only ' + bytes.length + ' bytes');
        }
      } catch (e) {
        root.console.warn(TAG + ' preprocess fehlgeschlagen, STL unveraendert:', messageOf(e));
        resolve(attachment);
        return;
      }
      if (!(count > limit)) {
        resolve(attachment);
        return;
      }
      S.minifyAndRepair(bytes).then(function (out) {
        var content;
        try {
          content = encodeBase64(out.buf);
        } catch (e) {
          root.console.warn(TAG + ' encode fehlgeschlagen, STL unveraendert:', messageOf(e));
          resolve(attachment);
          return;
        }
        var sizeBefore = attachment.content.length;
        var rec = reductionRecord(sizeBefore, content.length, out.result);
        attachment.content = content;
        attachment._stlminify = rec;
        root.console.log(TAG + ' PMP decimate+repair: ' + rec.decimate.facesBefore + ' -> ' + rec.decimate.facesAfter +
          ' (Ziel ' + c.pmpTargetFaces + ', reached=' + rec.decimate.reachedTarget + ') -> ' + rec.repair.facesAfter +
          ' faces (' + Math.round(sizeBefore / 1024) + ' -> ' + Math.round(content.length / 1024) + ' KB base64) [' +
          MODULE_ENGINE + ']');
        resolve(attachment);
      }, function (e) {
        root.console.warn(TAG + ' PMP pipeline fehlgeschlagen, STL unveraendert:', messageOf(e));
        resolve(attachment);
      });
    });
  };
  S.prepareAttachment._stlMinifyWrapped = true;

  // --- installation ------------------------------------------------------------------

  function install() {
    if (!(V.prepareStlAttachment && V.prepareStlAttachment._stlMinifyWrapped)) V.prepareStlAttachment = S.prepareAttachment;
    entry.status = 'ready';
    root.console.log('import_STLminify ready (v' + VERSION + '): PMP-Decimate+Repair im Worker (meshfix-wasm)');
  }

  if (typeof V.prepareStlAttachment === 'function') {
    install();
  } else {
    var polls = 0;
    var timer = root.setInterval(function () {
      if (typeof V.prepareStlAttachment === 'function') {
        root.clearInterval(timer);
        install();
      } else if (++polls >= 200) {
        root.clearInterval(timer);
        entry.status = 'standalone';
        root.console.log('import_STLminify standalone (v' + VERSION + '): Kern ohne VEXA3D-Hook');
      }
    }, 50);
  }
})(typeof self !== 'undefined' ? self : this);
