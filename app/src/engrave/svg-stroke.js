/* Strokes of the SVG reader: the outline of a stroke as viewers draw it
   (width, caps, joins and miter limit in the element's own units, then its
   transform), offset by Clipper's JavaScript port. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};
  var S = E._svg = E._svg || {};

  // Clipper computes on integers: a grid this many times finer than the
  // tolerance, kept below the range where its arithmetic turns slow.
  var GRID_PER_TOLERANCE = 8;
  var FAST_RANGE = 4e7;

  function joinOf(C, v) {
    if (v === 'round') return C.JoinType.jtRound;
    // Clipper has no bevel: a square end at the stroke's half width.
    if (v === 'bevel') return C.JoinType.jtSquare;
    return C.JoinType.jtMiter;
  }

  function capOf(C, v) {
    if (v === 'round') return C.EndType.etOpenRound;
    if (v === 'square') return C.EndType.etOpenSquare;
    return C.EndType.etOpenButt;
  }

  S.canStroke = function () {
    var C = root.ClipperLib;
    return !!C && typeof C.ClipperOffset === 'function';
  };

  // A box [x0, y0, x1, y1] in root units that holds the whole stroke.
  S.strokeBox = function (subpaths, style, w, m) {
    var limit = parseFloat(style['stroke-miterlimit']);
    var reach = w / 2 * Math.max(Number.isFinite(limit) ? limit : 4, Math.SQRT2) * S.stretch(m);
    var b = [Infinity, Infinity, -Infinity, -Infinity];
    subpaths.forEach(function (sp) {
      sp.points.forEach(function (p) {
        var q = S.apply(m, p);
        b = [Math.min(b[0], q[0] - reach), Math.min(b[1], q[1] - reach), Math.max(b[2], q[0] + reach), Math.max(b[3], q[1] + reach)];
      });
    });
    return b;
  };

  // Shapes with their stroke outlines made; strokes of nothing left out.
  S.withStrokes = function (shapes, tol) {
    var out = [];
    shapes.forEach(function (s) {
      if (!s.stroke) {
        out.push(s);
        return;
      }
      var k = s.stroke;
      var rings = S.strokeRings(k.subpaths, k.style, k.width, k.m, tol);
      if (rings && rings.length) {
        var made = { rule: 'nonzero', rings: rings };
        if (s.clips) made.clips = s.clips;
        out.push(made);
      }
    });
    return out;
  };

  // The union of regions (Clipper paths, each one coverage: outer rings
  // one way, holes the other, so nonzero unites them), pair by pair.
  S.unitePaths = function (C, list) {
    var level = list;
    while (level.length > 1) {
      var next = [];
      for (var i = 0; i < level.length; i += 2) {
        if (i + 1 >= level.length) {
          next.push(level[i]);
          continue;
        }
        var c = new C.Clipper();
        c.AddPaths(level[i], C.PolyType.ptSubject, true);
        c.AddPaths(level[i + 1], C.PolyType.ptClip, true);
        var out = [];
        c.Execute(C.ClipType.ctUnion, out, C.PolyFillType.pftNonZero, C.PolyFillType.pftNonZero);
        next.push(out);
      }
      level = next;
    }
    return level.length ? level[0] : [];
  };

  // Rings (root units, one nonzero shape) of the stroke of subpaths given
  // in an element's units: width w there, m its transform, tol the
  // tolerance in root units. Null when Clipper is missing.
  S.strokeRings = function (subpaths, style, w, m, tol) {
    var C = root.ClipperLib;
    if (!C || typeof C.ClipperOffset !== 'function') return null;
    var k = S.stretch(m);
    if (!(w > 0) || !(k > 0) || !subpaths.length) return [];
    var local = tol > 0 ? tol / k : w / 100;
    var reach = 0;
    subpaths.forEach(function (sp) {
      sp.points.forEach(function (p) { reach = Math.max(reach, Math.abs(p[0]), Math.abs(p[1])); });
    });
    var scale = Math.min(GRID_PER_TOLERANCE / local, FAST_RANGE / (reach + w));
    if (!(scale > 0) || !Number.isFinite(scale)) return [];
    var cap = String(style['stroke-linecap']).trim();
    var join = joinOf(C, String(style['stroke-linejoin']).trim());
    var limit = parseFloat(style['stroke-miterlimit']);
    var miter = Number.isFinite(limit) && limit >= 1 ? limit : 4;
    // Each subpath offset on its own, then united pairwise: many caps and
    // joins meeting at one point cost a single sweep far more.
    var pieces = [];
    subpaths.forEach(function (sp) {
      var path = [];
      sp.points.forEach(function (p) {
        var q = new C.IntPoint(Math.round(p[0] * scale), Math.round(p[1] * scale));
        var last = path[path.length - 1];
        if (!last || last.X !== q.X || last.Y !== q.Y) path.push(q);
      });
      var offset = new C.ClipperOffset(miter, local * scale);
      if (path.length === 1) {
        // A subpath of no length shows its caps only: a dot or a square.
        if (cap === 'round') offset.AddPath(path, C.JoinType.jtRound, C.EndType.etOpenRound);
        else if (cap === 'square') offset.AddPath(path, C.JoinType.jtSquare, C.EndType.etOpenSquare);
        else return;
      } else {
        offset.AddPath(path, join, sp.closed ? C.EndType.etClosedLine : capOf(C, cap));
      }
      var piece = [];
      offset.Execute(piece, w / 2 * scale);
      if (piece.length) pieces.push(piece);
    });
    var solution = S.unitePaths(C, pieces);
    return solution.map(function (ring) {
      return ring.map(function (p) { return S.apply(m, [p.X / scale, p.Y / scale]); });
    });
  };
})(typeof self !== 'undefined' ? self : this);
