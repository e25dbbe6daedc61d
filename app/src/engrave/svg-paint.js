/* What an SVG viewer paints, as shapes of the SVG reader: fills that show
   (not none, not fully transparent), strokes, hidden elements left out,
   the contents of defs, clipPath, mask and symbol drawn only where they are
   used, clip paths, use elements and nested svg viewports. What the reader
   cannot draw (text, images) is noted. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};
  var S = E._svg = E._svg || {};

  var IDENTITY = [1, 0, 0, 1, 0, 0];
  // Never painted where they stand.
  var UNPAINTED = {
    defs: true, clippath: true, mask: true, symbol: true, marker: true, pattern: true, lineargradient: true,
    radialgradient: true, filter: true, style: true, title: true, desc: true, metadata: true, script: true,
    font: true, 'font-face': true, solidcolor: true, meshgradient: true, hatch: true, cursor: true, view: true
  };
  // Painted by viewers, not by this reader.
  var UNDRAWN = { text: 'text', image: 'image', foreignobject: 'image', video: 'image', canvas: 'image' };
  var SHAPES = { path: true, rect: true, circle: true, ellipse: true, polygon: true, polyline: true, line: true };
  // Copies inside copies: deeper ones are not drawn (a file may nest them
  // to blow up).
  var MAX_USE_DEPTH = 16;
  var MAX_SHAPES = 20000;
  // Elements visited at most in one drawing: uses of uses of uses could
  // otherwise multiply without end.
  var MAX_VISITS = 100000;

  function idsOf(el, out) {
    if (el.attrs.id !== undefined && out[el.attrs.id] === undefined) out[el.attrs.id] = el;
    el.children.forEach(function (c) { idsOf(c, out); });
    return out;
  }

  function hrefOf(el) {
    var h = el.attrs.href !== undefined ? el.attrs.href : el.attrs['xlink:href'];
    var m = /^\s*#(.+?)\s*$/.exec(String(h || ''));
    return m ? m[1] : null;
  }

  // The transform of a viewBox into a viewport of w by h at (x, y), by
  // preserveAspectRatio (default xMidYMid meet).
  function viewBoxTransform(vb, x, y, w, h, par) {
    var sx = w / vb[2], sy = h / vb[3];
    var p = String(par || '').trim().split(/\s+/);
    var align = p[0] || 'xMidYMid';
    if (align !== 'none') {
      var k = p[1] === 'slice' ? Math.max(sx, sy) : Math.min(sx, sy);
      sx = sy = k;
    }
    var tx = x - vb[0] * sx, ty = y - vb[1] * sy;
    if (align !== 'none') {
      var fx = /xMid/.test(align) ? 0.5 : /xMax/.test(align) ? 1 : 0;
      var fy = /YMid/.test(align) ? 0.5 : /YMax/.test(align) ? 1 : 0;
      tx += fx * (w - vb[2] * sx);
      ty += fy * (h - vb[3] * sy);
    }
    return [sx, 0, 0, sy, tx, ty];
  }

  function rectRing(x, y, w, h, m) {
    return [[x, y], [x + w, y], [x + w, y + h], [x, y + h]].map(function (p) { return S.apply(m, p); });
  }

  // A reading of one drawing: ids, the sheet, the tolerance (root units),
  // the shapes found and what could not be drawn.
  function reading(docRoot, tol, lazy) {
    return {
      byId: idsOf(docRoot, {}), rules: S.sheet(docRoot), tol: tol, shapes: [], undrawn: {}, uses: [], budget: { left: MAX_VISITS },
      lazy: !!lazy, made: new Map()
    };
  }

  // The subpaths of an element's geometry, read once per reading for each
  // viewport and tolerance (a use draws its target again). Nobody changes
  // them.
  function geometryOf(r, el, vp, tol) {
    var list = r.made.get(el);
    if (!list) r.made.set(el, list = []);
    for (var i = 0; i < list.length; i++) {
      var g = list[i];
      if (g.tol === tol && g.w === vp[0] && g.h === vp[1]) return g.subpaths;
    }
    var subpaths = S.geometry(el, vp, tol);
    list.push({ tol: tol, w: vp[0], h: vp[1], subpaths: subpaths });
    return subpaths;
  }

  // A property read the first time it is asked for; `lazy` stays on the
  // object until then.
  function later(obj, key, make) {
    var value, done = false;
    Object.defineProperty(obj, key, {
      configurable: true,
      enumerable: true,
      get: function () {
        if (!done) {
          done = true;
          value = make();
          delete obj.lazy;
        }
        return value;
      },
      set: function (v) {
        done = true;
        value = v;
        delete obj.lazy;
      }
    });
    obj.lazy = true;
    return obj;
  }

  function ringsOf(subpaths, m) {
    return subpaths.filter(function (sp) { return sp.points.length >= 3; }).map(function (sp) {
      return sp.points.map(function (p) { return S.apply(m, p); });
    });
  }

  // Shapes of one element's own geometry by its fill and stroke.
  function paintShape(r, el, env) {
    var st = env.style;
    if (st.visibility === 'hidden' || st.visibility === 'collapse') return;
    var fill = el.tag !== 'line' && (env.plain || S.paints(st.fill, st, r.byId) && S.opacity(st['fill-opacity']) > 0);
    var stroke = !env.plain && S.paints(st.stroke, st, r.byId) && S.opacity(st['stroke-opacity']) > 0;
    var width = stroke ? S.length(st['stroke-width'], S.diagonal(env.vp), 1) : 0;
    if (!fill && !(width > 0)) return;
    // A pattern is painted as a plain fill: it covers its whole shape.
    var pattern = function (v) {
      var target = r.byId[S.reference(v)];
      return !!target && target.tag === 'pattern';
    };
    if (!r.clipping && !env.plain && (['marker', 'marker-start', 'marker-mid', 'marker-end'].some(function (p) { return S.reference(st[p]); }) ||
        width > 0 && /[1-9]/.test(String(st['stroke-dasharray'])) && !/^\s*none\s*$/i.test(st['stroke-dasharray']) ||
        fill && pattern(st.fill) || width > 0 && pattern(st.stroke))) {
      r.undrawn.effects = true;
    }
    var k = S.stretch(env.m);
    var local = r.tol > 0 && k > 0 ? r.tol / k : 0;
    var m = env.m;
    var rule = st['fill-rule'] === 'evenodd' ? 'evenodd' : 'nonzero';
    if (width > 0 && !S.canStroke()) {
      r.undrawn.stroke = true;
      width = 0;
      if (!fill) return;
    }
    // Path data is read only when its shape is asked for: a drawing whose
    // field covers the whole frame needs none of its emblem (S.region).
    // `data` tells how much there is to read.
    if (r.lazy && el.tag === 'path') {
      var subpathsOf = function () { return geometryOf(r, el, env.vp, local); };
      var data = String(el.attrs.d || '').length;
      if (fill) add(r, env, later({ rule: rule, data: data }, 'rings', function () { return ringsOf(subpathsOf(), m); }));
      if (width > 0) {
        var lazyStroke = later({ style: st, width: width, m: m }, 'subpaths', subpathsOf);
        add(r, env, later({ rule: 'nonzero', rings: null, stroke: lazyStroke }, 'box', function () {
          return S.strokeBox(lazyStroke.subpaths, st, width, m);
        }));
      }
      return;
    }
    var subpaths = geometryOf(r, el, env.vp, local);
    if (!subpaths.length) return;
    if (fill) {
      var rings = ringsOf(subpaths, m);
      if (rings.length) add(r, env, { rule: rule, rings: rings });
    }
    if (width > 0) {
      // The outline is made only when the shape is not hidden under a
      // filled rectangle (S.region); its box bounds any join's reach.
      add(r, env, { rule: 'nonzero', rings: null, stroke: { subpaths: subpaths, style: st, width: width, m: m }, box: S.strokeBox(subpaths, st, width, m) });
    }
  }

  function add(r, env, shape) {
    if (r.shapes.length >= MAX_SHAPES) return;
    if (env.clips) shape.clips = env.clips;
    r.shapes.push(shape);
  }

  // The clip region (shapes in root units) that a clip-path reference
  // gives an element, or undefined when it names no clipPath (then
  // nothing is clipped).
  function clipRegion(r, value, env, el) {
    var id = S.reference(value);
    var target = id && r.byId[id];
    if (!target || target.tag !== 'clippath' || r.uses.indexOf(target) >= 0) return undefined;
    var m = S.multiply(env.m, S.parseTransform(target.attrs.transform));
    if (String(target.attrs.clipPathUnits || '').trim() === 'objectBoundingBox') {
      var box = boundsOf(r, el, env);
      if (!box) return { shapes: [] };
      m = S.multiply(m, [box[2] - box[0], 0, 0, box[3] - box[1], box[0], box[1]]);
    }
    var inner = { byId: r.byId, rules: r.rules, tol: r.tol, shapes: [], undrawn: {}, uses: r.uses.concat([target]), clipping: true, budget: r.budget, lazy: r.lazy, made: r.made };
    var style = S.styleOf(target, env.style, r.rules);
    var cenv = { m: m, style: style, vp: env.vp, clips: null, depth: env.depth };
    var own = style['clip-path'] !== 'none' ? clipRegion(r, style['clip-path'], cenv, target) : undefined;
    target.children.forEach(function (c) { walk(inner, c, cenv); });
    var region = { shapes: inner.shapes };
    if (own) region.shapes = region.shapes.map(function (s) { s.clips = [own]; return s; });
    return region;
  }

  // Bounds [x0, y0, x1, y1] of an element's fill in its own user units.
  function boundsOf(r, el, env) {
    var inner = { byId: r.byId, rules: r.rules, tol: r.tol, shapes: [], undrawn: {}, uses: r.uses, budget: r.budget, made: r.made };
    // The walk applies the element's own transform; the box lies before it.
    var undo = S.invert(S.parseTransform(el.attrs.transform));
    if (!undo) return null;
    walk(inner, el, { m: undo, style: env.style, vp: env.vp, clips: null, depth: env.depth, plain: true });
    var b = null;
    inner.shapes.forEach(function (s) {
      s.rings.forEach(function (ring) {
        ring.forEach(function (p) {
          if (!b) b = [p[0], p[1], p[0], p[1]];
          b = [Math.min(b[0], p[0]), Math.min(b[1], p[1]), Math.max(b[2], p[0]), Math.max(b[3], p[1])];
        });
      });
    });
    return b;
  }

  // A viewport (nested svg, or a symbol or svg drawn by use) at (x, y) of
  // w by h in the current units: its children drawn through its viewBox,
  // clipped to it unless its overflow is set to show (viewers hide it).
  function viewport(r, el, env, x, y, w, h) {
    if (!(w > 0) || !(h > 0)) return;
    var vb = S.viewBox(el);
    var inner = vb ? viewBoxTransform(vb, x, y, w, h, el.attrs.preserveAspectRatio) : [1, 0, 0, 1, x, y];
    var clips = env.clips;
    var overflow = String(env.style.overflow).trim();
    if (overflow !== 'visible' && overflow !== 'auto' && !r.clipping) {
      clips = (clips || []).concat([{ shapes: [{ rule: 'nonzero', rings: [rectRing(x, y, w, h, env.m)] }] }]);
    }
    var venv = { m: S.multiply(env.m, inner), style: env.style, vp: vb ? [vb[2], vb[3]] : [w, h], clips: clips, depth: env.depth };
    el.children.forEach(function (c) { walk(r, c, venv); });
  }

  function use(r, el, env) {
    var target = r.byId[hrefOf(el)];
    if (!target || env.depth >= MAX_USE_DEPTH || r.uses.indexOf(target) >= 0) return;
    var m = S.multiply(env.m, [1, 0, 0, 1, S.length(el.attrs.x, env.vp[0]), S.length(el.attrs.y, env.vp[1])]);
    var uenv = { m: m, style: env.style, vp: env.vp, clips: env.clips, depth: env.depth + 1 };
    var saved = r.uses;
    r.uses = saved.concat([target]);
    if (target.tag === 'symbol' || target.tag === 'svg') {
      var style = S.styleOf(target, env.style, r.rules);
      if (style.display !== 'none' && S.opacity(style.opacity) > 0) {
        var w = S.length(el.attrs.width !== undefined ? el.attrs.width : target.attrs.width, env.vp[0], NaN);
        var h = S.length(el.attrs.height !== undefined ? el.attrs.height : target.attrs.height, env.vp[1], NaN);
        if (!Number.isFinite(w)) w = env.vp[0];
        if (!Number.isFinite(h)) h = env.vp[1];
        var tm = S.multiply(m, S.parseTransform(target.attrs.transform));
        viewport(r, target, { m: tm, style: style, vp: env.vp, clips: env.clips, depth: env.depth + 1 },
          target.tag === 'svg' ? S.length(target.attrs.x, env.vp[0]) : 0, target.tag === 'svg' ? S.length(target.attrs.y, env.vp[1]) : 0, w, h);
      }
    } else {
      walk(r, target, uenv);
    }
    r.uses = saved;
  }

  // One element below its parent's environment {m, style, vp, clips,
  // depth, nested, plain}.
  function walk(r, el, env) {
    if (!el.tag || el.tag.charAt(0) === '#' || UNPAINTED[el.tag]) return;
    if (--r.budget.left < 0) return;
    var style = S.styleOf(el, env.style, r.rules);
    if (String(style.display).trim() === 'none' || S.opacity(style.opacity) <= 0 && !r.clipping) return;
    if (UNDRAWN[el.tag]) {
      if (!r.clipping && style.visibility !== 'hidden') r.undrawn[UNDRAWN[el.tag]] = true;
      return;
    }
    if (!r.clipping && !env.plain && (S.reference(style.mask) || S.reference(style.filter))) r.undrawn.effects = true;
    var m = S.multiply(env.m, S.parseTransform(el.attrs.transform));
    var clips = env.clips;
    if (!env.plain && style['clip-path'] !== 'none') {
      var region = clipRegion(r, style['clip-path'], { m: m, style: style, vp: env.vp, depth: env.depth }, el);
      if (region) clips = (clips || []).concat([region]);
    }
    var here = { m: m, style: style, vp: env.vp, clips: clips, depth: env.depth, plain: env.plain };
    if (r.clipping) {
      // Inside a clipPath the clip rule fills, and paint does not matter.
      here.style = Object.assign({}, style, { fill: 'black', 'fill-opacity': '1', stroke: 'none', 'fill-rule': style['clip-rule'] });
    }
    if (SHAPES[el.tag]) {
      paintShape(r, el, here);
      return;
    }
    if (el.tag === 'use') {
      use(r, el, here);
      return;
    }
    if (el.tag === 'svg' && env.nested) {
      viewport(r, el, here, S.length(el.attrs.x, env.vp[0]), S.length(el.attrs.y, env.vp[1]),
        S.length(el.attrs.width, env.vp[0], env.vp[0]), S.length(el.attrs.height, env.vp[1], env.vp[1]));
      return;
    }
    // Inside a clipPath only shapes and uses of shapes count.
    if (r.clipping) return;
    var cenv = { m: m, style: style, vp: env.vp, clips: clips, depth: env.depth, nested: true, plain: env.plain };
    var children = el.children;
    if (el.tag === 'switch') {
      // A viewer draws the first child it can: the first without
      // extensions it would need.
      children = children.filter(function (c) { return c.tag && c.tag.charAt(0) !== '#' && c.attrs.requiredExtensions === undefined; }).slice(0, 1);
    }
    children.forEach(function (c) { walk(r, c, cenv); });
  }

  // The shapes {rings, rule, clips} of a root svg element in its user
  // units (y down), curves within tol of those units, and what it holds
  // that is not drawn: { shapes, undrawn: { text, image, stroke } }.
  // With `lazy`, the shapes of path elements carry `lazy: true` and read
  // their data when their rings (or their stroke's subpaths and box) are
  // first asked for; empty ones stay in the list then.
  S.paint = function (svg, tol, docRoot, frame, lazy) {
    var r = reading(docRoot || svg, tol, lazy);
    var f = frame || S.frame(svg);
    walk(r, svg, { m: IDENTITY, style: null, vp: [f[2], f[3]], clips: null, depth: 0 });
    return { shapes: r.shapes, undrawn: r.undrawn };
  };

  // The shapes of an element and everything below it, in the units of
  // the transform m (for a drawing's parts on their own).
  S.collect = function (el, m, out, tol) {
    var r = reading(el, tol);
    walk(r, el, { m: m || IDENTITY, style: null, vp: [100, 100], clips: null, depth: 0 });
    r.shapes.forEach(function (s) { out.push(s); });
    return out;
  };
})(typeof self !== 'undefined' ? self : this);
