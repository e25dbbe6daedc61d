/* General utilities shared by the page, the evaluator worker and the tests.
   Classic script: no DOM access at load time. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  // Path segments that would reach the prototype chain instead of data.
  var UNSAFE_KEYS = ['__proto__', 'constructor', 'prototype'];

  U.isUnsafeKey = function (key) {
    return UNSAFE_KEYS.indexOf(String(key)) >= 0;
  };

  U.cp = function (value) {
    if (value === undefined) return undefined;
    return JSON.parse(JSON.stringify(value));
  };

  U.escHtml = function (value) {
    if (value === null || value === undefined) return '';
    return String(value)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  };

  U.resolvePath = function (path, base) {
    if (typeof path !== 'string' || path === '') return undefined;
    var cur = base === undefined ? root : base;
    var parts = path.split('.');
    for (var i = 0; i < parts.length; i++) {
      if (cur === null || cur === undefined) return undefined;
      if (U.isUnsafeKey(parts[i])) return undefined;
      cur = cur[parts[i]];
    }
    return cur;
  };

  U.callIfFunction = function (target) {
    var args = Array.prototype.slice.call(arguments, 1);
    var fn = target;
    var self = null;
    if (typeof target === 'string') {
      var cut = target.lastIndexOf('.');
      self = cut > 0 ? U.resolvePath(target.slice(0, cut)) : root;
      fn = U.resolvePath(target);
    }
    if (typeof fn !== 'function') return null;
    return fn.apply(self, args);
  };

  U.getTabFromCtx = function (ctx) {
    if (!ctx) return undefined;
    var tabs = typeof ctx.tabs === 'string' ? U.resolvePath(ctx.tabs) : ctx.tabs;
    if (!tabs || ctx.tabid === undefined || U.isUnsafeKey(ctx.tabid)) return undefined;
    return Object.prototype.hasOwnProperty.call(tabs, ctx.tabid) ? tabs[ctx.tabid] : undefined;
  };

  U.getAppFromCtx = function (ctx) {
    if (!ctx) return undefined;
    var apps = typeof ctx.apps === 'string' ? U.resolvePath(ctx.apps) : ctx.apps;
    if (!apps || ctx.app === undefined || U.isUnsafeKey(ctx.app)) return undefined;
    return Object.prototype.hasOwnProperty.call(apps, ctx.app) ? apps[ctx.app] : undefined;
  };

  // Only addresses of the page's own origin (or, for a page opened from a
  // file, other files) may be fetched on behalf of the user or the fragment.
  // Scheme and host are compared instead of URL.origin, which is opaque
  // ("null") for the desktop shell's own scheme.
  U.sanitizeResourceUrl = function (text) {
    try {
      if (typeof text !== 'string' || text === '') return null;
      var trimmed = text.trim();
      if (trimmed === '') return null;
      var loc = root.location;
      if (!loc || !loc.href) return null;
      var page = new URL(loc.href);
      var url = new URL(trimmed, page.href);
      if (page.protocol === 'file:') {
        return url.protocol === 'file:' ? url.href : null;
      }
      if (url.protocol !== page.protocol || url.host !== page.host) return null;
      return url.href;
    } catch (e) {
      return null;
    }
  };

  U.generateVibrantColor = function () {
    var h = Math.random() * 360;
    var s = (70 + Math.random() * 30) / 100;
    var l = (45 + Math.random() * 10) / 100;
    return U.hslToHex(h, s, l) + 'ff';
  };

  // h in degrees, s and l as fractions; "#rrggbb" in lower case.
  U.hslToHex = function (h, s, l) {
    var c = (1 - Math.abs(2 * l - 1)) * s;
    var x = c * (1 - Math.abs((h / 60) % 2 - 1));
    var m = l - c / 2;
    var rgb;
    if (h < 60) rgb = [c, x, 0];
    else if (h < 120) rgb = [x, c, 0];
    else if (h < 180) rgb = [0, c, x];
    else if (h < 240) rgb = [0, x, c];
    else if (h < 300) rgb = [x, 0, c];
    else rgb = [c, 0, x];
    return '#' + rgb.map(function (v) {
      var n = Math.round(255 * (v + m));
      n = Math.max(0, Math.min(255, n));
      return (n < 16 ? '0' : '') + n.toString(16);
    }).join('');
  };
})(typeof self !== 'undefined' ? self : this);
