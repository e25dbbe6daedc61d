/* Stretch and mirror: their operands scaled or mirrored about the origin,
   then united. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;
  var T = ops.types;

  function unionOfEach(ctx, o, change) {
    var result = ctx.empty();
    (Array.isArray(o.baseObjects) ? o.baseObjects : []).forEach(function (ref) {
      result = result.union(change(ctx.operand(ref)));
    });
    return result;
  }

  T.stretch = function (o, ctx) {
    var has = o.scale && typeof o.scale === 'object';
    var s = has ? o.scale : {};
    var f = ['x', 'y', 'z'].map(function (k) { return has ? ctx.num(s[k]) / 100 : 1; });
    return unionOfEach(ctx, o, function (solid) { return solid.scale(f); });
  };

  T.mirror = function (o, ctx) {
    var m = ops.group(o, 'mirror');
    var axis = m.axis === undefined || m.axis === null || m.axis === '' ? 'x' : String(m.axis).toLowerCase();
    var method = axis === 'x' ? 'mirroredX' : axis === 'y' ? 'mirroredY' : axis === 'z' ? 'mirroredZ' : null;
    if (!method) {
      root.console.warn('Invalid mirror axis:', m.axis);
      return ctx.empty();
    }
    return unionOfEach(ctx, o, function (solid) { return solid[method](); });
  };
})(typeof self !== 'undefined' ? self : this);
