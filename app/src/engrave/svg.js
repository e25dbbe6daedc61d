/* The SVG reader of the engraving module: an SVG attachment to an outline
   scaled into an svg object's size, with y pointing up. It reads paths,
   rectangles, circles, ellipses and polygons with nested transforms and
   fills them as SVG viewers do (every subpath, by the fill-rule attribute);
   strokes, styles, text and references are not read. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};
  var S = E._svg = {};

  // ---- Element scanner -------------------------------------------------

  function element(tag) {
    return { tag: tag, attrs: {}, children: [] };
  }

  // Index of the ">" that ends the tag starting at i; quoted values may
  // hold one. -1 when the tag never ends.
  function tagEnd(text, i) {
    var quote = null;
    for (var k = i; k < text.length; k++) {
      var ch = text.charAt(k);
      if (quote) {
        if (ch === quote) quote = null;
      } else if (ch === '"' || ch === '\'') {
        quote = ch;
      } else if (ch === '>') {
        return k;
      }
    }
    return -1;
  }

  function isSpace(ch) {
    return ch === ' ' || ch === '\t' || ch === '\n' || ch === '\r' || ch === '\f' || ch === '\v' ||
      (ch > '\x7f' && /\s/.test(ch));
  }

  function isNameChar(ch) {
    return ch !== '=' && ch !== '/' && ch !== '>' && ch !== '"' && ch !== '\'' && !isSpace(ch);
  }

  // The name="value" and name='value' pairs of a tag's text, in one pass:
  // a long run without "=" costs its length once, not once per character.
  S.attributes = function (body, attrs) {
    var n = body.length;
    // The next quote of each kind at or after a position, remembered so
    // that unclosed values do not search the rest again and again.
    var next = { '"': -2, '\'': -2 };
    function quoteAt(q, from) {
      if (next[q] === -1 || next[q] >= from) return next[q];
      next[q] = body.indexOf(q, from);
      return next[q];
    }
    var i = 0;
    while (i < n) {
      if (!isNameChar(body.charAt(i))) {
        i++;
        continue;
      }
      var start = i;
      while (i < n && isNameChar(body.charAt(i))) i++;
      var nameEnd = i;
      var k = i;
      while (k < n && isSpace(body.charAt(k))) k++;
      if (body.charAt(k) !== '=') continue;
      k++;
      while (k < n && isSpace(body.charAt(k))) k++;
      var q = body.charAt(k);
      if (q !== '"' && q !== '\'') continue;
      var close = quoteAt(q, k + 1);
      if (close < 0) {
        i = nameEnd;
        continue;
      }
      attrs[body.slice(start, nameEnd)] = body.slice(k + 1, close);
      i = close + 1;
    }
    return attrs;
  };

  // The markup as a tree below a document element; text is ignored, and
  // markup after a fault is not read.
  S.scan = function (text) {
    var doc = element('#document');
    var open = [doc];
    var i = 0;
    while (true) {
      i = text.indexOf('<', i);
      if (i < 0) break;
      var end;
      if (text.startsWith('<!--', i)) {
        end = text.indexOf('-->', i + 4);
        if (end < 0) break;
        i = end + 3;
        continue;
      }
      if (text.startsWith('<![CDATA[', i)) {
        end = text.indexOf(']]>', i + 9);
        if (end < 0) break;
        i = end + 3;
        continue;
      }
      end = tagEnd(text, i + 1);
      if (end < 0) break;
      var body = text.slice(i + 1, end);
      i = end + 1;
      var first = body.charAt(0);
      if (first === '?' || first === '!') continue;
      if (first === '/') {
        if (open.length > 1) open.pop();
        continue;
      }
      if (!/[A-Za-z]/.test(first)) continue;
      var name = /^[^\s\/>]+/.exec(body)[0];
      var el = element(name.toLowerCase());
      S.attributes(body.slice(name.length), el.attrs);
      open[open.length - 1].children.push(el);
      if (/\/\s*$/.test(body)) continue;
      open.push(el);
      if (el.tag === 'style') {
        // A sheet's text, CDATA or not; its end tag is read as usual.
        var close = text.toLowerCase().indexOf('</style', i);
        if (close < 0) break;
        el.text = text.slice(i, close).replace(/<!\[CDATA\[|\]\]>/g, '');
        i = close;
      }
    }
    return doc;
  };

  function findSvg(el) {
    if (el.tag === 'svg') return el;
    for (var i = 0; i < el.children.length; i++) {
      var found = findSvg(el.children[i]);
      if (found) return found;
    }
    return null;
  }

  // ---- Numbers and transforms ------------------------------------------

  function lead(value) {
    var n = parseFloat(value);
    return Number.isFinite(n) ? n : 0;
  }

  // User units per unit of a length (CSS pixels; em and ex by the
  // default font size).
  var UNITS = { px: 1, pt: 4 / 3, pc: 16, mm: 96 / 25.4, cm: 96 / 2.54, 'in': 96, em: 16, ex: 8 };

  // A length in user units; a percentage of ref (the viewport's width,
  // height or their mean diagonal); fallback when missing or unreadable.
  S.length = function (value, ref, fallback) {
    var m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)\s*(%|[a-z]+)?/i.exec(String(value === undefined ? '' : value));
    if (!m) return fallback === undefined ? 0 : fallback;
    var n = Number(m[1]);
    var unit = (m[2] || '').toLowerCase();
    if (unit === '%') return n * (ref || 0) / 100;
    return UNITS[unit] ? n * UNITS[unit] : n;
  };

  function numberList(value) {
    return String(value === undefined ? '' : value).split(/[\s,]+/).filter(function (t) { return t !== ''; })
      .map(Number);
  }

  var IDENTITY = [1, 0, 0, 1, 0, 0];

  // m1 x m2: m2 acts first on points.
  S.multiply = function (m1, m2) {
    return [
      m1[0] * m2[0] + m1[2] * m2[1],
      m1[1] * m2[0] + m1[3] * m2[1],
      m1[0] * m2[2] + m1[2] * m2[3],
      m1[1] * m2[2] + m1[3] * m2[3],
      m1[0] * m2[4] + m1[2] * m2[5] + m1[4],
      m1[1] * m2[4] + m1[3] * m2[5] + m1[5]
    ];
  };

  // The inverse of a transform, or null when it flattens the plane.
  S.invert = function (m) {
    var det = m[0] * m[3] - m[1] * m[2];
    if (!(Math.abs(det) > 0) || !Number.isFinite(det)) return null;
    return [m[3] / det, -m[1] / det, -m[2] / det, m[0] / det, (m[2] * m[5] - m[3] * m[4]) / det, (m[1] * m[4] - m[0] * m[5]) / det];
  };

  S.apply = function (m, p) {
    return [m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]];
  };

  function rad(deg) {
    return deg * Math.PI / 180;
  }

  // The transform attribute as one matrix, functions applied as written.
  S.parseTransform = function (text) {
    var m = IDENTITY;
    var src = String(text || '');
    var re = /(matrix|translate|scale|rotate|skewX|skewY)\s*\(/g;
    var f;
    while ((f = re.exec(src))) {
      // One search for the ")": without it no later function completes.
      var close = src.indexOf(')', re.lastIndex);
      if (close < 0) break;
      var a = numberList(src.slice(re.lastIndex, close));
      re.lastIndex = close + 1;
      var arg = function (k, fallback) { return Number.isFinite(a[k]) ? a[k] : fallback; };
      var t;
      switch (f[1]) {
        case 'matrix':
          t = [arg(0, 1), arg(1, 0), arg(2, 0), arg(3, 1), arg(4, 0), arg(5, 0)];
          break;
        case 'translate':
          t = [1, 0, 0, 1, arg(0, 0), arg(1, 0)];
          break;
        case 'scale':
          t = [arg(0, 1), 0, 0, arg(1, arg(0, 1)), 0, 0];
          break;
        case 'rotate': {
          var r = rad(arg(0, 0)), cx = arg(1, 0), cy = arg(2, 0);
          var c = Math.cos(r), s = Math.sin(r);
          t = S.multiply(S.multiply([1, 0, 0, 1, cx, cy], [c, s, -s, c, 0, 0]), [1, 0, 0, 1, -cx, -cy]);
          break;
        }
        case 'skewX':
          t = [1, 0, Math.tan(rad(arg(0, 0))), 1, 0, 0];
          break;
        default:
          t = [1, Math.tan(rad(arg(0, 0))), 0, 1, 0, 0];
      }
      m = S.multiply(m, t);
    }
    return m;
  };

  // ---- Path data -------------------------------------------------------

  // Subpaths {points, closed} of path data, in user units, curves within
  // tol of their points. svgpath reads the data as the SVG standard does
  // (arc flags without separators among them) and stops at the first
  // fault, keeping what came before it, as viewers draw it.
  S.parsePath = function (d, tol) {
    var parse = root.svgpath;
    if (typeof parse !== 'function') {
      root.console.error('engrave: svgpath nicht geladen');
      return [];
    }
    var segments = parse(String(d || '')).abs().unshort().unarc().segments;
    var subpaths = [];
    var current = null;
    var pos = [0, 0];
    var start = [0, 0];

    function finish(closed) {
      if (current && current.length >= 2) subpaths.push({ points: current, closed: closed });
      current = null;
    }
    // A drawing command after Z without a new M starts at the old start.
    function ring() {
      if (!current) current = [[start[0], start[1]]];
      return current;
    }

    segments.forEach(function (s) {
      var e;
      switch (s[0]) {
        case 'M':
          finish(false);
          pos = start = [s[1], s[2]];
          current = [[pos[0], pos[1]]];
          return;
        case 'L':
          e = [s[1], s[2]];
          ring().push(e);
          break;
        case 'H':
          e = [s[1], pos[1]];
          ring().push(e);
          break;
        case 'V':
          e = [pos[0], s[1]];
          ring().push(e);
          break;
        case 'C':
          e = [s[5], s[6]];
          E._flattenCubic(ring(), pos, [s[1], s[2]], [s[3], s[4]], e, tol);
          break;
        case 'Q':
          e = [s[3], s[4]];
          E._flattenQuadratic(ring(), pos, [s[1], s[2]], e, tol);
          break;
        case 'Z':
          if (current) finish(true);
          e = start;
          break;
        default:
          return;
      }
      pos = e;
    });
    finish(false);
    return subpaths;
  };

  // ---- Shapes ----------------------------------------------------------

  // A ring may get this many points at most: a huge radius in a small
  // drawing must not stall the page.
  var MAX_RING_POINTS = 4096;

  // Percentages of a viewport [w, h]: widths, heights, and the rest by
  // the mean diagonal.
  S.diagonal = function (vp) {
    return Math.sqrt((vp[0] * vp[0] + vp[1] * vp[1]) / 2);
  };

  // Corners of at least 6 segments, more (in sixes, so that the 45 degree
  // point stays) where the radius needs them.
  function rectRing(a, vp, tol) {
    var x = S.length(a.x, vp[0]), y = S.length(a.y, vp[1]), w = S.length(a.width, vp[0]), h = S.length(a.height, vp[1]);
    if (!(w > 0) || !(h > 0)) return null;
    var rx = S.length(a.rx, vp[0]), ry = S.length(a.ry, vp[1]);
    if (!(rx > 0) && !(ry > 0)) return [[x, y], [x + w, y], [x + w, y + h], [x, y + h]];
    rx = Math.min(rx > 0 ? rx : ry, w / 2);
    ry = Math.min(ry > 0 ? ry : rx, h / 2);
    var n = 6 * Math.ceil(Math.min(E._arcSteps(Math.max(rx, ry), Math.PI / 2, tol), MAX_RING_POINTS / 4) / 6);
    var pts = [[x + rx, y], [x + w - rx, y]];
    var corners = [[x + w - rx, y + ry, -90], [x + w - rx, y + h - ry, 0], [x + rx, y + h - ry, 90], [x + rx, y + ry, 180]];
    corners.forEach(function (c) {
      for (var k = 0; k <= n; k++) {
        var t = rad(c[2] + 90 * k / n);
        pts.push([c[0] + rx * Math.cos(t), c[1] + ry * Math.sin(t)]);
      }
    });
    return pts;
  }

  // Largest stretch of a transform, for the size of a radius in the root's
  // units.
  S.stretch = function (m) {
    return Math.max(Math.hypot(m[0], m[1]), Math.hypot(m[2], m[3]));
  };

  // At least 16 points, more where the radius needs them.
  function ellipseRing(cx, cy, rx, ry, tol) {
    var n = Math.max(16, Math.min(E._arcSteps(Math.max(rx, ry), 2 * Math.PI, tol), MAX_RING_POINTS));
    var pts = [];
    for (var k = 0; k < n; k++) {
      var t = 2 * Math.PI * k / n;
      pts.push([cx + rx * Math.cos(t), cy + ry * Math.sin(t)]);
    }
    return pts;
  }

  function pointList(a) {
    var n = numberList(a.points).filter(Number.isFinite);
    var pts = [];
    for (var k = 0; k + 1 < n.length; k += 2) pts.push([n[k], n[k + 1]]);
    return pts;
  }

  function closed(points) {
    return points ? [{ points: points, closed: true }] : [];
  }

  // The subpaths {points, closed} of one element itself, in its own user
  // units within the viewport vp [w, h], curves within tol.
  S.geometry = function (el, vp, tol) {
    var a = el.attrs;
    var d = S.diagonal(vp);
    switch (el.tag) {
      case 'path':
        return a.d === undefined ? [] : S.parsePath(a.d, tol);
      case 'rect':
        return closed(rectRing(a, vp, tol));
      case 'circle': {
        var cr = S.length(a.r, d);
        return cr > 0 ? closed(ellipseRing(S.length(a.cx, vp[0]), S.length(a.cy, vp[1]), cr, cr, tol)) : [];
      }
      case 'ellipse': {
        var erx = S.length(a.rx, vp[0]), ery = S.length(a.ry, vp[1]);
        return erx > 0 && ery > 0 ? closed(ellipseRing(S.length(a.cx, vp[0]), S.length(a.cy, vp[1]), erx, ery, tol)) : [];
      }
      case 'polygon': {
        var pg = a.points === undefined ? [] : pointList(a);
        return pg.length >= 2 ? [{ points: pg, closed: true }] : [];
      }
      case 'polyline': {
        var pl = a.points === undefined ? [] : pointList(a);
        return pl.length >= 2 ? [{ points: pl, closed: false }] : [];
      }
      case 'line':
        return [{ points: [[S.length(a.x1, vp[0]), S.length(a.y1, vp[1])], [S.length(a.x2, vp[0]), S.length(a.y2, vp[1])]], closed: false }];
      default:
        return [];
    }
  };

  // An element's viewBox: four numbers with a positive size, else null.
  S.viewBox = function (el) {
    var vb = numberList(el.attrs.viewBox);
    return vb.length === 4 && vb.every(Number.isFinite) && vb[2] > 0 && vb[3] > 0 ? vb : null;
  };

  // The drawing's frame (vx, vy, vw, vh).
  S.frame = function (svg) {
    var vb = S.viewBox(svg);
    if (vb) return vb;
    var w = lead(svg.attrs.width) || 100;
    var h = lead(svg.attrs.height) || 100;
    return [0, 0, w, h];
  };

  function textOf(bytes) {
    try {
      return new root.TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
      var s = '';
      for (var i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      return s;
    }
  }

  // Curves stray from their points by at most this much of the printed
  // object (a printer shows no finer detail), and by at most this share of
  // its size when it is printed small, as powers of two in the drawing's
  // units, so that a size edit within a factor of two keeps the outline.
  var TOLERANCE_MM = 0.01;
  var TOLERANCE_SHARE = 1e-4;

  S.tolerance = function (f, kx, ky) {
    var mm = Math.min(TOLERANCE_MM, TOLERANCE_SHARE * Math.min(f[2] * kx, f[3] * ky));
    var units = mm / Math.max(kx, ky);
    return Number.isFinite(units) && units > 0 ? Math.pow(2, Math.floor(Math.log2(units))) : 0;
  };

  // The attachment, its frame and the object's scale; null when there is
  // nothing to read.
  function placing(o, doc, num) {
    var a = E._attachment(doc, o.svgVid, function (t) { return t === 'image/svg+xml'; });
    if (!a || typeof a.content !== 'string' || !a.content) return null;
    var read = parsed(a.content);
    if (!read) return null;
    var f = read.frame;
    var size = E._group(o, 'size');
    var kx = (E._number(num, size.x) || 100) / f[2];
    var ky = (E._number(num, size.y) || 100) / f[3];
    if (size.keepRatio !== false) kx = ky = Math.min(kx, ky);
    return { read: read, kx: kx, ky: ky, tol: S.tolerance(f, kx, ky) };
  }

  // The last few files read, by their content: a size edit, the next
  // request and the built-in evaluator read the same file again.
  var KEPT = 8;
  var kept = [];

  function keptFor(content) {
    for (var i = 0; i < kept.length; i++) {
      if (kept[i].content === content) {
        var hit = kept.splice(i, 1)[0];
        kept.unshift(hit);
        return hit;
      }
    }
    var entry = { content: content, read: undefined, regions: {} };
    kept.unshift(entry);
    if (kept.length > KEPT) kept.pop();
    return entry;
  }

  // The root svg element and its frame, or null.
  function parsed(content) {
    var entry = keptFor(content);
    if (entry.read === undefined) {
      entry.read = null;
      var bytes;
      try {
        bytes = E._decodeBase64(content);
      } catch (e) {
        return null;
      }
      var svg = findSvg(S.scan(textOf(bytes)));
      if (svg) entry.read = { svg: svg, frame: S.frame(svg), entry: entry };
    }
    return entry.read;
  }

  // What a drawing paints at a tolerance, in its own units, y down.
  function painted(read, tol) {
    var got = read.entry.regions[tol];
    if (!got) {
      var p = S.paint(read.svg, tol, null, null, true);
      var f = read.frame;
      got = { undrawn: p.undrawn, region: p.shapes.length ? S.region(p.shapes, [f[0], f[1], f[0] + f[2], f[1] + f[3]], tol) : [] };
      read.entry.regions[tol] = got;
    }
    return got;
  }

  // The shapes of an svg object, scaled into its size with y up, and the
  // frame's box there; null when there is nothing to read.
  E._svgShapes = function (o, doc, num) {
    var at = placing(o, doc, num);
    if (!at) return null;
    var f = at.read.frame;
    var shapes = S.withStrokes(S.paint(at.read.svg, at.tol).shapes, at.tol);
    if (!shapes.length) return null;
    var kx = at.kx, ky = at.ky;
    var place = function (ring) {
      return ring.map(function (p) { return [(p[0] - f[0]) * kx, (f[3] - (p[1] - f[1])) * ky]; });
    };
    var seen = [];
    shapes.forEach(function (s) {
      s.rings = s.rings.map(place);
      (s.clips || []).forEach(function (c) {
        if (seen.indexOf(c) >= 0) return;
        seen.push(c);
        c.shapes.forEach(function (cs) { cs.rings = cs.rings.map(place); });
      });
    });
    return { shapes: shapes, box: [0, 0, f[2] * kx, f[3] * ky] };
  };

  // What an SVG attachment holds that the reader does not draw: a list of
  // "text", "image", "stroke" (strokes without the offsetting library) and
  // "effects" (masks, markers, filters, patterns and dashes, drawn without
  // them).
  E.svgUndrawn = function (attachment) {
    if (!attachment || typeof attachment.content !== 'string' || !attachment.content) return [];
    var read = parsed(attachment.content);
    if (!read) return [];
    var entry = read.entry;
    // Only which elements are drawn matters here, not how finely.
    if (!entry.undrawn) entry.undrawn = S.paint(read.svg, Math.min(read.frame[2], read.frame[3]) / 100, null, null, true).undrawn;
    var u = entry.undrawn;
    return ['text', 'image', 'stroke', 'effects'].filter(function (k) { return u[k]; });
  };

  E.svgToCAG = function (o, doc, num) {
    var at = placing(o || {}, doc, num);
    if (!at) return new root.CAG();
    var region = painted(at.read, at.tol).region;
    if (!region.length) return new root.CAG();
    var f = at.read.frame, kx = at.kx, ky = at.ky;
    return V._fromMultiPolygon(region.map(function (poly) {
      return poly.map(function (ring) {
        return ring.map(function (p) { return [(p[0] - f[0]) * kx, (f[3] - (p[1] - f[1])) * ky]; });
      });
    }));
  };
})(typeof self !== 'undefined' ? self : this);
