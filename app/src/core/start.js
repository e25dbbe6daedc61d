/* Start of the page: the application entry with its routes, the locale data,
   the start document and the start sequence that builds the page in its
   container. Add-ons replace `VEXA3D.locale.load` and wrap
   `VEXA3D.template.load`, so both are looked up when they are called. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var S = V.start = V.start || {};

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

  // A fetch that hangs must not keep the page from starting: after this
  // long it fails like any other failed fetch.
  S.fetchTimeoutMs = 10000;

  // The text at the address; fails with "HTTP <status>" for a response that
  // is not OK and with a time-out message when no answer comes in time.
  U.fetchText = function (url, options) {
    var ms = options && options.timeoutMs !== undefined ? options.timeoutMs : S.fetchTimeoutMs;
    return new Promise(function (resolve, reject) {
      if (typeof root.fetch !== 'function') {
        reject(new Error('fetch ist nicht verfügbar'));
        return;
      }
      var ctrl = typeof root.AbortController === 'function' ? new root.AbortController() : null;
      var settled = false;
      var timer = root.setTimeout(function () {
        if (settled) return;
        settled = true;
        if (ctrl) ctrl.abort();
        reject(new Error('Zeitüberschreitung nach ' + Math.round(ms / 1000) + ' s: ' + url));
      }, ms);
      var finish = function (fn, value) {
        if (settled) return;
        settled = true;
        root.clearTimeout(timer);
        fn(value);
      };
      var init = ctrl ? { signal: ctrl.signal } : {};
      if (options && options.credentials) init.credentials = options.credentials;
      Promise.resolve().then(function () { return root.fetch(url, init); }).then(function (res) {
        if (!res.ok) throw new Error('HTTP ' + res.status);
        return res.text();
      }).then(function (text) { finish(resolve, text); }, function (e) { finish(reject, e); });
    });
  };

  U.fetchJson = function (url, options) {
    return U.fetchText(url, options).then(function (text) { return JSON.parse(text); });
  };

  function alertUser(text) {
    if (typeof root.alert === 'function') root.alert(text);
    else if (root.console) root.console.warn(text);
  }
  S.alert = alertUser;

  V.locale = V.locale || {};
  if (V.locale.data === undefined) V.locale.data = null;
  // Without the language add-on the texts are the inline locale data.
  V.locale.load = V.locale.load || function (callback) {
    V.locale.data = root.VEXA3DlocaleJson || null;
    if (typeof callback === 'function') callback();
  };
  V.locale.getDefaults = function () {
    var d = V.locale.data;
    return d && Array.isArray(d.defaults) ? d.defaults : [];
  };
  V.locale.getDefaultForType = function (type, variant) {
    var list = V.locale.getDefaults();
    for (var i = 0; i < list.length; i++) {
      var t = list[i];
      if (!t || t.type !== type) continue;
      if (!variant || t.variant === variant) return t;
    }
    return null;
  };
  // The text at a dotted key of the locale data, else the fallback.
  V.locale.text = function (key, fallback) {
    var v = U.resolvePath(String(key), V.locale.data || {});
    return typeof v === 'string' ? v : fallback;
  };

  V.template = V.template || {};
  if (V.template.vexa === undefined) V.template.vexa = null;

  function inlineStart() {
    return root.VEXA3DtemplateJson || null;
  }

  // The start document: the fragment's `url` when it is allowed and loads as
  // a design, else the inline one. It is kept as `vexa` before the callback
  // gets it.
  V.template.load = function (callback) {
    var done = function (doc) {
      V.template.vexa = doc || null;
      if (typeof callback === 'function') callback(V.template.vexa);
    };
    var raw = V.hash && V.hash.get ? V.hash.get('url') : null;
    if (raw === null || raw === '') {
      done(inlineStart());
      return;
    }
    var url = U.sanitizeResourceUrl(raw);
    if (!url) {
      alertUser('URL nicht erlaubt (nur eigene Domain / lokale Dateien): ' + raw + '\nFallback auf Template.');
      V.hash.set('url', '');
      done(inlineStart());
      return;
    }
    U.fetchJson(url).then(function (doc) {
      if (!U.isDesignDocument(doc)) throw new Error('keine gültige LUMO-Datei (keine Objektliste)');
      return doc;
    }).then(null, function (e) {
      alertUser('Fehler beim Laden: ' + U.errorText(e) + '\nFallback auf Template.');
      V.hash.set('url', '');
      return inlineStart();
    }).then(done);
  };

  // The add-menu entries: one per distinct type and variant, in template
  // order (the first template of a pair wins).
  V.template.getAddMenuItems = function () {
    var seen = new Set();
    var out = [];
    V.locale.getDefaults().forEach(function (t) {
      if (!t || typeof t.type !== 'string') return;
      var variant = typeof t.variant === 'string' ? t.variant : '';
      var key = JSON.stringify([t.type, variant]);
      if (seen.has(key)) return;
      seen.add(key);
      var label = t.menuLabel || t.name || t.type;
      var icon = typeof V.icon === 'function' ? V.icon(t.type) : '';
      out.push({ type: t.type, variant: variant, menuLabel: String(label), icon: typeof icon === 'string' ? icon : '' });
    });
    return out;
  };

  function el(d, tag, attrs, text) {
    var e = d.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The plain frame, used while the page frame module is not part of the
  // page: view area, brand, back bar and the list of objects. Every document
  // text goes in as text.
  S.buildFrame = function (container, file) {
    var d = container.ownerDocument;
    container.textContent = '';
    var left = el(d, 'div', { 'class': 'pane-left' });
    left.appendChild(el(d, 'div', { id: 'three-container' }));
    var right = el(d, 'div', { 'class': 'pane-right' });
    var menubar = el(d, 'div', { id: 'menubar' });
    var mainmenu = el(d, 'nav', { id: 'mainmenu' });
    mainmenu.appendChild(el(d, 'ul'));
    menubar.appendChild(mainmenu);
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
    right.appendChild(menubar);
    right.appendChild(brand);
    right.appendChild(bar);
    right.appendChild(scroll);
    container.appendChild(left);
    container.appendChild(right);
  };

  function has(path) {
    return typeof U.resolvePath(path) === 'function';
  }

  // Steps after the frame that read view settings from the fragment, in the
  // order they are applied; each runs only when its module is in the page.
  S.viewSettingSteps = [
    'VEXA3D.pagecolorsetter.init',
    'VEXA3D.threem.applyRotationSpeedFromHash',
    'VEXA3D.threem.applyRenderModeFromHash',
    'VEXA3D.threem.applyLightsFromHash',
    'VEXA3D.ui.applyObjectOrderFromHash',
    'VEXA3D.threem.applyGridFromHash',
    'VEXA3D.threem.applyAutoRotateFromHash',
    'VEXA3D.ui.applyPageColorSetterFromHash',
    'VEXA3D.ui.applyAutoCenterActiveFromHash'
  ];

  S.autoPreview = false;

  // Opens the start document: page context, interface, first views.
  S.open = function (container, start) {
    if (!start) return;
    if (!U.isDesignDocument(start)) {
      root.console.error('Start document is not a design (no object list)');
      return;
    }
    var d = container.ownerDocument;
    var file = U.cp(start);
    var ctx = { tabid: 'tab1', app: 'VEXA3D', tabs: 'VEXA3D.tabs', apps: 'VEXA3D.apps', tabnode: container };
    V.currentCtx = ctx;
    container.setAttribute('data-vexa3d-tab', 'tab1');
    container.setAttribute('data-vexa3d-app', 'VEXA3D');
    container.setAttribute('data-vexa3d-tabs', 'VEXA3D.tabs');
    container.setAttribute('data-vexa3d-apps', 'VEXA3D.apps');
    V.tabs = V.tabs || {};
    V.tabs.tab1 = { file: file };

    if (has('VEXA3D.ui.init')) V.ui.init(container, V.apps.VEXA3D, file, 'editor');
    else S.buildFrame(container, file);
    var view = d.getElementById('three-container');
    if (view) {
      U.callIfFunction('VEXA3D.threem.initialize', view);
      U.callIfFunction('VEXA3D.editor2d.initialize', view);
    }
    U.callIfFunction('VEXA3D.ui.initTheme');
    U.callIfFunction('VEXA3D.panel.init', ctx);
    U.callIfFunction('VEXA3D.menu.init', ctx);

    if (S.autoPreview) {
      var bar = d.getElementById('menubar');
      if (bar) Array.prototype.forEach.call(bar.querySelectorAll('button'), function (b) { b.style.display = 'none'; });
      U.callIfFunction('VEXA3D.panel.preview.enter', ctx);
      S.autoPreview = false;
    }

    var previewOn = has('VEXA3D.panel.preview.isActive') && V.panel.preview.isActive();
    if (!previewOn && !V.addons.hasEngine()) {
      file.objects.forEach(function (o) {
        if (o && o.visible !== false && typeof o.vid === 'string') U.callIfFunction('VEXA3D.async.requestView', file, o.vid, 32);
      });
      U.callIfFunction('VEXA3D.threem.scheduleAutoFit');
    }

    U.callIfFunction('VEXA3D.editor2d.refresh', file);
    S.viewSettingSteps.forEach(function (step) { U.callIfFunction(step); });
    S.opened = true;
  };

  S.opened = false;

  V.init = function (containerId) {
    var d = root.document;
    var container = d && d.getElementById(containerId);
    if (!container) {
      root.console.error('Container not found:', containerId);
      return;
    }
    var hash = root.location && typeof root.location.hash === 'string' ? root.location.hash : '';
    if (hash.indexOf('preview') >= 0) S.autoPreview = true;
    V.locale.load(function () {
      V.template.load(function (start) {
        S.open(container, start);
      });
    });
  };
})(typeof self !== 'undefined' ? self : this);
