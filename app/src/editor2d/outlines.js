/* The outline cache of the 2D editor: one entry per visible 2D object,
   made from the generation back end's outlines (circles and rectangles
   without one are drawn from their sizes). Regenerations are debounced
   and never overlap. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var Parts = V.editor2dParts = V.editor2dParts || {};
  var G = Parts.geometry;
  var S = Parts.state;

  var OL = {};

  function colorOf(o) {
    var c = o.color && typeof o.color === 'object' ? o.color.color : null;
    return typeof c === 'string' && c ? c : '#888888';
  }

  // The cache made from an answer of generateCAGs.
  OL.buildCache = function (objects, results) {
    var byVid = {};
    objects.forEach(function (o) { byVid[o.vid] = o; });
    var cache = {};
    (results || []).forEach(function (r) {
      var o = r && byVid[r.vid];
      if (!o) return;
      var outline = r.cag ? G.outlineOf(r.cag) : null;
      var svg = outline ? null : G.fallbackPath(o);
      if (!outline && !svg) return;
      cache[o.vid] = { cag: r.cag || null, outline: outline, svg: svg, color: colorOf(o), visible: o.visible !== false };
    });
    return cache;
  };

  OL.boundingBox = function (cache) {
    return G.unionBox(Object.keys(cache).map(function (vid) { return cache[vid].outline ? cache[vid].outline.box : null; }));
  };

  OL.fitView = function () {
    var st = S.state;
    if (!(st.width > 0) || !(st.height > 0)) return;
    st.view = G.fit(OL.boundingBox(st.cache), st.width, st.height);
  };

  // settle: the finished drag this run was started after, if any; its
  // offset goes once the run's outlines are in.
  function finish(settle) {
    var st = S.state;
    var r = st.regen;
    r.running = false;
    if (settle && st.settle === settle) st.settle = null;
    if (r.stall) root.clearTimeout(r.stall);
    r.stall = null;
    if (st.open) {
      if (r.runFit) OL.fitView();
      Parts.draw.draw();
    }
    r.runFit = false;
    if (r.again) {
      r.again = false;
      OL.schedule();
    }
  }

  OL.regenerate = function () {
    var st = S.state;
    var r = st.regen;
    if (r.timer) root.clearTimeout(r.timer);
    r.timer = null;
    if (r.running) {
      r.again = true;
      return;
    }
    var doc = S.doc();
    if (!doc || !st.open) return;
    var settle = st.settle;
    var objects = S.objects().filter(function (o) { return S.is2D(o) && o.visible !== false; });
    var gen = V.async && V.async.generateCAGs;
    if (!objects.length || typeof gen !== 'function') {
      st.cache = {};
      r.running = true;
      r.runFit = r.fit;
      r.fit = false;
      finish(settle);
      return;
    }
    r.running = true;
    // The fit asked for goes with this run: one that was running when it
    // was asked may answer for an older document.
    r.runFit = r.fit;
    r.fit = false;
    var answered = false;
    // A back end that never answers (a lost worker) must not stop every
    // later regeneration.
    r.stall = root.setTimeout(function () {
      if (answered) return;
      answered = true;
      root.console.error('[editor2d] outline regeneration gave no answer');
      finish(settle);
    }, S.C.REGEN_STALL_MS);
    try {
      gen.call(V.async, doc, objects.map(function (o) { return o.vid; }), S.C.RESOLUTION, function (results) {
        if (answered) return;
        answered = true;
        st.cache = OL.buildCache(S.objects(), results);
        finish(settle);
      });
    } catch (e) {
      answered = true;
      root.console.error('[editor2d] outline regeneration failed:', e);
      st.cache = {};
      finish(settle);
    }
  };

  // The user zoomed or panned: a fit still to come would undo it.
  OL.dropFit = function () {
    S.state.regen.fit = false;
    S.state.regen.runFit = false;
  };

  OL.schedule = function () {
    var r = S.state.regen;
    if (r.timer) root.clearTimeout(r.timer);
    r.timer = root.setTimeout(OL.regenerate, S.C.REGEN_MS);
  };

  // Every vertex coordinate along one axis of the visible outlines that
  // lies inside the visible part of the drawing.
  OL.vertexCoordinates = function (axis) {
    var st = S.state;
    var lo = G.toWorld(st.view, S.C.RULER, st.height - S.C.RULER);
    var hi = G.toWorld(st.view, st.width, 0);
    var out = [];
    Object.keys(st.cache).forEach(function (vid) {
      var e = st.cache[vid];
      if (!e.visible || !e.outline) return;
      e.outline.segs.forEach(function (s) {
        for (var k = 0; k < 4; k += 2) {
          var x = s[k], y = s[k + 1];
          if (x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y) out.push(axis === 'x' ? x : y);
        }
      });
    });
    return out;
  };

  Parts.outlines = OL;
})(typeof self !== 'undefined' ? self : this);
