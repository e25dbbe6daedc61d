/* The mesh worker of the STL reduction: holds one MeshAnalyzer of the mesh module
   (meshfix-core.js / .wasm) and its current mesh, and answers the page's requests one
   after another: {id, method, params, buffer} -> {id, result} or {id, error: {message}}.
   Long steps report {type: "progress", requestId, step, stepIndex, totalSteps, share}.
   The page hands over the STL's bytes, or its base64 text as bytes ("load"), so that
   decoding, counting and encoding the result never hold up its thread. */
'use strict';

self.importScripts(new URL('base64.js', self.location.href).href, new URL('meshes.js', self.location.href).href);
var meshes = self.VEXA3D.stlMinify;
var base64 = self.VEXA3D.utils;

var core = null;
var analyzer = null;
var loading = null;

var REPAIR_STEPS = ['weld', 'removeDegenerates', 'splitVertices', 'fillHoles', 'fixNormals'];
var held = null;  // the STL bytes of the last "load", until "analyze" takes them

function progress(id, step, stepIndex, totalSteps, share) {
  self.postMessage({ type: 'progress', requestId: id, step: step, stepIndex: stepIndex, totalSteps: totalSteps, share: share });
}

function fail(message) { throw new Error(message); }

// Also true for a buffer made in another realm.
function isArrayBuffer(v) { return Object.prototype.toString.call(v) === '[object ArrayBuffer]'; }

function urlOf(name) { return new URL(name, self.location.href).href; }

// The loader is given the bytes itself, so it never fetches on its own.
function init(params) {
  if (analyzer) return Promise.resolve(true);
  if (!loading) {
    var coreUrl = urlOf((params && params.coreUrl) || 'meshfix-core.js');
    var wasmUrl = urlOf((params && params.wasmUrl) || 'meshfix-core.wasm');
    loading = fetch(wasmUrl).then(function (r) {
      if (!r.ok) fail('Failed to fetch ' + wasmUrl + ' (' + r.status + ')');
      return r.arrayBuffer();
    }).then(function (wasm) {
      if (typeof self.MeshfixCore !== 'function') self.importScripts(coreUrl);
      return self.MeshfixCore({ wasmBinary: wasm, print: function () {}, printErr: function (t) { console.warn('[meshfix]', t); } });
    }).then(function (m) {
      core = m;
      analyzer = new m.MeshAnalyzer();
      return true;
    }, function (e) {
      loading = null;
      throw e;
    });
  }
  return loading;
}

function needAnalyzer() {
  if (!analyzer) fail('Mesh module not initialised: call init first');
}

function needMesh() {
  needAnalyzer();
  if (!analyzer.hasMesh()) fail('No mesh loaded');
}

function format(params) {
  var f = String((params && params.format) || 'stl').toLowerCase();
  if (f !== 'stl') fail('Unsupported format: ' + f);
  return f;
}

// A step's JSON record, or its failure text.
function record(text, fallback) {
  if (!text) fail(analyzer.lastError() || fallback);
  return JSON.parse(text);
}

function removeQuietly(path) {
  try { core.FS.unlink(path); } catch (e) { /* already gone */ }
}

// The STL's bytes, or base64 text as bytes (decoded here): counted, and held for
// "analyze".
function load(params, buffer, id) {
  if (!isArrayBuffer(buffer)) fail('load: no bytes given');
  progress(id, 'load', 0, 1, 0);
  var bytes = params && params.encoding === 'binary' ? new Uint8Array(buffer) : base64.base64ToBytes(new Uint8Array(buffer));
  var binary = meshes._isBinary(bytes);
  var triangles = meshes.countSTLTriangles(bytes);
  // A head that promises more triangles than the file holds is left to the engine's
  // reader, which refuses it; nothing is allocated for it here.
  var complete = !binary || 84 + 50 * triangles <= bytes.length;
  held = complete ? bytes : null;
  progress(id, 'load', 0, 1, 1);
  return { bytes: bytes.length, binary: binary, triangles: triangles, complete: complete };
}

function analyze(params, buffer, id) {
  needAnalyzer();
  var path = '/tmp/input.' + format(params);
  if (!isArrayBuffer(buffer) && params && params.held && held) {
    buffer = held.buffer;
  }
  held = null;
  if (!isArrayBuffer(buffer) || buffer.byteLength === 0) fail('Failed to load mesh');
  progress(id, 'analyze', 0, 1, 0);
  // The bytes are this worker's own: the file takes them without a copy.
  core.FS.writeFile(path, new Uint8Array(buffer), { canOwn: true });
  var ok;
  try {
    ok = analyzer.loadMesh(path);
  } finally {
    removeQuietly(path);
  }
  if (!ok) fail(analyzer.lastError() || 'Failed to load mesh');
  return record(analyzer.analyze(), 'Failed to load mesh');
}

function given(v) { return v !== undefined && v !== null; }

function decimate(params, id) {
  needMesh();
  params = params || {};
  var targets = ['targetVertices', 'targetFaces', 'targetRatio'].filter(function (k) { return given(params[k]); });
  if (targets.length !== 1) fail('Exactly one of targetVertices, targetFaces, or targetRatio must be provided');
  var target;
  if (given(params.targetVertices)) target = Math.ceil(Number(params.targetVertices));
  else if (given(params.targetFaces)) target = Math.ceil((Number(params.targetFaces) + 4) / 2);
  else target = Math.ceil(Number(params.targetRatio) * record(analyzer.analyze(), 'Failed to decimate mesh').vertices);
  if (!(target >= 0)) fail('Decimation target must be a number, not ' + JSON.stringify(params[targets[0]]));
  var num = function (v, d) { return given(v) && isFinite(Number(v)) ? Number(v) : d; };
  progress(id, 'decimate', 0, 1, 0);
  var r = record(analyzer.decimate(target, num(params.aspectRatio, 0), num(params.normalDeviation, 180),
    num(params.hausdorffError, 0), function (share) { progress(id, 'decimate', 0, 1, share); }), 'Failed to decimate mesh');
  return {
    verticesBefore: r.verticesBefore, verticesAfter: r.verticesAfter,
    facesBefore: r.facesBefore, facesAfter: r.facesAfter,
    targetVertices: target, reachedTarget: r.verticesAfter <= target
  };
}

function repair(params, id) {
  needMesh();
  params = params || {};
  var num = function (v, d) { return given(v) && isFinite(Number(v)) ? Number(v) : d; };
  var before = record(analyzer.analyze(), 'Failed to repair mesh');
  var out = {};
  var step = function (name) { progress(id, name, REPAIR_STEPS.indexOf(name), REPAIR_STEPS.length, 0); };
  step('weld');
  out.weld = record(analyzer.weld(num(params.weldEpsilon, 1e-6)), 'Failed to weld vertices');
  var analysis = record(analyzer.analyze(), 'Failed to repair mesh');
  step('removeDegenerates');
  // A watertight mesh keeps its thin triangles: removing them would open it.
  out.removeDegenerates = analysis.watertight ? null
    : record(analyzer.removeDegenerates(num(params.minArea, 1e-10)), 'Failed to remove degenerate triangles');
  step('splitVertices');
  out.splitVertices = record(analyzer.splitNonManifoldVertices(), 'Failed to split non-manifold vertices');
  step('fillHoles');
  out.fillHoles = record(analyzer.fillHoles(Math.floor(num(params.maxHoleEdges, 100))), 'Failed to fill holes');
  step('fixNormals');
  out.fixNormals = record(analyzer.fixNormals(), 'Failed to orient faces');
  var after = record(analyzer.analyze(), 'Failed to repair mesh');
  out.verticesBefore = before.vertices;
  out.verticesAfter = after.vertices;
  out.facesBefore = before.faces;
  out.facesAfter = after.faces;
  out.watertight = after.watertight;
  // Worth storing only when the engine makes a solid of it, and one whose faces do not
  // cross: closing a one-sided surface pairs every edge, yet no boolean works with it.
  out.check = record(analyzer.checkSolid(), 'Failed to check mesh');
  if (out.check.solid === true) {
    var crossing = record(analyzer.checkCrossing(), 'Failed to check mesh');
    if (crossing.checked && crossing.crossingFaces > 0) {
      out.check.solid = false;
      out.check.crossingFaces = crossing.crossingFaces;
      out.check.crossingCapped = !!crossing.crossingCapped;
    }
  }
  return out;
}

// The engine's verdict on the current mesh; right after "analyze", on the file as loaded.
function checkSolid() {
  needMesh();
  return record(analyzer.checkSolid(), 'Failed to check mesh');
}

function exportMesh(params, id) {
  needMesh();
  progress(id, 'export', 0, 1, 0);
  var path = '/tmp/export.' + format(params);
  var bytes;
  try {
    if (!analyzer.exportMesh(path)) fail(analyzer.lastError() || 'Failed to export mesh');
    bytes = core.FS.readFile(path);
  } finally {
    removeQuietly(path);
  }
  if (!bytes || !bytes.length) fail('Failed to export mesh');
  // base64 as bytes for the page to store as text; else a copy of its own (the
  // module's file memory is not ours to hand away).
  if (params && params.encoding === 'base64') return { buffer: base64.base64Bytes(bytes).buffer, bytes: bytes.length };
  return { buffer: bytes.slice().buffer };
}

var METHODS = {
  init: function (params) { return init(params); },
  load: load,
  analyze: analyze,
  decimate: function (params, buffer, id) { return decimate(params, id); },
  repair: function (params, buffer, id) { return repair(params, id); },
  checkSolid: function () { return checkSolid(); },
  exportMesh: function (params, buffer, id) { return exportMesh(params, id); }
};

function handle(msg) {
  var method = msg && msg.method;
  if (!Object.prototype.hasOwnProperty.call(METHODS, method)) fail('Unknown method: ' + method);
  return METHODS[method](msg.params, msg.buffer, msg.id);
}

// One request at a time: the module holds a single current mesh.
var queue = Promise.resolve();

self.onmessage = function (event) {
  var msg = event.data || {};
  queue = queue.then(function () { return handle(msg); }).then(function (result) {
    var transfer = result && isArrayBuffer(result.buffer) ? [result.buffer] : [];
    self.postMessage({ id: msg.id, result: result }, transfer);
  }, function (e) {
    self.postMessage({ id: msg.id, error: { message: e && e.message ? String(e.message) : String(e) } });
  });
};
