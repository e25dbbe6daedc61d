/* The 2D editor's one state record, its constants and colours, and the
   ways to the page it shares: the canvas, the open document, the list
   items and the 3D view's move overlay. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var Parts = V.editor2dParts = V.editor2dParts || {};

  var C = {
    RULER: 22,
    GUIDE_GRAB_PX: 5,
    SNAP_PX: 8,
    REGEN_MS: 250,
    REGEN_STALL_MS: 15000,
    FLASH_MS: 500,
    DISARM_MS: 2000,
    TAP_MS: 300,
    TAP_PX: 20,
    CLICK_PAN_MOUSE: 4,
    CLICK_PAN_TOUCH: 10,
    RESOLUTION: 32
  };

  var LIGHT = {
    grid: 'rgba(128,128,128,0.15)',
    xAxis: 'rgba(0, 180, 0, 0.85)',
    yAxis: 'rgba(0, 100, 230, 0.85)',
    guide: 'rgba(200,40,200,0.75)',
    guideActive: '#c800c8',
    rulerBg: '#f4f4f4',
    rulerBorder: '#c3c3c6',
    rulerTick: '#9a9a9e',
    rulerText: '#55555a',
    marker: 'rgba(255,120,0,0.9)',
    bubble: 'rgba(200,40,200,0.82)',
    stroke: 'rgba(0,0,0,0.4)',
    flash: 'rgba(255, 200, 0, 0.9)'
  };
  var DARK = Object.assign({}, LIGHT, {
    guide: 'rgba(214,96,214,0.75)',
    guideActive: '#e87ae8',
    rulerBg: '#1c1c1e',
    rulerBorder: '#3a3a3d',
    rulerTick: '#8e8e93',
    rulerText: '#b0b0b5',
    marker: 'rgba(255,149,0,0.9)',
    bubble: 'rgba(160,40,160,0.85)'
  });

  function fresh() {
    return {
      open: false, doc: null, selected: null, canvas: null, container: null,
      view: { scale: 1, ox: 0, oy: 0 }, width: 0, height: 0, dpr: 1,
      cache: {},
      pointers: {}, pan: null, pinch: null, pinched: false, lastTap: null,
      // settle: the offset of a finished drag, drawn until outlines made
      // after it arrive ({ vid, offset }).
      drag: null, settle: null, guide: null, snapped: [], pointer: null, pressOnRuler: false,
      flashVid: null, flashUntil: 0, flashFrame: 0,
      regen: { timer: null, running: false, again: false, fit: false, runFit: false, stall: null },
      disarmTimer: null,
      keys: { x: false, y: false, z: false, ctrl: false, meta: false }
    };
  }

  var S = {
    C: C,
    state: fresh(),
    reset: function () { S.state = fresh(); return S.state; },

    isDark: function () {
      var body = root.document && root.document.body;
      return !!(body && body.classList.contains('dark-mode'));
    },
    colors: function () { return S.isDark() ? DARK : LIGHT; },

    now: function () { return root.performance && root.performance.now ? root.performance.now() : Date.now(); },

    tabNode: function () {
      var c = S.state.canvas;
      return c && c.closest ? c.closest('[data-vexa3d-tab]') : null;
    },
    tabId: function () {
      var n = S.tabNode();
      return n ? n.getAttribute('data-vexa3d-tab') : ((V.currentCtx && V.currentCtx.tabid) || 'tab1');
    },
    ctx: function () {
      var n = S.tabNode();
      return (n && V.get && V.get(n)) || V.currentCtx;
    },
    // The document shown: the one given to open or refresh, else the tab's.
    doc: function () {
      if (S.state.doc) return S.state.doc;
      var tabs = V.tabs || {};
      var id = S.tabId();
      return Object.prototype.hasOwnProperty.call(tabs, id) && tabs[id] ? tabs[id].file : null;
    },
    objects: function () {
      var d = S.doc();
      return d && Array.isArray(d.objects) ? d.objects.filter(function (o) { return o && typeof o === 'object'; }) : [];
    },
    // The guides of the document shown, in their order.
    guides: function () {
      var d = S.doc();
      return d && Array.isArray(d.guides) ? d.guides : [];
    },
    // Selects as a click on the object's row in the list does.
    selectThroughList: function (vid) {
      if (V.panel && typeof V.panel.selectobject === 'function') V.panel.selectobject({ tabId: S.tabId(), vid: vid });
    },
    object: function (vid) {
      var list = S.objects();
      for (var i = 0; i < list.length; i++) if (list[i].vid === vid) return list[i];
      return null;
    },
    is2D: function (o) { return !!(o && typeof V.is2DObjectType === 'function' && V.is2DObjectType(o.type)); },

    item: function (vid) {
      var found = null;
      var scope = S.tabNode() || root.document;
      if (!scope) return null;
      scope.querySelectorAll('#elementList .item').forEach(function (i) { if (!found && i.getAttribute('data-vid') === vid) found = i; });
      return found;
    },
    moveField: function (vid, axis) {
      var item = S.item(vid);
      if (!item) return null;
      var key = '[data-key="move.' + axis + '"]';
      return item.querySelector('input.number-input' + key) || item.querySelector('input' + key);
    },

    view3d: function () { return V.threem || {}; },
    call3d: function (name) {
      var t = S.view3d();
      if (typeof t[name] !== 'function') return undefined;
      return t[name].apply(t, Array.prototype.slice.call(arguments, 1));
    },
    armed: function () { return !!S.call3d('isMoveArmed'); },
    moveAxis: function () { return S.call3d('getMoveAxis') || null; },

    cancelDisarm: function () {
      if (S.state.disarmTimer) root.clearTimeout(S.state.disarmTimer);
      S.state.disarmTimer = null;
    },
    startDisarm: function () {
      S.cancelDisarm();
      S.state.disarmTimer = root.setTimeout(function () {
        S.state.disarmTimer = null;
        S.call3d('setMoveArmed', false);
        S.call3d('updateMoveUi');
      }, C.DISARM_MS);
    },

    // Which ruler a canvas point lies on: "left", "bottom", "corner" or null.
    rulerAt: function (px, py) {
      var st = S.state;
      var left = px < C.RULER, bottom = py > st.height - C.RULER;
      if (left && bottom) return 'corner';
      if (left) return 'left';
      if (bottom) return 'bottom';
      return null;
    }
  };

  Parts.state = S;
})(typeof self !== 'undefined' ? self : this);
