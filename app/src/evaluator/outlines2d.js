/* The 2D side of the built-in evaluator: the resolver that turns a
   referenced 2D object into its placed outline, the basic 2D shapes,
   merge2d, the slice source, 2D booleans through polygon-clipping (csg.js's
   own when it is missing) and offsets with a repair of broken rings. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;
  var T = ops.types;
  var size = ops.size;
  var hasOwn = Object.prototype.hasOwnProperty;

  // Raw outline makers by type, before placement: (object, context, path).
  // The engraving types add theirs.
  var outlines = ops.outlines = ops.outlines || {};

  function missing(v) {
    return v === undefined || v === null;
  }

  function orIfZero(value, fallback) {
    return value === 0 ? fallback : value;
  }

  V._ringArea2 = function (ring) {
    var s = 0;
    for (var i = 0, n = ring.length; i < n; i++) {
      var a = ring[i], b = ring[(i + 1) % n];
      s += a[0] * b[1] - b[0] * a[1];
    }
    return s;
  };

  V._pointInRing = function (x, y, ring) {
    var inside = false;
    for (var i = 0, j = ring.length - 1; i < ring.length; j = i++) {
      var xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
      if ((yi > y) !== (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  };

  function pc() {
    return root.polygonClipping;
  }

  function hasPC() {
    var p = pc();
    return !!p && typeof p.union === 'function' && typeof p.difference === 'function' && typeof p.intersection === 'function';
  }

  Object.defineProperty(V, '_hasPC', { get: hasPC, enumerable: true, configurable: true });

  V._toMultiPolygon = function (cag) {
    var rings = [];
    if (!cag || !Array.isArray(cag.sides) || cag.sides.length === 0) return [];
    cag.canonicalized().getOutlinePaths().forEach(function (path) {
      var ring = path.points.map(function (p) { return [p.x, p.y]; });
      if (ring.length > 1) {
        var a = ring[0], b = ring[ring.length - 1];
        if (a[0] === b[0] && a[1] === b[1]) ring.pop();
      }
      if (ring.length >= 3 && Math.abs(V._ringArea2(ring)) > 1e-10) rings.push(ring);
    });
    var areas = rings.map(function (r) { return Math.abs(V._ringArea2(r)); });
    var polygons = [];
    var owners = [];
    rings.forEach(function (ring, i) {
      var depth = 0;
      for (var j = 0; j < rings.length; j++) {
        if (j !== i && V._pointInRing(ring[0][0], ring[0][1], rings[j])) depth += 1;
      }
      var owner = -1;
      if (depth % 2 === 1) {
        for (var k = 0; k < polygons.length; k++) {
          var outer = owners[k];
          if (V._pointInRing(ring[0][0], ring[0][1], rings[outer]) && (owner < 0 || areas[outer] < areas[owners[owner]])) owner = k;
        }
      }
      if (owner >= 0) polygons[owner].push(ring);
      else {
        polygons.push([ring]);
        owners.push(i);
      }
    });
    return polygons;
  };

  V._bool2d = function (operation, a, list) {
    var others = Array.isArray(list) ? list : [];
    if (!hasPC()) {
      var method = operation === 'subtract' || operation === 'intersect' ? operation : 'union';
      var r = a || new root.CAG();
      others.forEach(function (m) { r = r[method](m); });
      return r;
    }
    var A = V._toMultiPolygon(a);
    var rest = others.map(V._toMultiPolygon).filter(function (m) { return m.length > 0; });
    var result;
    if (operation === 'subtract') {
      if (A.length === 0) return new root.CAG();
      result = rest.length === 0 ? A : pc().difference.apply(null, [A].concat(rest));
    } else if (operation === 'intersect') {
      if (A.length === 0 || rest.length === 0) return new root.CAG();
      result = pc().intersection.apply(null, [A].concat(rest));
    } else {
      var all = (A.length ? [A] : []).concat(rest);
      if (all.length === 0) return new root.CAG();
      result = all.length === 1 ? all[0] : pc().union.apply(null, all);
    }
    return V._fromMultiPolygon(result);
  };

  // Folds a list of outlines by 2D union, one at a time; null for an empty
  // list. (One union of many nearly coincident copies is where
  // polygon-clipping is least robust.)
  function unionAll(list) {
    if (list.length === 0) return null;
    var result = list[0];
    for (var i = 1; i < list.length; i++) result = V._bool2d('union', result, [list[i]]);
    return result;
  }
  ops.unionOutlines = unionAll;

  // Chains the sides of a grown or shrunk outline into rings again when the
  // kernel cannot trace it, then rebuilds it from outer rings less holes.
  function repairRings(s) {
    var sides = s.sides;
    var used = new Array(sides.length);
    var outers = [], holes = [];
    for (var first = 0; first < sides.length; first++) {
      if (used[first]) continue;
      used[first] = true;
      var p0 = sides[first].vertex0.pos, p1 = sides[first].vertex1.pos;
      var ring = [[p0.x, p0.y], [p1.x, p1.y]];
      for (var round = 0; round <= sides.length; round++) {
        var end = ring[ring.length - 1];
        var best = -1, bestDistance = Infinity;
        for (var i = 0; i < sides.length; i++) {
          if (used[i]) continue;
          var q = sides[i].vertex0.pos;
          var d = Math.abs(q.x - end[0]) + Math.abs(q.y - end[1]);
          if (d < 1e-6 && d < bestDistance) {
            best = i;
            bestDistance = d;
          }
        }
        if (best < 0) break;
        used[best] = true;
        var e = sides[best].vertex1.pos;
        ring.push([e.x, e.y]);
      }
      if (ring.length < 4) continue;
      var a = ring[0], b = ring[ring.length - 1];
      if (Math.abs(a[0] - b[0]) < 1e-6 && Math.abs(a[1] - b[1]) < 1e-6) ring.pop();
      if (ring.length < 3) continue;
      if (V._ringArea2(ring) > 0) outers.push(ring);
      else holes.push(ring);
    }
    if (outers.length === 0) return s;
    var united = outers.length === 1 ? [[outers[0]]] : pc().union.apply(null, outers.map(function (r) { return [[r]]; }));
    var result = holes.length === 0 ? united : pc().difference.apply(null, [united].concat(holes.map(function (r) { return [[r]]; })));
    var cag = V._fromMultiPolygon(result);
    return cag.sides.length > 0 ? cag : s;
  }

  V._offsetCAG = function (cag, d, resolution) {
    if (!cag || !d) return cag;
    var n = Math.max(8, resolution || 32);
    var s = d > 0 ? cag.expand(d, n) : cag.contract(-d, n);
    if (!s || s.sides.length === 0 || !hasPC()) return s;
    try {
      s.getOutlinePaths();
      return s;
    } catch (e) { /* not traceable: repaired below */ }
    try {
      return repairRings(s);
    } catch (e) {
      return s;
    }
  };

  // The 2D resolver: a placed outline, or null for anything that has none,
  // including an object met again on its own reference path.
  ops.resolveOutline = function (ctx, vid, path) {
    var o = ctx.object(vid);
    var seen = path || [];
    if (!o || seen.indexOf(vid) >= 0) return null;
    var make = hasOwn.call(outlines, o.type) ? outlines[o.type] : null;
    if (!make) return null;
    var cag = make(o, ctx, seen.concat([vid]), true);
    return cag ? ctx.place2D(o, cag) : null;
  };

  function rectangle(o, ctx, operand) {
    var s = size(o);
    var kx = hasOwn.call(s, 'x') ? 'x' : 'width';
    var ky = hasOwn.call(s, 'y') ? 'y' : 'height';
    var x = missing(s[kx]) ? 100 : ctx.num(s[kx]);
    var y = missing(s[ky]) ? 50 : ctx.num(s[ky]);
    if (x <= 0 || y <= 0) return new root.CAG();
    var corners = ctx.num(s.corners);
    if (corners > 0) {
      return root.CAG.roundedRectangle({
        corner1: [0, 0], corner2: [x, y], roundradius: corners, resolution: operand ? ctx.resolution : 32
      });
    }
    return root.CAG.fromPointsNoCheck([[0, 0], [x, 0], [x, y], [0, y]]);
  }

  function circle(o, ctx) {
    var s = size(o);
    var d = missing(s.diameter) ? 50 : ctx.num(s.diameter);
    if (d < 0.0001) d = 0.0001;
    var n = Math.floor(ctx.num(s.segments));
    return root.CAG.circle({ center: [0, 0], radius: d / 2, resolution: n >= 3 ? ops.limits.clampSegments(n) : ctx.resolution });
  }

  function triangle2d(o, ctx) {
    var s = size(o);
    var x = missing(s.x) ? 100 : ctx.num(s.x);
    var y = missing(s.y) ? 50 : ctx.num(s.y);
    if (x <= 0 || y <= 0) return new root.CAG();
    var w = ctx.num(s.width);
    return root.CAG.fromPointsNoCheck(w > 0 ? [[0, 0], [x, 0], [w, y], [0, y]] : [[0, 0], [x, 0], [0, y]]);
  }

  // A dropdown-like mode: "=..." evaluated, other texts as they are.
  function modeOf(ctx, value) {
    if (typeof value !== 'string') return 'none';
    if (value.trim().charAt(0) !== '=') return value;
    var v = typeof V.parameter === 'function' ? V.parameter(ctx.file, value) : '';
    return v === '' || v === 0 || v === '0' || v === null || v === undefined ? 'none' : String(v);
  }

  // Mirrors through the multipolygon form, so that the rings keep their
  // orientation (outer counter-clockwise).
  function mirrored(cag, axis) {
    var mp = V._toMultiPolygon(cag).map(function (polygon) {
      return polygon.map(function (ring) {
        return ring.map(function (p) { return axis === 'x' ? [-p[0], p[1]] : [p[0], -p[1]]; }).reverse();
      });
    });
    return V._fromMultiPolygon(mp);
  }

  function copies(ctx, s, cag) {
    var mode = modeOf(ctx, s.copies);
    var list = [];
    if (mode === 'radial') {
      var n = Math.max(1, Math.round(orIfZero(ctx.num(s.copiesCount), 1)));
      var a = orIfZero(ctx.num(s.copiesDegree), 360);
      if (n <= 1) return cag;
      ops.limits.check2DCopies(n, String(n));
      for (var k = 0; k < n; k++) {
        var angle = k * a / (n - 1);
        // A whole turn is the outline itself, without rounding noise.
        list.push(angle % 360 === 0 ? cag : cag.rotateZ(angle));
      }
    } else if (mode === 'grid' || mode === 'hex') {
      var rows = Math.max(1, Math.round(orIfZero(ctx.num(s.copiesRows), 1)));
      var columns = Math.max(1, Math.round(orIfZero(ctx.num(s.copiesColumns), 1)));
      var dx = orIfZero(ctx.num(s.copiesX), 10), dy = orIfZero(ctx.num(s.copiesY), 10);
      if (rows <= 1 && columns <= 1) return cag;
      ops.limits.check2DCopies(rows * columns, rows + ' x ' + columns);
      for (var r = 0; r < rows; r++) {
        for (var c = 0; c < columns; c++) {
          var h = mode === 'hex' && r % 2 === 1 ? dx / 2 : 0;
          list.push(r === 0 && c === 0 ? cag : cag.translate([c * dx + h, r * dy]));
        }
      }
    } else {
      return cag;
    }
    return unionAll(list);
  }

  function resolveAll(ctx, list, path) {
    var out = [];
    (Array.isArray(list) ? list : []).forEach(function (ref) {
      var id = ref && typeof ref === 'object' ? ref.vid : ref;
      var cag = ops.resolveOutline(ctx, id, path);
      if (cag) out.push(cag);
    });
    return out;
  }

  function merge2d(o, ctx, path) {
    var U = resolveAll(ctx, o.union, path);
    var S = resolveAll(ctx, o.subtract, path);
    var I = resolveAll(ctx, o.intersect, path);
    var result = unionAll(U);
    if (S.length) {
      var sub = unionAll(S);
      result = result ? V._bool2d('subtract', result, [sub]) : sub;
    }
    if (I.length) {
      var inter = unionAll(I);
      result = result ? V._bool2d('intersect', result, [inter]) : inter;
    }
    if (!result) return null;
    var s = size(o);
    var offset = ctx.num(s.offset);
    if (offset) result = V._offsetCAG(result, offset, ctx.resolution);
    var sx = orIfZero(ctx.num(s.scalex), 100) / 100, sy = orIfZero(ctx.num(s.scaley), 100) / 100;
    if (sx !== 1 || sy !== 1) result = result.scale([sx, sy, 1]);
    var mirror = modeOf(ctx, s.mirror);
    if (mirror === 'x' || mirror === 'y') result = mirrored(result, mirror);
    return copies(ctx, s, result);
  }

  function sliceSource(o, ctx) {
    var ref = o.outershell;
    if (ref && typeof ref === 'object') ref = ref.vid;
    if (!ref) return null;
    var target = ctx.object(ref);
    if (!target || target.type === 'slice') return null;
    var E = V.engrave;
    if (!E || typeof E.sliceToCAG !== 'function') return null;
    var solid = ctx.operand(ref);
    return E.sliceToCAG(solid, ctx.num(size(o).z)) || null;
  }

  outlines.rectangle = function (o, ctx, path, operand) { return rectangle(o, ctx, operand); };
  outlines.circle = circle;
  outlines.triangle2d = triangle2d;
  outlines.merge2d = merge2d;
  outlines.slice = sliceSource;

  T.rectangle = function (o, ctx) { return rectangle(o, ctx, false); };
  T.circle = circle;
  T.triangle2d = triangle2d;
  T.merge2d = function (o, ctx) { return merge2d(o, ctx, [o.vid]) || new root.CAG(); };
  T.slice = function (o, ctx) { return sliceSource(o, ctx) || new root.CAG(); };
})(typeof self !== 'undefined' ? self : this);
