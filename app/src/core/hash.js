/* View settings kept in the URL fragment as form-encoded pairs. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};

  function fragment() {
    var loc = root.location;
    var h = loc && typeof loc.hash === 'string' ? loc.hash : '';
    return h.charAt(0) === '#' ? h.slice(1) : h;
  }

  // Replaces the fragment in place, so that a setting does not add an entry
  // to the browser history.
  function write(text) {
    var loc = root.location;
    if (!loc) return;
    var hash = text ? '#' + text : '';
    var hist = root.history;
    if (hist && typeof hist.replaceState === 'function') {
      try {
        var base = String(loc.href).split('#')[0];
        hist.replaceState(hist.state, '', base + hash);
        return;
      } catch (e) { /* fall back to the plain assignment below */ }
    }
    loc.hash = hash;
  }

  V.hash = {
    parse: function () {
      var out = {};
      new URLSearchParams(fragment()).forEach(function (value, key) {
        if (Object.prototype.hasOwnProperty.call(out, key)) return;
        Object.defineProperty(out, key, { value: value, enumerable: true, writable: true, configurable: true });
      });
      return out;
    },

    get: function (key) {
      return new URLSearchParams(fragment()).get(String(key));
    },

    set: function (key, value) {
      var params = new URLSearchParams(fragment());
      if (value === null || value === undefined || value === '') params.delete(String(key));
      else params.set(String(key), String(value));
      write(params.toString());
    }
  };
})(typeof self !== 'undefined' ? self : this);
