/* The edit handler of every inspector field: typed write into the open
   document, re-fire of the fields that use an edited parameter, and the
   rebuild of the object and of everything that depends on it. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};
  var RESOLUTION = 32;

  function route(ctx, path) {
    var app = U.getAppFromCtx(ctx);
    var target = app && app.prozessconnect ? U.resolvePath(path, app.prozessconnect) : undefined;
    if (typeof target === 'string') target = U.resolvePath(target);
    return typeof target === 'function' ? target : null;
  }

  P.callRoute = function (ctx, path) {
    var fn = route(ctx, path);
    if (!fn) return undefined;
    return fn.apply(null, Array.prototype.slice.call(arguments, 2));
  };

  function openDocument(ctx) {
    var tab = U.getTabFromCtx(ctx);
    return tab ? tab.file : undefined;
  }

  function findObject(doc, vid) {
    if (!doc || !Array.isArray(doc.objects)) return null;
    for (var i = 0; i < doc.objects.length; i++) if (doc.objects[i] && doc.objects[i].vid === vid) return doc.objects[i];
    return null;
  }

  function requestView(doc, vid) {
    U.callIfFunction('VEXA3D.async.requestView', doc, vid, RESOLUTION);
  }

  // Commas in a number: the last separator is the decimal point
  // (1.234,5 and 1,234.5 both give 1234.5).
  O.normalizeNumberText = function (text) {
    var s = String(text);
    if (s.indexOf(',') < 0) return s;
    if (s.lastIndexOf(',') > s.lastIndexOf('.')) return s.replace(/\./g, '').replace(/,/g, '.');
    return s.replace(/,/g, '');
  };

  // Texts typed on the way to a number ("-", ".", "1.", "2e") are not
  // written: the document and the engine would get them as texts.
  O.isIncompleteNumber = function (text) {
    var s = String(text).trim();
    return s === '' || /^[-+]?\.?$/.test(s) || /\.$/.test(s) || /\d[eE][-+]?$/.test(s);
  };

  O.isNumberField = function (field) {
    return !!(field && field.classList && field.classList.contains('number-input'));
  };

  function activate(item) {
    if (!item || item.classList.contains('active')) return;
    var list = item.parentElement;
    var scope = list || root.document;
    scope.querySelectorAll('.item.lastactive').forEach(function (i) { i.classList.remove('lastactive'); });
    scope.querySelectorAll('.item.active').forEach(function (i) { i.classList.remove('active'); i.classList.add('lastactive'); });
    item.classList.add('active');
    U.callIfFunction('VEXA3D.ui.centerActiveInList');
  }
  P.activateItem = activate;

  P.oninput = function (field, refire, seen) {
    if (!field || !field.getAttribute) return;
    var ctx = V.get(field) || V.currentCtx;
    var item = field.closest ? field.closest('.item') : null;
    if (!refire) activate(item);
    if ('value' in field && field.type !== 'checkbox' && typeof field.value === 'string') {
      var v = field.value;
      if (O.isNumberField(field)) v = O.normalizeNumberText(v);
      field.setAttribute('data-value', v);
    }
    if (field.type === 'checkbox') field.setAttribute('data-value', field.checked ? 'true' : 'false');
    // Inner-cut depths and part values have writers of their own.
    if (field.classList && field.classList.contains('innercut-depth')) return U.callIfFunction('VEXA3D.panel.object.innercutparam', field);
    if (O.isPartvalueField && O.isPartvalueField(field)) return O.updatePartvalue(field);
    var vid = field.getAttribute('data-vid');
    var key = field.getAttribute('data-key');
    var value = field.getAttribute('data-value');
    if (O.isNumberField(field) && O.isIncompleteNumber(value)) return;
    var doc = openDocument(ctx);
    if (!doc || !findObject(doc, vid)) return;
    var written = P.callRoute(ctx, 'tabfile.updateobject', ctx, vid, key, value);
    if (written === false) return;
    O.markExpression(field, doc, value);
    seen = seen || [field];
    P.oninput.isparameter(field, ctx, seen);
    var rec = { app: ctx.app, tabid: ctx.tabid, apps: ctx.apps, tabs: ctx.tabs, tabnode: ctx.tabnode, vid: vid, key: key, value: value };
    if (key === 'size.standard') O.applyThreadNorm(ctx, doc, vid, value, item);
    P.callRoute(ctx, 'editor.updateobject', rec);
    if (key === 'size.copies') {
      var itemVid = item ? item.getAttribute('data-vid') : vid;
      U.callIfFunction('VEXA3D.panel.refresh', ctx);
      var scope = ctx.tabnode || root.document;
      var again = null;
      scope.querySelectorAll('#elementList .item').forEach(function (i) { if (i.getAttribute('data-vid') === itemVid) again = i; });
      if (again) O.openSub(again, 'size');
      return;
    }
    if (key === 'name' && item) {
      var title = item.querySelector('.item-name');
      if (title) {
        title.textContent = value;
        title.setAttribute('title', value);
      }
    }
  };

  // A thread's norm decides its diameter and pitch: the fields show and
  // the document holds what the build uses.
  O.applyThreadNorm = function (ctx, doc, vid, value, item) {
    var obj = findObject(doc, vid);
    var table = V.THREAD_ISO_M;
    var name = U.resolveDropdownValue(value);
    if (!obj || obj.type !== 'thread' || !table || !Object.prototype.hasOwnProperty.call(table, name)) return;
    [['size.diameter', table[name].diameter], ['size.screw', table[name].pitch]].forEach(function (w) {
      if (P.callRoute(ctx, 'tabfile.updateobject', ctx, vid, w[0], w[1]) === false || !item) return;
      var row = item.querySelector('.param-row[data-row-key="' + w[0] + '"]');
      if (!row) return;
      var fresh = row.ownerDocument.createElement('div');
      fresh.innerHTML = O.generateInput(O.getParamLabel(w[0]), w[0], w[1], vid, ctx, doc);
      var label = row.querySelector('.param-label');
      if (label && fresh.firstChild.querySelector('.param-label')) fresh.firstChild.replaceChild(label.cloneNode(true), fresh.firstChild.querySelector('.param-label'));
      row.parentNode.replaceChild(fresh.firstChild, row);
    });
  };

  // Every other text field of the right pane that refers to an edited
  // parameter is written again, once per user edit.
  P.oninput.isparameter = function (field, ctx, seen) {
    var doc = openDocument(ctx);
    var pvid = field.getAttribute('data-vid');
    var obj = findObject(doc, pvid);
    if (!obj || obj.type !== 'parameter') return;
    seen = seen || [field];
    var scope = (field.closest && field.closest('.right-pane')) || (ctx && ctx.tabnode) || root.document;
    var a = '{{' + pvid + '}}';
    var b = '{{' + pvid + '|';
    scope.querySelectorAll('input[data-key][data-value]').forEach(function (el) {
      if (el === field || seen.indexOf(el) >= 0) return;
      if (el.type !== 'text' && el.type !== 'hidden') return;
      var dv = el.getAttribute('data-value');
      if (dv.indexOf(a) < 0 && dv.indexOf(b) < 0) return;
      seen.push(el);
      P.oninput(el, true, seen);
    });
  };

  O.findDependentObjects = function (doc, vid, seen, depth) {
    return U.findDependentObjects(doc, vid, seen || {}, depth || 0);
  };

  // Users of a parameter: visible ones themselves, hidden ones replaced by
  // their visible dependants.
  O.findObjectsUsingParameter = function (doc, pvid) {
    var out = [];
    U.findObjectsUsingParameter(doc, pvid).forEach(function (o) {
      var list = o.visible !== false ? [o.vid] : O.findDependentObjects(doc, o.vid);
      list.forEach(function (v) { if (out.indexOf(v) < 0) out.push(v); });
    });
    return out;
  };

  function isVisible(doc, vid) {
    var o = findObject(doc, vid);
    return !!o && o.visible !== false;
  }

  O.regenerateParameterChain = function (doc, pvid, done, depth) {
    done = done || {};
    depth = depth || 0;
    if (depth > 100) return;
    O.findObjectsUsingParameter(doc, pvid).forEach(function (vid) {
      if (done[vid]) return;
      done[vid] = true;
      if (isVisible(doc, vid)) requestView(doc, vid);
      O.findDependentObjects(doc, vid).forEach(function (dep) {
        if (done[dep]) return;
        if (isVisible(doc, dep)) requestView(doc, dep);
        O.regenerateParameterChain(doc, dep, done, depth + 1);
      });
    });
  };

  function objectAndDependants(doc, vid) {
    requestView(doc, vid);
    O.findDependentObjects(doc, vid).forEach(function (d) { requestView(doc, d); });
  }

  // Which rule an edit takes (first match).
  O.rebuildRule = function (obj, key, value) {
    key = String(key);
    if (key.indexOf('move.') === 0 || key.indexOf('rotate.') === 0) return 'object';
    if (key === 'visible') return 'visible';
    if (key.indexOf('size.') === 0 || key.indexOf('color.') === 0) return 'object';
    if (key === 'name') return 'none';
    if (typeof value === 'string' && value.trim().charAt(0) === '=') return 'object';
    if (obj && obj.type === 'parameter' && key.indexOf('value.') === 0) return 'parameter';
    return 'object';
  };

  var E = V.editor = V.editor || {};

  E.updateobject = function (rec) {
    if (!rec || !rec.vid) return;
    var doc = openDocument(rec);
    var obj = findObject(doc, rec.vid);
    if (!obj) return;
    var rule = O.rebuildRule(obj, rec.key, rec.value);
    if (rule === 'object') objectAndDependants(doc, rec.vid);
    else if (rule === 'visible') {
      var on = rec.value === true || rec.value === 'true';
      U.callIfFunction('VEXA3D.threem.setObjectVisibility', rec.vid, on);
      if (on) requestView(doc, rec.vid);
    } else if (rule === 'parameter') O.regenerateParameterChain(doc, rec.vid, {}, 0);
    U.callIfFunction('VEXA3D.panel.fontNotes.refresh', doc, rec.vid);
    U.callIfFunction('VEXA3D.editor2d.refresh', doc);
  };

  E.addobject = function (ctx) {
    var doc = openDocument(ctx);
    var obj = ctx && ctx.object;
    if (!doc || !obj) return;
    requestView(doc, obj.vid);
    U.callIfFunction('VEXA3D.threem.selectObject', obj.vid);
    U.callIfFunction('VEXA3D.editor2d.refresh', doc);
  };

  E.deleteobject = function (ctx) {
    var vid = ctx && ctx.vid;
    if (!vid) return;
    U.callIfFunction('VEXA3D.threem.markDead', vid);
    U.callIfFunction('VEXA3D.threem.removeObject', vid);
    U.callIfFunction('VEXA3D.async.viewQueue.forget', vid);
    U.callIfFunction('VEXA3D.editor2d.refresh', openDocument(ctx));
  };

  E.selectobject = function (ctx) {
    U.callIfFunction('VEXA3D.threem.setObjectPriority', ctx && ctx.vid);
  };

  // Rebuild of one changed object and its dependants, for callers that
  // change the document without the handler.
  O.rebuildWithDependants = function (doc, vid) { objectAndDependants(doc, vid); };
})(typeof self !== 'undefined' ? self : this);
