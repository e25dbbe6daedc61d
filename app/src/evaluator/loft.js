/* The loft: a solid built directly from triangles between a bottom outline
   at z = 0 and a top outline at a height, the top optionally moved and
   tilted about the X direction. Ring pairs are matched point for point
   (subdivided to a common count, or resampled when that grows too large),
   so no boolean is needed. Also the loft object, which may hollow the
   result into a wall. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;
  var CSG = root.CSG, CAG = root.CAG;

  var MAX_MATCHED = 2048;
  var RESAMPLED = 512;

  function gcd(a, b) {
    while (b) {
      var t = a % b;
      a = b;
      b = t;
    }
    return a;
  }

  function hasSides(cag) {
    return !!cag && Array.isArray(cag.sides) && cag.sides.length > 0;
  }

  function vertex(p) {
    return new CSG.Vertex(new CSG.Vector3D(p[0], p[1], p[2]));
  }

  function triangle(out, a, b, c) {
    var ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    var vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    var x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    if (x * x + y * y + z * z < 1e-18) return;
    out.push(new CSG.Polygon([vertex(a), vertex(b), vertex(c)]));
  }

  function ringsOf(cag) {
    var rings = cag.canonicalized().getOutlinePaths().map(function (path) {
      return path.points.map(function (p) { return [p.x, p.y]; });
    }).filter(function (ring) { return ring.length >= 3; });
    var areas = rings.map(function (r) { return Math.abs(V._ringArea2(r)); });
    var order = rings.map(function (r, i) { return i; });
    order.sort(function (a, b) { return areas[b] - areas[a] || a - b; });
    return order.map(function (i) { return rings[i]; });
  }

  // Every edge divided into `parts` equal pieces: its start and the inner
  // division points.
  function subdivided(ring, parts) {
    var out = [];
    for (var i = 0; i < ring.length; i++) {
      var a = ring[i], b = ring[(i + 1) % ring.length];
      for (var k = 0; k < parts; k++) {
        var t = k / parts;
        out.push([a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t]);
      }
    }
    return out;
  }

  // `count` points spaced equally along the perimeter from the first point.
  function resampled(ring, count) {
    var n = ring.length;
    var lengths = [], total = 0;
    for (var i = 0; i < n; i++) {
      var a = ring[i], b = ring[(i + 1) % n];
      var l = Math.hypot(b[0] - a[0], b[1] - a[1]);
      lengths.push(l);
      total += l;
    }
    var out = [];
    if (!(total > 0)) {
      for (var c = 0; c < count; c++) out.push([ring[0][0], ring[0][1]]);
      return out;
    }
    var edge = 0, start = 0;
    for (var k = 0; k < count; k++) {
      var d = k * total / count;
      while (edge < n - 1 && start + lengths[edge] < d) {
        start += lengths[edge];
        edge += 1;
      }
      var p = ring[edge], q = ring[(edge + 1) % n];
      var t = lengths[edge] > 0 ? Math.min(1, Math.max(0, (d - start) / lengths[edge])) : 0;
      out.push([p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t]);
    }
    return out;
  }

  function matched(b, t) {
    var nb = b.length, nt = t.length;
    var g = gcd(nb, nt);
    var E = nb / g * nt;
    if (E <= MAX_MATCHED) return [subdivided(b, nt / g), subdivided(t, nb / g)];
    return [resampled(b, RESAMPLED), resampled(t, RESAMPLED)];
  }

  // The cyclic shift of the top ring that lies closest to the bottom ring.
  function bestShift(b, t, ox, oy) {
    var E = b.length;
    var best = 0, bestSum = Infinity;
    for (var k = 0; k < E; k++) {
      var sum = 0;
      for (var j = 0; j < E && sum < bestSum; j++) {
        var p = t[(j + k) % E];
        var dx = p[0] + ox - b[j][0], dy = p[1] + oy - b[j][1];
        sum += dx * dx + dy * dy;
      }
      if (sum < bestSum) {
        bestSum = sum;
        best = k;
      }
    }
    return best;
  }

  function centroid(ring) {
    var x = 0, y = 0;
    ring.forEach(function (p) { x += p[0]; y += p[1]; });
    return [x / ring.length, y / ring.length];
  }

  function ringWalls(out, B, T, ox, oy, place) {
    var bottom = ringsOf(B), top = ringsOf(T);
    var m = Math.min(bottom.length, top.length);
    for (var i = 0; i < m; i++) {
      var b = bottom[i], t = top[i];
      if ((V._ringArea2(b) > 0) !== (V._ringArea2(t) > 0)) t = t.slice().reverse();
      var pair = matched(b, t);
      var mb = pair[0], mt = pair[1];
      var E = mb.length;
      var k = bestShift(mb, mt, ox, oy);
      for (var j = 0; j < E; j++) {
        var j1 = (j + 1) % E;
        var A0 = [mb[j][0], mb[j][1], 0], A1 = [mb[j1][0], mb[j1][1], 0];
        var L = place(mt[(j + k) % E]), R = place(mt[(j1 + k) % E]);
        triangle(out, A0, A1, R);
        triangle(out, A0, R, L);
      }
    }
    var ring, e;
    for (var u = m; u < top.length; u++) {
      var base = bottom.length ? centroid(bottom[0]) : [0, 0];
      var c0 = [base[0], base[1], 0];
      ring = top[u];
      for (e = 0; e < ring.length; e++) triangle(out, c0, place(ring[e]), place(ring[(e + 1) % ring.length]));
    }
    for (var w = m; w < bottom.length; w++) {
      var apex = place(top.length ? centroid(top[0]) : [0, 0]);
      ring = bottom[w];
      for (e = 0; e < ring.length; e++) {
        var s0 = ring[e], s1 = ring[(e + 1) % ring.length];
        triangle(out, [s0[0], s0[1], 0], [s1[0], s1[1], 0], apex);
      }
    }
  }

  // Walls from single sides: each bottom side joins the top side whose
  // midpoint lies nearest.
  function sideWalls(out, B, T, ox, oy, place) {
    var tops = T.sides.map(function (s) {
      var a = s.vertex0.pos, b = s.vertex1.pos;
      return { a: [a.x, a.y], b: [b.x, b.y], mx: (a.x + b.x) / 2 + ox, my: (a.y + b.y) / 2 + oy };
    });
    B.sides.forEach(function (s) {
      var a = s.vertex0.pos, b = s.vertex1.pos;
      var mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
      var best = null, bestD = Infinity;
      tops.forEach(function (t) {
        var d = (t.mx - mx) * (t.mx - mx) + (t.my - my) * (t.my - my);
        if (d < bestD) {
          bestD = d;
          best = t;
        }
      });
      if (!best) return;
      var b0 = [a.x, a.y, 0], b1 = [b.x, b.y, 0];
      var Ts = place(best.a), Te = place(best.b);
      triangle(out, b0, b1, Te);
      triangle(out, b0, Te, Ts);
    });
  }

  function loft(top, options) {
    var o = options || {};
    var height = o.height === undefined ? 10 : Number(o.height);
    var ox = Number(o.offsetX) || 0, oy = Number(o.offsetY) || 0;
    var rho = Number(o.rotate) || 0;
    if (!hasSides(this) || !hasSides(top) || !(height > 0)) return new CSG();
    var tilted = Math.abs(rho) > 1e-9;
    var cos = Math.cos(rho * Math.PI / 180), sin = Math.sin(rho * Math.PI / 180);
    // A top point, offset not yet added, on the (tilted) top plane.
    function place(p) {
      var x = p[0] + ox, y = p[1] + oy;
      return tilted ? [x, y * cos, height + y * sin] : [x, y, height];
    }
    function placeOffset(x, y) {
      return tilted ? [x, y * cos, height + y * sin] : [x, y, height];
    }
    var polygons = this._toPlanePolygons({ flipped: true });
    top._toPlanePolygons({ translation: [ox, oy, 0] }).forEach(function (poly) {
      var vertices = poly.vertices.map(function (v) { return vertex(placeOffset(v.pos.x, v.pos.y)); });
      polygons.push(new CSG.Polygon(vertices, poly.shared));
    });
    var walls = [];
    try {
      ringWalls(walls, this, top, ox, oy, place);
    } catch (e) {
      walls = [];
      sideWalls(walls, this, top, ox, oy, place);
    }
    return CSG.fromPolygons(polygons.concat(walls));
  }

  // The kernel's outline class gets the loft as a method.
  if (CAG) CAG.prototype.loft = loft;

  ops.types.loft = function (o, ctx) {
    var s = ops.size(o);
    var height = s.height === undefined || s.height === null ? 10 : ctx.num(s.height);
    if (height < 0.0001) height = 0.0001;
    var options = { height: height, offsetX: ctx.num(s.x), offsetY: ctx.num(s.y), rotate: ctx.num(s.rotate) };
    var path = [o.vid];
    function outlines(list) {
      var out = [];
      (Array.isArray(list) ? list : []).forEach(function (ref) {
        var id = ref && typeof ref === 'object' ? ref.vid : ref;
        var cag = ops.resolveOutline(ctx, id, path);
        if (hasSides(cag)) out.push(cag);
      });
      return out;
    }
    var bottoms = outlines(o.bottom), tops = outlines(o.top);
    if (bottoms.length === 0 || tops.length === 0) return ctx.empty();
    var G = ops.unionOutlines(bottoms), Tt = ops.unionOutlines(tops);
    var result = G.loft(Tt, options);
    var w = ctx.num(s.wall);
    if (w && result.polygons.length > 0) {
      var n = Math.max(8, ctx.resolution);
      var gi = w > 0 ? G.contract(w, n) : G.expand(-w, n);
      var ti = w > 0 ? Tt.contract(w, n) : Tt.expand(-w, n);
      if (hasSides(gi) && hasSides(ti)) {
        var inner = gi.loft(ti, options);
        if (inner.polygons.length > 0) result = w > 0 ? result.subtract(inner) : inner.subtract(result);
      }
    }
    return result;
  };
})(typeof self !== 'undefined' ? self : this);
