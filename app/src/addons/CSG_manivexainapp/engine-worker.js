/* The engine worker: the WebAssembly engine in a worker of its own, so view
   builds do not block the page. `main` is never called in the page: its
   source text becomes the worker's script (see wasm.js). */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var M = V.manivexa = V.manivexa || {};
  var W = M.engineWorker = M.engineWorker || {};

  // Runs inside the worker; `scope` is the worker's global object. It may use
  // nothing from outside its own body but `loadEngine`.
  // stlBinary: the page's STL writer, from its text.
  W.main = function (scope, loadEngine, stlBinary) {
    var RESOLUTION_MULTIPLIER = 3;
    var engine = null;
    var initialised = false;
    var loadFailure = null;
    var queue = [];
    var helpers = null;
    var pipeline = null;
    var pipelineSegments = 0;

    function text(e) {
      return e && typeof e.message === 'string' ? e.message : String(e);
    }

    function pipelineFor(segments) {
      if (!pipeline || pipelineSegments !== segments) {
        if (pipeline) pipeline.delete();
        pipeline = null;
        var p = new engine.VexaPipeline();
        p.setDefaultCircularSegments(segments);
        pipeline = p;
        pipelineSegments = segments;
      }
      return pipeline;
    }

    // A 3MF export: the model XML of the listed parts (the engine's own
    // pipeline), or of one object with its colours.
    function modelXml(msg) {
      if (msg.vid === '_all_') return { xml: engine._vexaMultiObjectXML(msg.jsonStr, msg.parts || []) };
      var p = pipelineFor(RESOLUTION_MULTIPLIER * (msg.resolution || 64));
      p.setWantColors(true);
      var solid = null;
      try {
        solid = p.build(msg.jsonStr, msg.vid);
        return solid.isEmpty() ? { empty: true } : { xml: engine._vexaModelXML(solid, String(msg.name || 'model')) };
      } finally {
        p.setWantColors(false);
        if (solid) solid.delete();
      }
    }

    function build(msg) {
      var solid = null;
      try {
        if (msg.aim === '3mf') {
          var out = modelXml(msg);
          out.op = 'build';
          out.id = msg.id;
          out.vid = msg.vid;
          scope.postMessage(out);
          return;
        }
        var p = pipelineFor(RESOLUTION_MULTIPLIER * (msg.resolution || 64));
        p.setWantColors(!!msg.wantColors);
        if (scope.__engineLines) scope.__engineLines.length = 0;
        solid = p.build(msg.jsonStr, msg.vid);
        if (solid.isEmpty()) {
          scope.postMessage({ op: 'build', id: msg.id, vid: msg.vid, empty: true });
          return;
        }
        var mesh = solid.getMesh();
        if (msg.aim === 'stl') {
          // The closure check and the file are made here, off the page's
          // thread: on a whole design they take seconds.
          var numProp = Number(mesh.numProp);
          var stride = numProp >= 3 && mesh.vertProperties.length % Math.floor(numProp) === 0 ? Math.floor(numProp) : 3;
          var closure = helpers && typeof helpers.analyzeMeshClosure === 'function'
            ? helpers.analyzeMeshClosure({ vertProperties: mesh.vertProperties, triVerts: mesh.triVerts, numProp: stride }) : null;
          var file = stlBinary({ numTri: Number(mesh.numTri), stride: stride, vp: mesh.vertProperties, tv: mesh.triVerts, flip: solid.volume() < 0 });
          if (typeof mesh.delete === 'function') mesh.delete();
          var lines = scope.__engineLines ? scope.__engineLines.slice() : [];
          scope.postMessage({ op: 'build', id: msg.id, vid: msg.vid, stl: file, closure: closure, lines: lines }, [file]);
          return;
        }
        var meshGL = {
          numTri: mesh.numTri,
          numProp: mesh.numProp,
          vertProperties: mesh.vertProperties,
          triVerts: mesh.triVerts,
          flipWinding: solid.volume() < 0
        };
        scope.postMessage({ op: 'build', id: msg.id, vid: msg.vid, meshGL: meshGL },
          [meshGL.vertProperties.buffer, meshGL.triVerts.buffer]);
        if (typeof mesh.delete === 'function') mesh.delete();
      } catch (e) {
        scope.postMessage({ op: 'build', id: msg.id, vid: msg.vid, error: text(e) });
      } finally {
        if (solid) solid.delete();
      }
    }

    // A view build whose object has a newer view build waiting behind it is
    // answered as superseded without being built: only the newest value of
    // an object is worth the time.
    function superseded(msg) {
      if (msg.aim !== 'threem') return false;
      for (var i = 0; i < queue.length; i++) if (queue[i].vid === msg.vid && queue[i].aim === 'threem') return true;
      return false;
    }

    // One build per task, so that messages sent meanwhile are in the queue
    // before the next build is chosen. "ready" follows the builds that
    // waited for the load.
    var draining = false;
    var announced = false;
    // A message to itself yields without the few milliseconds that nested
    // timers are held back by.
    var yieldTask = (function () {
      if (typeof scope.MessageChannel !== 'function') return function (fn) { scope.setTimeout(fn, 0); };
      var channel = new scope.MessageChannel();
      var next = null;
      channel.port1.onmessage = function () {
        var fn = next;
        next = null;
        if (fn) fn();
      };
      return function (fn) {
        next = fn;
        channel.port2.postMessage(0);
      };
    })();
    function drain() {
      if (draining || !initialised || !queue.length) return;
      draining = true;
      yieldTask(function () {
        draining = false;
        var msg = queue.shift();
        if (msg) {
          if (superseded(msg)) scope.postMessage({ op: 'build', id: msg.id, vid: msg.vid, superseded: true });
          else build(msg);
        }
        if (queue.length) drain();
        else if (!announced) {
          announced = true;
          scope.postMessage({ op: 'ready' });
        }
      });
    }

    function load(msg) {
      // Without the helpers an STL is written all the same, unchecked.
      var helping = msg.urlHelpers ? import(msg.urlHelpers).then(function (h) { helpers = h; }, function () {}) : null;
      return Promise.all([loadEngine(scope, msg.urlJs, msg.urlWasm), helping]).then(function (loaded) {
        var module = loaded[0];
        engine = module;
        initialised = true;
        if (queue.length) drain();
        else {
          announced = true;
          scope.postMessage({ op: 'ready' });
        }
      }).catch(function (e) {
        loadFailure = text(e);
        scope.postMessage({ op: 'init-error', error: loadFailure });
        var waiting = queue;
        queue = [];
        waiting.forEach(function (b) {
          scope.postMessage({ op: 'build', id: b.id, vid: b.vid, error: loadFailure });
        });
      });
    }

    scope.onmessage = function (ev) {
      var msg = ev && ev.data;
      if (!msg || typeof msg !== 'object') return;
      if (msg.op === 'init') {
        load(msg);
      } else if (msg.op === 'build') {
        if (loadFailure !== null) scope.postMessage({ op: 'build', id: msg.id, vid: msg.vid, error: loadFailure });
        else {
          queue.push(msg);
          drain();
        }
      }
    };
  };

  // Loads the engine module from its script and its WebAssembly file, through
  // the `fetch` of `scope` (the page or the worker). The page calls it, and
  // the worker runs it from its source text: it may use nothing from outside
  // its own body.
  W.loadEngine = function (scope, urlJs, urlWasm) {
    return import(urlJs).then(function (mod) {
      return scope.fetch(urlWasm).then(function (res) {
        if (!res.ok) throw new Error('HTTP ' + res.status + ' fuer ' + urlWasm);
        return res.arrayBuffer();
      }).then(function (bytes) {
        // The engine's diagnostics go to the console as before, and are
        // kept for the build that wants to tell the user of them.
        scope.__engineLines = [];
        return mod.default({
          wasmBinary: bytes,
          printErr: function (line) {
            var kept = scope.__engineLines;
            if (kept.length < 200) kept.push(String(line));
            if (scope.console) scope.console.warn(line);
          },
          locateFile: function (name) { return String(name).indexOf('.wasm') >= 0 ? urlWasm : name; }
        });
      });
    }).then(function (module) {
      if (typeof module.setup === 'function') module.setup();
      return module;
    });
  };

  W.source = function () {
    return '(' + W.main.toString() + ')(self, ' + W.loadEngine.toString() + ', ' + M.results.stlBinary.toString() + ');\n';
  };
})(typeof self !== 'undefined' ? self : this);
