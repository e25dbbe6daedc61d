/* The evaluator worker's message handler. The page ships this function's
   source text into the worker after the evaluator's own scripts, so it may
   use nothing but its argument (the worker's global scope). */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var A = V.async = V.async || {};

  A.evaluatorWorkerMain = function (scope) {
    // Each underlying buffer once: transferring one twice throws.
    function transferables(compact) {
      var seen = [];
      Object.keys(compact).forEach(function (k) {
        var v = compact[k];
        if (v && typeof v === 'object' && ArrayBuffer.isView(v) && seen.indexOf(v.buffer) < 0) seen.push(v.buffer);
      });
      return seen;
    }

    function messageOf(e, fallback) {
      return e && e.message ? e.message : (e ? String(e) : fallback);
    }

    function buildOne(m) {
      var V = scope.VEXA3D;
      try {
        var shape = V.csgFromCAG(V.csgOps(m.file, m.vid, m.resolution || 32));
        var compact = shape.toCompactBinary();
        scope.postMessage({ vid: m.vid, csgData: compact, aim: m.aim, seq: m.seq }, transferables(compact));
      } catch (e) {
        scope.postMessage({ vid: m.vid, error: messageOf(e, 'CSG Generation failed'), seq: m.seq });
      }
    }

    function buildOutlines(m) {
      var V = scope.VEXA3D;
      var results = [];
      var transfer = [];
      try {
        (m.vids || []).forEach(function (vid) {
          var cagData = null;
          try {
            var cag = V.csgOps(m.file, vid, m.resolution || 32, '2d');
            if (cag && Array.isArray(cag.sides) && cag.sides.length > 0) {
              cagData = cag.toCompactBinary();
              transferables(cagData).forEach(function (b) { if (transfer.indexOf(b) < 0) transfer.push(b); });
            }
          } catch (e) {
            cagData = null;
          }
          results.push({ vid: vid, cagData: cagData });
        });
      } catch (e) {
        scope.postMessage({ op: 'cag-list', error: messageOf(e, 'CAG generation failed'), results: [], seq: m.seq });
        return;
      }
      scope.postMessage({ op: 'cag-list', results: results, seq: m.seq }, transfer);
    }

    scope.onmessage = function (event) {
      var m = event.data || {};
      if (m.op === 'cag-list') buildOutlines(m);
      else buildOne(m);
    };
  };
})(typeof self !== 'undefined' ? self : this);
