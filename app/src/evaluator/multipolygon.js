/* Multipolygons (polygon-clipping's exchange form: polygons of rings, the
   first ring outer, the others holes) back into csg.js outlines, whose sides
   must run counter-clockwise around areas and clockwise around holes. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var EPS = 1e-12;

  function same(a, b) {
    return Math.abs(a[0] - b[0]) <= EPS && Math.abs(a[1] - b[1]) <= EPS;
  }

  function area2(ring) {
    var s = 0;
    for (var i = 0, n = ring.length; i < n; i++) {
      var p = ring[i], q = ring[(i + 1) % n];
      s += p[0] * q[1] - q[0] * p[1];
    }
    return s;
  }

  // Points of a ring without repeats and without a closing copy of the first.
  function cleanRing(ring) {
    var out = [];
    (Array.isArray(ring) ? ring : []).forEach(function (p) {
      if (!Array.isArray(p) || p.length < 2) return;
      var pt = [Number(p[0]), Number(p[1])];
      if (!Number.isFinite(pt[0]) || !Number.isFinite(pt[1])) return;
      if (!out.length || !same(out[out.length - 1], pt)) out.push(pt);
    });
    if (out.length > 1 && same(out[0], out[out.length - 1])) out.pop();
    return out;
  }

  V._fromMultiPolygon = function (multipolygon) {
    var CSG = root.CSG, CAG = root.CAG;
    var sides = [];
    (Array.isArray(multipolygon) ? multipolygon : []).forEach(function (polygon) {
      var outer = true;
      (Array.isArray(polygon) ? polygon : []).forEach(function (ring) {
        var pts = cleanRing(ring);
        if (pts.length < 3) return;
        var a = area2(pts);
        if ((outer && a < 0) || (!outer && a > 0)) pts.reverse();
        outer = false;
        var vertices = pts.map(function (p) { return new CAG.Vertex(new CSG.Vector2D(p[0], p[1])); });
        for (var i = 0; i < vertices.length; i++) {
          sides.push(new CAG.Side(vertices[i], vertices[(i + 1) % vertices.length]));
        }
      });
    });
    return CAG.fromSides(sides).canonicalized();
  };
})(typeof self !== 'undefined' ? self : this);
