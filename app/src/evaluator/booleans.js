/* The 3D booleans. Each operand is built with its own placement and colour,
   outlines arriving as thin slabs; lists are united left to right. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var T = V.csgOps.types;

  T.union = function (o, ctx) {
    return ctx.unionOf(o.baseObjects);
  };

  T.subtract = function (o, ctx) {
    return ctx.unionOf(o.baseObjects).subtract(ctx.unionOf(o.subtractObjects));
  };

  T.intersect = function (o, ctx) {
    var base = ctx.unionOf(o.baseObjects);
    var other = ctx.unionOf(o.intersectObjects);
    return other.polygons.length === 0 ? base : base.intersect(other);
  };
})(typeof self !== 'undefined' ? self : this);
