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
    // 0: every hole is closed, however large (a scan's open base)
    repairMaxHoleEdges: 0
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
    if (msg.type === 'progress') {
      var p = waiting[msg.requestId];
      if (p && p.onProgress) p.onProgress(msg);
      return;
    }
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

  function send(method, params, buffer, onProgress) {
    var id = nextId++;
    return {
      id: id,
      promise: new Promise(function (resolve, reject) {
        waiting[id] = { resolve: resolve, reject: reject, onProgress: onProgress };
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

  function call(method, params, buffer, onProgress) {
    if (!worker) return Promise.reject(new Error('meshfix worker terminated'));
    return send(method, params, buffer, onProgress).promise;
  }

  function isCount(v) { return typeof v === 'number' && isFinite(v); }

  function isArrayBuffer(v) { return Object.prototype.toString.call(v) === '[object ArrayBuffer]'; }

  // The steps of one reduction in order, with their rough share of its time.
  var STEP_WEIGHTS = [['load', 4], ['analyze', 8], ['decimate', 56], ['weld', 4], ['removeDegenerates', 3],
    ['splitVertices', 5], ['fillHoles', 4], ['fixNormals', 4], ['export', 12]];
  var STEP_TOTAL = STEP_WEIGHTS.reduce(function (sum, w) { return sum + w[1]; }, 0);

  // The share (0..1) of the whole reduction at a step's own share.
  S.progressShare = function (step, share) {
    var before = 0;
    for (var i = 0; i < STEP_WEIGHTS.length; i++) {
      if (STEP_WEIGHTS[i][0] === step) {
        var s = isCount(share) ? Math.max(0, Math.min(1, share)) : 0;
        return (before + s * STEP_WEIGHTS[i][1]) / STEP_TOTAL;
      }
      before += STEP_WEIGHTS[i][1];
    }
    return null;
  };

  // The engine's words for a mesh it cannot make a solid of.
  function notSolidText(check) {
    if (isCount(check.crossingFaces) && check.crossingFaces > 0) {
      return 'self-intersecting: ' + (check.crossingCapped ? 'at least ' : '') + check.crossingFaces +
        ' crossing faces, numVert=' + check.numVert + ', numTri=' + check.numTri;
    }
    return 'Manifold status=' + check.status + ' (' + check.statusName + '), numVert=' + check.numVert +
      ', numTri=' + check.numTri;
  }

  // The same in words for the attachment's row and its object: the import is known to be
  // no solid, so the engine is not asked to build it.
  S.problemWords = function (check) {
    if (!check) return null;
    var parts = [];
    var count = function (n, one, many) { if (isCount(n) && n > 0) parts.push(n + ' ' + (n === 1 ? one : many)); };
    count(check.nonFiniteTriangles, 'Dreieck mit ungültigen Ecken', 'Dreiecke mit ungültigen Ecken');
    count(check.outOfRangeVertices, 'Ecke weiter als 21474,83647 mm vom Ursprung', 'Ecken weiter als 21474,83647 mm vom Ursprung');
    count(check.unpairedEdges, 'offene Kante', 'offene Kanten');
    count(check.repeatedEdges, 'Kante mit zu vielen Flächen', 'Kanten mit zu vielen Flächen');
    count(check.collapsedTriangles, 'Dreieck ohne Fläche', 'Dreiecke ohne Fläche');
    if (isCount(check.crossingFaces) && check.crossingFaces > 0) {
      parts.push((check.crossingCapped ? 'mindestens ' : '') + check.crossingFaces + ' Flächen, die einander schneiden');
    }
    return 'Kein geschlossener Körper' + (parts.length ? ' (' + parts.join(', ') + ')' : '') + ', wird nicht gebaut';
  };

  function unchanged(reason) { return { changed: false, problem: reason || null }; }

  // After "load": the mesh of the held bytes, checked as the engine will read it; large
  // ones decimated; repaired when large or when the engine would not make a solid of it.
  // Rejects with `solidBefore`: whether the engine makes a solid of the import as it came
  // (null: not known). A large mesh is reduced whatever that check says, so it is checked
  // only when the reduction fails, after `reload()` has loaded the import again.
  function reduce(info, large, report, reload) {
    var c = S.config;
    var loaded;
    var solidBefore = null;
    var checkBefore = null;
    var decimated = null;
    var repaired;
    var tell = function (msg) { report(msg.step, msg.share); };
    return call('analyze', { format: 'stl', held: true }, null, tell).then(function (stats) {
      loaded = stats || {};
      if (loaded.skippedNonFinite > 0) {
        root.console.warn('STL Binary: ' + loaded.skippedNonFinite + ' Dreiecke mit NaN uebersprungen (erstes: #' +
          loaded.firstNonFinite + ')');
      }
      return large ? null : call('checkSolid', {});
    }).then(function (check) {
      if (!large) {
        solidBefore = !!(check && check.solid);
        checkBefore = check || null;
        if (solidBefore) return 'solid';
        return null;
      }
      return call('decimate', {
        targetFaces: c.pmpTargetFaces, aspectRatio: c.pmpAspectRatio,
        normalDeviation: c.pmpNormalDeviation, hausdorffError: c.pmpHausdorffError
      }, null, tell);
    }).then(function (d) {
      if (d === 'solid') return 'solid';
      if (large) {
        if (!d || !isCount(d.facesAfter)) throw new Error('meshfix decimate returned invalid result');
        decimated = d;
      }
      return call('repair', { weldEpsilon: c.repairWeldEpsilon, minArea: c.repairMinArea, maxHoleEdges: c.repairMaxHoleEdges }, null, tell);
    }).then(function (r) {
      if (r === 'solid') return 'solid';
      if (!r || !isCount(r.facesAfter)) throw new Error('meshfix repair returned invalid result');
      if (r.facesAfter === 0) throw new Error('meshfix produced empty mesh');
      repaired = r;
      return call('exportMesh', { format: 'stl', encoding: 'base64' }, null, tell);
    }).then(function (out) {
      if (out === 'solid') return null;
      if (!out || !isArrayBuffer(out.buffer) || out.buffer.byteLength === 0) {
        throw new Error('meshfix exportMesh returned empty');
      }
      var before = decimated || { verticesBefore: loaded.vertices, facesBefore: info.triangles };
      var made = {
        base64: out.buffer,
        result: {
          decimate: decimated,
          repair: repaired,
          skippedNonFinite: loaded.skippedNonFinite || 0,
          verticesBefore: before.verticesBefore,
          verticesAfter: repaired.verticesAfter,
          facesBefore: before.facesBefore,
          facesAfter: repaired.facesAfter
        }
      };
      if (repaired.check && repaired.check.solid === true) return made;
      var open = new Error(notSolidText(repaired.check || { status: 2, statusName: 'NotManifold' }));
      // No solid either way: the reduced mesh costs every later build far less than the import.
      open.kept = large ? made : null;
      open.checkAfter = repaired.check || null;
      throw open;
    }).then(null, function (e) {
      var err = e instanceof Error ? e : new Error(messageOf(e));
      var checked = !large || !reload ? Promise.resolve(checkBefore) : ensureWorker().then(reload).then(function () {
        return call('analyze', { format: 'stl', held: true });
      }).then(function () {
        return call('checkSolid', {});
      }).then(function (check) {
        solidBefore = !!(check && check.solid);
        return check || null;
      }, function () { return null; });
      return checked.then(function (check) {
        err.solidBefore = solidBefore;
        err.checkBefore = check;
        err.kept = e && e.kept || null;
        err.checkAfter = e && e.checkAfter || null;
        throw err;
      });
    });
  }

  // The worker holds one current mesh: reductions take turns.
  var turn = Promise.resolve();
  function inTurn(work) {
    var run = turn.then(work);
    turn = run.then(function () {}, function () {});
    return run;
  }

  // Base64 text as the bytes of its characters, in slices, one task each, so that a file
  // of many megabytes never holds up the page's drawing.
  var SLICE = 1 << 20;

  function later(fn) { root.setTimeout(fn, 0); }

  function textBytes(text) {
    return new Promise(function (resolve, reject) {
      var out = new Uint8Array(text.length);
      var encoder = typeof root.TextEncoder === 'function' ? new root.TextEncoder() : null;
      var at = 0;
      (function step() {
        try {
          var end = Math.min(text.length, at + SLICE);
          if (encoder) {
            encoder.encodeInto(text.substring(at, end), out.subarray(at, end));
          } else {
            for (var i = at; i < end; i++) out[i] = text.charCodeAt(i) & 0xff;
          }
          at = end;
        } catch (e) {
          reject(e);
          return;
        }
        if (at < text.length) later(step);
        else resolve(out);
      })();
    });
  }

  // Hands the STL to the worker's "load": its own bytes when the page has them (a copy,
  // moved to the worker; the page's stay as they are), else the base64 text as bytes.
  function load(bytes, text, report) {
    var given = bytes ? Promise.resolve({ encoding: 'binary', bytes: bytes.slice() })
      : textBytes(text).then(function (ascii) { return { encoding: 'base64', bytes: ascii }; });
    return given.then(function (g) {
      return call('load', { encoding: g.encoding }, g.bytes.buffer, function (m) { report(m.step, m.share); });
    });
  }

  S.minifyAndRepair = function (bytes, onProgress) {
    var data = S._bytesOf(bytes);
    var report = typeof onProgress === 'function' ? onProgress : function () {};
    return inTurn(function () {
      var info;
      var reload = function () { return load(data, null, report); };
      return ensureWorker().then(reload).then(function (i) {
        info = i;
        return reduce(info, true, report, reload);
      }).then(function (out) {
        return { buf: V.utils.base64ToBytes(new Uint8Array(out.base64)), result: out.result };
      });
    });
  };

  // --- the attachment hook -----------------------------------------------------------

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
      // null: a mesh small enough was only repaired
      decimate: d ? {
        verticesBefore: d.verticesBefore, verticesAfter: d.verticesAfter,
        facesBefore: d.facesBefore, facesAfter: d.facesAfter,
        reachedTarget: !!d.reachedTarget,
        aspectRatio: c.pmpAspectRatio, normalDeviation: c.pmpNormalDeviation, hausdorffError: c.pmpHausdorffError
      } : null,
      repair: {
        engine: 'meshfix-wasm', version: MODULE_VERSION, applied: true,
        weld: r.weld, removeDegenerates: r.removeDegenerates === undefined ? null : r.removeDegenerates,
        splitVertices: r.splitVertices, fillHoles: r.fillHoles, fixNormals: r.fixNormals,
        facesBefore: d ? d.facesAfter : r.facesBefore, facesAfter: r.facesAfter
      }
    };
  }

  // An import the engine will not make a solid of keeps its content (a large one the reduced
  // mesh) and says why in words; the attachments panel and the object show it, and the
  // engine is not given it to build.
  function noteProblem(attachment, text) {
    attachment._stlproblem = text;
  }

  // options: `triLimit`, and `onProgress(step, stepShare, share)` with the step's name and
  // share and the whole reduction's share, each 0..1.
  S.prepareAttachment = function (attachment, options) {
    var c = S.config;
    var limit = options && typeof options.triLimit === 'number' && options.triLimit > 0 ? options.triLimit : c.triLimit;
    var onProgress = options && typeof options.onProgress === 'function' ? options.onProgress : null;
    if (!attachment || attachment.filetype !== 'model/stl' || typeof attachment.content !== 'string' ||
        attachment.content.length === 0) {
      return Promise.resolve(attachment);
    }
    var report = function (step, share) {
      if (!onProgress) return;
      try {
        onProgress(step, share, S.progressShare(step, share));
      } catch (e) { /* a display's fault must not stop the import */ }
    };
    var content = attachment.content;
    var bytes = typeof V.utils.contentBytes === 'function' ? V.utils.contentBytes(attachment) : null;
    var reload = function () { return load(bytes, content, report); };
    var info;
    var large;
    return inTurn(function () {
      return ensureWorker().then(function () {
        return reload().then(function (i) {
          info = i || {};
          if (!isCount(info.triangles)) throw new Error('meshfix load returned invalid result');
          if (!info.complete) {
            return unchanged('REJECTED: binary size mismatch (' + info.bytes + ' < ' + (84 + 50 * info.triangles) +
              ' expected for ' + info.triangles + ' tris)');
          }
          large = content.length > c.sizeLimit && info.triangles > limit;
          return reduce(info, large, report, reload).then(function (out) {
            return out ? { changed: true, out: out } : unchanged();
          }, function (e) {
            // Said on the attachment only when the engine cannot read the import either.
            if (e.solidBefore === false && e.kept) {
              root.console.warn(TAG + ' PMP repair: kein geschlossener Körper, das verkleinerte STL bleibt:', messageOf(e));
              return { changed: true, out: e.kept, problem: S.problemWords(e.checkAfter) };
            }
            root.console.warn(TAG + ' PMP pipeline fehlgeschlagen, STL unveraendert:', messageOf(e));
            if (e.solidBefore !== false) return unchanged();
            return unchanged(S.problemWords(e.checkBefore) || messageOf(e));
          });
        }, function (e) {
          root.console.warn(TAG + ' preprocess fehlgeschlagen, STL unveraendert:', messageOf(e));
          return unchanged();
        });
      }, function (e) {
        // Without the mesh module the import goes on as it came.
        root.console.warn(TAG + ' PMP pipeline fehlgeschlagen, STL unveraendert:', messageOf(e));
        return unchanged();
      });
    }).then(function (done) {
      if (!done.changed) return done;
      return V.utils.asciiText(new Uint8Array(done.out.base64)).then(function (text) {
        done.text = text;
        return done;
      }, function (e) {
        root.console.warn(TAG + ' encode fehlgeschlagen, STL unveraendert:', messageOf(e));
        return unchanged();
      });
    }).then(function (done) {
      if (!done.changed) {
        if (done.problem) noteProblem(attachment, done.problem);
        return attachment;
      }
      var out = done.out;
      var text = done.text;
      var rec = reductionRecord(content.length, text.length, out.result);
      attachment.content = text;
      attachment._stlminify = rec;
      if (done.problem) noteProblem(attachment, done.problem);
      else delete attachment._stlproblem;
      if (rec.decimate) {
        root.console.log(TAG + ' PMP decimate+repair: ' + rec.decimate.facesBefore + ' -> ' + rec.decimate.facesAfter +
          ' (Ziel ' + c.pmpTargetFaces + ', reached=' + rec.decimate.reachedTarget + ') -> ' + rec.repair.facesAfter +
          ' faces (' + Math.round(content.length / 1024) + ' -> ' + Math.round(text.length / 1024) + ' KB base64) [' +
          MODULE_ENGINE + ']');
      } else {
        root.console.log(TAG + ' repair: ' + rec.before + ' -> ' + rec.after + ' faces [' + MODULE_ENGINE + ']');
      }
      return attachment;
    }, function (e) {
      root.console.warn(TAG + ' PMP pipeline fehlgeschlagen, STL unveraendert:', messageOf(e));
      return attachment;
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
