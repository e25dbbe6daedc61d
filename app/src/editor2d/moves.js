/* Moving objects in the 2D editor: a drag (with the move overlay armed, or
   Ctrl/Meta held) snapping the outline's box to guides, and the arrow
   keys. Values that are expressions are never written. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var Parts = V.editor2dParts = V.editor2dParts || {};
  var G = Parts.geometry;
  var S = Parts.state;

  var M = {};
  var EPS = 0.000001;

  // The lock from held keys, else the drag's own axis.
  M.axisNow = function (base, keys) {
    if (keys.x) return 'x';
    if (keys.y || keys.z) return 'y';
    return base;
  };

  // The live offset of a drag: the displacement d locked to the axis,
  // snapped to guides with the box moved by it, and zero on expression
  // components. Returns { offset, snapped (guide indexes) }.
  M.offsetFor = function (d, axis, box, guides, expr, tolerance) {
    var dx = axis === 'y' ? 0 : d.x;
    var dy = axis === 'x' ? 0 : d.y;
    var snapped = [];
    if (box) {
      var xs = guides.map(function (g) { return g && g.axis === 'x' && axis !== 'y' ? G.num(g.pos, 0) : null; });
      var ys = guides.map(function (g) { return g && g.axis === 'y' && axis !== 'x' ? G.num(g.pos, 0) : null; });
      var sx = G.snapEdges(box.minx, box.maxx, dx, xs, tolerance);
      var sy = G.snapEdges(box.miny, box.maxy, dy, ys, tolerance);
      dx = sx.d; dy = sy.d;
      if (sx.index >= 0) snapped.push(sx.index);
      if (sy.index >= 0) snapped.push(sy.index);
    }
    return { offset: { x: expr.x ? 0 : dx, y: expr.y ? 0 : dy }, snapped: snapped };
  };

  function showFields(d) {
    ['x', 'y'].forEach(function (a) {
      if (d.expr[a]) return;
      var f = S.moveField(d.vid, a);
      if (f) f.value = String(G.round3(d.base[a] + d.offset[a]));
    });
  }

  // A press that may start a drag; true when it did.
  M.start = function (px, py, withModifier) {
    var st = S.state;
    if (!S.armed() && !withModifier) return false;
    var w = G.toWorld(st.view, px, py);
    var vid = G.hitTest(S.objects(), st.cache, w.x, w.y);
    if (!vid) return false;
    if (vid !== st.selected) S.selectThroughList(vid);
    var obj = S.object(vid);
    if (!obj || obj.visible === false) return false;
    var move = obj.move && typeof obj.move === 'object' ? obj.move : {};
    var expr = { x: G.isExpression(move.x), y: G.isExpression(move.y) };
    if (expr.x && expr.y) return false;
    S.cancelDisarm();
    st.keys.x = st.keys.y = st.keys.z = false;
    var axis = S.moveAxis();
    st.drag = {
      vid: vid, start: w, expr: expr,
      base: { x: expr.x ? 0 : G.num(move.x, 0), y: expr.y ? 0 : G.num(move.y, 0) },
      baseAxis: axis === 'x' || axis === 'y' ? axis : null,
      axis: null, offset: { x: 0, y: 0 }
    };
    st.drag.axis = st.drag.baseAxis;
    st.canvas.style.cursor = 'move';
    return true;
  };

  M.move = function (px, py) {
    var st = S.state;
    var d = st.drag;
    var w = G.toWorld(st.view, px, py);
    d.axis = M.axisNow(d.baseAxis, st.keys);
    var entry = st.cache[d.vid];
    var r = M.offsetFor({ x: w.x - d.start.x, y: w.y - d.start.y }, d.axis, entry && entry.outline ? entry.outline.box : null,
      S.guides(), d.expr, S.C.SNAP_PX / st.view.scale);
    d.offset = r.offset;
    st.snapped = r.snapped;
    showFields(d);
  };

  function requestViews(doc, vid) {
    try {
      var O = V.panel && V.panel.object;
      var deps = O && typeof O.findDependentObjects === 'function' ? O.findDependentObjects(doc, vid) : [];
      [vid].concat(Array.isArray(deps) ? deps : []).forEach(function (v, i, all) {
        if (all.indexOf(v) === i) V.async.requestView(doc, v, S.C.RESOLUTION);
      });
    } catch (e) {
      root.console.error('[editor2d] move regeneration failed:', e);
    }
  }

  M.end = function () {
    var st = S.state;
    var d = st.drag;
    st.drag = null;
    st.snapped = [];
    if (st.canvas) st.canvas.style.cursor = 'default';
    if (!d) return;
    var moved = Math.abs(d.offset.x) >= EPS || Math.abs(d.offset.y) >= EPS;
    if (!moved) {
      S.startDisarm();
      return;
    }
    var ctx = S.ctx();
    var doc = S.doc();
    ['x', 'y'].forEach(function (a) {
      if (d.expr[a] || Math.abs(d.offset[a]) < EPS) return;
      V.tabfile.updateobject(ctx, d.vid, 'move.' + a, G.round3(d.base[a] + d.offset[a]));
    });
    doc.lastmodify = Date.now();
    requestViews(doc, d.vid);
    st.settle = { vid: d.vid, offset: d.offset };
    Parts.outlines.regenerate();
    if (V.panel && typeof V.panel.refresh === 'function') V.panel.refresh(ctx);
    var item = S.item(d.vid);
    if (item && V.panel.object && typeof V.panel.object.openSub === 'function') V.panel.object.openSub(item, 'move');
    S.startDisarm();
  };

  var ARROWS = {
    ArrowLeft: { axis: 'x', sign: -1 }, ArrowRight: { axis: 'x', sign: 1 },
    ArrowUp: { axis: 'y', sign: 1 }, ArrowDown: { axis: 'y', sign: -1 }
  };

  M.isArrow = function (key) { return Object.prototype.hasOwnProperty.call(ARROWS, key); };

  // The selected object one step along an arrow, through its move field.
  M.arrow = function (key, shift) {
    var st = S.state;
    var a = ARROWS[key];
    var obj = S.object(st.selected);
    if (!a || !obj) return;
    var axis = S.moveAxis();
    if ((axis === 'x' && a.axis === 'y') || (axis === 'y' && a.axis === 'x')) return;
    var move = obj.move && typeof obj.move === 'object' ? obj.move : {};
    if (G.isExpression(move[a.axis])) return;
    var field = S.moveField(obj.vid, a.axis);
    if (!field || !V.panel || typeof V.panel.oninput !== 'function') return;
    field.value = String(G.round3(G.num(move[a.axis], 0) + a.sign * (shift ? 10 : 1)));
    V.panel.oninput(field);
    if (S.armed()) S.startDisarm();
  };

  Parts.moves = M;
})(typeof self !== 'undefined' ? self : this);
