/* Start of the page: the texts, the start document in the store and the
   frame of the page inside its container. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  V.apps = V.apps || {};
  V.apps.VEXA3D = V.apps.VEXA3D || {
    appname: 'LUMO3D',
    // Routes are dotted paths, resolved when called, so a part of the page
    // that is not there is skipped.
    prozessconnect: {
      tabfile: { updateobject: 'VEXA3D.tabfile.updateobject' },
      panel: {
        addobject: 'VEXA3D.panel.addobject',
        deleteobject: 'VEXA3D.panel.deleteobject',
        updateobject: 'VEXA3D.panel.updateobject'
      },
      editor: {
        addobject: 'VEXA3D.editor.addobject',
        deleteobject: 'VEXA3D.editor.deleteobject',
        updateobject: 'VEXA3D.editor.updateobject',
        selectobject: 'VEXA3D.editor.selectobject'
      }
    }
  };

  V.locale = V.locale || {
    data: null,
    load: function (callback) {
      V.locale.data = root.VEXA3DlocaleJson || null;
      if (typeof callback === 'function') callback();
    },
    getDefaults: function () {
      var d = V.locale.data;
      return d && Array.isArray(d.defaults) ? d.defaults : [];
    },
    getDefaultForType: function (type, variant) {
      var list = V.locale.getDefaults();
      for (var i = 0; i < list.length; i++) {
        var t = list[i];
        if (!t || t.type !== type) continue;
        if (!variant || t.variant === variant) return t;
      }
      return null;
    }
  };

  V.template = V.template || {
    vexa: null,
    load: function (callback) {
      var doc = root.VEXA3DtemplateJson || null;
      V.template.vexa = doc;
      if (typeof callback === 'function') callback(doc);
    }
  };

  function el(d, tag, attrs, text) {
    var e = d.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The plain frame: brand, back bar, view area and the list of objects.
  // Every document text goes in as text.
  V.start = V.start || {};
  V.start.buildFrame = function (container, file) {
    var d = container.ownerDocument;
    container.textContent = '';
    var left = el(d, 'div', { 'class': 'pane-left' });
    left.appendChild(el(d, 'div', { id: 'three-container' }));
    var right = el(d, 'div', { 'class': 'pane-right' });
    var brand = el(d, 'div', { id: 'appBrand', 'data-vid': String(file.vid || '') }, String(file.name || ''));
    var bar = el(d, 'div', { id: 'docnav-bar' });
    bar.style.display = 'none';
    var scroll = el(d, 'div', { 'class': 'scroll' });
    var list = el(d, 'ul', { id: 'elementList' });
    (Array.isArray(file.objects) ? file.objects : []).forEach(function (o) {
      if (!o) return;
      var item = el(d, 'li', { 'class': o.visible === false ? 'item is-hidden' : 'item', 'data-vid': String(o.vid || '') });
      var swatch = el(d, 'span', { 'class': 'item-color' });
      if (U.hasOwnColor(o)) swatch.style.backgroundColor = o.color.color.slice(0, 7);
      item.appendChild(swatch);
      item.appendChild(el(d, 'span', { 'class': 'item-name' }, String(o.name === undefined ? '' : o.name)));
      item.appendChild(el(d, 'span', { 'class': 'item-type' }, String(o.type === undefined ? '' : o.type)));
      list.appendChild(item);
    });
    scroll.appendChild(list);
    right.appendChild(brand);
    right.appendChild(bar);
    right.appendChild(scroll);
    container.appendChild(left);
    container.appendChild(right);
  };

  // The frame, the 3D view and the object list, then the first views.
  V.start.buildPage = function (container, file) {
    V.ui.init(container, V.apps.VEXA3D, file, 'editor');
    var view = container.ownerDocument.getElementById('three-container');
    if (V.threem && view) {
      V.threem.initialize(view);
      if (typeof V.ui.initTheme === 'function') V.ui.initTheme();
      else V.threem.setThemeColors('light');
    }
    U.callIfFunction('VEXA3D.panel.init', V.currentCtx);
    var P = V.panel && V.panel.preview;
    if (P && P.hashRequestsPreview && P.hashRequestsPreview()) {
      P.autoOpenFromUrl = true;
      P.openFromUrl();
    }
    var engines = ['CSG_manivexa', 'CSG_manivexainapp', 'CSG_cadcore', 'CSG_opencascadejs'];
    var addons = root.VEXA3Daddons || {};
    var engine = engines.some(function (n) { return Object.prototype.hasOwnProperty.call(addons, n); });
    if (!(P && P.isActive) && !engine) {
      (file.objects || []).forEach(function (o) {
        if (o && o.visible !== false) U.callIfFunction('VEXA3D.async.requestView', file, o.vid, 32);
      });
      U.callIfFunction('VEXA3D.threem.scheduleAutoFit');
    }
    ['applyRotationSpeedFromHash', 'applyRenderModeFromHash', 'applyLightRotationFromHash', 'applyGridFromHash',
      'applyCameraAutoRotateFromHash'].forEach(function (f) { U.callIfFunction('VEXA3D.threem.' + f); });
  };

  V.init = function (containerId) {
    var d = root.document;
    var container = d && d.getElementById(containerId);
    if (!container) {
      root.console.error('Container not found:', containerId);
      return;
    }
    V.locale.load(function () {
      V.template.load(function (start) {
        if (!start) return;
        var file = U.cp(start);
        V.currentCtx = { tabid: 'tab1', app: 'VEXA3D', tabs: 'VEXA3D.tabs', apps: 'VEXA3D.apps', tabnode: container };
        container.setAttribute('data-vexa3d-tab', 'tab1');
        container.setAttribute('data-vexa3d-app', 'VEXA3D');
        container.setAttribute('data-vexa3d-tabs', 'VEXA3D.tabs');
        container.setAttribute('data-vexa3d-apps', 'VEXA3D.apps');
        V.tabs.tab1 = { file: file };
        if (V.ui && typeof V.ui.init === 'function') V.start.buildPage(container, file);
        else V.start.buildFrame(container, file);
      });
    });
  };
})(typeof self !== 'undefined' ? self : this);
