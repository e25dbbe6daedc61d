/* The colour widget: four sliders (lightness, hue, opacity, greyness) over
   an HSL model, writing a "#rrggbb[aa]" text into a hidden field whose
   click runs the widget's change handler. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  function hex2(n) {
    var v = Math.max(0, Math.min(255, Math.round(n)));
    return (v < 16 ? '0' : '') + v.toString(16);
  }

  function num(v, d) {
    var n = Number(v);
    return Number.isFinite(n) ? n : d;
  }

  // Change handlers other than the inspector's, by the id the markup carries.
  // A handler keeps its id, so widgets generated again (the colour setter on
  // every generate) do not add entries.
  var handlers = {};
  var handlerIds = [];

  function handlerOf(container) {
    var id = container && container.getAttribute('data-handler');
    var fn = id && Object.prototype.hasOwnProperty.call(handlers, id) ? handlers[id] : null;
    return fn || (V.panel && V.panel.oninput);
  }

  // The widget's input handler: every slider calls it on each input event.
  var CI = V.colorinput = function (input) {
    var box = input && input.closest ? input.closest('.colorinput') : null;
    if (!box) return;
    var hex = box.querySelector('.ci-hex');
    var c;
    if (input === hex) {
      c = CI.hexToColor(hex.value);
    } else {
      c = {
        h: num(box.querySelector('.ci-hue').value, 0),
        l: num(box.querySelector('.ci-light').value, 0),
        a: num(box.querySelector('.ci-alpha').value, 100) / 100,
        s: 100 - num(box.querySelector('.ci-grey').value, 0)
      };
    }
    hex.value = CI.colorToHex(c.h, c.l, c.a, c.s);
    CI.paintSliders(box, c);
    hex.click();
    var item = box.closest('.item');
    var key = String(hex.getAttribute('data-key') || '');
    var chip = item && item.querySelector('.item-head .color-chip');
    if (chip && key.indexOf('color.') === 0 && key.slice(6) === chip.getAttribute('data-color')) {
      chip.style.backgroundColor = hex.value;
    }
  };

  CI.colorToHex = function (h, l, a, s) {
    if (s === undefined) s = 100;
    var H = num(h, 0) / 360;
    var L = num(l, 0) / 100;
    var S = num(s, 0) / 100;
    var C = (1 - Math.abs(2 * L - 1)) * S;
    var X = C * (1 - Math.abs(((6 * H) % 2) - 1));
    var m = L - C / 2;
    var k = ((Math.floor(6 * H) % 6) + 6) % 6;
    var rgb = [[C, X, 0], [X, C, 0], [0, C, X], [0, X, C], [X, 0, C], [C, 0, X]][k];
    var out = '#' + rgb.map(function (v) { return hex2(255 * (v + m)); }).join('');
    var alpha = num(a, 1);
    if (alpha < 1) out += hex2(255 * alpha);
    return out;
  };

  var BLACK = { h: 0, l: 0, a: 1, s: 0 };

  CI.hexToColor = function (text) {
    var t = String(text === undefined || text === null ? '' : text);
    if (t.charAt(0) === '#') t = t.slice(1);
    t = t.toLowerCase();
    if (!/^[0-9a-f]+$/.test(t) || [3, 4, 6, 8].indexOf(t.length) < 0) return { h: BLACK.h, l: BLACK.l, a: BLACK.a, s: BLACK.s };
    if (t.length <= 4) t = t.split('').map(function (d) { return d + d; }).join('');
    var byte = function (i) { return parseInt(t.slice(i, i + 2), 16); };
    var r = byte(0) / 255;
    var g = byte(2) / 255;
    var b = byte(4) / 255;
    var a = t.length === 8 ? byte(6) / 255 : 1;
    var max = Math.max(r, g, b);
    var min = Math.min(r, g, b);
    var L = (max + min) / 2;
    var H = 0;
    var S = 0;
    if (max !== min) {
      var d = max - min;
      if (max === r) H = (g - b) / d + (g < b ? 6 : 0);
      else if (max === g) H = (b - r) / d + 2;
      else H = (r - g) / d + 4;
      H /= 6;
      S = L > 0 && L < 1 ? d / (1 - Math.abs(2 * L - 1)) : 0;
    }
    return { h: Math.round(360 * H), l: Math.round(100 * L), a: a, s: Math.round(100 * S) };
  };

  // Slider backgrounds in step with the colour; only numbers go in.
  CI.backgrounds = function (c) {
    var h = num(c.h, 0);
    var s = num(c.s, 0);
    var l = num(c.l, 0);
    return {
      light: 'linear-gradient(to left, transparent 0%, #fff 5%, hsl(' + h + ', ' + s + '%, 50%) 50%, #000 95%, transparent 100%)',
      hue: 'linear-gradient(to right, transparent, red, yellow, lime, cyan, blue, magenta, red, transparent)',
      alpha: 'linear-gradient(to right, transparent 0%, hsl(' + h + ', ' + s + '%, ' + l + '%) 95%, hsl(' + h + ', 100%, ' + l + '%) 100%)',
      grey: 'linear-gradient(to right, hsl(' + h + ', 100%, ' + l + '%) 0%, grey 88%, transparent 100%)'
    };
  };

  CI.paintSliders = function (box, c) {
    var bg = CI.backgrounds(c);
    ['light', 'alpha', 'grey'].forEach(function (n) {
      var el = box.querySelector('.ci-' + n);
      if (el) el.style.background = bg[n];
    });
  };

  // Sets the sliders from a colour text (the hex field is left alone).
  CI.setSliders = function (box, text) {
    var c = CI.hexToColor(text);
    box.querySelector('.ci-hue').value = String(c.h);
    box.querySelector('.ci-light').value = String(c.l);
    box.querySelector('.ci-alpha').value = String(Math.round(c.a * 100));
    box.querySelector('.ci-grey').value = String(100 - c.s);
    CI.paintSliders(box, c);
  };

  function esc(v) { return U.escHtml(v); }

  CI.handlerId = function (handler) {
    var i = handlerIds.indexOf(handler);
    if (i < 0) {
      i = handlerIds.length;
      handlerIds.push(handler);
      handlers['h' + (i + 1)] = handler;
    }
    return 'h' + (i + 1);
  };

  CI.handlerCount = function () { return handlerIds.length; };

  function slider(name, max, value, background) {
    return '<input type="range" id="' + name + '" class="ci-slider ci-' + name + '" min="0" max="' + max + '" value="' + value +
      '" style="background:' + background + '">';
  }

  // Markup of one widget. handler: a function given the hex field
  // (default: the inspector's edit handler).
  CI.generate = function (key, text, label, vid, handler) {
    var value = text === undefined || text === null ? '' : String(text);
    var c = CI.hexToColor(value);
    var bg = CI.backgrounds(c);
    var attr = '';
    if (typeof handler === 'function' && !(V.panel && handler === V.panel.oninput)) {
      attr = ' data-handler="' + CI.handlerId(handler) + '"';
    }
    return '<div class="colorinput" tabindex="-1"' + attr + '>' +
      '<span data-label="' + esc(key) + '" style="display:none">' + esc(label === undefined ? '' : label) + '</span>' +
      '<input type="text" id="hex" class="ci-hex" style="display:none" autocomplete="off" data-key="' + esc(key) +
      '" data-vid="' + esc(vid) + '" data-value="' + esc(value) + '" value="' + esc(value) + '">' +
      slider('light', 100, c.l, bg.light) +
      slider('hue', 360, c.h, bg.hue) +
      slider('alpha', 100, Math.round(c.a * 100), bg.alpha) +
      slider('grey', 100, 100 - c.s, bg.grey) +
      '</div>';
  };

  if (root.document && typeof root.document.addEventListener === 'function' && !CI._listening) {
    CI._listening = true;
    root.document.addEventListener('input', function (e) {
      var t = e.target;
      if (t && t.classList && t.classList.contains('ci-slider')) CI(t);
    });
    root.document.addEventListener('click', function (e) {
      var t = e.target;
      if (!t || !t.classList || !t.classList.contains('ci-hex')) return;
      var fn = handlerOf(t.closest('.colorinput'));
      if (typeof fn === 'function') fn(t);
    });
  }
})(typeof self !== 'undefined' ? self : this);
