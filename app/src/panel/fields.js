/* What the user does with inspector fields: step buttons with hold-repeat,
   number entry and its commas, label gestures, and the delegated events
   of a list element. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};
  var UI = V.ui = V.ui || {};

  UI.isdestop = function () {
    var nav = root.navigator || {};
    var ua = String(nav.userAgent || '');
    if (/android|webos|iphone|ipad|ipod|blackberry|iemobile|opera mini/i.test(ua)) return false;
    var narrow = (root.innerWidth || 0) <= 1024;
    var touch = 'ontouchstart' in root || (nav.maxTouchPoints || 0) > 0;
    if (touch && narrow) return false;
    var coarse = typeof root.matchMedia === 'function' && root.matchMedia('(any-pointer: coarse)').matches;
    if (coarse && narrow) return false;
    return true;
  };

  function isExpr(text) { return typeof text === 'string' && text.charAt(0) === '='; }

  UI.incrementInput = function (field, step) {
    if (!field) return;
    var stored = field.getAttribute('data-value');
    if (isExpr(stored !== null ? stored : field.value) || isExpr(field.value)) return;
    var n = parseFloat(O.normalizeNumberText ? O.normalizeNumberText(field.value) : field.value);
    if (!Number.isFinite(n)) n = 0;
    field.value = String(n + step);
    if (field.classList.contains('preview-input')) U.callIfFunction('VEXA3D.panel.preview.onSliderChange', field);
    else P.oninput(field);
  };

  var timers = typeof WeakMap === 'function' ? new WeakMap() : null;

  function stop(btn) {
    var t = timers && timers.get(btn);
    if (!t) return;
    root.clearTimeout(t.wait);
    root.clearInterval(t.repeat);
    timers.delete(btn);
  }

  function start(btn, field, first, repeatStep, every) {
    stop(btn);
    UI.incrementInput(field, first);
    var t = { repeat: null };
    t.wait = root.setTimeout(function () {
      t.repeat = root.setInterval(function () { UI.incrementInput(field, repeatStep); }, every);
    }, 500);
    timers.set(btn, t);
  }

  UI.startContinuousIncrement = function (btn, field, step) { start(btn, field, step, step, 100); };
  UI.stopContinuousIncrement = stop;
  // Coarse buttons continue in steps of 10 in their direction.
  UI.startContinuousIncrement10 = function (btn, field, direction) {
    var step = Number(btn.getAttribute('data-step')) || 10 * direction;
    start(btn, field, step, direction < 0 ? -10 : 10, 250);
  };
  UI.stopContinuousIncrement10 = stop;

  function fieldOfStep(btn) {
    var ctl = btn.closest('.param-control, .preview-control');
    return ctl ? ctl.querySelector('input.number-input, input.expression-field') : null;
  }

  // A number field becomes an expression field: "= " and its value.
  O.toExpression = function (row) {
    var field = row && row.querySelector('input.number-input');
    if (!field) {
      var ed = row && row.querySelector('.expression-edit-div');
      if (ed) U.callIfFunction('VEXA3D.panel.object.openKeypad', ed);
      return;
    }
    var label = row.querySelector('.param-label');
    var html = O.generateInput(O.getParamLabel(field.getAttribute('data-key')), field.getAttribute('data-key'),
      '= ' + field.value, field.getAttribute('data-vid'));
    var tmp = row.ownerDocument.createElement('div');
    tmp.innerHTML = html;
    var fresh = tmp.firstChild;
    if (label && fresh.querySelector('.param-label')) fresh.replaceChild(label.cloneNode(true), fresh.querySelector('.param-label'));
    row.parentNode.replaceChild(fresh, row);
    var editor = fresh.querySelector('.expression-edit-div');
    U.callIfFunction('VEXA3D.panel.object.openKeypad', editor);
    if (editor) {
      editor.setAttribute('contenteditable', 'true');
      editor.focus();
      var sel = root.getSelection && root.getSelection();
      if (sel) {
        var range = row.ownerDocument.createRange();
        range.selectNodeContents(editor);
        range.collapse(false);
        sel.removeAllRanges();
        sel.addRange(range);
      }
    }
  };

  UI.handleLabelDblClick = function (label) { O.toExpression(label.closest('.param-row')); };

  var pressTimer = null;
  UI.handleLabelLongPress = function (label, event) {
    if (event && event.type === 'mousedown') {
      root.clearTimeout(pressTimer);
      pressTimer = root.setTimeout(function () { O.toExpression(label.closest('.param-row')); }, 500);
    } else {
      root.clearTimeout(pressTimer);
    }
  };

  O.enableInputEdit = function (field) {
    if (!UI.isdestop()) return;
    var item = field.closest('.item');
    if (item) P.activateItem(item);
    field.setAttribute('inputmode', 'decimal');
    field.removeAttribute('readonly');
  };

  var commasInstalled = false;
  O.initNumberCommaNormalization = function () {
    if (commasInstalled || !root.document) return;
    commasInstalled = true;
    root.document.addEventListener('beforeinput', function (e) {
      var f = e.target;
      if (!f || !f.classList || !f.classList.contains('number-input') || typeof e.data !== 'string' || e.data.indexOf(',') < 0) return;
      e.preventDefault();
      var text = e.data.length === 1 ? '.' : O.normalizeNumberText(e.data);
      var s = f.selectionStart;
      var end = f.selectionEnd;
      f.value = f.value.slice(0, s) + text + f.value.slice(end);
      f.setSelectionRange(s + text.length, s + text.length);
      f.dispatchEvent(new root.Event('input', { bubbles: true }));
    }, true);
    root.document.addEventListener('paste', function (e) {
      var f = e.target;
      if (!f || !f.classList || !f.classList.contains('number-input') || !e.clipboardData) return;
      var data = e.clipboardData.getData('text');
      if (data.indexOf(',') < 0) return;
      e.preventDefault();
      var text = O.normalizeNumberText(data);
      var s = f.selectionStart;
      f.value = f.value.slice(0, s) + text + f.value.slice(f.selectionEnd);
      f.dispatchEvent(new root.Event('input', { bubbles: true }));
    }, true);
  };

  function toggleVisibility(head) {
    var check = head.querySelector('.vis-check');
    if (!check) return;
    check.checked = !head.querySelector('.vis-icon').classList.contains('is-visible');
    P.oninput(check);
    var ctx = V.get(check);
    var obj = ctx && V.tabfile.getobject(ctx, check.getAttribute('data-vid'));
    var icon = head.querySelector('.vis-icon');
    var on = !obj || obj.visible !== false;
    icon.classList.toggle('is-visible', on);
    icon.firstChild.textContent = on ? '◉' : '○';
    check.checked = on;
  }

  // Events of one list element, installed once.
  P.installListEvents = function (list) {
    if (!list || list.getAttribute('data-events') === '1') return;
    list.setAttribute('data-events', '1');
    list.addEventListener('input', function (e) {
      var t = e.target;
      if (t.classList.contains('gcode-area')) return writeGcode(t);
      if (t.matches('.param-input') && t.tagName !== 'SELECT' && t.type !== 'checkbox') {
        P.oninput(t);
        if (t.getAttribute('data-key') === 'name') O.handleNameEdit(t);
      }
    });
    list.addEventListener('change', function (e) {
      var t = e.target;
      if (t.matches('.param-input') && (t.tagName === 'SELECT' || t.type === 'checkbox')) P.oninput(t);
    });
    list.addEventListener('click', function (e) {
      var t = e.target;
      var cell = t.closest('.icon-cell');
      if (cell) return pick(cell.closest('.icon-picker'), cell.getAttribute('data-icon'), '.icon-cell', cell);
      var pill = t.closest('.axis-pill');
      if (pill) return pick(pill.closest('.axis-choice'), pill.getAttribute('data-axis'), '.axis-pill', pill);
      var btn = t.closest('.icon-row .icon-btn');
      if (btn) return O.togglesub(btn);
      var maker = t.closest('.maker-btn');
      if (maker) return U.callIfFunction('VEXA3D.doc.makerExport.dispatch', maker.getAttribute('data-maker'), maker);
      var step = t.closest('.step-btn');
      if (step && e.detail === 0) return UI.incrementInput(fieldOfStep(step), Number(step.getAttribute('data-step')));
      var chips = t.closest('.expression-edit-div');
      if (chips) return U.callIfFunction('VEXA3D.panel.object.openKeypad', chips, e);
      var head = t.closest('.item-head');
      if (!head) return;
      if (t.closest('.vis-icon, .type-icon')) return toggleVisibility(head);
      if (t.closest('.edit-icon')) return O.toggleNameEdit(t);
      var item = head.closest('.item');
      if (t.closest('.color-chip')) {
        if (!item.classList.contains('active')) {
          O.toggle(item, true);
        }
        return O.openSub(item, item.getAttribute('data-type') === 'parameter' ? 'value' : 'color');
      }
      O.toggle(item);
    });
    list.addEventListener('pointerdown', function (e) {
      var step = e.target.closest('.step-btn');
      if (step && e.button === 0) {
        var s = Number(step.getAttribute('data-step'));
        var field = fieldOfStep(step);
        if (step.classList.contains('step-coarse')) UI.startContinuousIncrement10(step, field, s < 0 ? -1 : 1);
        else UI.startContinuousIncrement(step, field, s);
        return;
      }
      var label = e.target.closest('.param-label');
      if (label && ['number', 'rotation', 'expression'].indexOf(label.getAttribute('data-kind')) >= 0) {
        UI.handleLabelLongPress(label, { type: 'mousedown' });
      }
    });
    ['pointerup', 'pointerleave', 'pointercancel'].forEach(function (type) {
      list.addEventListener(type, function (e) {
        var step = e.target.closest && e.target.closest('.step-btn');
        if (step) stop(step);
        if (type !== 'pointerleave') UI.handleLabelLongPress(null, { type: 'mouseup' });
      }, type === 'pointerleave');
    });
    // Touch devices: the number pad opens on a double tap of a number field.
    list.addEventListener('touchend', function (e) {
      var f = e.target.closest && e.target.closest('input.number-input');
      if (f) U.callIfFunction('VEXA3D.numpad.handleTouchEnd', f, e);
    });
    list.addEventListener('dblclick', function (e) {
      var label = e.target.closest('.param-label');
      if (label) {
        UI.handleLabelLongPress(null, { type: 'mouseup' });
        if (label.classList.contains('label-icon')) U.callIfFunction('VEXA3D.ui.centerActiveInList', true);
        return UI.handleLabelDblClick(label);
      }
      var f = e.target.closest('input.number-input');
      if (f) return O.enableInputEdit(f);
      var ed = e.target.closest('.expression-edit-div');
      if (ed) ed.setAttribute('contenteditable', 'true');
    });
  };

  function pick(holder, value, cellSel, cell) {
    if (!holder) return;
    holder.querySelectorAll(cellSel).forEach(function (c) { c.classList.remove('chosen'); });
    cell.classList.add('chosen');
    holder.setAttribute('data-value', value);
    P.oninput(holder);
  }

  function writeGcode(area) {
    var ctx = V.get(area);
    var obj = ctx && V.tabfile.getobject(ctx, area.getAttribute('data-vid'));
    var parts = String(area.getAttribute('data-key')).split('.');
    if (!obj || parts.length !== 2 || parts.some(U.isUnsafeKey)) return;
    var group = obj[parts[0]];
    if (!group || typeof group !== 'object') return;
    group[parts[1]] = area.value.split('\n');
    var doc = V.tabfile.getTab(ctx);
    if (doc) doc.lastmodify = Date.now();
  }
})(typeof self !== 'undefined' ? self : this);
