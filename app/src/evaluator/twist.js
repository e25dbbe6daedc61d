/* The twisted extrusion: the union of the operand outlines extruded along
   +Z, the top section turned counter-clockwise by the twist in equal
   slices. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;

  ops.types.extrudetwist = function (o, ctx) {
    var s = ops.size(o);
    var height = s.height === undefined || s.height === null ? 10 : ctx.num(s.height);
    if (height < 0.0001) height = 0.0001;
    var twist = ctx.num(s.twist);
    var slices = Math.trunc(ctx.num(s.slices));
    if (!slices) slices = 20;
    if (slices < 1) slices = 1;
    var path = [o.vid];
    var list = [];
    (Array.isArray(o.baseObjects) ? o.baseObjects : []).forEach(function (ref) {
      var id = ref && typeof ref === 'object' ? ref.vid : ref;
      var cag = ops.resolveOutline(ctx, id, path);
      if (cag) list.push(cag);
    });
    if (list.length === 0) return ctx.empty();
    var outline = ops.unionOutlines(list);
    if (Math.abs(twist) < 1e-9) return outline.extrude({ offset: [0, 0, height] });
    ops.limits.checkSweep(outline.sides.length, slices + 1, 'twist extrusion');
    return outline.extrude({ offset: [0, 0, height], twistangle: twist, twiststeps: slices });
  };
})(typeof self !== 'undefined' ? self : this);
