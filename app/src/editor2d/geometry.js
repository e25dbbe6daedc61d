/* Plain geometry of the 2D editor, without a DOM: the view transform and
   its fit, ruler steps, the fallback paths of circles and rectangles,
   outlines made from csg.js shapes, the hit test and the snapping rules. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var Parts = V.editor2dParts = V.editor2dParts || {};

  var MIN_SCALE = 0.05;
  var MAX_SCALE = 50;
  var FIT_MARGIN = 60;
  var G = {};

  G.MIN_SCALE = MIN_SCALE;
  G.MAX_SCALE = MAX_SCALE;

  G.round3 = function (n) {
    var r = Math.round(n * 1000) / 1000;
    return r === 0 ? 0 : r;
  };

  G.clampScale = function (s) { return Math.min(MAX_SCALE, Math.max(MIN_SCALE, s)); };

  G.isExpression = function (v) { return typeof v === 'string' && v.charAt(0) === '='; };

  // A number or numeric text; anything else gives the default.
  G.num = function (v, def) {
    if (typeof v === 'number') return Number.isFinite(v) ? v : def;
    if (typeof v === 'string' && v.trim() !== '') {
      var n = Number(v);
      if (Number.isFinite(n)) return n;
    }
    return def;
  };

  // ---- view transform: world millimetres, y up, to canvas CSS pixels ----

  G.toScreen = function (view, x, y) { return { x: view.ox + x * view.scale, y: view.oy - y * view.scale }; };
  G.toWorld = function (view, px, py) { return { x: (px - view.ox) / view.scale, y: (view.oy - py) / view.scale }; };

  // Scale and origin that show the box between 60 px margins. The box
  // includes the origin; without outlines the range is -100..100.
  G.fit = function (box, width, height) {
    var b = box ? {
      minx: Math.min(box.minx, 0), miny: Math.min(box.miny, 0),
      maxx: Math.max(box.maxx, 0), maxy: Math.max(box.maxy, 0)
    } : { minx: -100, miny: -100, maxx: 100, maxy: 100 };
    var w = b.maxx - b.minx || 1;
    var h = b.maxy - b.miny || 1;
    var scale = G.clampScale(Math.min((width - 2 * FIT_MARGIN) / w, (height - 2 * FIT_MARGIN) / h));
    return {
      scale: scale,
      ox: FIT_MARGIN + ((width - 2 * FIT_MARGIN) - w * scale) / 2 - b.minx * scale,
      oy: height / 2 + (b.miny + b.maxy) / 2 * scale
    };
  };

  // Zoom to a new scale, keeping the world point under (px, py) in place.
  G.zoomAt = function (view, scale, px, py) {
    var w = G.toWorld(view, px, py);
    var s = G.clampScale(scale);
    return { scale: s, ox: px - w.x * s, oy: py + w.y * s };
  };

  // The first of 1, 2, 5, 10 times a power of ten that spans n pixels.
  G.niceStep = function (n, scale) {
    var t = n / scale;
    var p = Math.pow(10, Math.floor(Math.log10(t)));
    var steps = [1, 2, 5, 10];
    for (var i = 0; i < steps.length; i++) if (steps[i] * p >= t * (1 - 1e-12)) return steps[i] * p;
    return 10 * p;
  };

  // ---- fallback paths ----

  G.fmt = function (n) {
    var r = Math.round(n);
    if (Math.abs(n - r) < 1e-9) return String(r === 0 ? 0 : r);
    var f = Math.round(n * 1e5) / 1e5;
    return String(f === 0 ? 0 : f);
  };

  // Large-arc and sweep flags of the arc from a through m to b, from the
  // centre of the circle through the three points.
  G.arcFlags = function (a, m, b) {
    var d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
    if (Math.abs(d) < 1e-12) return { large: 0, sweep: 0 };
    var a2 = a.x * a.x + a.y * a.y, m2 = m.x * m.x + m.y * m.y, b2 = b.x * b.x + b.y * b.y;
    var cx = (a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d;
    var cy = (a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d;
    var TAU = 2 * Math.PI;
    var ang = function (p) { return Math.atan2(p.y - cy, p.x - cx); };
    var turn = function (t) { return ((t % TAU) + TAU) % TAU; };
    var toEnd = turn(ang(b) - ang(a));
    var toMid = turn(ang(m) - ang(a));
    var increasing = toMid < toEnd;
    var span = increasing ? toEnd : TAU - toEnd;
    return { large: span > Math.PI + 1e-12 ? 1 : 0, sweep: increasing ? 1 : 0 };
  };

  function pt(p) { return G.fmt(p.x) + ' ' + G.fmt(p.y); }

  function arc(r, a, m, b) {
    var f = G.arcFlags(a, m, b);
    return 'A ' + G.fmt(r) + ' ' + G.fmt(r) + ' 0 ' + f.large + ' ' + f.sweep + ' ' + pt(b);
  }

  function circlePath(size, x0, y0) {
    var r = G.num(size.diameter, 0) / 2;
    if (!(r > 0)) return null;
    var e = { x: x0 + r, y: y0 }, n = { x: x0, y: y0 + r }, w = { x: x0 - r, y: y0 }, s = { x: x0, y: y0 - r };
    return 'M ' + pt(e) + ' ' + arc(r, e, n, w) + ' ' + arc(r, w, s, e) + ' Z';
  }

  function rectanglePath(size, x0, y0) {
    var w = G.num(size.x, G.num(size.width, 0));
    var h = G.num(size.y, G.num(size.height, 0));
    if (!(w > 0) || !(h > 0)) return null;
    var r = Math.min(Math.max(0, G.num(size.corners, 0)), w / 2, h / 2);
    var x1 = x0 + w, y1 = y0 + h;
    if (r < 1e-9) {
      return 'M ' + pt({ x: x0, y: y0 }) + ' L ' + pt({ x: x1, y: y0 }) + ' L ' + pt({ x: x1, y: y1 }) +
        ' L ' + pt({ x: x0, y: y1 }) + ' Z';
    }
    var k = r * (1 - Math.SQRT1_2);
    // Each corner: where the side ends, the arc's middle and where the next side starts.
    var corners = [
      [{ x: x1 - r, y: y0 }, { x: x1 - k, y: y0 + k }, { x: x1, y: y0 + r }],
      [{ x: x1, y: y1 - r }, { x: x1 - k, y: y1 - k }, { x: x1 - r, y: y1 }],
      [{ x: x0 + r, y: y1 }, { x: x0 + k, y: y1 - k }, { x: x0, y: y1 - r }],
      [{ x: x0, y: y0 + r }, { x: x0 + k, y: y0 + k }, { x: x0 + r, y: y0 }]
    ];
    var d = 'M ' + pt({ x: x0 + r, y: y0 });
    corners.forEach(function (c) { d += ' L ' + pt(c[0]) + ' ' + arc(r, c[0], c[1], c[2]); });
    return d + ' Z';
  }

  // The SVG path of a circle or rectangle drawn from its own sizes, for
  // when no outline came back; null for other types or empty sizes.
  G.fallbackPath = function (obj) {
    if (!obj || (obj.type !== 'circle' && obj.type !== 'rectangle')) return null;
    var size = obj.size && typeof obj.size === 'object' ? obj.size : {};
    var move = obj.move && typeof obj.move === 'object' ? obj.move : {};
    var x0 = G.num(move.x, 0), y0 = G.num(move.y, 0);
    return obj.type === 'circle' ? circlePath(size, x0, y0) : rectanglePath(size, x0, y0);
  };

  // ---- outlines ----

  // What the editor keeps of a csg.js 2D shape: its sides as segments,
  // its closed outline paths (null when they cannot be made), its vertices
  // and its bounding box; null for a shape without sides.
  G.outlineOf = function (cag) {
    var sides = cag && Array.isArray(cag.sides) ? cag.sides : [];
    var segs = [];
    var box = { minx: Infinity, miny: Infinity, maxx: -Infinity, maxy: -Infinity };
    sides.forEach(function (s) {
      var a = s.vertex0.pos, b = s.vertex1.pos;
      segs.push([a.x, a.y, b.x, b.y]);
      box.minx = Math.min(box.minx, a.x, b.x);
      box.maxx = Math.max(box.maxx, a.x, b.x);
      box.miny = Math.min(box.miny, a.y, b.y);
      box.maxy = Math.max(box.maxy, a.y, b.y);
    });
    if (!segs.length) return null;
    var paths = null;
    try {
      paths = cag.getOutlinePaths().map(function (p) {
        return p.points.map(function (q) { return { x: q.x, y: q.y }; });
      });
    } catch (e) {
      paths = null;
    }
    return { segs: segs, paths: paths, box: box };
  };

  // Even-odd crossing test over the outline's sides.
  G.contains = function (outline, x, y) {
    var inside = false;
    outline.segs.forEach(function (s) {
      if ((s[1] > y) !== (s[3] > y)) {
        var cx = s[0] + (y - s[1]) * (s[2] - s[0]) / (s[3] - s[1]);
        if (cx > x) inside = !inside;
      }
    });
    return inside;
  };

  // The last object in document order whose visible outline holds the point.
  G.hitTest = function (objects, cache, x, y) {
    for (var i = objects.length - 1; i >= 0; i--) {
      var o = objects[i];
      var e = o && cache[o.vid];
      if (e && e.visible && e.outline && G.contains(e.outline, x, y)) return o.vid;
    }
    return null;
  };

  G.unionBox = function (boxes) {
    var out = null;
    boxes.forEach(function (b) {
      if (!b) return;
      if (!out) out = { minx: b.minx, miny: b.miny, maxx: b.maxx, maxy: b.maxy };
      else {
        out.minx = Math.min(out.minx, b.minx); out.miny = Math.min(out.miny, b.miny);
        out.maxx = Math.max(out.maxx, b.maxx); out.maxy = Math.max(out.maxy, b.maxy);
      }
    });
    return out;
  };

  // ---- snapping ----

  // A guide's position: onto the nearest candidate coordinate within
  // `tolerance` mm, else the whole millimetre within 0.05 mm, else 0.1 mm.
  G.snapGuide = function (pos, candidates, tolerance) {
    var best = null;
    candidates.forEach(function (c) {
      var d = Math.abs(c - pos);
      if (d <= tolerance && (best === null || d < Math.abs(best - pos))) best = c;
    });
    if (best !== null) return G.round3(best);
    var whole = Math.round(pos);
    if (Math.abs(pos - whole) <= 0.05 + 1e-9) return whole === 0 ? 0 : whole;
    return G.round3(Math.round(pos * 10) / 10);
  };

  // Moves a displacement d so that the nearer edge (lo + d or hi + d)
  // lands on the nearest guide position within `tolerance` mm.
  // Returns { d, index } with index -1 when nothing snapped.
  G.snapEdges = function (lo, hi, d, positions, tolerance) {
    var out = { d: d, index: -1 };
    var bestDist = Infinity;
    positions.forEach(function (g, i) {
      if (g === null) return;
      [lo + d, hi + d].forEach(function (edge) {
        var dist = Math.abs(g - edge);
        if (dist <= tolerance && dist < bestDist) {
          bestDist = dist;
          out = { d: d + (g - edge), index: i };
        }
      });
    });
    return out;
  };

  // ---- colours ----

  // "#rgb", "#rrggbb" or "#rrggbbaa" with red, green and blue times 0.85;
  // the opacity digits stay.
  G.darken = function (color) {
    var m = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(String(color || ''));
    if (!m) return color;
    var h = m[1];
    if (h.length === 3) h = h.charAt(0) + h.charAt(0) + h.charAt(1) + h.charAt(1) + h.charAt(2) + h.charAt(2);
    var out = '#';
    for (var i = 0; i < 6; i += 2) {
      var c = Math.round(parseInt(h.substr(i, 2), 16) * 0.85);
      out += (c < 16 ? '0' : '') + c.toString(16);
    }
    return out + h.substr(6);
  };

  Parts.geometry = G;
})(typeof self !== 'undefined' ? self : this);
