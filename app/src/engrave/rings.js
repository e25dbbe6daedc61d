/* The engraving module VEXA3D.engrave: what it shares between text, SVG,
   reliefs and sections. Curves become points, and loose rings become one
   csg.js outline: nested rings by containment (even-odd), or the shapes of
   a drawing each by its fill rule, then every shape united, so overlapping
   shapes merge. Runs in the evaluator worker and on the page; keeps no
   state. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};

  var SAME = 1e-9;
  // A curve with absurd control points must not stall the page.
  var MAX_CURVE_STEPS = 1024;

  // Segments of a curve from its chord: 1.5 units each, 4 to 48.
  function segmentsOf(p0, pe) {
    var chord = Math.sqrt((pe[0] - p0[0]) * (pe[0] - p0[0]) + (pe[1] - p0[1]) * (pe[1] - p0[1]));
    return Math.max(4, Math.min(48, Math.ceil(chord / 1.5)));
  }

  // With a tolerance, a curve strays from its points by at most this share
  // of its own size (the reach of its control points), or by the tolerance
  // when that is more: a disc then loses about 0.15 % of its area, however
  // small it is drawn, and tiny curves get no more points than they show.
  var CURVE_SHARE = 1e-3;

  function reach(points) {
    var d = 0;
    for (var i = 1; i < points.length; i++) d = Math.max(d, Math.hypot(points[i][0] - points[0][0], points[i][1] - points[0][1]));
    return d;
  }

  // Equal steps in t that keep a curve within tol of its polyline: on a step
  // h the chord strays at most h^2/8 times the largest second derivative,
  // bend (a bound of it over the whole curve).
  function stepsWithin(bend, tol) {
    var n = Math.ceil(Math.sqrt(bend / (8 * tol)));
    return n >= 1 ? Math.min(n, MAX_CURVE_STEPS) : 1;
  }

  // Segments of an arc of radius r over the angle sweep whose chords stay
  // within the tolerance of it (as for curves: the larger of tol and the
  // share of the radius); 1 without a tolerance.
  E._arcSteps = function (r, sweep, tol) {
    var within = Math.max(tol, CURVE_SHARE * r);
    if (!(tol > 0) || !(r > within)) return 1;
    var n = Math.ceil(Math.abs(sweep) / (2 * Math.acos(1 - within / r)));
    return n >= 1 ? n : 1;
  };

  function quadraticPoints(out, p0, c, pe, n) {
    for (var k = 1; k <= n; k++) {
      var t = k / n, u = 1 - t;
      out.push([u * u * p0[0] + 2 * u * t * c[0] + t * t * pe[0], u * u * p0[1] + 2 * u * t * c[1] + t * t * pe[1]]);
    }
  }

  function cubicPoints(out, p0, c1, c2, pe, n) {
    for (var k = 1; k <= n; k++) {
      var t = k / n, u = 1 - t;
      var a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      out.push([a * p0[0] + b * c1[0] + c * c2[0] + d * pe[0], a * p0[1] + b * c1[1] + c * c2[1] + d * pe[1]]);
    }
  }

  function secondDifference(a, b, c) {
    return Math.hypot(a[0] - 2 * b[0] + c[0], a[1] - 2 * b[1] + c[1]);
  }

  // Appends the points after p0 of a quadratic Bezier curve to `out`; with
  // a tolerance tol (above), as many as keep the curve within it, else by
  // its chord.
  E._flattenQuadratic = function (out, p0, c, pe, tol) {
    var n = tol > 0 ? stepsWithin(2 * secondDifference(p0, c, pe), Math.max(tol, CURVE_SHARE * reach([p0, c, pe]))) :
      segmentsOf(p0, pe);
    quadraticPoints(out, p0, c, pe, n);
  };

  // Appends the points after p0 of a cubic Bezier curve to `out`; tol as
  // for the quadratic.
  E._flattenCubic = function (out, p0, c1, c2, pe, tol) {
    var n = tol > 0 ? stepsWithin(6 * Math.max(secondDifference(p0, c1, c2), secondDifference(c1, c2, pe)),
      Math.max(tol, CURVE_SHARE * reach([p0, c1, c2, pe]))) : segmentsOf(p0, pe);
    cubicPoints(out, p0, c1, c2, pe, n);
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

  // Points on a grid of 1e-9 units: a ring drawn twice with last-digit
  // differences then lies exactly on itself, which polygon-clipping sums
  // as it should; nearly coincident edges it would cut into slivers.
  function snapped(ring) {
    return (Array.isArray(ring) ? ring : []).map(function (p) {
      return [Math.round(p[0] * 1e9) / 1e9, Math.round(p[1] * 1e9) / 1e9];
    });
  }

  function cleanList(rings) {
    var list = [];
    (rings || []).forEach(function (r) {
      var pts = cleanRing(snapped(r));
      if (pts.length < 3) return;
      var a = V._ringArea2(pts);
      if (Math.abs(a) <= SAME) return;
      list.push({ pts: pts, area: Math.abs(a), sign: a > 0 ? 1 : -1 });
    });
    return list;
  }

  // Whether a point where the winding number is w is filled.
  function filled(rule, w) {
    return rule === 'nonzero' ? w !== 0 : w % 2 !== 0;
  }

  // Rings to polygons by containment, whatever their order: the rings
  // around a ring's first point give the winding just outside it, its own
  // direction (nonzero) or one more ring (even-odd) the winding inside. A
  // ring with the fill inside and none outside starts a polygon; one with
  // it outside and not inside is a hole of the smallest polygon around it
  // (or a polygon of its own when there is none); a ring with the same on
  // both sides bounds nothing. Exact for rings that do not cross.
  // Area and containment are the evaluator's (its module loads after this
  // one, before anything is nested).
  E._nestRings = function (rings, rule) {
    var list = cleanList(rings);
    var outers = [];
    var holes = [];
    list.forEach(function (r, i) {
      var w = 0;
      list.forEach(function (o, j) {
        if (j !== i && V._pointInRing(r.pts[0][0], r.pts[0][1], o.pts)) w += rule === 'nonzero' ? o.sign : 1;
      });
      var inside = filled(rule, w + (rule === 'nonzero' ? r.sign : 1));
      var outside = filled(rule, w);
      if (inside && !outside) outers.push({ ring: r, polygon: [r.pts] });
      else if (outside && !inside) holes.push(r);
    });
    var polygons = outers.map(function (o) { return o.polygon; });
    holes.forEach(function (r) {
      var host = null;
      outers.forEach(function (o) {
        if ((!host || o.ring.area < host.ring.area) && V._pointInRing(r.pts[0][0], r.pts[0][1], o.ring.pts)) host = o;
      });
      if (host) host.polygon.push(r.pts);
      else polygons.push([r.pts]);
    });
    return polygons;
  };

  function unite(polygons) {
    var pc = root.polygonClipping;
    if (!pc || typeof pc.union !== 'function') return polygons;
    try {
      return pc.union.apply(pc, polygons);
    } catch (e) {
      root.console.error('engrave: 2D union fehlgeschlagen', e);
      return polygons;
    }
  }

  // Loose rings (lists of [x, y], not closed) to one outline.
  E._ringsToOutline = function (rings) {
    var polygons = E._nestRings(rings, 'evenodd');
    if (!polygons.length) return new root.CAG();
    return V._fromMultiPolygon(unite(polygons));
  };

  // One ring whose winding number is everywhere the sum of the rings': the
  // rings one after another, each reached from the one before and left back
  // to it along the same line, so every link is run once each way and
  // adds nothing.
  function joinedRing(list) {
    var ordered = list.slice().sort(function (a, b) { return a.pts[0][0] - b.pts[0][0] || a.pts[0][1] - b.pts[0][1]; });
    var out = [];
    ordered.forEach(function (r) {
      r.pts.forEach(function (p) { out.push(p); });
      out.push(r.pts[0]);
    });
    for (var i = ordered.length - 2; i >= 0; i--) out.push(ordered[i].pts[0]);
    return out;
  }

  // The filled region of one shape as polygon-clipping's input. It fills
  // each ring by its own winding (nonzero), so a nonzero shape is one
  // joined ring, and an even-odd one the exclusive or of its rings.
  function regionOf(pc, shape) {
    if (shape.list.length === 1) return [[shape.list[0].pts]];
    if (shape.rule === 'evenodd') {
      return pc.xor.apply(pc, shape.list.map(function (r) { return [[r.pts]]; }));
    }
    return [[joinedRing(shape.list)]];
  }

  // Whether a multipolygon reaches beyond the box [x0, y0, x1, y1].
  function beyond(mp, box) {
    return mp.some(function (poly) {
      return poly.some(function (ring) {
        return ring.some(function (p) { return p[0] < box[0] || p[1] < box[1] || p[0] > box[2] || p[1] > box[3]; });
      });
    });
  }

  E._keptShapes = function (shapes) {
    var kept = [];
    (shapes || []).forEach(function (s) {
      var list = cleanList(s.rings);
      if (list.length) kept.push({ list: list, rings: list.map(function (r) { return r.pts; }), rule: s.rule === 'evenodd' ? 'evenodd' : 'nonzero', clips: s.clips || null });
    });
    return kept;
  };

  // The union of kept shapes' regions, each cut by the clip regions it
  // carries ({shapes} each, itself a union of shapes): shapes under the
  // same clips are united first and cut once. `ops` computes regions:
  // fill(shape), union(list of regions), intersection(a, b), isEmpty(r).
  E._unitedRegion = function (ops, kept) {
    var groups = [];
    kept.forEach(function (s) {
      var g = groups.length && groups[groups.length - 1].clips === s.clips ? groups[groups.length - 1] : null;
      if (!g) groups.push(g = { clips: s.clips, regions: [] });
      g.regions.push(ops.fill(s));
    });
    var parts = [];
    groups.forEach(function (g) {
      var region = ops.union(g.regions);
      (g.clips || []).forEach(function (c) {
        if (ops.isEmpty(region)) return;
        if (!c.regionBy || c.regionBy !== ops) {
          c.region = E._unitedRegion(ops, E._keptShapes(c.shapes));
          c.regionBy = ops;
        }
        region = ops.isEmpty(c.region) ? c.region : ops.intersection(region, c.region);
      });
      if (!ops.isEmpty(region)) parts.push(region);
    });
    return parts.length === 1 ? parts[0] : ops.union(parts);
  };

  function polygonClippingOps(pc) {
    return {
      fill: function (s) { return regionOf(pc, s); },
      union: function (list) { return list.length ? pc.union.apply(pc, list) : []; },
      intersection: function (a, b) { return pc.intersection(a, b); },
      isEmpty: function (r) { return !r.length; }
    };
  }

  // Shapes {rings, rule, clips} (rule "nonzero" or "evenodd"), each filled
  // as an SVG viewer fills it and cut by its clips, united into one
  // multipolygon, cut to the box [x0, y0, x1, y1] when one is given (a
  // viewer shows nothing outside its frame). Without polygon-clipping, or
  // when it fails, each shape is nested by containment instead, and nothing
  // is cut.
  E._shapesToRegion = function (shapes, box) {
    var kept = E._keptShapes(shapes);
    if (!kept.length) return [];
    var pc = root.polygonClipping;
    if (pc && typeof pc.union === 'function' && typeof pc.xor === 'function') {
      try {
        var region = E._unitedRegion(polygonClippingOps(pc), kept);
        if (box && region.length && beyond(region, box)) {
          region = pc.intersection(region, [[[box[0], box[1]], [box[2], box[1]], [box[2], box[3]], [box[0], box[3]]]]);
        }
        return region;
      } catch (e) {
        root.console.error('engrave: 2D union fehlgeschlagen', e);
      }
    }
    var polygons = [];
    kept.forEach(function (s) { polygons.push.apply(polygons, E._nestRings(s.rings, s.rule)); });
    return polygons;
  };

  // The same as one outline.
  E._shapesToOutline = function (shapes, box) {
    var region = E._shapesToRegion(shapes, box);
    return region.length ? V._fromMultiPolygon(region) : new root.CAG();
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
