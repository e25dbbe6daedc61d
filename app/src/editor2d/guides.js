/* Guides of the 2D editor: dragged out of a ruler, taken up near their
   line, snapped to outline vertices or tenths of a millimetre, removed
   over a ruler. They live in the document's `guides` and start no rebuild. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var Parts = V.editor2dParts = V.editor2dParts || {};
  var G = Parts.geometry;
  var S = Parts.state;

  var GD = {};

  // The index of the nearest guide within the grab tolerance of a canvas point, or -1.
  GD.guideAt = function (px, py) {
    var st = S.state;
    var best = -1, bestDist = Infinity;
    S.guides().forEach(function (g, i) {
      if (!g || (g.axis !== 'x' && g.axis !== 'y')) return;
      var p = G.toScreen(st.view, G.num(g.pos, 0), G.num(g.pos, 0));
      var d = g.axis === 'x' ? Math.abs(p.x - px) : Math.abs(p.y - py);
      if (d <= S.C.GUIDE_GRAB_PX && d < bestDist) { best = i; bestDist = d; }
    });
    return best;
  };

  GD.cursorFor = function (axis) { return axis === 'x' ? 'col-resize' : 'row-resize'; };

  // A press: a new guide on a ruler, or the guide under the pointer.
  GD.start = function (px, py) {
    var st = S.state;
    var ruler = S.rulerAt(px, py);
    var w = G.toWorld(st.view, px, py);
    if (ruler === 'bottom') st.guide = { axis: 'y', pos: w.y, index: -1, start: w.y };
    else if (ruler === 'left') st.guide = { axis: 'x', pos: w.x, index: -1, start: w.x };
    else if (ruler === 'corner') return false;
    else {
      var i = GD.guideAt(px, py);
      if (i < 0) return false;
      var pos = G.num(S.guides()[i].pos, 0);
      st.guide = { axis: S.guides()[i].axis, pos: pos, index: i, start: pos };
    }
    st.canvas.style.cursor = GD.cursorFor(st.guide.axis);
    return true;
  };

  GD.move = function (px, py) {
    var st = S.state;
    var gd = st.guide;
    var w = G.toWorld(st.view, px, py);
    var raw = gd.axis === 'x' ? w.x : w.y;
    gd.pos = G.snapGuide(raw, Parts.outlines.vertexCoordinates(gd.axis), S.C.SNAP_PX / st.view.scale);
  };

  GD.release = function (px, py) {
    var st = S.state;
    var gd = st.guide;
    st.guide = null;
    var doc = S.doc();
    if (!doc) return;
    var overRuler = S.rulerAt(px, py) !== null;
    if (gd.index < 0) {
      if (overRuler) return;
      if (!Array.isArray(doc.guides)) doc.guides = [];
      doc.guides.push({ axis: gd.axis, pos: gd.pos });
    } else if (overRuler) {
      doc.guides.splice(gd.index, 1);
    } else {
      doc.guides[gd.index].pos = gd.pos;
    }
    doc.lastmodify = Date.now();
  };

  GD.cancel = function () { S.state.guide = null; };

  Parts.guides = GD;
})(typeof self !== 'undefined' ? self : this);
