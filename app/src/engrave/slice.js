/* The section of a polygon solid at a height: each polygon crossing the
   plane gives segments, which are chained end to end into rings. Edges that
   lie in the plane are skipped, so a cut exactly at a face still finds the
   outline through the faces that stand on it. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};

  var FLAT = 1e-9;
  var NEAR = 1e-7;

  function crossings(polygon, z) {
    var vs = polygon.vertices || [];
    var pts = [];
    for (var i = 0; i < vs.length; i++) {
      var a = vs[i].pos, b = vs[(i + 1) % vs.length].pos;
      var da = a.z - z, db = b.z - z;
      if ((da > 0 && db > 0) || (da < 0 && db < 0) || (Math.abs(da) <= FLAT && Math.abs(db) <= FLAT)) continue;
      var t = da / (da - db);
      if (t < -FLAT || t > 1 + FLAT) continue;
      var p = [a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)];
      var dup = pts.some(function (q) { return Math.abs(q[0] - p[0]) <= NEAR && Math.abs(q[1] - p[1]) <= NEAR; });
      if (!dup) pts.push(p);
    }
    var segments = [];
    for (var k = 0; k + 1 < pts.length; k += 2) segments.push([pts[k], pts[k + 1]]);
    return segments;
  }

  function key(p) {
    return Math.round(p[0] * 1e6) + ',' + Math.round(p[1] * 1e6);
  }

  // Rings of chained segments; a chain that does not come back is dropped.
  E._chainSegments = function (segments) {
    var ends = segments.map(function (s) { return [key(s[0]), key(s[1])]; });
    var byKey = new Map();
    ends.forEach(function (e, i) {
      e.forEach(function (k) {
        if (!byKey.has(k)) byKey.set(k, []);
        byKey.get(k).push(i);
      });
    });
    var used = new Array(segments.length).fill(false);
    var limit = 4 * segments.length + 16;
    var rings = [];
    for (var s = 0; s < segments.length; s++) {
      if (used[s]) continue;
      used[s] = true;
      var keys = [ends[s][0], ends[s][1]];
      var ring = [segments[s][0], segments[s][1]];
      for (var round = 0; keys[keys.length - 1] !== keys[0] && round < limit; round++) {
        var last = keys[keys.length - 1];
        var next = (byKey.get(last) || []).find(function (i) { return !used[i]; });
        if (next === undefined) break;
        used[next] = true;
        var other = ends[next][0] === last ? 1 : 0;
        keys.push(ends[next][other]);
        ring.push(segments[next][other]);
      }
      if (ring.length >= 3 && keys[keys.length - 1] === keys[0]) rings.push(ring.slice(0, -1));
    }
    return rings;
  };

  E.sliceToCAG = function (solid, z) {
    var CAG = root.CAG;
    var polygons = solid && Array.isArray(solid.polygons) ? solid.polygons : [];
    if (!polygons.length) return new CAG();
    var h = Number(z) || 0;
    var segments = [];
    polygons.forEach(function (p) { Array.prototype.push.apply(segments, crossings(p, h)); });
    if (!segments.length) return new CAG();
    return E._ringsToOutline(E._chainSegments(segments));
  };
})(typeof self !== 'undefined' ? self : this);
