/* The document store: the page context, its one tab and the typed write of
   one value by a dotted key path. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var hasOwn = Object.prototype.hasOwnProperty;

  V.tabs = V.tabs || {};
  if (V.currentCtx === undefined) V.currentCtx = null;

  V.get = function (element) {
    var doc = element && element.ownerDocument;
    var stop = doc ? doc.documentElement : null;
    for (var el = element; el && el !== stop && el.nodeType === 1; el = el.parentElement) {
      if (el.hasAttribute('data-vexa3d-tab')) {
        return {
          tabid: el.getAttribute('data-vexa3d-tab'),
          app: el.getAttribute('data-vexa3d-app'),
          tabs: el.getAttribute('data-vexa3d-tabs'),
          apps: el.getAttribute('data-vexa3d-apps'),
          tabnode: el
        };
      }
    }
    return null;
  };

  function fileOf(ctx) {
    var tab = U.getTabFromCtx(ctx);
    return tab ? tab.file : undefined;
  }

  // A number written as text becomes a number only when it reads back the
  // same way ("12.5"), so "12.50", "007", "1e3" and "" stay texts.
  U.typedValue = function (value) {
    if (typeof value !== 'string') return value;
    if (value !== '') {
      var n = Number(value);
      if (Number.isFinite(n) && String(n) === value) return n;
    }
    if (value === 'true') return true;
    if (value === 'false') return false;
    return value;
  };

  V.tabfile = {
    getTab: function (ctx) {
      return fileOf(ctx);
    },

    getobject: function (ctx, vid) {
      var doc = fileOf(ctx);
      if (!doc) return null;
      if (!Array.isArray(doc.objects)) return undefined;
      for (var i = 0; i < doc.objects.length; i++) {
        var o = doc.objects[i];
        if (o && o.vid === vid) return o;
      }
      return undefined;
    },

    addobject: function (ctx, object) {
      var doc = fileOf(ctx);
      if (!doc) return;
      if (!Array.isArray(doc.objects)) doc.objects = [];
      doc.objects.push(object);
      doc.lastmodify = Date.now();
    },

    // Returns true when the value was written. Key paths that would reach
    // the prototype chain, that are empty, or that run through a value that
    // is not a container are refused and write nothing.
    updateobject: function (ctx, vid, keyPath, value) {
      var doc = fileOf(ctx);
      if (!doc) return false;
      var object = V.tabfile.getobject(ctx, vid);
      if (!object || typeof object !== 'object') return false;
      if (typeof keyPath !== 'string' || keyPath === '') return false;
      var parts = keyPath.split('.');
      for (var p = 0; p < parts.length; p++) {
        if (parts[p] === '' || U.isUnsafeKey(parts[p])) {
          if (root.console) root.console.warn('[tabfile] key path refused: ' + keyPath);
          return false;
        }
      }
      var cur = object;
      for (var i = 0; i < parts.length - 1; i++) {
        var part = parts[i];
        var next = hasOwn.call(cur, part) ? cur[part] : undefined;
        if (next === undefined) {
          next = /^\d+$/.test(parts[i + 1]) ? [] : {};
          cur[part] = next;
        } else if (next === null || typeof next !== 'object') {
          return false;
        }
        cur = next;
      }
      var last = parts[parts.length - 1];
      if (Array.isArray(cur) && /^\d+$/.test(last)) {
        cur[Number(last)] = value;
      } else {
        cur[last] = U.typedValue(value);
      }
      doc.lastmodify = Date.now();
      return true;
    }
  };
})(typeof self !== 'undefined' ? self : this);
