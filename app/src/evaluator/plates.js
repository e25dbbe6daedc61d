/* Plates: an outline extruded to a slab with a chamfered top edge, pockets
   and threaded holes; or the same cuts machined into the underside of
   another plate, or into the top face of a turned part. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;
  var CAG = root.CAG;

  // How far cutters reach beyond the faces they cut.
  var OVERLAP = 0.01;

  function hasSides(cag) {
    return !!cag && Array.isArray(cag.sides) && cag.sides.length > 0;
  }

  function prism(outline, z0, h) {
    if (!(h > 0) || !hasSides(outline)) return null;
    var solid = outline.extrude({ offset: [0, 0, h] });
    return z0 ? solid.translate([0, 0, z0]) : solid;
  }

  function loftAt(bottom, top, z0, h) {
    var solid = bottom.loft(top, { height: h });
    return z0 ? solid.translate([0, 0, z0]) : solid;
  }

  function refOf(value) {
    return value && typeof value === 'object' ? value.vid : value;
  }

  function setOf(visited) {
    if (visited instanceof Set) return new Set(visited);
    return new Set(Array.isArray(visited) ? visited : []);
  }

  // A threaded hole at the thread object's x and y: the helical cutter
  // reaching OVERLAP beyond both ends, with an optional countersink at the
  // face. direction -1 cuts down from a top face at z, +1 up from a bottom
  // face at z.
  function threadCutter(ctx, thread, t, z, chamfer, direction) {
    var spec = V.threadSpec(thread, ctx.file);
    var d = spec.diameter, p = spec.pitch;
    if (!(d > 0) || !(p > 0)) return null;
    var ts = ops.size(thread);
    var own = Math.floor(ctx.num(ts.segments));
    var segments = own >= 3 ? 2 * ops.limits.clampSegments(own) : Math.max(16, ctx.resolution);
    var move = ops.group(thread, 'move');
    var cx = ctx.num(move.x), cy = ctx.num(move.y);
    var base = direction < 0 ? z - t - OVERLAP : z - OVERLAP;
    var cutter = V.threadSolid(d, t + 2 * OVERLAP, p, segments).translate([cx, cy, base]);
    var g = Math.min(chamfer, t);
    if (!(g > 0)) return cutter;
    var n = Math.max(16, ctx.resolution);
    var narrow = CAG.circle({ center: [cx, cy], radius: d / 2, resolution: n });
    var wide = CAG.circle({ center: [cx, cy], radius: d / 2 + g, resolution: n });
    var sink = direction < 0 ? loftAt(narrow, wide, z - g, g) : loftAt(wide, narrow, z, g);
    return cutter.union(sink);
  }

  function cutsOf(o) {
    return (Array.isArray(o.innercuts) ? o.innercuts : []).filter(function (c) {
      return c && typeof c === 'object' && c.vid;
    });
  }

  function plainPlate(o, ctx, s, outline) {
    var N = Math.max(8, ctx.resolution);
    var depth = s.depth === undefined || s.depth === null ? 3 : ctx.num(s.depth);
    var D = Math.max(0.0001, depth);
    var offset = ctx.num(s.offset), fo = ctx.num(s.faseTopOuter), fi = ctx.num(s.faseTopInner);
    if (offset > 0) outline = outline.expand(offset, N);
    else if (offset < 0) outline = outline.contract(-offset, N);
    var result = prism(outline, 0, D);
    if (!result) return ctx.empty();
    var a = Math.min(fo, D);
    if (a > 0) {
      var ring = prism(outline, 0, a).subtract(loftAt(outline, outline.contract(a, N), 0, a));
      result = result.subtract(ring.translate([0, 0, D - a]));
    }
    var path = [o.vid];
    cutsOf(o).forEach(function (cut) {
      var target = ctx.object(cut.vid);
      var t = ctx.num(cut.depth);
      if (t <= 0 || t > D) t = D;
      if (target && target.type === 'thread') {
        var cutter = threadCutter(ctx, target, t, D, fi, -1);
        if (cutter) result = result.subtract(cutter);
        return;
      }
      var shape = ops.resolveOutline(ctx, cut.vid, path);
      if (!hasSides(shape)) return;
      var c = Math.min(fi, t);
      var pocket = prism(shape, D - t, t);
      if (c > 0) pocket = pocket.union(loftAt(shape, shape.expand(c, N), D - c, c));
      result = result.subtract(pocket);
    });
    return result;
  }

  function boundsZ(solid) {
    if (solid.polygons.length === 0) return [0, 0];
    var b = solid.getBounds();
    return [b[0].z, b[1].z];
  }

  // Machines the underside of plate B.
  function plateOnPlate(o, ctx, s, B) {
    var under = ctx.object(refOf(B.outershell));
    var visited = setOf(ctx.visited);
    if ((under && under.type === 'plate') || visited.has(B.vid)) return ctx.empty();
    visited.add(o.vid);
    var N = Math.max(8, ctx.resolution);
    var fo = ctx.num(s.faseTopOuter), fi = ctx.num(s.faseTopInner);
    var result = V.csgFromCAG(V.csgOps(ctx.file, B.vid, ctx.resolution, undefined, visited));
    var z = boundsZ(result);
    var z0 = z[0], T = Math.max(0.0001, z[1] - z[0]);
    var path = Array.from(visited);
    var outline = ops.resolveOutline(ctx, refOf(B.outershell), path);
    var a = hasSides(outline) ? Math.min(fo, T) : 0;
    if (a > 0) {
      var ring = prism(outline, 0, a).subtract(loftAt(outline.contract(a, N), outline, 0, a));
      result = result.subtract(ring.translate([0, 0, z0]));
    }
    cutsOf(o).forEach(function (cut) {
      var target = ctx.object(cut.vid);
      var t = ctx.num(cut.depth);
      if (target && target.type === 'thread') {
        if (t <= 0 || t > T) t = T;
        var cutter = threadCutter(ctx, target, t, z0, fi, 1);
        if (cutter) result = result.subtract(cutter);
        return;
      }
      var shape = ops.resolveOutline(ctx, cut.vid, path);
      if (!hasSides(shape) || t <= 0) return;
      if (t > T) t = T;
      var c = Math.min(fi, t);
      var pocket = prism(shape, 0, t);
      if (c > 0) pocket = pocket.union(loftAt(shape.expand(c, N), shape, 0, c));
      result = result.subtract(pocket.translate([0, 0, z0]));
    });
    return result;
  }

  // Machines the top face of a turned part L.
  function plateOnLathe(o, ctx, s, L) {
    var visited = setOf(ctx.visited);
    if (visited.has(L.vid)) return ctx.empty();
    visited.add(o.vid);
    var N = Math.max(8, ctx.resolution);
    var fi = ctx.num(s.faseTopInner);
    var result = V.csgFromCAG(V.csgOps(ctx.file, L.vid, ctx.resolution, undefined, visited));
    var z = boundsZ(result);
    var zt = z[1], T = Math.max(0.0001, z[1] - z[0]);
    var path = Array.from(visited);
    cutsOf(o).forEach(function (cut) {
      var target = ctx.object(cut.vid);
      var t = ctx.num(cut.depth);
      if (t <= 0 || t > T) t = T;
      if (target && target.type === 'thread') {
        var cutter = threadCutter(ctx, target, t, zt, fi, -1);
        if (cutter) result = result.subtract(cutter);
        return;
      }
      var shape = ops.resolveOutline(ctx, cut.vid, path);
      if (!hasSides(shape)) return;
      var c = Math.min(fi, t);
      var pocket = prism(shape, zt - t, t + OVERLAP);
      if (c > 0) pocket = pocket.union(loftAt(shape, shape.expand(c, N), zt - c, c));
      result = result.subtract(pocket);
    });
    return result;
  }

  ops.types.plate = function (o, ctx) {
    var s = ops.size(o);
    var ref = refOf(o.outershell);
    var target = ref ? ctx.object(ref) : null;
    if (!target) return ctx.empty();
    if (target.type === 'plate') return plateOnPlate(o, ctx, s, target);
    if (target.type === 'lathe') return plateOnLathe(o, ctx, s, target);
    var outline = ops.resolveOutline(ctx, ref, [o.vid]);
    if (!hasSides(outline)) return ctx.empty();
    return plainPlate(o, ctx, s, outline);
  };

})(typeof self !== 'undefined' ? self : this);
