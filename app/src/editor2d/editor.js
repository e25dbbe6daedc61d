/* The 2D editor: a flat drawing of the design's 2D objects seen from
   above, on a canvas that covers the 3D view while a 2D object is
   selected. The object list opens, re-selects and closes it. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var Parts = V.editor2dParts = V.editor2dParts || {};
  var S = Parts.state;
  var OL = Parts.outlines;

  var E = {};
  var observer = null;

  // Backing store at the device's pixel ratio (at most 2), drawing in CSS pixels.
  function size() {
    var st = S.state;
    var c = st.canvas;
    var parent = c && c.parentElement;
    if (!parent) return;
    var r = parent.getBoundingClientRect();
    st.dpr = Math.min(root.devicePixelRatio || 1, 2);
    st.width = r.width;
    st.height = r.height;
    c.width = Math.max(1, Math.round(r.width * st.dpr));
    c.height = Math.max(1, Math.round(r.height * st.dpr));
  }

  E.initialize = function (container) {
    if (!container || !container.parentElement || S.state.canvas) return;
    var st = S.state;
    var d = container.ownerDocument;
    var c = d.createElement('canvas');
    c.id = 'editor2d-canvas';
    var s = c.style;
    s.position = 'absolute';
    s.left = '0';
    s.top = '0';
    s.width = '100%';
    s.height = '100%';
    s.zIndex = '10';
    s.display = 'none';
    s.background = 'var(--ui-bg-right)';
    s.touchAction = 'none';
    s.cursor = 'default';
    s.userSelect = 'none';
    s.webkitUserSelect = 'none';
    container.parentElement.appendChild(c);
    st.canvas = c;
    st.container = container;
    Parts.input.install(c);
    if (typeof root.ResizeObserver === 'function') {
      observer = new root.ResizeObserver(function () {
        if (!st.open) return;
        size();
        Parts.draw.draw();
      });
      observer.observe(container.parentElement);
    }
  };

  E.open = function (doc, vid) {
    var st = S.state;
    if (!st.canvas) return;
    if (doc && typeof doc === 'object') st.doc = doc;
    if (typeof vid === 'string') st.selected = vid;
    st.open = true;
    st.canvas.style.display = 'block';
    if (st.container) st.container.style.display = 'none';
    S.call3d('pause');
    S.call3d('setMoveUi2DMode', true);
    S.call3d('updateMoveUi');
    size();
    OL.fitView();
    Parts.draw.draw();
    st.regen.fit = true;
    OL.regenerate();
  };

  E.close = function () {
    var st = S.state;
    if (!st.open) return;
    st.open = false;
    st.selected = null;
    st.drag = null;
    st.settle = null;
    st.guide = null;
    st.snapped = [];
    st.pointer = null;
    st.pan = null;
    st.pinch = null;
    st.pointers = {};
    S.cancelDisarm();
    st.canvas.style.display = 'none';
    if (st.container) st.container.style.display = '';
    S.call3d('handleResize');
    S.call3d('resume');
    S.call3d('setMoveUi2DMode', false);
    S.call3d('updateMoveUi');
  };

  // A closed editor makes no outlines: opening it regenerates them.
  E.refresh = function (doc) {
    if (doc && typeof doc === 'object') S.state.doc = doc;
    if (S.state.open) OL.schedule();
  };

  function markActive(item) {
    var scope = item.parentElement || root.document;
    if (item.classList.contains('active')) return;
    scope.querySelectorAll('.item.lastactive').forEach(function (i) { i.classList.remove('lastactive'); });
    scope.querySelectorAll('.item.active').forEach(function (i) {
      i.classList.remove('active');
      i.classList.add('lastactive');
    });
    item.classList.add('active');
  }

  // The right pane lies entirely below the canvas in the portrait layout.
  function portrait() {
    var c = S.state.canvas;
    var pane = root.document.querySelector('.right-pane');
    if (!c || !pane) return false;
    return pane.getBoundingClientRect().top >= c.getBoundingClientRect().bottom - 1;
  }

  E.selectOnly = function (doc, vid) {
    var st = S.state;
    if (!st.open) {
      E.open(doc, vid);
    } else {
      if (doc && typeof doc === 'object') st.doc = doc;
      st.selected = typeof vid === 'string' ? vid : null;
      S.call3d('updateMoveUi');
    }
    var item = st.selected ? S.item(st.selected) : null;
    if (item) {
      markActive(item);
      if (!portrait()) U.callIfFunction('VEXA3D.ui.centerActiveInList');
      U.callIfFunction('VEXA3D.panel.object.openPrioritySubpanel', item);
    }
    var e = st.selected && st.cache[st.selected];
    if (e && e.outline) Parts.draw.flash(st.selected);
    else Parts.draw.draw();
  };

  E.isOpen = function () { return S.state.open; };
  E.redraw = function () { Parts.draw.draw(); };
  E.getSelectedVid = function () { return S.state.selected || null; };

  V.editor2d = E;
})(typeof self !== 'undefined' ? self : this);
