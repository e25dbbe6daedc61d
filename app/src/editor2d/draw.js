/* Drawing of the 2D editor: grid, axes, guides, the objects in document
   order, the rulers with the pointer marker, and the bubble of a guide
   being dragged. Drawn only on input, regeneration, resizes and while a
   selection flashes. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var Parts = V.editor2dParts = V.editor2dParts || {};
  var G = Parts.geometry;
  var S = Parts.state;

  var D = {};

  function label(v) { return String(G.round3(v)); }

  function grid(g, st, col) {
    var step = G.niceStep(10, st.view.scale) * st.view.scale;
    if (!(step > 0)) return;
    g.strokeStyle = col.grid;
    g.lineWidth = 1;
    g.beginPath();
    var x0 = st.view.ox - Math.ceil(st.view.ox / step) * step;
    for (var x = x0; x <= st.width; x += step) { g.moveTo(Math.round(x) + 0.5, 0); g.lineTo(Math.round(x) + 0.5, st.height); }
    var y0 = st.view.oy - Math.ceil(st.view.oy / step) * step;
    for (var y = y0; y <= st.height; y += step) { g.moveTo(0, Math.round(y) + 0.5); g.lineTo(st.width, Math.round(y) + 0.5); }
    g.stroke();
  }

  function axes(g, st, col) {
    g.lineWidth = 1.25;
    g.strokeStyle = col.xAxis;
    g.beginPath(); g.moveTo(0, st.view.oy); g.lineTo(st.width, st.view.oy); g.stroke();
    g.strokeStyle = col.yAxis;
    g.beginPath(); g.moveTo(st.view.ox, 0); g.lineTo(st.view.ox, st.height); g.stroke();
  }

  function guideLine(g, st, axis, pos) {
    var p = G.toScreen(st.view, pos, pos);
    g.beginPath();
    if (axis === 'x') { var x = Math.round(p.x) + 0.5; g.moveTo(x, 0); g.lineTo(x, st.height); }
    else { var y = Math.round(p.y) + 0.5; g.moveTo(0, y); g.lineTo(st.width, y); }
    g.stroke();
  }

  function guides(g, st, col) {
    var list = S.guides();
    g.lineWidth = 1;
    list.forEach(function (gd, i) {
      if (!gd || (gd.axis !== 'x' && gd.axis !== 'y')) return;
      var dragged = st.guide && st.guide.index === i;
      var hot = dragged || st.snapped.indexOf(i) >= 0;
      g.strokeStyle = hot ? col.guideActive : col.guide;
      guideLine(g, st, gd.axis, dragged ? st.guide.pos : G.num(gd.pos, 0));
    });
    if (st.guide && st.guide.index < 0) {
      g.strokeStyle = col.guideActive;
      guideLine(g, st, st.guide.axis, st.guide.pos);
    }
  }

  function tracePaths(g, paths) {
    g.beginPath();
    paths.forEach(function (p) {
      p.forEach(function (q, k) { if (k) g.lineTo(q.x, q.y); else g.moveTo(q.x, q.y); });
      g.closePath();
    });
  }

  function objects(g, st, col, dark) {
    var now = S.now();
    S.objects().forEach(function (o) {
      var e = st.cache[o.vid];
      if (!e || !e.visible || !S.is2D(o)) return;
      var dx = 0, dy = 0;
      // A finished drag stays where it was dropped until its new outline
      // comes; a new drag of it adds to that.
      if (st.settle && st.settle.vid === o.vid) { dx = st.settle.offset.x; dy = st.settle.offset.y; }
      if (st.drag && st.drag.vid === o.vid && st.drag.offset) { dx += st.drag.offset.x; dy += st.drag.offset.y; }
      var path = null;
      if (e.svg && typeof root.Path2D === 'function') {
        try { path = new root.Path2D(e.svg); } catch (err) { path = null; }
      }
      if (!path && !(e.outline && e.outline.paths)) return;
      var v = st.view;
      // World millimetres, y up, shifted by the live drag offset.
      g.setTransform(st.dpr * v.scale, 0, 0, -st.dpr * v.scale, st.dpr * (v.ox + dx * v.scale), st.dpr * (v.oy - dy * v.scale));
      if (!path) tracePaths(g, e.outline.paths);
      g.fillStyle = dark ? G.darken(e.color) : e.color;
      if (path) g.fill(path, 'evenodd'); else g.fill('evenodd');
      // Strokes are screen pixels wide, whatever the zoom.
      var flashing = st.flashVid === o.vid && now < st.flashUntil;
      g.lineWidth = (flashing ? 3 : 1) / v.scale;
      g.strokeStyle = flashing ? col.flash : col.stroke;
      if (path) g.stroke(path); else g.stroke();
    });
  }

  function rulers(g, st, col) {
    var R = S.C.RULER, W = st.width, H = st.height, v = st.view;
    g.fillStyle = col.rulerBg;
    g.fillRect(0, 0, R, H);
    g.fillRect(0, H - R, W, R);
    g.strokeStyle = col.rulerBorder;
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(R - 0.5, 0); g.lineTo(R - 0.5, H - R + 0.5);
    g.moveTo(R - 0.5, H - R + 0.5); g.lineTo(W, H - R + 0.5);
    g.stroke();

    var major = G.niceStep(50, v.scale);
    var minor = major / 10;
    g.strokeStyle = col.rulerTick;
    g.fillStyle = col.rulerText;
    g.font = '9px sans-serif';
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.beginPath();
    var lo = G.toWorld(v, R, 0).x, hi = G.toWorld(v, W, 0).x;
    var k0 = Math.ceil(lo / minor), k1 = Math.floor(hi / minor);
    var labels = [];
    for (var k = k0; k <= k1; k++) {
      var x = Math.round(v.ox + k * minor * v.scale) + 0.5;
      var len = k % 10 === 0 ? 11 : (k % 5 === 0 ? 8 : 5);
      g.moveTo(x, H - R); g.lineTo(x, H - R + len);
      if (k % 10 === 0) labels.push([x, k * minor]);
    }
    var bottom = G.toWorld(v, 0, H - R).y, top = G.toWorld(v, 0, 0).y;
    var j0 = Math.ceil(bottom / minor), j1 = Math.floor(top / minor);
    var vlabels = [];
    for (var j = j0; j <= j1; j++) {
      var y = Math.round(v.oy - j * minor * v.scale) + 0.5;
      var l = j % 10 === 0 ? 11 : (j % 5 === 0 ? 8 : 5);
      g.moveTo(R, y); g.lineTo(R - l, y);
      if (j % 10 === 0) vlabels.push([y, j * minor]);
    }
    g.stroke();
    labels.forEach(function (p) { g.fillText(label(p[1]), p[0], H - R + 13); });
    vlabels.forEach(function (p) {
      g.save();
      g.translate(9, p[0]);
      g.rotate(-Math.PI / 2);
      g.fillText(label(p[1]), 0, 0);
      g.restore();
    });

    var ptr = st.pointer;
    if (ptr) {
      g.strokeStyle = col.marker;
      g.beginPath();
      if (ptr.x > R) { g.moveTo(Math.round(ptr.x) + 0.5, H - R); g.lineTo(Math.round(ptr.x) + 0.5, H); }
      if (ptr.y < H - R) { g.moveTo(0, Math.round(ptr.y) + 0.5); g.lineTo(R, Math.round(ptr.y) + 0.5); }
      g.stroke();
    }
  }

  // The text of the bubble: a new guide's position, or an existing one's
  // signed change from where it started.
  D.bubbleText = function (guide) {
    if (guide.index < 0) return label(guide.pos);
    var d = G.round3(guide.pos - guide.start);
    return (d > 0 ? '+' : '') + String(d);
  };

  function bubble(g, st, col) {
    var gd = st.guide;
    if (!gd) return;
    var R = S.C.RULER;
    var text = D.bubbleText(gd);
    g.font = '20px sans-serif';
    var w = g.measureText(text).width + 28, h = 36;
    var p = G.toScreen(st.view, gd.pos, gd.pos);
    var cx = gd.axis === 'x' ? p.x : 28;
    var cy = gd.axis === 'x' ? 28 : p.y;
    // Kept 4 px inside the area the rulers leave free.
    cx = Math.min(Math.max(cx, R + 4 + w / 2), st.width - 4 - w / 2);
    cy = Math.min(Math.max(cy, 4 + h / 2), st.height - R - 4 - h / 2);
    g.fillStyle = col.bubble;
    g.beginPath();
    var x = cx - w / 2, y = cy - h / 2, r = h / 2;
    g.moveTo(x + r, y); g.lineTo(x + w - r, y); g.arc(x + w - r, cy, r, -Math.PI / 2, Math.PI / 2);
    g.lineTo(x + r, y + h); g.arc(x + r, cy, r, Math.PI / 2, 3 * Math.PI / 2);
    g.closePath();
    g.fill();
    g.fillStyle = '#ffffff';
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillText(text, cx, cy);
  }

  D.draw = function () {
    var st = S.state;
    if (!st.open || !st.canvas || !st.canvas.getContext) return;
    var g = st.canvas.getContext('2d');
    if (!g) return;
    var col = S.colors();
    g.setTransform(st.dpr, 0, 0, st.dpr, 0, 0);
    g.clearRect(0, 0, st.width, st.height);
    grid(g, st, col);
    axes(g, st, col);
    guides(g, st, col);
    objects(g, st, col, S.isDark());
    g.setTransform(st.dpr, 0, 0, st.dpr, 0, 0);
    rulers(g, st, col);
    bubble(g, st, col);
  };

  // Redraws on every animation frame until the selection flash is over.
  D.flash = function (vid) {
    var st = S.state;
    st.flashVid = vid;
    st.flashUntil = S.now() + S.C.FLASH_MS;
    if (st.flashFrame) return;
    var raf = root.requestAnimationFrame || function (f) { return root.setTimeout(f, 16); };
    var step = function () {
      st.flashFrame = 0;
      D.draw();
      if (S.now() < st.flashUntil) st.flashFrame = raf(step);
      else { st.flashVid = null; D.draw(); }
    };
    st.flashFrame = raf(step);
  };

  Parts.draw = D;
})(typeof self !== 'undefined' ? self : this);
