/* The expression keypad of an expression field: number, operator and
   parameter keys that edit the chip editor, the chip menu, and the popup
   that shows an expression's value. The editor's content is read as a
   text in which each chip is one placeholder character, edited as text,
   and rendered back with DOM nodes only. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};

  var CHIP = '\uE000';
  var NBSP = '\u00a0';
  var DOUBLE_BACK_MS = 300;
  var POPUP_MS = 3000;
  var OPERATORS = ['+', '-', '*', '/'];

  // ---- the editor's content as text with chip placeholders ----

  function isChipNode(n) {
    return n.nodeType === 1 && n.classList.contains('expression-param-span');
  }

  O.readEditor = function (editor) {
    var text = '';
    var chips = [];
    (function walk(node) {
      for (var c = node.firstChild; c; c = c.nextSibling) {
        if (c.nodeType === 3) text += c.nodeValue;
        else if (c.nodeType !== 1) continue;
        else if (isChipNode(c)) {
          text += CHIP;
          chips.push({ vid: c.getAttribute('data-vid') || '', name: c.getAttribute('data-name') || c.textContent });
        } else if (c.tagName === 'BR') text += '\n';
        else walk(c);
      }
    })(editor);
    return { text: text, chips: chips };
  };

  O.renderEditor = function (editor, model) {
    var d = editor.ownerDocument;
    editor.textContent = '';
    var parts = model.text.split(CHIP);
    parts.forEach(function (t, i) {
      if (t) editor.appendChild(d.createTextNode(t));
      if (i < parts.length - 1) {
        var chip = model.chips[i] || { vid: '', name: '' };
        var span = d.createElement('span');
        span.className = 'expression-param-span';
        span.setAttribute('data-vid', chip.vid);
        span.setAttribute('data-name', chip.name);
        span.textContent = chip.name;
        editor.appendChild(span);
      }
    });
  };

  function endsWithChip(t) { return t.charAt(t.length - 1) === CHIP; }
  function endsWithOperator(t) { return OPERATORS.indexOf(t.charAt(t.length - 1)) >= 0; }
  function endsWithBlank(t) { var c = t.charAt(t.length - 1); return c === ' ' || c === NBSP; }

  // The key rules, on a model { text, chips }; each returns a new model.
  var K = O.keypadRules = {};

  K.digit = function (m, digit) {
    var t = m.text;
    if (/ 0$/.test(t.replace(/\u00a0/g, ' '))) t = t.slice(0, -1);
    else if (endsWithOperator(t)) t += ' ';
    return { text: t + digit, chips: m.chips.slice() };
  };

  K.point = function (m) {
    return { text: m.text + '.', chips: m.chips.slice() };
  };

  K.operator = function (m, op) {
    var t = m.text;
    if (endsWithOperator(t)) t = t.slice(0, -1) + op;
    else if (endsWithBlank(t)) t += op;
    else t += ' ' + op;
    return { text: t, chips: m.chips.slice() };
  };

  K.parameter = function (m, chip) {
    var t = m.text;
    var chips = m.chips.slice();
    if (endsWithChip(t)) {
      t = t.slice(0, -1);
      chips.pop();
    }
    if (t === '= 0') t = '= ';
    // One blank before the chip, whatever stood there.
    t = t.replace(/[ \u00a0]+$/, '') + ' ' + CHIP;
    chips.push({ vid: chip.vid, name: chip.name });
    return { text: t, chips: chips };
  };

  function settle(t) {
    if (t === '=' || / =$/.test(t) || t.charAt(t.length - 1) === NBSP) t = '= 0';
    return t.replace(/ +$/, '');
  }

  K.back = function (m) {
    var t = m.text;
    var chips = m.chips.slice();
    if (endsWithChip(t)) {
      t = t.slice(0, -1);
      chips.pop();
      if (endsWithBlank(t)) t = t.slice(0, -1);
      if (t === '=') t = '= 0';
      return { text: settle(t), chips: chips };
    }
    // A blank goes together with the character before it.
    while (endsWithBlank(t)) t = t.slice(0, -1);
    if (endsWithChip(t)) chips.pop();
    t = t.slice(0, -1);
    if (endsWithBlank(t) && !/=[ \u00a0]$/.test(t)) t = t.slice(0, -1);
    if (t === '' || t === '= ') t = '=';
    return { text: settle(t), chips: chips };
  };

  // What the keypad shows after a text: numbers hidden after a chip, the
  // parameter list hidden after a digit (except on "= 0").
  O.keypadMode = function (m) {
    var t = m.text;
    return {
      hideNumbers: endsWithChip(t),
      hideParams: /\d$/.test(t) && t !== '= 0' && !endsWithChip(t)
    };
  };

  // ---- the page side ----

  function ctxOf(el) { return V.get(el) || V.currentCtx; }

  function openDocument(el) {
    var tab = U.getTabFromCtx(ctxOf(el));
    return tab ? tab.file : undefined;
  }

  function rowOf(el) { return el && el.closest ? el.closest('.param-row') : null; }
  function hiddenField(row) { return row ? row.querySelector('input.expression-field') : null; }

  // Visible parameters of the document other than the edited object.
  O.keypadParameters = function (doc, exceptVid) {
    var list = doc && Array.isArray(doc.objects) ? doc.objects : [];
    return list.filter(function (o) { return o && o.type === 'parameter' && o.visible !== false && o.vid !== exceptVid; });
  };

  function keyButton(d, cls, key, face) {
    var b = d.createElement('button');
    b.type = 'button';
    b.className = 'keypad-key ' + cls;
    b.setAttribute('data-keypad', key);
    b.textContent = face;
    return b;
  }

  function buildKeypad(editor, vid) {
    var d = editor.ownerDocument;
    var pad = d.createElement('div');
    pad.className = 'expression-keypad';
    pad.setAttribute('data-input-vid', vid);
    var nums = d.createElement('div');
    nums.className = 'keypad-numbers';
    ['7', '8', '9', '4', '5', '6', '1', '2', '3', '.', '0'].forEach(function (k) {
      nums.appendChild(keyButton(d, k === '.' ? 'keypad-point' : 'keypad-digit', k, k));
    });
    nums.appendChild(keyButton(d, 'keypad-back', 'back', '←'));
    var right = d.createElement('div');
    right.className = 'keypad-right';
    var ops = d.createElement('div');
    ops.className = 'keypad-operators';
    OPERATORS.forEach(function (op) { ops.appendChild(keyButton(d, 'keypad-operator', op, op === '-' ? '−' : op)); });
    var params = d.createElement('div');
    params.className = 'keypad-params';
    O.keypadParameters(openDocument(editor), vid).forEach(function (p) {
      var b = d.createElement('button');
      b.type = 'button';
      b.className = 'keypad-param';
      b.setAttribute('data-param-vid', String(p.vid));
      b.textContent = p.name === undefined || p.name === null ? String(p.vid) : String(p.name);
      params.appendChild(b);
    });
    right.appendChild(ops);
    right.appendChild(params);
    pad.appendChild(nums);
    pad.appendChild(right);
    return pad;
  }

  function keypadOf(editor) {
    var row = rowOf(editor);
    var next = row && row.nextElementSibling;
    return next && next.classList.contains('expression-keypad') ? next : null;
  }

  function removeKeypads(scope) {
    (scope || root.document).querySelectorAll('.expression-keypad').forEach(function (k) { k.remove(); });
  }

  function caretToEnd(editor) {
    var sel = root.getSelection && root.getSelection();
    if (!sel || !editor.ownerDocument.createRange) return;
    var range = editor.ownerDocument.createRange();
    range.selectNodeContents(editor);
    range.collapse(false);
    sel.removeAllRanges();
    sel.addRange(range);
  }

  O.setKeypadMode = function (editor) {
    var pad = keypadOf(editor);
    if (!pad) return;
    var mode = O.keypadMode(O.readEditor(editor));
    pad.classList.toggle('hide-numbers', mode.hideNumbers);
    var params = pad.querySelector('.keypad-params');
    if (params) params.style.display = mode.hideParams ? 'none' : '';
  };

  // Opens the keypad under an expression field's chip editor. A click on
  // the editor always opens a fresh one, with the caret at the end.
  O.openKeypad = function (editor, ev) {
    if (!editor || !editor.closest) return;
    var row = rowOf(editor);
    var item = editor.closest('.item');
    if (!row || !item) return;
    var click = !!(ev && ev.type === 'click');
    var chip = click && ev.target && ev.target.closest ? ev.target.closest('.expression-param-span') : null;
    if (chip) {
      // A chip opens its menu; the keypad stays or is opened once.
      if (!keypadOf(editor)) O.openKeypad(editor);
      O.toggleChipMenu(chip);
      return;
    }
    if (!P.building) P.activateItem(item);
    if (!click && keypadOf(editor)) return;
    var field = hiddenField(row);
    row.querySelectorAll('.steps-left, .steps-right').forEach(function (s) { s.style.display = 'none'; });
    if (field) field.style.display = 'none';
    ['data-key', 'data-vid'].forEach(function (a) { if (field && !editor.hasAttribute(a)) editor.setAttribute(a, field.getAttribute(a)); });
    removeKeypads(editor.ownerDocument);
    var pad = buildKeypad(editor, item.getAttribute('data-vid'));
    row.parentNode.insertBefore(pad, row.nextSibling);
    U.callIfFunction('VEXA3D.ui.centerActiveInList');
    O.setKeypadMode(editor);
    if (click) caretToEnd(editor);
  };

  // Writes the editor's expression into the hidden field and runs the edit
  // handler with the editor as the field.
  O.writeExpression = function (editor) {
    var text = V.replace.frominputHtml(editor);
    if (text === '' || text === '\n') return false;
    var field = hiddenField(rowOf(editor));
    if (field) {
      field.value = text;
      field.setAttribute('data-value', text);
      field.classList.remove('number-input');
      ['data-key', 'data-vid'].forEach(function (a) { if (!editor.hasAttribute(a)) editor.setAttribute(a, field.getAttribute(a)); });
    }
    editor.setAttribute('data-value', text);
    P.oninput(editor);
    return true;
  };

  var lastBack = { editor: null, at: -Infinity };

  // Leaves the expression form: a number field holding 0.
  function backToNumber(editor) {
    var row = rowOf(editor);
    var field = hiddenField(row);
    if (!row || !field) return;
    var key = field.getAttribute('data-key');
    var label = row.querySelector('.param-label');
    var tmp = row.ownerDocument.createElement('div');
    tmp.innerHTML = O.generateInput(O.getParamLabel(key), key, 0, field.getAttribute('data-vid'));
    var fresh = tmp.firstChild;
    if (label && fresh.querySelector('.param-label')) {
      var l = label.cloneNode(true);
      l.setAttribute('data-kind', 'number');
      fresh.replaceChild(l, fresh.querySelector('.param-label'));
    }
    var pad = keypadOf(editor);
    if (pad) pad.remove();
    row.parentNode.replaceChild(fresh, row);
    var number = fresh.querySelector('input.number-input');
    if (number) P.oninput(number);
  }

  O.pressKeypad = function (editor, key) {
    var m = O.readEditor(editor);
    var now = Date.now();
    if (key === 'back') {
      var again = lastBack.editor === editor && now - lastBack.at < DOUBLE_BACK_MS;
      lastBack = { editor: editor, at: now };
      if (again && m.text === '= 0') {
        lastBack = { editor: null, at: -Infinity };
        backToNumber(editor);
        return;
      }
      m = K.back(m);
    } else if (/^\d$/.test(key)) m = K.digit(m, key);
    else if (key === '.') m = K.point(m);
    else if (OPERATORS.indexOf(key) >= 0) m = K.operator(m, key);
    else return;
    O.renderEditor(editor, m);
    O.writeExpression(editor);
    O.setKeypadMode(editor);
  };

  O.chooseKeypadParameter = function (editor, p) {
    var m = K.parameter(O.readEditor(editor), { vid: String(p.vid), name: p.name === undefined || p.name === null ? String(p.vid) : String(p.name) });
    O.renderEditor(editor, m);
    caretToEnd(editor);
    O.writeExpression(editor);
    O.setKeypadMode(editor);
  };

  function editorOfKeypad(pad) {
    var row = pad.previousElementSibling;
    return row ? row.querySelector('.expression-edit-div') : null;
  }

  function findObject(doc, vid) {
    var list = doc && Array.isArray(doc.objects) ? doc.objects : [];
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].vid === vid) return list[i];
    return null;
  }

  // ---- the chip menu ----

  var chipMenu = null;

  function closeChipMenu() {
    if (chipMenu) {
      chipMenu.el.remove();
      chipMenu = null;
    }
  }
  O.closeChipMenu = closeChipMenu;

  O.toggleChipMenu = function (chip) {
    if (chipMenu && chipMenu.chip === chip) return closeChipMenu();
    closeChipMenu();
    var editor = chip.closest('.expression-edit-div');
    var item = chip.closest('.item');
    var d = chip.ownerDocument;
    var menu = d.createElement('div');
    menu.className = 'expression-context-menu';
    var close = d.createElement('button');
    close.type = 'button';
    close.className = 'expression-context-close';
    close.textContent = '✕';
    close.addEventListener('click', closeChipMenu);
    menu.appendChild(close);
    O.keypadParameters(openDocument(chip), item && item.getAttribute('data-vid')).forEach(function (p) {
      var e = d.createElement('div');
      e.className = 'expression-context-entry';
      e.textContent = p.name === undefined || p.name === null ? String(p.vid) : String(p.name);
      e.addEventListener('click', function () {
        chip.setAttribute('data-vid', String(p.vid));
        chip.setAttribute('data-name', e.textContent);
        chip.textContent = e.textContent;
        closeChipMenu();
        O.writeExpression(editor);
      });
      menu.appendChild(e);
    });
    var r = chip.getBoundingClientRect();
    menu.style.position = 'fixed';
    menu.style.left = Math.max(8, r.left) + 'px';
    menu.style.top = (r.bottom + 4) + 'px';
    (d.body || d.documentElement).appendChild(menu);
    chipMenu = { el: menu, chip: chip };
  };

  // ---- the expression's value ----

  O.expressionClipboard = '';

  O.formatExpressionValue = function (value) {
    if (typeof value === 'number') {
      if (!Number.isFinite(value)) return '-';
      var r = Number(value.toFixed(4));
      return String(Object.is(r, -0) ? 0 : r);
    }
    if (typeof value === 'string' && value !== '') return value;
    return '-';
  };

  O.evaluateExpression = function (doc, expression) {
    try {
      var copy = U.resolveDropdowns(U.cp(doc));
      return O.formatExpressionValue(V.parameter(copy, expression));
    } catch (e) {
      return '-';
    }
  };

  O.flash = function (el) {
    if (!el) return;
    el.classList.remove('vexa3d-color-flash');
    void el.offsetWidth;
    el.classList.add('vexa3d-color-flash');
    root.setTimeout(function () { el.classList.remove('vexa3d-color-flash'); }, 350);
  };

  var popup = null;

  function closePopup() {
    if (!popup) return;
    root.clearTimeout(popup.timer);
    popup.el.remove();
    popup = null;
  }

  function placePopup(el, label) {
    var r = label.getBoundingClientRect();
    var w = el.offsetWidth;
    var h = el.offsetHeight;
    var vw = root.innerWidth;
    var vh = root.innerHeight;
    var left = r.left;
    if (left + w > vw - 8) left = vw - 8 - w;
    left = Math.max(8, left);
    var top = r.bottom + 6;
    if (top + h > vh - 8) top = Math.max(8, r.top - 6 - h);
    el.style.left = left + 'px';
    el.style.top = top + 'px';
  }

  O.showExpressionValue = function (label) {
    var row = rowOf(label);
    var field = hiddenField(row);
    var editor = row && row.querySelector('.expression-edit-div');
    if (!field || !editor) return;
    closePopup();
    var d = label.ownerDocument;
    var expression = field.getAttribute('data-value') || field.value;
    var el = d.createElement('div');
    el.className = 'expression-result-menu';
    el.style.position = 'fixed';
    var name = label.classList.contains('label-icon') ? '' : String(label.textContent).replace(/\s+/g, ' ').trim();
    el.appendChild(d.createTextNode(name + ' = '));
    var value = d.createElement('span');
    value.className = 'expression-result-value';
    value.textContent = O.evaluateExpression(openDocument(label), expression);
    el.appendChild(value);
    value.addEventListener('click', function () {
      var current = field.getAttribute('data-value') || '';
      if (current.replace(/\s+/g, '') === '=0' && O.expressionClipboard) {
        editor.innerHTML = V.replace.forExpressionInput(O.expressionClipboard);
        O.writeExpression(editor);
        O.setKeypadMode(editor);
        O.showExpressionValue(label);
      } else {
        O.expressionClipboard = current.trim();
        O.flash(value);
      }
    });
    (d.body || d.documentElement).appendChild(el);
    placePopup(el, label);
    popup = { el: el, timer: root.setTimeout(closePopup, POPUP_MS) };
  };

  // ---- events ----

  function insertPlainText(editor, text) {
    var sel = root.getSelection && root.getSelection();
    if (!sel || !sel.rangeCount || !editor.contains(sel.anchorNode)) {
      editor.appendChild(editor.ownerDocument.createTextNode(text));
      return;
    }
    var range = sel.getRangeAt(0);
    range.deleteContents();
    var node = editor.ownerDocument.createTextNode(text);
    range.insertNode(node);
    range.setStartAfter(node);
    range.collapse(true);
    sel.removeAllRanges();
    sel.addRange(range);
  }

  if (root.document && typeof root.document.addEventListener === 'function' && !O._keypadListening) {
    O._keypadListening = true;
    var d = root.document;
    d.addEventListener('click', function (e) {
      var t = e.target;
      if (!t || !t.closest) return;
      if (chipMenu && !t.closest('.expression-context-menu') && t.closest('.expression-param-span') !== chipMenu.chip) closeChipMenu();
      var key = t.closest('.expression-keypad [data-keypad]');
      if (key) {
        var ed = editorOfKeypad(key.closest('.expression-keypad'));
        if (ed) O.pressKeypad(ed, key.getAttribute('data-keypad'));
        return;
      }
      var param = t.closest('.expression-keypad .keypad-param');
      if (param) {
        var editor = editorOfKeypad(param.closest('.expression-keypad'));
        var p = editor && findObject(openDocument(editor), param.getAttribute('data-param-vid'));
        if (p) O.chooseKeypadParameter(editor, p);
        return;
      }
      var label = t.closest('.param-row .param-label');
      if (label && rowOf(label).querySelector('.expression-edit-div')) O.showExpressionValue(label);
    });
    // Keys keep the editor's caret where it is.
    d.addEventListener('mousedown', function (e) {
      if (e.target && e.target.closest && e.target.closest('.expression-keypad')) e.preventDefault();
    });
    d.addEventListener('keydown', function (e) {
      if (e.key === 'Escape') closeChipMenu();
      var ed = e.target && e.target.closest && e.target.closest('.expression-edit-div');
      if (ed && e.key === 'Enter') {
        e.preventDefault();
        ed.blur();
        U.callIfFunction('VEXA3D.ui.centerActiveInList');
      }
    });
    d.addEventListener('focusin', function (e) {
      var ed = e.target && e.target.closest && e.target.closest('.expression-edit-div');
      if (!ed) return;
      var m = O.readEditor(ed);
      if (m.text.replace(/^[\s\u00a0]+/, '').charAt(0) === '=') return;
      O.renderEditor(ed, { text: '=' + m.text, chips: m.chips });
      var field = hiddenField(rowOf(ed));
      var dv = '=' + (field ? field.getAttribute('data-value') || '' : '');
      ed.setAttribute('data-value', dv);
      if (field) field.setAttribute('data-value', dv);
    });
    d.addEventListener('input', function (e) {
      var ed = e.target && e.target.closest && e.target.closest('.expression-edit-div');
      if (!ed) return;
      O.writeExpression(ed);
      O.setKeypadMode(ed);
    });
    // Pasted markup would become chips or elements: only its text goes in.
    d.addEventListener('paste', function (e) {
      var ed = e.target && e.target.closest && e.target.closest('.expression-edit-div');
      if (!ed || !e.clipboardData) return;
      e.preventDefault();
      insertPlainText(ed, e.clipboardData.getData('text/plain'));
      O.writeExpression(ed);
      O.setKeypadMode(ed);
    });
    d.addEventListener('drop', function (e) {
      var ed = e.target && e.target.closest && e.target.closest('.expression-edit-div');
      if (ed) e.preventDefault();
    });
  }
})(typeof self !== 'undefined' ? self : this);
