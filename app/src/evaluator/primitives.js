/* The basic solids: cube (plain or tapered), cylinder, sphere, cone, torus
   and the right triangle. Missing sizes fall to 0.0001 mm. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var T = V.csgOps.types;
  var size = V.csgOps.size;

  function atLeast(value, min) {
    return value < min ? min : value;
  }

  function segmentsOr(ctx, value) {
    var n = Math.floor(ctx.num(value));
    return n >= 3 ? V.csgOps.limits.clampSegments(n) : ctx.resolution;
  }

  T.cube = function (o, ctx) {
    var s = size(o);
    var x = atLeast(ctx.num(s.x), 0.0001), y = atLeast(ctx.num(s.y), 0.0001), z = atLeast(ctx.num(s.z), 0.0001);
    var offset = ctx.num(s.offset);
    if (offset === 0) return root.CSG.cube({ corner1: [0, 0, 0], corner2: [x, y, z] });
    // A tapered box: the top face shrinks by b on every side, keeping a
    // sliver of the smaller side.
    var b = Math.max(0, Math.min(offset, Math.min(x, y) / 2 - 0.002));
    var bottom = root.CAG.fromPointsNoCheck([[0, 0], [x, 0], [x, y], [0, y]]);
    var top = root.CAG.fromPointsNoCheck([[b, b], [x - b, b], [x - b, y - b], [b, y - b]]);
    return bottom.loft(top, { height: z });
  };

  T.cylinder = function (o, ctx) {
    var s = size(o);
    var d = atLeast(ctx.num(s.diameter), 0.0001), h = atLeast(ctx.num(s.height), 0.0001);
    var top = Math.max(0, (d - ctx.num(s.tapering)) / 2);
    return root.CSG.cylinder({
      start: [0, 0, 0], end: [0, 0, h], radiusStart: d / 2, radiusEnd: top,
      resolution: segmentsOr(ctx, s.segments)
    });
  };

  T.sphere = function (o, ctx) {
    var d = atLeast(ctx.num(size(o).diameter), 0.0001);
    return root.CSG.sphere({ center: [0, 0, 0], radius: d / 2, resolution: ctx.resolution });
  };

  T.cone = function (o, ctx) {
    var s = size(o);
    var d = atLeast(ctx.num(s.diameter), 0.0001), h = atLeast(ctx.num(s.height), 0.0001);
    return root.CSG.cylinder({
      start: [0, 0, 0], end: [0, 0, h], radiusStart: d / 2, radiusEnd: 0, resolution: ctx.resolution
    });
  };

  T.torus = function (o, ctx) {
    var s = size(o);
    var major = atLeast(ctx.num(s.majorDiameter), 0.0001), tube = atLeast(ctx.num(s.tubeDiameter), 0.0001);
    var ring = root.CAG.circle({ center: [major / 2, 0], radius: tube / 2, resolution: ctx.resolution });
    return ring.rotateExtrude({ angle: 360, resolution: ctx.resolution });
  };

  function polygon(points) {
    return new root.CSG.Polygon(points.map(function (p) {
      return new root.CSG.Vertex(new root.CSG.Vector3D(p[0], p[1], p[2]));
    }));
  }

  T.triangle = function (o, ctx) {
    var s = size(o);
    var w = atLeast(ctx.num(s.width), 0.0001), h = atLeast(ctx.num(s.height), 0.0001);
    var d = atLeast(ctx.num(s.depth), 0.0001);
    // A prism built face by face (outward, counter-clockwise), so that tiny
    // sizes stay valid.
    var a0 = [0, 0, 0], b0 = [w, 0, 0], c0 = [0, 0, h];
    var a1 = [0, d, 0], b1 = [w, d, 0], c1 = [0, d, h];
    return root.CSG.fromPolygons([
      polygon([a0, b0, c0]),
      polygon([a1, c1, b1]),
      polygon([a0, a1, b1, b0]),
      polygon([a0, c0, c1, a1]),
      polygon([b0, b1, c1, c0])
    ]);
  };
})(typeof self !== 'undefined' ? self : this);
