/* Repetitions of other objects: rectangular and hexagonal grids, radial
   arrays and the older grid and array forms. Each copy is its operand with
   its own placement and colour, moved; copies are united one by one. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;
  var T = ops.types;

  // A key, or its older name when the key is missing, empty or 0.
  function either(ctx, g, key, older) {
    var v = g[key];
    if (v === undefined || v === null || v === '' || ctx.num(v) === 0) v = g[older];
    return ctx.num(v);
  }

  function operands(ctx, o) {
    return (Array.isArray(o.baseObjects) ? o.baseObjects : []).map(function (ref) { return ctx.operand(ref); });
  }

  function gridOf(o, ctx, keys, hex) {
    var g = ops.group(o, 'grid');
    var rows = ctx.num(g.rows), columns = ctx.num(g.columns);
    var dx = keys ? either(ctx, g, 'x', 'width') : ctx.num(g.x);
    var dy = keys ? either(ctx, g, 'y', 'length') : ctx.num(g.y);
    var result = ctx.empty();
    operands(ctx, o).forEach(function (solid) {
      var c, r;
      if (hex) {
        for (r = 0; r < rows; r++) {
          for (c = 0; c < columns; c++) result = result.union(solid.translate([c * dx + (r % 2 === 1 ? dx / 2 : 0), r * dy, 0]));
        }
      } else {
        for (c = 0; c < columns; c++) {
          for (r = 0; r < rows; r++) result = result.union(solid.translate([c * dx, r * dy, 0]));
        }
      }
    });
    return result;
  }

  T.rectangularGrid = function (o, ctx) { return gridOf(o, ctx, true, false); };
  T.grid = function (o, ctx) { return gridOf(o, ctx, false, false); };
  T.hexagonalGrid = function (o, ctx) { return gridOf(o, ctx, true, true); };

  T.radialArray = function (o, ctx) {
    var g = ops.group(o, 'grid');
    var n = either(ctx, g, 'count', 'instanceCount');
    var a = either(ctx, g, 'angle', 'degree');
    var hz = ctx.num(g.height);
    if (n <= 0) return ctx.empty();
    var step = n > 1 ? a / (n - 1) : 0, rise = n > 1 ? hz / (n - 1) : 0;
    var result = ctx.empty();
    operands(ctx, o).forEach(function (solid) {
      for (var k = 0; k < n; k++) {
        var copy = k * step ? solid.rotateZ(k * step) : solid;
        result = result.union(k * rise ? copy.translate([0, 0, k * rise]) : copy);
      }
    });
    return result;
  };

  T.array = function (o, ctx) {
    var g = ops.group(o, 'array');
    var n = ctx.num(g.count), a = ctx.num(g.angle), rho = ctx.num(g.radius);
    if (n <= 0) return ctx.empty();
    var step = n > 1 ? a / (n - 1) : 0;
    var result = ctx.empty();
    operands(ctx, o).forEach(function (solid) {
      for (var k = 0; k < n; k++) {
        var angle = k * step * Math.PI / 180;
        result = result.union(solid.translate([rho * Math.cos(angle), rho * Math.sin(angle), 0]));
      }
    });
    return result;
  };
})(typeof self !== 'undefined' ? self : this);
