/* Expressions shown with their parameters as named chips, and read back.
   Every text from the document passes through escHtml. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var esc = function (v) { return U.escHtml(v); };

  function findParameter(doc, vid) {
    if (!doc || !Array.isArray(doc.objects)) return null;
    for (var i = 0; i < doc.objects.length; i++) {
      var o = doc.objects[i];
      if (o && o.vid === vid) return o.type === 'parameter' ? o : null;
    }
    return null;
  }

  function parametersOf(doc, exceptVid) {
    if (!doc || !Array.isArray(doc.objects)) return [];
    return doc.objects.filter(function (o) { return o && o.type === 'parameter' && o.vid !== exceptVid; });
  }

  // Replaces the references of text, escaping everything around them.
  function mapReferences(text, fn) {
    var out = '';
    var last = 0;
    var m;
    var REF = /\{\{([^}]+)\}\}/g;
    while ((m = REF.exec(text)) !== null) {
      out += esc(text.slice(last, m.index));
      var chip = fn(m);
      out += chip === null ? esc(m[0]) : chip;
      last = m.index + m[0].length;
    }
    return out + esc(text.slice(last));
  }

  var R = V.replace = V.replace || {};

  R.paramdiv = function (rec) {
    rec = rec || {};
    return '<span class="inputparameter" data-vexa-chooser="chip"' +
      ' data-vid="' + esc(rec.vid) + '" data-value="' + esc(rec.value) + '"' +
      ' data-paras="' + esc(rec.paras) + '" data-name="' + esc(rec.name) + '">' +
      esc(rec.name) + '</span>&nbsp;';
  };

  // Markup of a value for an input. Every value that is no expression comes
  // back escaped, whatever its type (an array of texts included), so the
  // result is always safe markup.
  R.forinput = function (doc, value) {
    if (!doc || typeof value !== 'string' || value.charAt(0) !== '=') {
      return esc(value);
    }
    var body = value.slice(1).trim();
    return '<span class="inputparameter-eq" data-vexa-chooser="add">=</span>&nbsp;' +
      mapReferences(body, function (m) {
        var parts = m[1].split('|');
        var p = findParameter(doc, parts[0]);
        if (!p) return null;
        var solved = p.value && typeof p.value === 'object' && p.value.value !== undefined
          ? V.parameter(doc, p.value.value) : 0;
        return R.paramdiv({ vid: p.vid, value: solved, paras: parts.length > 1 ? parts[1] : '', name: p.name });
      });
  };

  function openDocument() {
    var d = root.document;
    var el = d && d.querySelector('[data-vexa3d-tab]');
    var tab = el ? U.getTabFromCtx(V.get(el)) : undefined;
    return tab ? tab.file : undefined;
  }

  R.forExpressionInput = function (value) {
    if (typeof value !== 'string' || value.charAt(0) !== '=') return esc(value);
    var doc = openDocument();
    return mapReferences(value, function (m) {
      if (m[1].indexOf('|') >= 0) return null;
      var p = findParameter(doc, m[1]);
      if (!p) return null;
      return '<span class="expression-param-span" data-vid="' + esc(p.vid) + '" data-name="' + esc(p.name) + '">' +
        esc(p.name) + '</span>';
    });
  };

  // The expression text of an edited element: chips become references, and
  // the text is taken as text, so characters such as & stay themselves.
  R.frominputHtml = function (element) {
    if (!element) return '';
    var copy = element.cloneNode(true);
    var chips = copy.querySelectorAll('[data-vid]');
    for (var i = 0; i < chips.length; i++) {
      var chip = chips[i];
      if (!chip.parentNode) continue;
      chip.parentNode.replaceChild(copy.ownerDocument.createTextNode('{{' + chip.getAttribute('data-vid') + '}}'), chip);
    }
    return String(copy.textContent).replace(/\u00a0/g, ' ').replace(/\s+/g, ' ').trim();
  };

  function inputOf(element) {
    return element && (element.closest('[contenteditable]') || element.parentElement);
  }

  function editedVid(input) {
    var holder = input && input.closest('[data-vid]');
    return holder ? holder.getAttribute('data-vid') : undefined;
  }

  function showParameterList(anchor, input) {
    var dropdown = U.resolvePath('VEXA3D.ui.dropdown');
    if (typeof dropdown !== 'function') return;
    var ctx = V.get(anchor);
    var tab = U.getTabFromCtx(ctx);
    var items = parametersOf(tab && tab.file, editedVid(input)).map(function (p) {
      var color = p.color && typeof p.color === 'object' ? p.color.color : undefined;
      // Choosing a parameter here has no effect of its own: the keypad inserts them.
      return { text: String(p.name === undefined ? p.vid : p.name), color: color, action: function () {} };
    });
    dropdown.call(V.ui, anchor, items);
  }

  R.addchooser = function (element) {
    var input = inputOf(element);
    if (!input) return;
    var id = String(Date.now());
    input.setAttribute('data-activid', id);
    var text = String(input.textContent).replace(/\u00a0/g, ' ').trim();
    if (/[+\-*/]$/.test(text)) { showParameterList(element, input); return; }
    var dropdown = U.resolvePath('VEXA3D.ui.dropdown');
    if (typeof dropdown !== 'function') return;
    var entry = function (op) { return { text: op, action: function () { R.addsetter(element, op, id); } }; };
    dropdown.call(V.ui, element, [[entry('+'), entry('-')], [entry('*'), entry('/')]]);
  };

  R.chooser = function (element) {
    showParameterList(element, inputOf(element));
  };

  R.addsetter = function (element, action, id) {
    var d = root.document;
    if (!d) return;
    var pane = (element && element.closest('[data-vexa3d-tab]')) || d;
    var input = null;
    var marked = pane.querySelectorAll('[data-activid]');
    for (var i = 0; i < marked.length; i++) {
      if (marked[i].getAttribute('data-activid') === String(id)) { input = marked[i]; break; }
    }
    if (!input) return;
    input.appendChild(d.createTextNode(' ' + action));
    input.click();
    if (typeof input.focus === 'function') input.focus();
    var sel = root.getSelection ? root.getSelection() : null;
    if (sel && d.createRange) {
      var range = d.createRange();
      range.selectNodeContents(input);
      range.collapse(false);
      sel.removeAllRanges();
      sel.addRange(range);
    }
  };

  // One delegated listener instead of handler attributes in the markup.
  if (root.document && typeof root.document.addEventListener === 'function' && !R._listening) {
    R._listening = true;
    root.document.addEventListener('click', function (ev) {
      var t = ev.target && ev.target.closest ? ev.target.closest('[data-vexa-chooser]') : null;
      if (!t) return;
      if (t.getAttribute('data-vexa-chooser') === 'add') R.addchooser(t);
      else R.chooser(t);
    });
  }
})(typeof self !== 'undefined' ? self : this);
