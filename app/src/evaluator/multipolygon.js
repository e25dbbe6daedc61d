/* Multipolygon (polygon-clipping's exchange form: polygons of rings, the
   first ring the outer one) to outline: outer rings counter-clockwise, holes
   clockwise, repeated points removed. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};

  var SAME = 1e-12;

  function area2(ring) {
    var s = 0;
    for (var i = 0, n = ring.length; i < n; i++) {
      var a = ring[i], b = ring[(i + 1) % n];
      s += a[0] * b[1] - b[0] * a[1];
    }
    return s;
  }

  function close(a, b) {
    return Math.abs(a[0] - b[0]) <= SAME && Math.abs(a[1] - b[1]) <= SAME;
  }

  function cleanRing(ring) {
    var out = [];
    (Array.isArray(ring) ? ring : []).forEach(function (p) {
      var q = [Number(p[0]), Number(p[1])];
      if (out.length === 0 || !close(out[out.length - 1], q)) out.push(q);
    });
    if (out.length > 1 && close(out[0], out[out.length - 1])) out.pop();
    return out;
  }

  V._fromMultiPolygon = function (multipolygon) {
    var CAG = root.CAG, CSG = root.CSG;
    var sides = [];
    (Array.isArray(multipolygon) ? multipolygon : []).forEach(function (polygon) {
      (Array.isArray(polygon) ? polygon : []).forEach(function (raw, index) {
        var ring = cleanRing(raw);
        if (ring.length < 3) return;
        var a = area2(ring);
        if ((index === 0 && a < 0) || (index > 0 && a > 0)) ring.reverse();
        var vertices = ring.map(function (p) { return new CAG.Vertex(new CSG.Vector2D(p[0], p[1])); });
        for (var i = 0; i < vertices.length; i++) sides.push(new CAG.Side(vertices[i], vertices[(i + 1) % vertices.length]));
      });
    });
    return CAG.fromSides(sides).canonicalized();
  };
})(typeof self !== 'undefined' ? self : this);
