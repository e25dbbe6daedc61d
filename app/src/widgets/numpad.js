/* The number pad: an on-screen keypad for number fields on touch devices.
   A double tap on a field opens it; every key that leaves a complete
   number is written through the field's own change handler. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  var DOUBLE_TAP_MS = 350;
  var DOUBLE_TAP_PX = 24;
  var CLICK_AFTER_TOUCH_MS = 600;
  var ROWS = [
    [['7', '7'], ['8', '8'], ['9', '9'], ['back', '←']],
    [['4', '4'], ['5', '5'], ['6', '6'], ['clear', 'C']],
    [['1', '1'], ['2', '2'], ['3', '3'], ['sign', '+/-']],
    [['.', '.'], ['0', '0'], ['ok', 'OK'], ['close', '✕']]
  ];

  var state = { target: null, buffer: '', committed: '', backdrop: null, display: null, lastTouchKey: -Infinity };

  var N = V.numpad = V.numpad || {};
  N.DOUBLE_TAP_MS = DOUBLE_TAP_MS;
  N.DOUBLE_TAP_PX = DOUBLE_TAP_PX;

  N.isTouch = function () {
    return !(V.ui && typeof V.ui.isdestop === 'function' ? V.ui.isdestop() : true);
  };

  N.isOpen = function () { return !!state.target; };
  N.getBuffer = function () { return state.buffer; };

  N.isCommittable = function (text) {
    var t = String(text);
    return t !== '' && t !== '-' && t !== '.' && t !== '-.' && t.charAt(t.length - 1) !== '.';
  };

  function connected(field) {
    return !!(field && field.ownerDocument && field.ownerDocument.contains(field));
  }

  N.handleTouchEnd = function (field, ev) {
    if (!field || !N.isTouch()) return;
    var touch = ev && ev.changedTouches && ev.changedTouches[0];
    if (!touch) return;
    var now = Date.now();
    var d = field.dataset;
    var had = d.numpadTapTime !== undefined;
    var dt = now - Number(d.numpadTapTime);
    var dist = Math.hypot(touch.clientX - Number(d.numpadTapX), touch.clientY - Number(d.numpadTapY));
    d.numpadTapTime = String(now);
    d.numpadTapX = String(touch.clientX);
    d.numpadTapY = String(touch.clientY);
    if (!had || !(dt < DOUBLE_TAP_MS) || !(dist < DOUBLE_TAP_PX)) return;
    if (ev.cancelable) ev.preventDefault();
    field.blur();
    N.open(field);
  };

  N.refresh = function () {
    if (state.display) state.display.textContent = state.buffer === '' ? '0' : state.buffer;
  };

  function fire(key) {
    if (key === 'ok' || key === 'close') N.close();
    else N.press(key);
  }

  function build(d) {
    var backdrop = d.createElement('div');
    backdrop.className = 'numpad-backdrop';
    var pad = d.createElement('div');
    pad.className = 'numpad';
    var display = d.createElement('div');
    display.className = 'numpad-display';
    pad.appendChild(display);
    var grid = d.createElement('div');
    grid.className = 'numpad-keys';
    ROWS.forEach(function (row) {
      row.forEach(function (k) {
        var b = d.createElement('button');
        b.type = 'button';
        b.className = 'numpad-key numpad-key-' + (/^\d$/.test(k[0]) ? 'digit' : k[0] === '.' ? 'point' : k[0]);
        b.setAttribute('data-numpad-key', k[0]);
        b.textContent = k[1];
        grid.appendChild(b);
      });
    });
    pad.appendChild(grid);
    backdrop.appendChild(pad);
    // The page's focus and scrolling stay as they are.
    ['touchend', 'mousedown'].forEach(function (type) {
      pad.addEventListener(type, function (e) {
        if (e.cancelable) e.preventDefault();
        var key = e.target.closest && e.target.closest('[data-numpad-key]');
        if (type === 'touchend' && key) {
          state.lastTouchKey = Date.now();
          fire(key.getAttribute('data-numpad-key'));
        }
      });
      backdrop.addEventListener(type, function (e) {
        if (e.target !== backdrop) return;
        if (e.cancelable) e.preventDefault();
        N.close();
      });
    });
    pad.addEventListener('click', function (e) {
      var key = e.target.closest && e.target.closest('[data-numpad-key]');
      if (!key) return;
      // The click a browser emulates after a touch.
      if (Date.now() - state.lastTouchKey < CLICK_AFTER_TOUCH_MS) return;
      fire(key.getAttribute('data-numpad-key'));
    });
    state.backdrop = backdrop;
    state.display = display;
    (d.body || d.documentElement).appendChild(backdrop);
  }

  // The preview's number fields lie outside the object list, whose own
  // handler serves the inspector's fields.
  if (root.document && typeof root.document.addEventListener === 'function' && !N._listening) {
    N._listening = true;
    root.document.addEventListener('touchend', function (e) {
      var f = e.target && e.target.closest && e.target.closest('#preview-list input.number-input');
      if (f) N.handleTouchEnd(f, e);
    });
  }

  N.open = function (field) {
    if (!field) return;
    if (state.target === field && state.backdrop) {
      N.refresh();
      return;
    }
    if (state.target) N.close();
    state.target = field;
    state.buffer = state.committed = String(field.value);
    field.blur();
    build(field.ownerDocument);
    N.refresh();
  };

  N.press = function (key) {
    var b = state.buffer;
    key = String(key);
    if (/^\d$/.test(key)) {
      if (b === '0') b = key;
      else if (b === '-0') b = '-' + key;
      else b += key;
    } else if (key === '.') {
      if (b === '' || b === '-') b += '0';
      if (b.indexOf('.') < 0) b += '.';
    } else if (key === 'sign' || key === '+/-') {
      b = b.charAt(0) === '-' ? b.slice(1) : '-' + b;
    } else if (key === 'back' || key === '←') {
      b = b.slice(0, -1);
    } else if (key === 'clear' || key === 'C') {
      b = '';
    } else {
      return;
    }
    state.buffer = b;
    var f = state.target;
    if (f && N.isCommittable(b) && b !== f.value) N.writeCommitted(b);
    N.refresh();
  };

  N.writeCommitted = function (text) {
    var f = state.target;
    if (!f) return;
    f.value = text;
    state.committed = text;
    N.commit(f);
  };

  // Runs the field's own change handler while it is in the page.
  N.commit = function (field) {
    if (!connected(field)) {
      N.close();
      return;
    }
    var key = String(field.getAttribute('data-key') || '');
    if (field.hasAttribute('data-paramvid') || field.hasAttribute('data-index') || key.indexOf('partvalues.') === 0) {
      U.callIfFunction('VEXA3D.panel.object.updatePartvalue', field);
    } else if (field.classList.contains('preview-input')) {
      U.callIfFunction('VEXA3D.panel.preview.onSliderChange', field);
    } else {
      U.callIfFunction('VEXA3D.panel.oninput', field);
    }
    N.refresh();
  };

  N.close = function () {
    var f = state.target;
    if (f && connected(f)) {
      var b = state.buffer;
      if (N.isCommittable(b)) {
        if (b !== f.value) N.writeCommitted(b);
      } else if (b !== '' && Number.isFinite(Number(b))) {
        // "5." or "-3.": completed as the number's shortest text, and
        // written only when that is not already the field's text.
        var t = String(Number(b));
        if (t !== f.value) N.writeCommitted(t);
      } else {
        f.value = state.committed;
      }
    }
    if (state.backdrop && state.backdrop.parentNode) state.backdrop.parentNode.removeChild(state.backdrop);
    state.target = null;
    state.buffer = state.committed = '';
    state.backdrop = state.display = null;
  };
})(typeof self !== 'undefined' ? self : this);
