/* Theme palette of the 3D view and the theme tint of object colours.
   Pure functions; no DOM or three.js needed, so they run in node too. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var C = V.viewColors = V.viewColors || {};

  C.DEFAULT_OBJECT_COLOR = 0x3498DB;

  // Per channel c (0..255): factor * c + offset.
  var TINT = {
    light: { f: 0.75, o: [50.25, 51.25, 52.25] },
    gray: { f: 0.5, o: [100.5, 102.5, 104.5] },
    dark: { f: 0.75, o: [42, 43.25, 45.25] }
  };

  C.PALETTE = {
    light: { background: 0xFFFFFF, grid: 0x2D5F00, outline: 0x2D5F00, plate: 0xE0E0E0, gridOpacity: 0.5, outlineOpacity: 0.3, ground: 0x2A2A30 },
    gray: { background: 0xE8E8EA, grid: 0xBCBCC0, outline: 0xA0A0A4, plate: 0xD4D4D6, gridOpacity: 0.35, outlineOpacity: 0.45, ground: 0x3A3A42 },
    dark: { background: null, grid: null, outline: null, plate: 0x000000, gridOpacity: 0.9, outlineOpacity: 0.9, ground: 0x1A1A20 }
  };

  C.theme = function (theme) {
    return theme === 'gray' || theme === 'dark' ? theme : 'light';
  };

  C.tintPacked = function (color, theme) {
    var t = TINT[C.theme(theme)];
    var out = 0;
    for (var i = 0; i < 3; i++) {
      var c = (color >> (16 - 8 * i)) & 255;
      var v = Math.round(t.f * c + t.o[i]);
      out = out * 256 + Math.max(0, Math.min(255, v));
    }
    return out;
  };

  // Channels 0..1, not rounded.
  C.tintVertex = function (r, g, b, theme) {
    var t = TINT[C.theme(theme)];
    return [t.f * r + t.o[0] / 255, t.f * g + t.o[1] / 255, t.f * b + t.o[2] / 255];
  };

  // "#rrggbb" or "#rrggbbaa" to a packed colour (the alpha is dropped);
  // anything else gives null, so no other text reaches a colour or a style.
  C.parseHexColor = function (text) {
    if (typeof text !== 'string' || !/^#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$/.test(text)) return null;
    return parseInt(text.slice(1, 7), 16);
  };

  // The accent of the page as "#rrggbb": the first six hex digits of the
  // variable, or the default.
  C.accentFrom = function (value) {
    var m = /#([0-9a-fA-F]{6})/.exec(String(value || ''));
    return m ? '#' + m[1].toLowerCase() : '#0071e3';
  };
})(typeof self !== 'undefined' ? self : this);
