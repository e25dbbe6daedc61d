/* The WebAssembly back end: the engine compiled to WebAssembly, once on the
   page's thread (exports, STL buffer lists, 2D sections) and once in the
   engine worker (view builds). */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var M = V.manivexa = V.manivexa || {};
  var X = M.wasm = M.wasm || {};
  var TAG = '[CSG_manivexainapp] ';

  X.FOLDER = './addons/CSG_manivexainapp';

  function entry() {
    return root.VEXA3Daddons.CSG_manivexainapp;
  }

  function log(kind) {
    var c = root.console;
    if (c && typeof c[kind] === 'function') c[kind].apply(c, Array.prototype.slice.call(arguments, 1));
  }

  // Absolute address of a file of the add-on's js/ folder, with the version query.
  X.address = function (file) {
    var base = root.location && root.location.href ? root.location.href : undefined;
    return new URL(X.FOLDER + '/js/' + file + '?v=' + entry().version, base).href;
  };

  var loading = null;

  // The page-thread engine module, loaded once; later calls share the load.
  X.engineUrls = function () {
    if (!X.urls) X.urls = { urlJs: X.address('manivexa.js'), urlWasm: X.address('manivexa.wasm') };
    return X.urls;
  };

  X.load = function () {
    if (loading) return loading;
    loading = Promise.resolve().then(function () {
      var urls = X.engineUrls();
      return M.engineWorker.loadEngine(root, urls.urlJs, urls.urlWasm);
    }).then(function (module) {
      return import(X.address('vexamanifold.js')).then(function (helpers) {
        entry().vexamanifold = helpers;
        return module;
      });
    });
    return loading;
  };

  // Replies of the engine worker wait here under their build id.
  var nextId = 1;
  var waiting = Object.create(null);
  // id -> { vid, aim, worker } of the builds posted and not answered.
  var posted = Object.create(null);

  function onWorkerMessage(ev) {
    var msg = ev && ev.data;
    if (!msg || typeof msg !== 'object') return;
    if (msg.op === 'init-error') {
      log('warn', TAG + 'worker init fehlgeschlagen, threem faellt auf sync zurueck:', msg.error);
      entry().worker = null;
    } else if (msg.op === 'build') {
      var callback = waiting[msg.id];
      if (!callback) return;
      delete waiting[msg.id];
      delete posted[msg.id];
      callback(msg);
    }
  }

  // Starts the engine worker from the inline worker script; the page-thread
  // engine serves view builds while there is none.
  X.startWorker = function () {
    var worker = null;
    // A page without workers builds its views on its own thread.
    if (typeof root.Worker !== 'function') return null;
    var urls;
    try {
      urls = X.engineUrls();
      var blob = new root.Blob([M.engineWorker.source()], { type: 'application/javascript' });
      worker = new root.Worker(root.URL.createObjectURL(blob));
    } catch (e) {
      log('warn', TAG + 'Worker konnte nicht erstellt werden, threem faellt auf sync zurueck:', e);
      entry().worker = null;
      return null;
    }
    worker.addEventListener('error', function (ev) {
      log('warn', TAG + 'worker error, threem faellt auf sync zurueck:', ev && ev.message);
      if (entry().worker === worker) entry().worker = null;
    });
    worker.addEventListener('message', onWorkerMessage);
    entry().worker = worker;
    worker.postMessage({ op: 'init', urlJs: urls.urlJs, urlWasm: urls.urlWasm, urlHelpers: X.address('vexamanifold.js') });
    return worker;
  };

  // Ends a worker that started beside a page-thread load that failed.
  X.stopWorker = function () {
    var worker = entry().worker;
    entry().worker = null;
    if (worker && typeof worker.terminate === 'function') worker.terminate();
  };

  // Posts one build (a view unless `request.aim` says otherwise); `callback`
  // gets the worker's reply exactly once.
  X.postBuild = function (worker, request, callback) {
    var id = nextId++;
    waiting[id] = callback;
    posted[id] = { vid: request.vid, aim: request.aim || 'threem', worker: worker };
    var msg = {
      op: 'build', id: id, jsonStr: request.jsonStr, vid: request.vid,
      resolution: request.resolution, wantColors: !!request.wantColors, aim: request.aim || 'threem'
    };
    if (request.parts) msg.parts = request.parts;
    if (request.name !== undefined) msg.name = request.name;
    worker.postMessage(msg);
    return id;
  };

  X.pending = function () { return Object.keys(waiting).length; };

  // A view of vid that the running worker has not answered yet: the worker
  // builds one request after the other and answers each, so the view queue
  // waits for it instead of sending the same build again.
  X.building = function (vid) {
    var worker = entry().worker;
    if (!worker) return false;
    return Object.keys(posted).some(function (id) {
      var p = posted[id];
      return p.vid === vid && p.aim === 'threem' && p.worker === worker;
    });
  };
  if (V.async && V.async.viewQueue && typeof V.async.viewQueue.holdWhile === 'function') V.async.viewQueue.holdWhile(X.building);

  // The page-thread pipeline, kept while the segment count stays the same.
  var cached = { pipeline: null, segments: 0 };
  X.pipelineFor = function (module, segments) {
    if (!cached.pipeline || cached.segments !== segments) {
      if (cached.pipeline) cached.pipeline.delete();
      cached.pipeline = null;
      var p = new module.VexaPipeline();
      p.setDefaultCircularSegments(segments);
      cached.pipeline = p;
      cached.segments = segments;
    }
    return cached.pipeline;
  };

  // Builds `vid` on the page's thread; `use` gets the solid (never an empty
  // one: null instead) and its result is returned after the solid is released.
  X.withSolid = function (module, request, use) {
    var p = X.pipelineFor(module, request.segments);
    p.setWantColors(!!request.wantColors);
    var solid = p.build(request.jsonStr, request.vid);
    try {
      return use(solid.isEmpty() ? null : solid);
    } finally {
      solid.delete();
    }
  };

  // The page's mesh record of an engine mesh.
  X.meshOf = function (meshGL, flip) {
    var vp = meshGL.vertProperties;
    return {
      numTri: Number(meshGL.numTri),
      stride: M.results.stride(meshGL.numProp, vp.length),
      vp: vp,
      tv: meshGL.triVerts,
      flip: flip === true
    };
  };

  // The mesh of a solid, copied out of the engine.
  function solidMesh(solid) {
    var m = solid.getMesh();
    var mesh = X.meshOf(m, solid.volume() < 0);
    if (typeof m.delete === 'function') m.delete();
    return mesh;
  }

  // Binary STL of a solid, after the closure check.
  function stlOf(solid) {
    return stlOfMesh(solidMesh(solid));
  }

  function stlOfMesh(mesh) {
    var helpers = entry().vexamanifold;
    if (helpers && typeof helpers.analyzeMeshClosure === 'function') {
      tellClosure(helpers.analyzeMeshClosure({ vertProperties: mesh.vp, triVerts: mesh.tv, numProp: mesh.stride }));
    }
    return M.results.stlBinary(mesh);
  }

  // The engine keeps a solid whose faces cross once rounded to floats and
  // says so on its error output: the user hears it too, as a slicer may
  // stumble on the file.
  var CROSSING = /^object (.+): its faces cross once rounded to floats \((\d+) pairs/;
  X.crossings = function (lines) {
    var found = [];
    (Array.isArray(lines) ? lines : []).forEach(function (line) {
      var m = CROSSING.exec(String(line));
      if (m) found.push({ object: m[1].replace(/^"(.*)" \(.*\)$/, '$1'), pairs: Number(m[2]) });
    });
    return found;
  };
  // `doc`: the exported design, whose names stand for vids.
  function tellCrossings(lines, doc) {
    var found = X.crossings(lines);
    if (!found.length) return;
    found.forEach(function (f) {
      var o = f.object === '_all_' ? null : M.results.findObject(doc, f.object);
      if (f.object === '_all_') f.object = M.results.documentName(doc);
      else if (o && o.name) f.object = String(o.name);
    });
    var pairs = found.reduce(function (n, f) { return n + f.pairs; }, 0);
    var text = M.results.say('messages.stlCrossing',
      'Im STL kreuzen sich Flächen ({pairs} Paare, bei {objects}); die Datei ist trotzdem gespeichert, ein Slicer kann daran scheitern.',
      { pairs: pairs, objects: found.map(function (f) { return '„' + f.object + '“'; }).join(', ') });
    if (V.async && typeof V.async.showNotice === 'function') V.async.showNotice(text);
    else log('warn', TAG + text);
  }

  function tellClosure(c) {
    if (!c) return;
    if (c.boundaryEdges || c.nonManifoldEdges) {
      M.results.showBanner('STL evtl. nicht manifold (' + c.boundaryEdges + ' offene Kanten, ' + c.nonManifoldEdges + ' T-Kanten) - Datei dennoch exportiert');
    } else if (c.degenerateTris) {
      log('warn', TAG + 'STL enthaelt ' + c.degenerateTris + ' degenerierte Dreiecke (Nullflaeche).');
    }
  }

  // The three replacements of the scheduler's back-end functions on the
  // WebAssembly engine `module`.
  X.createBackEnd = function (module, kept, isReady) {
    var R = M.results;

    function show(vid, record, object) {
      M.native.show(vid, record, object);
    }

    // An STL download: in the engine worker when it runs, so the page keeps
    // drawing and the progress line shows from the click on.
    function stl(job) {
      var prepared = job.prepared;
      var vid = job.vid;
      var name = R.downloadName(prepared.doc, vid) + '.stl';
      var progress = R.exportProgress('STL');
      var worker = entry().worker;
      if (worker) {
        X.postBuild(worker, { jsonStr: prepared.text, vid: vid, resolution: job.resolution || 64, wantColors: false, aim: 'stl' }, function (reply) {
          progress.done();
          if (typeof reply.error === 'string') {
            log('error', TAG + 'stl error:', reply.error);
            return keptAfter(job);
          }
          if (!(reply.stl instanceof ArrayBuffer) || reply.stl.byteLength <= 84) return undefined;
          try {
            tellClosure(reply.closure);
            tellCrossings(reply.lines, prepared.doc);
            R.offerDownload(reply.stl, name, 'application/sla');
          } catch (e) {
            log('error', TAG + 'stl error:', e);
          }
          return undefined;
        });
        return undefined;
      }
      R.afterPaint(function () {
        try {
          if (root.__engineLines) root.__engineLines.length = 0;
          var file = X.withSolid(module, { jsonStr: prepared.text, vid: vid, segments: job.segments, wantColors: false },
            function (solid) { return solid ? stlOf(solid) : null; });
          progress.done();
          if (file) tellCrossings(root.__engineLines, prepared.doc);
          if (file) R.offerDownload(file, name, 'application/sla');
        } catch (e) {
          progress.done();
          log('error', TAG + 'stl error:', e);
          keptAfter(job);
        }
      });
      return undefined;
    }

    function keptAfter(job) {
      try {
        job.kept();
      } catch (e) {
        log('error', TAG + 'stl error:', e);
      }
    }

    // A 3MF export in the engine worker: it sends the model XML, which the
    // page packs.
    function threemfInWorker(worker, job, list) {
      var doc = job.doc;
      var vid = job.vid;
      var multi = vid === '_all_';
      var fileName = (multi ? R.fileBase(R.documentName(doc)) : R.downloadName(job.prepared.doc, vid)) + '.3mf';
      var failText = multi ? '3MF-Multi-Object-Fehler:' : '3MF-Export fehlgeschlagen:';
      var progress = R.exportProgress('3MF');
      X.postBuild(worker, {
        jsonStr: job.prepared.text, vid: vid, resolution: job.resolution || 64, aim: '3mf',
        parts: list, name: R.documentName(doc)
      }, function (reply) {
        Promise.resolve().then(function () {
          if (typeof reply.error === 'string') throw new Error(reply.error);
          return reply.empty === true ? null : V['3mf'].packModel(reply.xml);
        }).then(function (blob) {
          progress.done();
          if (blob) R.offerDownload(blob, fileName, 'model/3mf');
        }).catch(function (e) {
          progress.done();
          log('error', TAG + failText, e);
        });
      });
      return undefined;
    }

    function threemf(job) {
      var doc = job.doc;
      var vid = job.vid;
      var prepared = job.prepared;
      var helpers = entry().vexamanifold;
      var worker = entry().worker;
      if (vid === '_all_') {
        var list = M.native.parts(doc);
        if (!list.length) return job.kept();
        if (worker) return threemfInWorker(worker, job, list);
        var all = R.exportProgress('3MF');
        R.afterPaint(function () {
          Promise.resolve().then(function () {
            return helpers.multiObject3MFBlob(module, prepared.text, list, R.documentName(doc));
          }).then(function (blob) {
            all.done();
            R.offerDownload(blob, R.fileBase(R.documentName(doc)) + '.3mf', 'model/3mf');
          }).catch(function (e) {
            all.done();
            log('error', TAG + '3MF-Multi-Object-Fehler:', e);
          });
        });
        return undefined;
      }
      if (worker) return threemfInWorker(worker, job, null);
      var one = R.exportProgress('3MF');
      R.afterPaint(function () {
        var pack;
        try {
          if (!helpers) throw new Error('vexamanifold.js Helper nicht geladen.');
          pack = X.withSolid(module, { jsonStr: prepared.text, vid: vid, segments: job.segments, wantColors: true },
            function (solid) { return solid ? helpers.manifoldTo3MFBlob(module, solid, R.documentName(doc)) : null; });
        } catch (e) {
          pack = Promise.reject(e);
        } finally {
          // Colours are on for this one build only.
          if (cached.pipeline) cached.pipeline.setWantColors(false);
        }
        Promise.resolve(pack).then(function (blob) {
          one.done();
          if (blob) R.offerDownload(blob, R.downloadName(prepared.doc, vid) + '.3mf', 'model/3mf');
        }).catch(function (e) {
          one.done();
          log('error', TAG + '3MF-Export fehlgeschlagen:', e);
        });
      });
      return undefined;
    }

    function view(job) {
      var vid = job.vid;
      var prepared = job.prepared;
      var object = job.object;
      var worker = entry().worker;
      if (worker) {
        X.postBuild(worker, { jsonStr: prepared.text, vid: vid, resolution: job.resolution, wantColors: job.wantColors }, function (reply) {
          R.notifyDone(vid);
          if (!job.current() || !job.showable() || reply.superseded === true) return;
          if (typeof reply.error === 'string') {
            log('error', TAG + 'worker build error:', reply.error);
            try {
              job.kept();
            } catch (e) {
              log('error', TAG + 'worker build error:', e);
            }
            return;
          }
          var shown = R.findObject(prepared.doc, vid) || object;
          try {
            var record = reply.meshGL && Number(reply.meshGL.numTri) > 0
              ? R.viewMeshRecord(X.meshOf(reply.meshGL, reply.meshGL.flipWinding), shown) : {};
            show(vid, record, shown);
          } catch (e) {
            log('error', TAG + 'worker build error:', e);
          }
        });
        return undefined;
      }
      try {
        var rec = X.withSolid(module, { jsonStr: prepared.text, vid: vid, segments: job.segments, wantColors: job.wantColors },
          function (solid) { return solid ? R.viewMeshRecord(solidMesh(solid), R.findObject(prepared.doc, vid) || object) : {}; });
        show(vid, rec, R.findObject(prepared.doc, vid) || object);
        R.notifyDone(vid);
      } catch (e) {
        log('error', TAG + 'build error:', e);
        R.notifyDone(vid);
        return job.kept();
      }
      return undefined;
    }

    function cags(prepared, vids, segments, done) {
      var p = X.pipelineFor(module, segments);
      var out = vids.map(function (vid) {
        var cs = null;
        var rings = null;
        try {
          cs = p.resolve2DCrossSection(prepared.text, vid);
          if (cs.isEmpty()) return { vid: vid, cag: null };
          rings = module._crossSectionToPolygons(cs);
          var list = [];
          for (var i = 0; i < rings.size(); i++) {
            var ring = rings.get(i);
            var flat = [];
            for (var k = 0; k < ring.size(); k++) flat.push(ring.get(k));
            ring.delete();
            list.push(flat);
          }
          return { vid: vid, cag: R.cagFromRings(list) };
        } catch (e) {
          log('error', TAG + 'generateCAGs(' + vid + ') error:', e);
          return { vid: vid, cag: null };
        } finally {
          if (rings) rings.delete();
          if (cs) cs.delete();
        }
      });
      done(out);
    }

    function stlBuffers(prepared, vids, segments, progress, finish) {
      var entries = vids.map(function (vid, n) {
        var item;
        try {
          var file = X.withSolid(module, { jsonStr: prepared.text, vid: vid, segments: segments, wantColors: false },
            function (solid) { return solid ? stlOf(solid) : null; });
          item = { vid: vid, stlBuffer: file, error: file ? null : 'empty' };
        } catch (e) {
          item = { vid: vid, stlBuffer: null, error: e && e.message ? e.message : String(e) };
        }
        R.tellProgress(progress, vid, n + 1, vids.length);
        return item;
      });
      finish(entries);
    }

    return R.backEnd(kept, isReady, { stl: stl, threemf: threemf, view: view, cags: cags, stlBuffers: stlBuffers });
  };
})(typeof self !== 'undefined' ? self : this);
