/* The engraving module VEXA3D.engrave: what it shares between text, SVG,
   reliefs and sections. Curves become points, and loose rings become one
   csg.js outline: nested rings by containment (even-odd), then every shape
   united, so overlapping shapes merge. Runs in the evaluator worker and on
   the page; keeps no state. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};

  var SAME = 1e-9;

  // Segments of a curve from its chord: 1.5 units each, 4 to 48.
  function segmentsOf(p0, pe) {
    var chord = Math.sqrt((pe[0] - p0[0]) * (pe[0] - p0[0]) + (pe[1] - p0[1]) * (pe[1] - p0[1]));
    return Math.max(4, Math.min(48, Math.ceil(chord / 1.5)));
  }

  // Appends the points after p0 of a quadratic Bezier curve to `out`.
  E._flattenQuadratic = function (out, p0, c, pe) {
    var n = segmentsOf(p0, pe);
    for (var k = 1; k <= n; k++) {
      var t = k / n, u = 1 - t;
      out.push([u * u * p0[0] + 2 * u * t * c[0] + t * t * pe[0], u * u * p0[1] + 2 * u * t * c[1] + t * t * pe[1]]);
    }
  };

  // Appends the points after p0 of a cubic Bezier curve to `out`.
  E._flattenCubic = function (out, p0, c1, c2, pe) {
    var n = segmentsOf(p0, pe);
    for (var k = 1; k <= n; k++) {
      var t = k / n, u = 1 - t;
      var a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      out.push([a * p0[0] + b * c1[0] + c * c2[0] + d * pe[0], a * p0[1] + b * c1[1] + c * c2[1] + d * pe[1]]);
    }
  };

  function same(a, b) {
    return Math.abs(a[0] - b[0]) <= SAME && Math.abs(a[1] - b[1]) <= SAME;
  }

  function cleanRing(ring) {
    var out = [];
    (Array.isArray(ring) ? ring : []).forEach(function (p) {
      if (!out.length || !same(out[out.length - 1], p)) out.push([p[0], p[1]]);
    });
    if (out.length > 1 && same(out[0], out[out.length - 1])) out.pop();
    return out;
  }

  // Rings to polygons: a ring inside an odd number of others is a hole of
  // the smallest started polygon around it.
  // Area and containment are the evaluator's (its module loads after this
  // one, before anything is nested).
  E._nestRings = function (rings) {
    var list = [];
    (rings || []).forEach(function (r) {
      var pts = cleanRing(r);
      if (pts.length < 3) return;
      var a = V._ringArea2(pts);
      if (Math.abs(a) <= SAME) return;
      list.push({ pts: pts, area: Math.abs(a) });
    });
    var polygons = [];
    var outers = [];
    list.forEach(function (r, i) {
      var depth = 0;
      list.forEach(function (o, j) {
        if (j !== i && V._pointInRing(r.pts[0][0], r.pts[0][1], o.pts)) depth++;
      });
      var host = null;
      if (depth % 2 === 1) {
        outers.forEach(function (o) {
          if ((!host || o.area < host.area) && V._pointInRing(r.pts[0][0], r.pts[0][1], o.ring.pts)) host = o;
        });
      }
      if (host) {
        host.polygon.push(r.pts);
      } else {
        var polygon = [r.pts];
        polygons.push(polygon);
        outers.push({ ring: r, area: r.area, polygon: polygon });
      }
    });
    return polygons;
  };

  // Loose rings (lists of [x, y], not closed) to one outline.
  E._ringsToOutline = function (rings) {
    var polygons = E._nestRings(rings);
    if (!polygons.length) return new root.CAG();
    var pc = root.polygonClipping;
    var shapes = polygons;
    if (pc && typeof pc.union === 'function') {
      try {
        shapes = pc.union.apply(pc, polygons);
      } catch (e) {
        root.console.error('engrave: 2D union fehlgeschlagen', e);
        shapes = polygons;
      }
    }
    return V._fromMultiPolygon(shapes);
  };

  // Standard base64 to bytes; throws on anything else.
  E._decodeBase64 = function (text) { return V.utils.base64ToBytes(String(text)); };

  // The chosen option of a dropdown value ("|a|*b" chooses "b"); any other
  // value as it is. The built-in evaluator gets documents whose dropdowns
  // are already resolved, the engine request preparation does not.
  E._chosen = function (value) {
    var U = V.utils;
    return U && typeof U.resolveDropdownValue === 'function' ? U.resolveDropdownValue(value) : value;
  };

  E._attachment = function (doc, vid, accept) {
    var list = doc && Array.isArray(doc.attachments) ? doc.attachments : [];
    for (var i = 0; i < list.length; i++) {
      var a = list[i];
      if (a && a.vid === vid && accept(typeof a.filetype === 'string' ? a.filetype : '')) return a;
    }
    return null;
  };

  // A number through the caller's reading; what it cannot read counts 0.
  E._number = function (num, value) {
    var n = typeof num === 'function' ? num(value) : value;
    n = Number(n);
    return Number.isFinite(n) ? n : 0;
  };

  E._group = function (o, key) {
    var g = o && o[key];
    return g && typeof g === 'object' ? g : {};
  };
})(typeof self !== 'undefined' ? self : this);
