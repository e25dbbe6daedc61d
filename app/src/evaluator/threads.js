/* ISO metric threads: the screw of a thread object (CSG.threadMetric, built
   directly as triangles and clipped to its length) and the helical cutter of
   threaded holes in plates. Both sweep one tooth profile along a
   right-handed helix of one pitch per turn. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;
  var CSG = root.CSG;

  // 5 * sqrt(3) / 8: the basic depth relation of the ISO profile.
  var MINOR_FACTOR = 1.0825317547305482;

  V.THREAD_ISO_M = {
    M3: { diameter: 3, pitch: 0.5 },
    M4: { diameter: 4, pitch: 0.7 },
    M5: { diameter: 5, pitch: 0.8 },
    M6: { diameter: 6, pitch: 1 },
    M8: { diameter: 8, pitch: 1.25 },
    M10: { diameter: 10, pitch: 1.5 },
    M12: { diameter: 12, pitch: 1.75 },
    M16: { diameter: 16, pitch: 2 },
    M20: { diameter: 20, pitch: 2.5 }
  };

  function profileOf(D, P) {
    var R = D / 2;
    var r = (D - MINOR_FACTOR * P) / 2;
    var f = 5 * P / 16, c = P / 8, h = 2 * f + c;
    return {
      R: R, r: r, f: f, c: c, h: h,
      // (radius, axial height), counter-clockwise in the radial plane.
      points: [[r / 2, 0], [r, 0], [R, f], [R, f + c], [r, h], [r / 2, h]]
    };
  }

  V.threadSpec = function (o, doc) {
    var s = ops.size(o);
    var spec = { diameter: V._threadNum(doc, s.diameter), pitch: V._threadNum(doc, s.screw) };
    var name = typeof s.standard === 'string' ? s.standard.trim() : '';
    if (Object.prototype.hasOwnProperty.call(V.THREAD_ISO_M, name)) {
      spec.diameter = V.THREAD_ISO_M[name].diameter;
      spec.pitch = V.THREAD_ISO_M[name].pitch;
    }
    return spec;
  };

  function vertex(p) {
    return new CSG.Vertex(new CSG.Vector3D(p[0], p[1], p[2]));
  }

  function area2Squared(a, b, c) {
    var ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    var vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    var x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    return x * x + y * y + z * z;
  }

  // Triangles without area have no plane: they are left out.
  function pushTriangle(out, a, b, c) {
    if (area2Squared(a, b, c) < 1e-24) return;
    out.push(new CSG.Polygon([vertex(a), vertex(b), vertex(c)]));
  }

  // The helix rings: ring k is the profile turned by k steps and raised by
  // k steps' share of the pitch, starting at z0.
  function helixRings(profile, P, n, steps, z0) {
    var rings = [];
    for (var k = 0; k <= steps; k++) {
      var a = k * 2 * Math.PI / n, cos = Math.cos(a), sin = Math.sin(a);
      var z = k * P / n + z0;
      rings.push(profile.points.map(function (p) { return [p[0] * cos, p[0] * sin, p[1] + z]; }));
    }
    return rings;
  }

  function eachFlank(rings, emit) {
    for (var k = 0; k + 1 < rings.length; k++) {
      for (var j = 0; j < 6; j++) {
        var j1 = (j + 1) % 6;
        var A = rings[k][j], B = rings[k][j1], C = rings[k + 1][j1], E = rings[k + 1][j];
        emit(A, C, B);
        emit(A, E, C);
      }
    }
  }

  // The part of a convex polygon on one side of a horizontal plane.
  function clipZ(points, z, keepAbove) {
    var out = [];
    for (var i = 0; i < points.length; i++) {
      var p = points[i], q = points[(i + 1) % points.length];
      var pin = keepAbove ? p[2] >= z : p[2] <= z;
      var qin = keepAbove ? q[2] >= z : q[2] <= z;
      if (pin) out.push(p);
      if (pin !== qin) {
        var t = (z - p[2]) / (q[2] - p[2]);
        out.push([p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, z]);
      }
    }
    return out;
  }

  function fan(points, emit) {
    for (var i = 1; i + 1 < points.length; i++) emit(points[0], points[i], points[i + 1]);
  }

  function clippedTriangle(out, H) {
    return function (a, b, c) {
      var lower = clipZ([a, b, c], 0, true);
      if (lower.length < 3) return;
      fan(lower, function (p, q, s) {
        var piece = clipZ([p, q, s], H, false);
        if (piece.length >= 3) fan(piece, function (x, y, z) { pushTriangle(out, x, y, z); });
      });
    };
  }

  function plainCylinder(radius, H, n) {
    return CSG.cylinder({ start: [0, 0, 0], end: [0, 0, H], radius: radius, resolution: n });
  }

  function threadMetric(D, H, P, res) {
    if (!(D > 0) || !(H > 0) || !(P > 0)) return new CSG();
    var n = res >= 8 ? Math.floor(res) : 64;
    var profile = profileOf(D, P);
    if (profile.r <= 0) return plainCylinder(profile.R, H, n);
    var e = Math.max(1, Math.min(5, P));
    var steps = Math.ceil((H + 3 * e) / P * n);
    // Beyond the bound the crests are far finer than any print: the core is what remains.
    if (!(steps <= ops.limits.threadLayers)) return plainCylinder(profile.r, H, n);
    var polygons = [];
    var emit = clippedTriangle(polygons, H);
    eachFlank(helixRings(profile, P, n, steps, -e), emit);
    var r = profile.r;
    for (var i = 0; i < n; i++) {
      var a0 = i * 2 * Math.PI / n, a1 = (i + 1) * 2 * Math.PI / n;
      var b0 = [r * Math.cos(a0), r * Math.sin(a0)], b1 = [r * Math.cos(a1), r * Math.sin(a1)];
      emit([b0[0], b0[1], -e], [b1[0], b1[1], -e], [b0[0], b0[1], H + 2 * e]);
      emit([b1[0], b1[1], -e], [b1[0], b1[1], H + 2 * e], [b0[0], b0[1], H + 2 * e]);
    }
    [0, H].forEach(function (zc) { cap(polygons, profile, P, n, e, zc, zc > 0); });
    return CSG.fromPolygons(polygons);
  }

  if (CSG) CSG.threadMetric = threadMetric;

  function profileRadius(p, q) {
    if (q <= 0) return p.r;
    if (q < p.f) return p.r + (p.R - p.r) * q / p.f;
    if (q <= p.f + p.c) return p.R;
    if (q < p.h) return p.R - (p.R - p.r) * (q - p.f - p.c) / p.f;
    return p.r;
  }

  // A flat end of the screw at height zc: one turn of boundary points whose
  // radius follows the tooth where the helix crosses this height.
  function cap(out, p, P, n, e, zc, up) {
    var a0 = (zc + e) * 2 * Math.PI / P;
    var start = a0 - p.h * 2 * Math.PI / P;
    var points = [];
    for (var u = 0; u <= 2 * n; u++) {
      var angle = start + u * Math.PI / n;
      var q = (a0 - angle) * P / (2 * Math.PI);
      var radius = q >= 0 && q <= p.h ? profileRadius(p, q) : p.r;
      if (radius < p.r) radius = p.r;
      points.push([radius * Math.cos(angle), radius * Math.sin(angle), zc]);
    }
    var centre = [0, 0, zc];
    for (var k = 0; k + 1 < points.length; k++) {
      if (up) pushTriangle(out, centre, points[k], points[k + 1]);
      else pushTriangle(out, centre, points[k + 1], points[k]);
    }
  }

  V.threadSolid = function (D, H, P, n) {
    var profile = profileOf(D, P);
    if (profile.r <= 0) return plainCylinder(profile.R, H, n);
    var steps = Math.max(1, Math.floor(H / P * n));
    if (!(steps <= ops.limits.threadLayers)) return plainCylinder(profile.r, H, n);
    var rings = helixRings(profile, P, n, steps, 0);
    var polygons = [];
    var emit = function (a, b, c) { pushTriangle(polygons, a, b, c); };
    eachFlank(rings, emit);
    var first = rings[0], last = rings[rings.length - 1];
    for (var j = 1; j <= 4; j++) {
      emit(first[0], first[j], first[j + 1]);
      emit(last[0], last[j + 1], last[j]);
    }
    return CSG.fromPolygons(polygons).union(plainCylinder(profile.r, H, n));
  };

  V.createMetricScrew = function (D, H, P, resolution) {
    return CSG && typeof CSG.threadMetric === 'function' ? CSG.threadMetric(D, H, P, resolution) : new CSG();
  };

  ops.types.thread = function (o, ctx) {
    var spec = V.threadSpec(o, ctx.file);
    return V.createMetricScrew(spec.diameter, ctx.num(ops.size(o).height), spec.pitch, ctx.resolution);
  };
})(typeof self !== 'undefined' ? self : this);
