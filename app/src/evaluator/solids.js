/* Builders of the basic solids and the 3D booleans for VEXA3D.csgOps. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var T = V.csgOps.types;

  function size(o) {
    return o.size && typeof o.size === 'object' ? o.size : {};
  }

  function atLeast(value, min) {
    return value < min ? min : value;
  }

  function refs(list) {
    return Array.isArray(list) ? list : [];
  }

  function unionOf(ctx, list) {
    var result = new root.CSG();
    refs(list).forEach(function (ref) { result = result.union(ctx.operand(ref)); });
    return result;
  }

  T.cube = function (o, ctx) {
    var s = size(o);
    var x = atLeast(ctx.num(s.x), 0.0001), y = atLeast(ctx.num(s.y), 0.0001), z = atLeast(ctx.num(s.z), 0.0001);
    return root.CSG.cube({ corner1: [0, 0, 0], corner2: [x, y, z] });
  };

  T.cylinder = function (o, ctx) {
    var s = size(o);
    var d = atLeast(ctx.num(s.diameter), 0.0001), h = atLeast(ctx.num(s.height), 0.0001);
    var top = Math.max(0, (d - ctx.num(s.tapering)) / 2);
    var segments = Math.floor(ctx.num(s.segments));
    return root.CSG.cylinder({
      start: [0, 0, 0], end: [0, 0, h], radiusStart: d / 2, radiusEnd: top,
      resolution: segments >= 3 ? segments : ctx.resolution
    });
  };

  T.sphere = function (o, ctx) {
    var d = atLeast(ctx.num(size(o).diameter), 0.0001);
    return root.CSG.sphere({ center: [0, 0, 0], radius: d / 2, resolution: ctx.resolution });
  };

  T.union = function (o, ctx) {
    return unionOf(ctx, o.baseObjects);
  };

  T.subtract = function (o, ctx) {
    return unionOf(ctx, o.baseObjects).subtract(unionOf(ctx, o.subtractObjects));
  };

  T.intersect = function (o, ctx) {
    var base = unionOf(ctx, o.baseObjects);
    var other = unionOf(ctx, o.intersectObjects);
    return other.polygons.length === 0 ? base : base.intersect(other);
  };
})(typeof self !== 'undefined' ? self : this);
