/* Bounds on the counts that document keys ask for: copies, segments,
   sweep layers, thread steps and relief grids. They are the engine's, with
   its messages, so that both back ends refuse the same documents and a
   typo such as a pitch of 0.002 cannot exhaust the page's memory. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps = V.csgOps || {};

  var L = ops.limits = {
    copies: 10000,
    copies2D: 10000,
    copyTriangles: 20000000,
    sweepTriangles: 20000000,
    segments: 2048,
    threadLayers: 100000,
    reliefGridPoints: 4194304
  };

  // Segments asked for by a key, at most the engine's cap.
  L.clampSegments = function (n) {
    return n > L.segments ? L.segments : n;
  };

  // The product of positive factors (rows, columns, operands) against the
  // copy limit; a factor of 0 or less makes nothing, so nothing to refuse.
  L.checkCopies = function (factors, type, vid) {
    var copies = 1;
    for (var i = 0; i < factors.length; i++) {
      if (!(factors[i] > 0)) return;
      copies *= factors[i];
    }
    if (copies > L.copies) {
      var count = Number.isSafeInteger(copies) ? String(copies) : 'more than 2^63';
      throw new Error(type + ' ' + vid + ': ' + count + ' copies exceed the limit of ' + L.copies);
    }
  };

  L.triangles = function (csg) {
    var n = 0;
    var list = csg && csg.polygons ? csg.polygons : [];
    for (var i = 0; i < list.length; i++) n += Math.max(0, list[i].vertices.length - 2);
    return n;
  };

  L.checkCopyTriangles = function (triangles, type, vid) {
    if (triangles > L.copyTriangles) {
      throw new Error(type + ' ' + vid + ': copies of ' + triangles + ' triangles exceed the limit of ' + L.copyTriangles);
    }
  };

  // Walls of bands + 1 rings of an outline of `points` points.
  L.checkSweep = function (points, bands, what) {
    var triangles = 2 * points * (bands + 1);
    if (triangles > L.sweepTriangles) {
      throw new Error(what + ': ' + Math.round(triangles) + ' triangles exceed the limit of ' + L.sweepTriangles);
    }
  };

  L.check2DCopies = function (count, text) {
    if (count > L.copies2D) throw new Error('too many copies: ' + text + ' (at most ' + L.copies2D + ')');
  };

  L.checkReliefGrid = function (points) {
    if (points > L.reliefGridPoints) {
      throw new Error('height map too fine: its relief would need more than ' + L.reliefGridPoints + ' grid points');
    }
  };
})(typeof self !== 'undefined' ? self : this);
