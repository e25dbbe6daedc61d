/* The actions of one item (its "More" sub-panel): delete, copy, and the
   export of the object alone as STL, 3MF or SVG at a chosen level. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};
  var esc = function (v) { return U.escHtml(v); };
  var RESOLUTION = 32;

  // Levels of the single-object exports; an add-on may narrow them.
  function levels() {
    return [64, 128, 256, 512, 1024, 2048].map(function (res, i) { return { mp: i + 2, res: res }; });
  }
  if (!O.multipoints) O.multipoints = { stl: levels(), '3mf': levels(), svg: levels() };

  var FORMATS = [
    { format: 'stl', key: 'actionExportStl', text: 'Export STL' },
    { format: '3mf', key: 'actionExport3mf', text: 'Export 3MF' },
    { format: 'svg', key: 'actionExportSvg', text: 'Export SVG' }
  ];

  function localeText(key, fallback) {
    var d = V.locale && V.locale.data;
    var labels = d && d.paramLabels;
    var v = labels && Object.prototype.hasOwnProperty.call(labels, key) ? labels[key] : undefined;
    return typeof v === 'string' && v !== '' ? v : fallback;
  }

  function button(action, iconKey, text, extra) {
    return '<button type="button" class="action-btn action-' + action + '" data-action="' + action + '"' + (extra || '') + '>' +
      O.icon(iconKey) + ' ' + esc(text) + '</button>';
  }

  O.actionsHtml = function (obj) {
    if (!obj) return '';
    return '<div class="item-actions" data-vid="' + esc(obj.vid) + '">' +
      button('delete', 'delete', localeText('actionDelete', 'DELETE')) +
      button('copy', 'copy', localeText('actionCopy', 'Copy')) +
      FORMATS.map(function (f) {
        return button('export', 'export', localeText(f.key, f.text), ' data-format="' + f.format + '"');
      }).join('') +
      '</div>';
  };

  function contextOf(el) {
    var ctx = (el && V.get(el)) || V.currentCtx;
    var tab = U.getTabFromCtx(ctx);
    return { ctx: ctx, doc: tab ? tab.file : undefined };
  }

  function findObject(doc, vid) {
    var list = doc && Array.isArray(doc.objects) ? doc.objects : [];
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].vid === vid) return list[i];
    return null;
  }

  function record(ctx, extra) {
    var rec = { app: ctx.app, tabid: ctx.tabid, apps: ctx.apps, tabs: ctx.tabs, tabnode: ctx.tabnode };
    Object.keys(extra).forEach(function (k) { rec[k] = extra[k]; });
    return rec;
  }

  function requestView(doc, vid) {
    U.callIfFunction('VEXA3D.async.requestView', doc, vid, RESOLUTION);
  }

  // Deletes an object with everything that refers to it cleaned up.
  O.deleteFromItem = function (item) {
    var vid = item && item.getAttribute('data-vid');
    var c = contextOf(item);
    var obj = findObject(c.doc, vid);
    if (!obj || !V.doc || typeof V.doc.deleteObject !== 'function') return false;
    var dependants = O.findDependentObjects(c.doc, vid);
    if (!V.doc.deleteObject(c.doc, vid)) return false;
    U.callIfFunction('VEXA3D.panel.object.refreshAllPickers', c.ctx);
    P.callRoute(c.ctx, 'editor.deleteobject', record(c.ctx, { vid: vid }));
    dependants.forEach(function (d) { requestView(c.doc, d); });
    P.callRoute(c.ctx, 'panel.deleteobject', item, vid);
    // The users of a deleted parameter now hold its value: their fields
    // must not write the old reference back.
    if (obj.type === 'parameter') U.callIfFunction('VEXA3D.panel.refresh', c.ctx);
    return true;
  };

  // "Würfel 3" in a document of 5 objects is copied as "Würfel 6".
  O.copyName = function (doc, name) {
    var base = String(name === undefined || name === null || name === '' ? 'Object' : name)
      .replace(/(^|\s)\d+\s*$/, '').replace(/\s+$/, '');
    if (base === '') base = 'Object';
    var objects = doc.objects;
    var taken = {};
    objects.forEach(function (o) { if (o && o.name !== undefined) taken[String(o.name)] = true; });
    var n = objects.length + 1;
    while (taken[base + ' ' + n]) n++;
    return base + ' ' + n;
  };

  O.copyFromItem = function (item) {
    var vid = item && item.getAttribute('data-vid');
    var c = contextOf(item);
    var obj = findObject(c.doc, vid);
    if (!obj) return null;
    var copy = U.cloneWithNewVid(obj);
    copy.name = O.copyName(c.doc, obj.name);
    c.doc.objects.push(copy);
    c.doc.lastmodify = Date.now();
    O.addObjectToPanel(c.ctx, copy);
    U.callIfFunction('VEXA3D.threem.selectObject', copy.vid);
    U.callIfFunction('VEXA3D.ui.centerActiveInList', true);
    U.callIfFunction('VEXA3D.editor2d.refresh', c.doc);
    requestView(c.doc, copy.vid);
    U.callIfFunction('VEXA3D.panel.object.refreshAllPickers', c.ctx);
    return copy;
  };

  // ---- export of one object ----

  O.renderMultipointsMenu = function (format) {
    var list = O.multipoints && Array.isArray(O.multipoints[format]) ? O.multipoints[format] : [];
    return list.map(function (l) {
      return '<div class="multipoints-entry" data-res="' + esc(l.res) + '">' + O.icon('mp' + l.mp) +
        '<span>' + esc(l.mp) + ' Multipoints</span></div>';
    }).join('');
  };

  var open = null;

  function closeMenu() {
    if (!open) return;
    var m = open;
    open = null;
    m.api.close();
    m.menu.remove();
  }

  function toggleMenu(btn) {
    var same = open && open.button === btn;
    closeMenu();
    if (same) return;
    var d = btn.ownerDocument;
    var menu = d.createElement('div');
    menu.className = 'multipoints-menu';
    menu.innerHTML = O.renderMultipointsMenu(btn.getAttribute('data-format'));
    (d.body || d.documentElement).appendChild(menu);
    var mine = { button: btn, menu: menu };
    mine.api = U.openFloatingMenu(menu, btn, { placement: 'below-start', onClose: function () {
      if (open === mine) { open = null; menu.remove(); }
    } });
    open = mine;
    menu.addEventListener('click', function (e) {
      var entry = e.target.closest('.multipoints-entry');
      if (!entry) return;
      var res = Number(entry.getAttribute('data-res'));
      closeMenu();
      O.exportObject(btn.closest('.item'), btn.getAttribute('data-format'), res);
    });
  }

  O.exportObject = function (item, format, resolution) {
    var vid = item && item.getAttribute('data-vid');
    var c = contextOf(item);
    var obj = findObject(c.doc, vid);
    if (!obj) return;
    if (format === 'stl' || format === '3mf') {
      U.callIfFunction('VEXA3D.async.generate', c.doc, vid, format, resolution);
      return;
    }
    if (format !== 'svg') return;
    if (typeof V.is2DObjectType !== 'function' || !V.is2DObjectType(obj.type)) {
      root.console.warn('SVG-Export nur für 2D-Objekte verfügbar:', obj.type);
      return;
    }
    U.callIfFunction('VEXA3D.async.generateCAGs', c.doc, [vid], resolution, function (results) {
      try {
        var hit = null;
        (Array.isArray(results) ? results : []).forEach(function (r) { if (!hit && r && r.vid === vid) hit = r; });
        var edges = hit && hit.cag ? V.svgOutline.edgesOf(hit.cag) : [];
        if (!edges.length) {
          root.console.error('SVG-Export: CAG-Auflösung fehlgeschlagen für', vid);
          return;
        }
        // A name is no path: separators would reach the shell's save dialog.
        var name = obj.name === undefined || obj.name === null || obj.name === '' ? 'vexa3d' : String(obj.name).replace(/[\/\\]/g, '_');
        V.async.offerDownload(V.svgOutline.svgText(edges, V.svgOutline.fillOf(obj)), name + '.svg', 'image/svg+xml');
      } catch (e) {
        root.console.error('SVG Export Error:', e);
      }
    });
  };

  if (root.document && typeof root.document.addEventListener === 'function' && !O._actionsListening) {
    O._actionsListening = true;
    root.document.addEventListener('click', function (e) {
      var btn = e.target && e.target.closest ? e.target.closest('.item-actions [data-action]') : null;
      if (!btn) return;
      var item = btn.closest('.item');
      var action = btn.getAttribute('data-action');
      if (action === 'delete') {
        // The first click only arms the button.
        if (!btn.classList.contains('armed')) btn.classList.add('armed');
        else O.deleteFromItem(item);
      } else if (action === 'copy') {
        O.copyFromItem(item);
      } else if (action === 'export') {
        toggleMenu(btn);
      }
    });
  }
})(typeof self !== 'undefined' ? self : this);
