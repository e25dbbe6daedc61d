/* The options menu of the bottom bar and the view settings it keeps in the
   URL fragment: reset, loading a design or a locale from an address, the
   colour setter panel, auto-centre, render mode, camera rotation, theme,
   grid and full screen. Handlers look their targets up when they run, so
   add-ons that wrap them (the language switch wraps the reset) are called. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var UI = V.ui = V.ui || {};

  UI.autoCenterActive = true;
  UI.objectOrder = 'newest';

  function text(key, fallback) {
    return V.locale && typeof V.locale.text === 'function' ? V.locale.text(key, fallback) : fallback;
  }
  function byId(id) { return root.document ? root.document.getElementById(id) : null; }
  function hashSet(key, value) { if (V.hash) V.hash.set(key, value); }
  function hashGet(key) { return V.hash ? V.hash.get(key) : null; }
  function alertUser(msg) {
    if (V.start && typeof V.start.alert === 'function') V.start.alert(msg);
    else if (typeof root.alert === 'function') root.alert(msg);
  }

  // Rows in menu order: [row id, label key, label fallback, control(s)].
  // A control is [kind, id, key, fallback, handler, options]; labels carry
  // their key so a locale change relabels them.
  var ROWS = [
    ['opt-reset-row', 'optMenu.resetLabel', 'Zurücksetzen:', [['button', 'opt-reset-btn', 'optMenu.defaults', 'Defaults', function () { V.ui.resetAllOptions(); }]]],
    ['opt-url-row', null, null, [
      ['url', 'opt-load-url', 'optMenu.urlPlaceholder', 'https://example.com/file.lumo', function (f) { V.ui.loadVexaFromUrl(f.value); }],
      ['button', 'opt-load-url-btn', 'optMenu.loadVexa', 'lade VEXA', function () { V.ui.loadVexaFromUrl(byId('opt-load-url').value); }]]],
    ['opt-locale-url-row', null, null, [
      ['url', 'opt-load-locale-url', 'optMenu.localeUrlPlaceholder', 'https://example.com/locale.json', function (f) { V.ui.loadLocaleFromUrl(f.value); }],
      ['button', 'opt-load-locale-url-btn', 'optMenu.loadMenu', 'lade Menü', function () { V.ui.loadLocaleFromUrl(byId('opt-load-locale-url').value); }]]],
    ['opt-pagecolorsetter-row', 'optMenu.uiColorSetterLabel', 'UI Color Setter:', [['button', 'opt-pagecolorsetter-btn', 'optMenu.uiColorSetterOff', 'Aus', function () { V.ui.togglePageColorSetter(); }]]],
    ['opt-light-rotation-row', 'optMenu.lightMovementLabel', 'Lichtbewegung:', [['select', 'opt-light-rotation', null, null, function (f) { V.ui.setLightRotation(f.value); },
      [['off', 'optMenu.lightOff', 'Aus'], ['circular', 'optMenu.lightCircular', 'Kreisförmig', true], ['spherical', 'optMenu.lightSpherical', 'Kugelförmig']]]], true],
    ['opt-object-order-row', 'optMenu.orderLabel', 'Reihenfolge:', [['select', 'opt-object-order', null, null, function (f) { V.ui.setObjectOrder(f.value); },
      [['newest', 'optMenu.orderNewest', 'Zuletzt oben', true], ['oldest', 'optMenu.orderOldest', 'Ältestes oben']]]], true],
    ['opt-autocenter-row', 'optMenu.autoCenterActiveLabel', 'Aktives Element zentrieren:', [['button', 'opt-autocenter-btn', 'optMenu.autoCenterActiveOn', 'An', function () { V.ui.toggleAutoCenterActive(); }]]],
    ['opt-render-mode-row', 'optMenu.viewLabel', 'Ansicht:', [['select', 'opt-render-mode', null, null, function (f) { V.ui.setRenderMode(f.value); },
      [['matcapauto', 'optMenu.viewMatcapAuto', 'MatCap Auto', true], ['matcap', 'optMenu.viewMatcap', 'MatCap'], ['matcaplight', 'optMenu.viewMatcapLight', 'MatCap Light'],
        ['standard', 'optMenu.viewStandard', 'Einfach'], ['wireframe', 'optMenu.viewWireframe', 'Drahtgitter']]]]],
    ['opt-camera-rotate-speed-row', 'optMenu.rotationLabel', 'Rotation:', [['select', 'opt-camera-rotate-speed', null, null,
      function (f) { U.callIfFunction('VEXA3D.threem.setCameraRotationSpeed', f.value); },
      [['3', 'optMenu.rotSlow', 'Wenig'], ['6', 'optMenu.rotMid', 'Mittel', true], ['10', 'optMenu.rotFast', 'Schnell']]]]],
    ['opt-camera-rotate-row', 'optMenu.autoRotateLabel', 'Auto-Rotate:', [['button', 'opt-camera-rotate-btn', 'optMenu.autoRotateStart', 'Start',
      function () { U.callIfFunction('VEXA3D.threem.toggleCameraAutoRotate'); }]]],
    ['opt-theme-row', 'optMenu.designLabel', 'Design:', [['button', 'opt-theme-btn', 'optMenu.designDark', 'Dunkel', function () { V.ui.toggleTheme(); }]]],
    ['opt-grid-row', 'optMenu.gridLabel', 'Raster:', [['button', 'opt-grid-btn', 'optMenu.gridToggle', 'An/Aus', function () { U.callIfFunction('VEXA3D.threem.toggleGrid'); }]]],
    ['opt-fullscreen-row', 'optMenu.fullscreenLabel', 'Vollbild:', [['button', 'opt-fullscreen-btn', 'optMenu.fullscreenToggle', 'An/Aus', function () { V.ui.toggleFullscreen(); }]]]
  ];
  UI.OPTION_ROWS = ROWS.map(function (r) { return r[0]; });

  function labelled(node, key, fallback) {
    node.setAttribute('data-text-key', key);
    node.setAttribute('data-text-fallback', fallback);
    node.textContent = text(key, fallback);
    return node;
  }

  function control(d, c) {
    var kind = c[0], id = c[1], key = c[2], fallback = c[3], handler = c[4];
    var node;
    if (kind === 'button') {
      node = labelled(d.createElement('button'), key, fallback);
      node.type = 'button';
      node.addEventListener('click', function () { handler(node); });
    } else if (kind === 'url') {
      node = d.createElement('input');
      node.type = 'text';
      node.setAttribute('data-placeholder-key', key);
      node.setAttribute('data-placeholder-fallback', fallback);
      node.placeholder = text(key, fallback);
      node.autocomplete = 'off';
      node.spellcheck = false;
      node.addEventListener('keydown', function (ev) { if (ev.key === 'Enter') handler(node); });
    } else {
      node = d.createElement('select');
      c[5].forEach(function (o) {
        var opt = labelled(d.createElement('option'), o[1], o[2]);
        opt.value = o[0];
        if (o[3]) opt.selected = true;
        node.appendChild(opt);
      });
      node.addEventListener('change', function () { handler(node); });
    }
    node.id = id;
    node.className = 'opt-control';
    return node;
  }

  // Fills the options menu element of the bottom bar.
  UI.buildOptionsMenu = function (menu) {
    var d = menu.ownerDocument;
    menu.textContent = '';
    ROWS.forEach(function (r) {
      var row = d.createElement('div');
      row.id = r[0];
      row.className = 'opt-row' + (r[1] ? '' : ' opt-row-wide');
      if (r[4]) row.style.display = 'none';
      if (r[1]) {
        var lab = labelled(d.createElement('span'), r[1], r[2]);
        lab.className = 'opt-label';
        row.appendChild(lab);
      }
      var col = d.createElement('div');
      col.className = 'opt-controls';
      r[3].forEach(function (c) { col.appendChild(control(d, c)); });
      row.appendChild(col);
      menu.appendChild(row);
    });
  };

  var floating = null;

  UI.toggleOptMenu = function () {
    var menu = byId('opt-dropdown');
    var anchor = root.document && root.document.querySelector('#bottombar .settings-btn');
    if (!menu || !anchor) return;
    if (floating) {
      floating.close();
      return;
    }
    UI.updateResetRowVisibility();
    floating = U.openFloatingMenu(menu, anchor, { placement: 'above-center', onClose: function () { floating = null; } });
  };

  UI.isOptMenuOpen = function () { return !!floating; };

  UI.updateResetRowVisibility = function () {
    var row = byId('opt-reset-row');
    var pv = V.panel && V.panel.preview;
    if (row) row.style.display = pv && pv.isActive ? 'none' : '';
  };

  UI.setRenderMode = function (mode) { U.callIfFunction('VEXA3D.threem.setRenderMode', mode); };
  UI.setLightRotation = function (mode) { U.callIfFunction('VEXA3D.threem.setLightRotation', mode); };

  function refreshList() {
    if (V.panel && typeof V.panel.refresh === 'function' && V.currentCtx) V.panel.refresh(V.currentCtx);
  }

  UI.setObjectOrder = function (order) {
    UI.objectOrder = order === 'oldest' ? 'oldest' : 'newest';
    hashSet('order', UI.objectOrder);
    refreshList();
  };

  UI.applyObjectOrderFromHash = function () {
    var v = hashGet('order');
    if (v !== 'newest' && v !== 'oldest') return;
    UI.objectOrder = v;
    var f = byId('opt-object-order');
    if (f) f.value = v;
    refreshList();
  };

  function setColorSetterShown(shown) {
    var panel = byId('pagecolorsetter');
    if (panel) panel.style.display = shown ? '' : 'none';
    var b = byId('opt-pagecolorsetter-btn');
    if (b) b.textContent = shown ? text('optMenu.uiColorSetterOn', 'An') : text('optMenu.uiColorSetterOff', 'Aus');
  }

  UI.togglePageColorSetter = function () {
    var panel = byId('pagecolorsetter');
    var shown = !(panel && panel.style.display !== 'none');
    setColorSetterShown(shown);
    hashSet('pagecolorsetter', shown ? '1' : '0');
  };

  UI.applyPageColorSetterFromHash = function () {
    if (hashGet('pagecolorsetter') === '1') setColorSetterShown(true);
  };

  UI.setAutoCenterActive = function (flag, writeHash) {
    UI.autoCenterActive = !!flag;
    if (writeHash !== false) hashSet('autocenterActive', UI.autoCenterActive ? '1' : '0');
    var b = byId('opt-autocenter-btn');
    if (b) b.textContent = UI.autoCenterActive ? text('optMenu.autoCenterActiveOn', 'An') : text('optMenu.autoCenterActiveOff', 'Aus');
  };

  UI.toggleAutoCenterActive = function () { UI.setAutoCenterActive(!UI.autoCenterActive); };

  UI.applyAutoCenterActiveFromHash = function () {
    UI.setAutoCenterActive(hashGet('autocenterActive') !== '0', false);
  };

  function setField(id, value) {
    var f = byId(id);
    if (f) f.value = value;
  }

  function emptyHash() {
    if (!V.hash || typeof V.hash.parse !== 'function') return;
    Object.keys(V.hash.parse()).forEach(function (k) { V.hash.set(k, ''); });
  }

  UI.resetAllOptions = function () {
    UI.applyTheme(UI.getDefaultTheme());
    hashSet('theme', '');
    UI.setRenderMode('matcapauto');
    UI.setLightRotation('circular');
    U.callIfFunction('VEXA3D.threem.stopCameraAutoRotate');
    U.callIfFunction('VEXA3D.threem.setCameraAutoRotate', false);
    U.callIfFunction('VEXA3D.threem.setGridVisible', true);
    U.callIfFunction('VEXA3D.threem.setCameraRotationSpeed', '6');
    setField('opt-render-mode', 'matcapauto');
    setField('opt-light-rotation', 'circular');
    setField('opt-camera-rotate-speed', '6');
    setField('opt-object-order', 'newest');
    UI.objectOrder = 'newest';
    hashSet('order', 'newest');
    setColorSetterShown(false);
    UI.updateToggleLabels();
    refreshList();
    emptyHash();
  };

  // Full screen through the standard interface; the desktop shell provides
  // it on top of its own command. A refused request changes nothing.
  UI.toggleFullscreen = function () {
    var d = root.document;
    if (!d) return;
    var onChange = function () {
      d.removeEventListener('fullscreenchange', onChange);
      root.setTimeout(function () {
        if (V.threem && typeof V.threem.handleResize === 'function') V.threem.handleResize();
        else if (typeof root.dispatchEvent === 'function') root.dispatchEvent(new root.Event('resize'));
      }, 100);
    };
    d.addEventListener('fullscreenchange', onChange);
    var refused = function () { d.removeEventListener('fullscreenchange', onChange); };
    try {
      var p = d.fullscreenElement ? d.exitFullscreen() : d.documentElement.requestFullscreen();
      if (p && typeof p.then === 'function') p.then(null, refused);
    } catch (e) {
      refused();
    }
  };

  // The address checked like every address the page fetches on behalf of
  // the user; null (after the alert) when it is not allowed.
  function allowed(address) {
    var url = U.sanitizeResourceUrl(address);
    if (!url) alertUser('URL nicht erlaubt (nur eigene Domain / lokale Dateien): ' + address);
    return url;
  }

  UI.loadVexaFromUrl = function (address) {
    address = typeof address === 'string' ? address.trim() : '';
    if (!address) return Promise.resolve(false);
    var url = allowed(address);
    if (!url) return Promise.resolve(false);
    return U.fetchJson(url).then(function (doc) {
      // Anything without an object list would break the list and the builds.
      if (!U.isDesignDocument(doc)) throw new Error('keine gültige LUMO-Datei (keine Objektliste)');
      if (typeof U.sanitizeFile === 'function') doc = U.sanitizeFile(doc) || doc;
      U.callIfFunction('VEXA3D.docnav.reset');
      V.tabs = V.tabs || {};
      V.tabs.tab1 = V.tabs.tab1 || {};
      V.tabs.tab1.file = doc;
      var list = byId('elementList');
      if (list) list.textContent = '';
      var brand = byId('appBrand');
      if (brand) {
        brand.textContent = String(doc.name === undefined || doc.name === null ? '' : doc.name);
        brand.setAttribute('data-vid', String(doc.vid === undefined ? '' : doc.vid));
      }
      U.callIfFunction('VEXA3D.threem.clear');
      U.callIfFunction('VEXA3D.csg.generateAll', doc);
      if (V.currentCtx) U.callIfFunction('VEXA3D.panel.init', V.currentCtx);
      hashSet('url', address);
      return true;
    }).then(null, function (e) {
      alertUser('Fehler beim Laden: ' + U.errorText(e));
      return false;
    });
  };

  UI.loadLocaleFromUrl = function (address) {
    address = typeof address === 'string' ? address.trim() : '';
    if (!address) return Promise.resolve(false);
    var url = allowed(address);
    if (!url) return Promise.resolve(false);
    return U.fetchJson(url).then(function (data) {
      if (!data || typeof data !== 'object' || Array.isArray(data)) throw new Error('keine Locale-Daten');
      V.locale = V.locale || {};
      V.locale.data = data;
      hashSet('locale', address);
      UI.refreshLocaleLabels();
      if (V.currentCtx) U.callIfFunction('VEXA3D.menu.init', V.currentCtx);
      return true;
    }).then(null, function (e) {
      alertUser('Fehler beim Laden der Locale: ' + U.errorText(e));
      return false;
    });
  };

  // Labels of the options menu after a locale change; buttons whose text
  // follows a state get the text of the state they are in.
  UI.relabelOptionsMenu = function () {
    var menu = byId('opt-dropdown');
    if (!menu) return;
    menu.querySelectorAll('[data-text-key]').forEach(function (n) {
      n.textContent = text(n.getAttribute('data-text-key'), n.getAttribute('data-text-fallback'));
    });
    menu.querySelectorAll('[data-placeholder-key]').forEach(function (n) {
      n.placeholder = text(n.getAttribute('data-placeholder-key'), n.getAttribute('data-placeholder-fallback'));
    });
    var panel = byId('pagecolorsetter');
    setColorSetterShown(!!panel && panel.style.display !== 'none');
    UI.setAutoCenterActive(UI.autoCenterActive, false);
    var rot = byId('opt-camera-rotate-btn');
    var turning = V.threem && typeof V.threem.isCameraAutoRotating === 'function' && V.threem.isCameraAutoRotating();
    if (rot) rot.textContent = turning ? text('optMenu.autoRotateStop', 'Stop') : text('optMenu.autoRotateStart', 'Start');
    UI.updateToggleLabels();
  };
})(typeof self !== 'undefined' ? self : this);
