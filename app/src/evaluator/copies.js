/* Repetitions of other objects: rectangular and hexagonal grids, radial
   arrays and the older grid and array forms. Each copy is its operand with
   its own placement and colour, moved; copies are united one by one, a
   placement that repeats an earlier one only once. Counts and sizes are
   held to the engine's limits. */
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

  var L = ops.limits;

  function refsOf(o) {
    return Array.isArray(o.baseObjects) ? o.baseObjects : [];
  }

  function operands(ctx, o) {
    return refsOf(o).map(function (ref) { return ctx.operand(ref); });
  }

  // Placements [angle, x, y, z] without repeats, in order.
  function distinct(places) {
    var seen = new Set();
    return places.filter(function (p) {
      var key = p.join(',');
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
  }

  // Every operand at every placement, after the triangle budget allows it.
  function unite(ctx, o, solids, places) {
    var list = distinct(places);
    var triangles = 0;
    solids.forEach(function (s) { triangles += L.triangles(s); });
    L.checkCopyTriangles(triangles * list.length, o.type, o.vid);
    var result = ctx.empty();
    solids.forEach(function (solid) {
      list.forEach(function (p) {
        var copy = p[0] ? solid.rotateZ(p[0]) : solid;
        result = result.union(p[1] || p[2] || p[3] ? copy.translate([p[1], p[2], p[3]]) : copy);
      });
    });
    return result;
  }

  function gridOf(o, ctx, keys, hex) {
    var g = ops.group(o, 'grid');
    var rows = ctx.num(g.rows), columns = ctx.num(g.columns);
    var dx = keys ? either(ctx, g, 'x', 'width') : ctx.num(g.x);
    var dy = keys ? either(ctx, g, 'y', 'length') : ctx.num(g.y);
    if (!(rows > 0) || !(columns > 0) || refsOf(o).length === 0) return ctx.empty();
    L.checkCopies([Math.ceil(rows), Math.ceil(columns), refsOf(o).length], o.type, o.vid);
    var places = [];
    var c, r;
    if (hex) {
      for (r = 0; r < rows; r++) {
        for (c = 0; c < columns; c++) places.push([0, c * dx + (r % 2 === 1 ? dx / 2 : 0), r * dy, 0]);
      }
    } else {
      for (c = 0; c < columns; c++) {
        for (r = 0; r < rows; r++) places.push([0, c * dx, r * dy, 0]);
      }
    }
    return unite(ctx, o, operands(ctx, o), places);
  }

  T.rectangularGrid = function (o, ctx) { return gridOf(o, ctx, true, false); };
  T.grid = function (o, ctx) { return gridOf(o, ctx, false, false); };
  T.hexagonalGrid = function (o, ctx) { return gridOf(o, ctx, true, true); };

  T.radialArray = function (o, ctx) {
    var g = ops.group(o, 'grid');
    var n = either(ctx, g, 'count', 'instanceCount');
    var a = either(ctx, g, 'angle', 'degree');
    var hz = ctx.num(g.height);
    if (n <= 0 || refsOf(o).length === 0) return ctx.empty();
    L.checkCopies([Math.ceil(n), refsOf(o).length], o.type, o.vid);
    var step = n > 1 ? a / (n - 1) : 0, rise = n > 1 ? hz / (n - 1) : 0;
    var places = [];
    for (var k = 0; k < n; k++) places.push([k * step, 0, 0, k * rise]);
    return unite(ctx, o, operands(ctx, o), places);
  };

  T.array = function (o, ctx) {
    var g = ops.group(o, 'array');
    var n = ctx.num(g.count), a = ctx.num(g.angle), rho = ctx.num(g.radius);
    if (n <= 0 || refsOf(o).length === 0) return ctx.empty();
    L.checkCopies([Math.ceil(n), refsOf(o).length], o.type, o.vid);
    var step = n > 1 ? a / (n - 1) : 0;
    var places = [];
    for (var k = 0; k < n; k++) {
      var angle = k * step * Math.PI / 180;
      places.push([0, rho * Math.cos(angle), rho * Math.sin(angle), 0]);
    }
    return unite(ctx, o, operands(ctx, o), places);
  };
})(typeof self !== 'undefined' ? self : this);
