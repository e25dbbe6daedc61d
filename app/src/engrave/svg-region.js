/* The region a drawing covers, computed with Clipper's JavaScript port on a
   grid far finer than the curve tolerance: a flag of a thousand shapes
   unites in milliseconds where a float sweep takes seconds. Without
   Clipper, the engraving module's own union stands in. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};
  var S = E._svg = E._svg || {};

  var GRID_PER_TOLERANCE = 64;
  var MAX_COVERS = 64;
  var FAST_RANGE = 4e7;
  // Shapes of at most this many points (read when their path data is at
  // most this long), whose box holds at least this share of the frame,
  // tried as the frame's cover (a flag's field and stripes) in document
  // order: the first few, then a few more, twice. One sweep over many small
  // shapes costs more than it can spare.
  var COVER_POINTS = 32;
  var COVER_DATA = 256;
  var COVER_SHARE = 1 / 1024;
  var COVER_STAGES = [4, 8, 16];
  var MAX_OPEN = 64;
  // The band along the frame's edges that a field may leave open, in
  // tolerances (a flag's clip may miss the frame by a few hundredths of a
  // unit): at most 0.02 mm on the printed object.
  var BAND_PER_TOLERANCE = 2;

  function clipperOps(C, scale) {
    function run(type, subject, clip, rule) {
      var c = new C.Clipper();
      c.AddPaths(subject, C.PolyType.ptSubject, true);
      if (clip) c.AddPaths(clip, C.PolyType.ptClip, true);
      var out = [];
      c.Execute(type, out, rule, rule);
      return out;
    }
    return {
      fill: function (s) {
        var rings = s.rings.map(function (r) {
          return r.map(function (p) { return new C.IntPoint(Math.round(p[0] * scale), Math.round(p[1] * scale)); });
        });
        return run(C.ClipType.ctUnion, rings, null, s.rule === 'evenodd' ? C.PolyFillType.pftEvenOdd : C.PolyFillType.pftNonZero);
      },
      // Each region is one coverage (outer rings one way, holes the other),
      // so nonzero is their union.
      union: function (list) {
        return run(C.ClipType.ctUnion, [].concat.apply([], list), null, C.PolyFillType.pftNonZero);
      },
      intersection: function (a, b) {
        return run(C.ClipType.ctIntersection, a, b, C.PolyFillType.pftNonZero);
      },
      isEmpty: function (r) { return !r.length; }
    };
  }

  // Clipper's polygon tree as polygon-clipping's multipolygon, in float
  // units.
  function multipolygon(tree, scale) {
    var out = [];
    function ring(node) {
      return node.Contour().map(function (p) { return [p.X / scale, p.Y / scale]; });
    }
    (function outers(nodes) {
      nodes.forEach(function (outer) {
        var polygon = [ring(outer)];
        outer.Childs().forEach(function (hole) {
          polygon.push(ring(hole));
          outers(hole.Childs());
        });
        out.push(polygon);
      });
    })(tree.Childs());
    return out;
  }

  function boundsOf(s) {
    var b = [Infinity, Infinity, -Infinity, -Infinity];
    s.rings.forEach(function (r) {
      r.forEach(function (p) {
        if (p[0] < b[0]) b[0] = p[0];
        if (p[1] < b[1]) b[1] = p[1];
        if (p[0] > b[2]) b[2] = p[0];
        if (p[1] > b[3]) b[3] = p[1];
      });
    });
    return b;
  }

  // A shape of one axis-parallel rectangle: its box, else null.
  function rectangle(s) {
    if (s.rings.length !== 1 || s.rings[0].length !== 4) return null;
    var r = s.rings[0];
    for (var i = 0; i < 4; i++) {
      var p = r[i], q = r[(i + 1) % 4];
      if (p[0] !== q[0] && p[1] !== q[1]) return null;
    }
    return s.box;
  }

  function inside(a, b) {
    return a[0] >= b[0] && a[1] >= b[1] && a[2] <= b[2] && a[3] <= b[3];
  }

  // The largest rectangles on their own ({box, key}, one of each), at most
  // a few, and the rectangles that the union of all makes whole (stripes
  // side by side).
  function coverOf(C, rects, scale) {
    var seen = {};
    var own = rects.filter(function (r) {
      if (seen[r.key]) return false;
      seen[r.key] = true;
      return true;
    }).sort(function (a, b) {
      return (b.box[2] - b.box[0]) * (b.box[3] - b.box[1]) - (a.box[2] - a.box[0]) * (a.box[3] - a.box[1]);
    }).slice(0, MAX_COVERS);
    var c = new C.Clipper();
    c.AddPaths(own.concat(rects.length > MAX_COVERS ? [] : rects).map(function (r) {
      var b = r.box;
      return [[b[0], b[1]], [b[2], b[1]], [b[2], b[3]], [b[0], b[3]]].map(function (p) {
        return new C.IntPoint(Math.round(p[0] * scale), Math.round(p[1] * scale));
      });
    }), C.PolyType.ptSubject, true);
    var tree = new C.PolyTree();
    c.Execute(C.ClipType.ctUnion, tree, C.PolyFillType.pftNonZero, C.PolyFillType.pftNonZero);
    var whole = [];
    tree.Childs().forEach(function (n) {
      var ring = n.Contour();
      if (n.ChildCount() || ring.length !== 4) return;
      var xs = ring.map(function (p) { return p.X; }), ys = ring.map(function (p) { return p.Y; });
      whole.push({ box: [Math.min.apply(null, xs) / scale, Math.min.apply(null, ys) / scale, Math.max.apply(null, xs) / scale, Math.max.apply(null, ys) / scale] });
    });
    return own.concat(whole);
  }

  // Shapes that lie inside rectangles the drawing fills anyway (a flag's
  // field, its stripes) add nothing to what it covers; leaving them out
  // spares the union most of a flag's emblem. A rectangle goes only when
  // another rectangle holds it (the first of equal ones stays), so the
  // stripes that make a whole stay. Unclipped rectangles cover clipped
  // shapes too: a clip only takes away.
  function uncovered(C, kept, scale) {
    var groups = new Map();
    kept.forEach(function (s) {
      var b = !s.stroke && rectangle(s);
      if (!b) return;
      s.rect = { box: b, key: b.join(','), shape: s };
      var g = groups.get(s.clips || null);
      if (g) g.push(s.rect);
      else groups.set(s.clips || null, [s.rect]);
    });
    if (!groups.size) return kept;
    var covers = new Map();
    groups.forEach(function (rects, clips) { covers.set(clips, coverOf(C, rects, scale)); });
    var open = covers.get(null) || [];
    return kept.filter(function (s) {
      var list = s.clips ? open.concat(covers.get(s.clips) || []) : open;
      return !list.some(function (c) {
        if (!inside(s.box, c.box)) return false;
        if (!s.rect) return true;
        // Rectangles: only one held by another one on its own.
        return c.key !== undefined && (c.key !== s.rect.key || c.shape !== s);
      });
    });
  }

  // A filled shape of few points whose clips are such shapes too: one that
  // may show the frame covered. Short path data is read for it.
  function small(s) {
    if (s.stroke || s.lazy && !(s.data <= COVER_DATA)) return false;
    var n = 0;
    for (var i = 0; i < s.rings.length; i++) n += s.rings[i].length;
    return n <= COVER_POINTS && (s.clips || []).every(function (c) { return c.shapes.every(small); });
  }

  // The field of a drawing: what its first small shapes alone, each cut by
  // its clips, cover of the frame box [x0, y0, x1, y1]. Null when they
  // cover less than half of it; else { shapes, open }, `open` the boxes of
  // the parts of the frame left uncovered (null when there are too many),
  // and `region`, the multipolygon the frame shows, when they cover all of
  // it but a band along its edges narrower than twice the tolerance: then
  // nothing else can change what the frame shows but within that band,
  // and a flag's emblem need not be read at all.
  function fieldOf(C, shapes, box, tol) {
    if (!(tol > 0)) return null;
    var band = BAND_PER_TOLERANCE * tol;
    var inner = [box[0] + band, box[1] + band, box[2] - band, box[3] - band];
    if (!(inner[0] < inner[2] && inner[1] < inner[3])) return null;
    var whole = (box[2] - box[0]) * (box[3] - box[1]);
    var few = [], next = 0, sum = 0, tried = 0;
    var all = [Infinity, Infinity, -Infinity, -Infinity];
    var reach = 0;
    box.forEach(function (v) { reach = Math.max(reach, Math.abs(v)); });
    var field = null;
    for (var k = 0; k < COVER_STAGES.length; k++) {
      // The stage's shapes, or fewer once their boxes could cover the
      // frame: the rest may be small shapes on the field.
      while (next < shapes.length && few.length < COVER_STAGES[k] && !(sum >= whole && few.length > tried && inside(inner, all))) {
        var s = shapes[next++];
        if (!small(s)) continue;
        var b = s.box = boundsOf(s);
        var area = (Math.min(b[2], box[2]) - Math.max(b[0], box[0])) * (Math.min(b[3], box[3]) - Math.max(b[1], box[1]));
        if (!(area >= COVER_SHARE * whole) || b[2] < box[0] || b[0] > box[2]) continue;
        few.push(s);
        sum += area;
        all = [Math.min(all[0], b[0]), Math.min(all[1], b[1]), Math.max(all[2], b[2]), Math.max(all[3], b[3])];
        reach = Math.max(reach, -b[0], -b[1], b[2], b[3]);
      }
      if (few.length === tried || sum < whole / 2) continue;
      tried = few.length;
      var scale = Math.min(GRID_PER_TOLERANCE / tol, FAST_RANGE / (reach || 1));
      var region = E._unitedRegion(clipperOps(C, scale), E._keptShapes(few));
      var c = new C.Clipper();
      c.AddPath(gridRing(C, inner, scale), C.PolyType.ptSubject, true);
      c.AddPaths(region, C.PolyType.ptClip, true);
      var left = [];
      c.Execute(C.ClipType.ctDifference, left, C.PolyFillType.pftNonZero, C.PolyFillType.pftNonZero);
      var open = 0, thin = true;
      left.forEach(function (ring) {
        var a = Math.abs(C.Clipper.Area(ring));
        open += a;
        // Rounded crossings may leave slivers a grid step or two wide.
        var o = boxOf(ring);
        if (a > 2 * Math.max(o[2] - o[0], o[3] - o[1])) thin = false;
      });
      if (open > whole * scale * scale / 2) continue;
      if (thin) return { shapes: few, region: cut(C, region, box, scale) };
      // What is left open of the whole frame: its rings' boxes, a grid
      // step wider.
      c = new C.Clipper();
      c.AddPath(gridRing(C, box, scale), C.PolyType.ptSubject, true);
      c.AddPaths(region, C.PolyType.ptClip, true);
      left = [];
      c.Execute(C.ClipType.ctDifference, left, C.PolyFillType.pftNonZero, C.PolyFillType.pftNonZero);
      field = {
        shapes: few.slice(),
        open: left.length > MAX_OPEN ? null : left.map(function (ring) {
          var o = boxOf(ring);
          return [(o[0] - 2) / scale, (o[1] - 2) / scale, (o[2] + 2) / scale, (o[3] + 2) / scale];
        })
      };
    }
    return field;
  }

  // The box of a Clipper path, in grid units.
  function boxOf(ring) {
    var o = [Infinity, Infinity, -Infinity, -Infinity];
    ring.forEach(function (p) {
      o = [Math.min(o[0], p.X), Math.min(o[1], p.Y), Math.max(o[2], p.X), Math.max(o[3], p.Y)];
    });
    return o;
  }

  function meets(a, b) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
  }

  // A region (Clipper paths) cut to the box, as a multipolygon.
  function cut(C, region, box, scale) {
    var c = new C.Clipper();
    c.AddPaths(region, C.PolyType.ptSubject, true);
    c.AddPath(gridRing(C, box, scale), C.PolyType.ptClip, true);
    var tree = new C.PolyTree();
    c.Execute(C.ClipType.ctIntersection, tree, C.PolyFillType.pftNonZero, C.PolyFillType.pftNonZero);
    return multipolygon(tree, scale);
  }

  function gridRing(C, box, scale) {
    return [[box[0], box[1]], [box[2], box[1]], [box[2], box[3]], [box[0], box[3]]].map(function (p) {
      return new C.IntPoint(Math.round(p[0] * scale), Math.round(p[1] * scale));
    });
  }

  // The multipolygon that shapes {rings, rule, clips} cover (root units),
  // cut to the box [x0, y0, x1, y1].
  S.region = function (shapes, box, tol) {
    var C = root.ClipperLib;
    if (!C || typeof C.Clipper !== 'function') return E._shapesToRegion(shapes, box);
    var field = fieldOf(C, shapes, box, tol);
    if (field && field.region) return field.region;
    var reach = 0;
    box.forEach(function (v) { reach = Math.max(reach, Math.abs(v)); });
    shapes.forEach(function (s) {
      if (!s.stroke) s.box = boundsOf(s);
      if (s.box[0] < s.box[2]) reach = Math.max(reach, -s.box[0], -s.box[1], s.box[2], s.box[3]);
    });
    // Beside the field's own shapes, only those that reach a part of the
    // frame it leaves open can change what the frame shows.
    if (field && field.open) {
      shapes = shapes.filter(function (s) {
        return field.shapes.indexOf(s) >= 0 || s.box[0] <= s.box[2] && field.open.some(function (o) { return meets(s.box, o); });
      });
    }
    var scale = Math.min(tol > 0 ? GRID_PER_TOLERANCE / tol : Infinity, FAST_RANGE / (reach || 1));
    var kept = E._keptShapes(S.withStrokes(uncovered(C, shapes, scale), tol));
    if (!kept.length) return [];
    var ops = clipperOps(C, scale);
    var region = E._unitedRegion(ops, kept);
    return cut(C, region, box, scale);
  };
})(typeof self !== 'undefined' ? self : this);
