/* The lathe: profiles revolved about the Z axis (x is the distance from the
   axis, y the height); the profiles of innercuts are revolved and removed. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;

  ops.types.lathe = function (o, ctx) {
    var segments = Math.floor(ctx.num(ops.size(o).segments));
    var steps = 2 * (segments >= 3 ? ops.limits.clampSegments(segments) : ctx.resolution);
    var path = [o.vid];
    function revolved(ref) {
      // Only plain vids name a profile here.
      if (typeof ref !== 'string') return null;
      var cag = ops.resolveOutline(ctx, ref, path);
      if (!cag || cag.sides.length === 0) return null;
      return cag.rotateExtrude({ angle: 360, resolution: steps });
    }
    var result = ctx.empty();
    (Array.isArray(o.outcut) ? o.outcut : []).forEach(function (ref) {
      var solid = revolved(ref);
      if (solid) result = result.union(solid);
    });
    (Array.isArray(o.innercuts) ? o.innercuts : []).forEach(function (ref) {
      var solid = revolved(ref);
      if (solid) result = result.subtract(solid);
    });
    return result;
  };
})(typeof self !== 'undefined' ? self : this);
