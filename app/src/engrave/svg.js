/* The SVG reader of the engraving module: an SVG attachment to an outline
   scaled into an svg object's size, with y pointing up. It reads closed
   paths, rectangles, circles, ellipses and polygons with nested transforms
   and fills by containment; strokes, styles, text and references are not
   read. */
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
      if (!/\/\s*$/.test(body)) open.push(el);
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

  var TOKEN = /([MmLlHhVvCcSsQqTtAaZz])|(-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)/g;

  function tokens(d) {
    var out = [];
    var m;
    TOKEN.lastIndex = 0;
    while ((m = TOKEN.exec(d))) out.push(m[1] ? m[1] : Number(m[2]));
    return out;
  }

  var ARITY = { M: 2, L: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, T: 2, A: 7 };

  // End points of an elliptical arc from p to e, after p (centre form).
  function arcPoints(out, p, rx, ry, phiDeg, large, sweep, e) {
    rx = Math.abs(rx);
    ry = Math.abs(ry);
    if (rx === 0 || ry === 0 || (p[0] === e[0] && p[1] === e[1])) {
      out.push([e[0], e[1]]);
      return;
    }
    var phi = rad(phiDeg), cp = Math.cos(phi), sp = Math.sin(phi);
    var dx = (p[0] - e[0]) / 2, dy = (p[1] - e[1]) / 2;
    var x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
    var lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
      rx *= Math.sqrt(lambda);
      ry *= Math.sqrt(lambda);
    }
    var num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    var den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    var k = Math.sqrt(Math.max(0, num / den)) * (large === sweep ? -1 : 1);
    var cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    var cx = cp * cx1 - sp * cy1 + (p[0] + e[0]) / 2;
    var cy = sp * cx1 + cp * cy1 + (p[1] + e[1]) / 2;
    var angle = function (ux, uy, vx, vy) {
      var a = Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
      return a;
    };
    var ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    var vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    var theta = angle(1, 0, ux, uy);
    var delta = angle(ux, uy, vx, vy);
    if (!sweep && delta > 0) delta -= 2 * Math.PI;
    if (sweep && delta < 0) delta += 2 * Math.PI;
    var n = Math.max(4, Math.ceil(Math.abs(delta) / (Math.PI / 16)));
    for (var i = 1; i <= n; i++) {
      if (i === n) {
        out.push([e[0], e[1]]);
        break;
      }
      var a = theta + delta * i / n;
      var ex = rx * Math.cos(a), ey = ry * Math.sin(a);
      out.push([cp * ex - sp * ey + cx, sp * ex + cp * ey + cy]);
    }
  }

  // Subpaths {points, closed} of path data, in user units.
  S.parsePath = function (d) {
    var list = tokens(String(d || ''));
    var subpaths = [];
    var current = null;
    var pos = [0, 0];
    var start = [0, 0];
    var cmd = null;
    var lastCubic = null;
    var lastQuad = null;
    var prev = null;
    var afterZ = false;
    var i = 0;

    function finish(closed) {
      if (current && current.length >= 2) subpaths.push({ points: current, closed: closed });
      current = null;
    }
    function ring() {
      if (!current) current = [[start[0], start[1]]];
      return current;
    }
    function reflect(c) {
      return c ? [2 * pos[0] - c[0], 2 * pos[1] - c[1]] : [pos[0], pos[1]];
    }

    while (i < list.length) {
      if (typeof list[i] === 'string') {
        cmd = list[i++];
        if (cmd === 'Z' || cmd === 'z') {
          if (current) {
            finish(true);
          }
          pos = [start[0], start[1]];
          prev = 'Z';
          lastCubic = lastQuad = null;
          afterZ = true;
          continue;
        }
        afterZ = false;
      } else if (cmd === null || afterZ) {
        break;
      }
      var upper = cmd.toUpperCase();
      var rel = cmd !== upper;
      var need = ARITY[upper];
      var args = list.slice(i, i + need);
      if (args.length < need || args.some(function (a) { return typeof a !== 'number'; })) {
        // A command without its numbers draws nothing; a letter goes on.
        while (i < list.length && typeof list[i] === 'number') i++;
        continue;
      }
      i += need;
      var ox = rel ? pos[0] : 0, oy = rel ? pos[1] : 0;
      var cubicCtrl = null, quadCtrl = null;
      switch (upper) {
        case 'M':
          finish(false);
          pos = [ox + args[0], oy + args[1]];
          start = [pos[0], pos[1]];
          current = [[pos[0], pos[1]]];
          cmd = rel ? 'l' : 'L';
          break;
        case 'L':
          pos = [ox + args[0], oy + args[1]];
          ring().push([pos[0], pos[1]]);
          break;
        case 'H':
          pos = [ox + args[0], pos[1]];
          ring().push([pos[0], pos[1]]);
          break;
        case 'V':
          pos = [pos[0], oy + args[0]];
          ring().push([pos[0], pos[1]]);
          break;
        case 'C':
        case 'S': {
          var c1 = upper === 'C' ? [ox + args[0], oy + args[1]] : reflect(prev === 'C' || prev === 'S' ? lastCubic : null);
          var k = upper === 'C' ? 2 : 0;
          var c2 = [ox + args[k], oy + args[k + 1]];
          var e = [ox + args[k + 2], oy + args[k + 3]];
          E._flattenCubic(ring(), pos, c1, c2, e);
          cubicCtrl = c2;
          pos = e;
          break;
        }
        case 'Q':
        case 'T': {
          var q = upper === 'Q' ? [ox + args[0], oy + args[1]] : reflect(prev === 'Q' || prev === 'T' ? lastQuad : null);
          var qk = upper === 'Q' ? 2 : 0;
          var qe = [ox + args[qk], oy + args[qk + 1]];
          E._flattenQuadratic(ring(), pos, q, qe);
          quadCtrl = q;
          pos = qe;
          break;
        }
        default: {
          var ae = [ox + args[5], oy + args[6]];
          arcPoints(ring(), pos, args[0], args[1], args[2], args[3] !== 0, args[4] !== 0, ae);
          pos = ae;
        }
      }
      prev = upper;
      lastCubic = cubicCtrl;
      lastQuad = quadCtrl;
    }
    finish(false);
    return subpaths;
  };

  // ---- Shapes ----------------------------------------------------------

  function rectRing(a) {
    var x = lead(a.x), y = lead(a.y), w = lead(a.width), h = lead(a.height);
    if (!(w > 0) || !(h > 0)) return null;
    var rx = lead(a.rx), ry = lead(a.ry);
    if (!(rx > 0) && !(ry > 0)) return [[x, y], [x + w, y], [x + w, y + h], [x, y + h]];
    rx = Math.min(rx > 0 ? rx : ry, w / 2);
    ry = Math.min(ry > 0 ? ry : rx, h / 2);
    var pts = [[x + rx, y], [x + w - rx, y]];
    var corners = [[x + w - rx, y + ry, -90], [x + w - rx, y + h - ry, 0], [x + rx, y + h - ry, 90], [x + rx, y + ry, 180]];
    corners.forEach(function (c) {
      for (var k = 0; k <= 6; k++) {
        var t = rad(c[2] + 15 * k);
        pts.push([c[0] + rx * Math.cos(t), c[1] + ry * Math.sin(t)]);
      }
    });
    return pts;
  }

  // Circles get 1.5 points per user unit of radius, but no more than a
  // chord of MIN_CHORD mm on the plate needs, nor MAX_RING_POINTS: a huge
  // radius in a small drawing must not stall the page.
  var MIN_CHORD = 0.05;
  var MAX_RING_POINTS = 4096;

  function ellipsePoints(r, finalScale) {
    var n = Math.ceil(1.5 * r);
    var onPlate = Math.ceil(2 * Math.PI * r * finalScale / MIN_CHORD);
    if (Number.isFinite(onPlate)) n = Math.min(n, onPlate);
    return Math.max(16, Math.min(n, MAX_RING_POINTS));
  }

  // Largest stretch of a transform, for the size of a radius on the plate.
  function stretch(m) {
    return Math.max(Math.hypot(m[0], m[1]), Math.hypot(m[2], m[3]));
  }

  function ellipseRing(cx, cy, rx, ry, finalScale) {
    var n = ellipsePoints(Math.max(rx, ry), finalScale);
    var pts = [];
    for (var k = 0; k < n; k++) {
      var t = 2 * Math.PI * k / n;
      pts.push([cx + rx * Math.cos(t), cy + ry * Math.sin(t)]);
    }
    return pts;
  }

  function polygonRing(a) {
    var n = numberList(a.points).filter(Number.isFinite);
    var pts = [];
    for (var k = 0; k + 1 < n.length; k += 2) pts.push([n[k], n[k + 1]]);
    return pts.length >= 3 ? pts : null;
  }

  // Rings of one element itself, in its own user units; finalScale turns
  // its units into millimetres on the plate.
  function ownRings(el, finalScale) {
    var a = el.attrs;
    switch (el.tag) {
      case 'path':
        if (a.d === undefined) return [];
        return S.parsePath(a.d).filter(function (sp) { return sp.closed && sp.points.length >= 3; })
          .map(function (sp) { return sp.points; });
      case 'rect': {
        var r = rectRing(a);
        return r ? [r] : [];
      }
      case 'circle': {
        var cr = lead(a.r);
        return cr > 0 ? [ellipseRing(lead(a.cx), lead(a.cy), cr, cr, finalScale)] : [];
      }
      case 'ellipse': {
        var erx = lead(a.rx), ery = lead(a.ry);
        return erx > 0 && ery > 0 ? [ellipseRing(lead(a.cx), lead(a.cy), erx, ery, finalScale)] : [];
      }
      case 'polygon': {
        var p = a.points === undefined ? null : polygonRing(a);
        return p ? [p] : [];
      }
      default:
        return [];
    }
  }

  // Rings of an element and everything below it, in the root's user units;
  // scale is the root's unit in millimetres (1 when not given).
  S.collect = function (el, inherited, out, scale) {
    var k = scale === undefined ? 1 : scale;
    var m = S.multiply(inherited, S.parseTransform(el.attrs.transform));
    ownRings(el, k * stretch(m)).forEach(function (r) {
      out.push(r.map(function (p) { return S.apply(m, p); }));
    });
    el.children.forEach(function (c) { S.collect(c, m, out, k); });
    return out;
  };

  // The drawing's frame (vx, vy, vw, vh).
  S.frame = function (svg) {
    var vb = numberList(svg.attrs.viewBox);
    if (vb.length === 4 && vb.every(Number.isFinite) && vb[2] > 0 && vb[3] > 0) return vb;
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

  // The rings of an svg object, scaled into its size with y up; null when
  // there is nothing to read.
  E._svgRings = function (o, doc, num) {
    var a = E._attachment(doc, o.svgVid, function (t) { return t === 'image/svg+xml'; });
    if (!a || typeof a.content !== 'string' || !a.content) return null;
    var bytes;
    try {
      bytes = E._decodeBase64(a.content);
    } catch (e) {
      return null;
    }
    var svg = findSvg(S.scan(textOf(bytes)));
    if (!svg) return null;
    var f = S.frame(svg);
    var size = E._group(o, 'size');
    var kx = (E._number(num, size.x) || 100) / f[2];
    var ky = (E._number(num, size.y) || 100) / f[3];
    if (size.keepRatio !== false) kx = ky = Math.min(kx, ky);
    var rings = S.collect(svg, IDENTITY, [], Math.max(Math.abs(kx), Math.abs(ky)));
    if (!rings.length) return null;
    return rings.map(function (r) {
      return r.map(function (p) { return [(p[0] - f[0]) * kx, (f[3] - (p[1] - f[1])) * ky]; });
    });
  };

  E.svgToCAG = function (o, doc, num) {
    var rings = E._svgRings(o || {}, doc, num);
    return rings ? E._ringsToOutline(rings) : new root.CAG();
  };
})(typeof self !== 'undefined' ? self : this);
