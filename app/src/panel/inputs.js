/* Inspector fields: which input a key gets, its label, and the markup of
   one field row. Every document text goes through escHtml; colours that
   reach a style are checked to be "#" and hex digits first. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};
  var esc = function (v) { return U.escHtml(v); };

  function lastSegment(key) {
    var s = String(key);
    return s.slice(s.lastIndexOf('.') + 1);
  }

  function localeSection(name) {
    var d = V.locale && V.locale.data;
    var s = d && d[name];
    return s && typeof s === 'object' ? s : null;
  }

  function own(obj, key) {
    return obj && Object.prototype.hasOwnProperty.call(obj, key) ? obj[key] : undefined;
  }

  O.isExpressionValue = function (value) {
    return typeof value === 'string' && value.charAt(0) === '=';
  };

  O.isDropdownValue = function (value) {
    return typeof value === 'string' && value.charAt(0) === '|' && value.indexOf('*') >= 0;
  };

  // A number, or a text that begins with one ("12.5", "12abc", "-3", ".5").
  O.beginsWithNumber = function (value) {
    if (typeof value === 'number') return Number.isFinite(value);
    return typeof value === 'string' && /^\s*[-+]?(\d|\.\d)/.test(value);
  };

  O.inputKind = function (key, value) {
    key = String(key);
    var last = lastSegment(key);
    if (key === 'name') return 'text';
    if (O.isDropdownValue(value)) return 'dropdown';
    if (key === 'text.content') return 'textarea';
    if (O.isExpressionValue(value)) return 'expression';
    if (typeof value === 'string' && value.charAt(0) === '#') return 'color';
    if (typeof value === 'boolean' || value === 'true' || value === 'false') return 'switch';
    if (last === 'icon') return 'icon';
    if (last === 'inputstyle') return 'style';
    if (last === 'isimportant') return 'importance';
    if (key === 'mirror.axis') return 'axis';
    if (key === 'attachments') return 'attachments';
    if (O.beginsWithNumber(value)) {
      var lower = key.toLowerCase();
      return lower.indexOf('rotate') >= 0 || key === 'x' || key === 'y' || key === 'z' ? 'rotation' : 'number';
    }
    return 'text';
  };

  // Locale labels stand as they are; a label made from the key gets a blank
  // before each inner capital when shown ("tubeDiameter" reads "Tube Diameter").
  O.getParamLabel = function (key, fallback) {
    var labels = localeSection('paramLabels');
    var v = own(labels, String(key));
    if (typeof v !== 'string') v = own(labels, lastSegment(key));
    if (typeof v === 'string') return v;
    if (fallback !== undefined && fallback !== null && fallback !== '') return String(fallback);
    var last = lastSegment(key);
    return last.charAt(0).toUpperCase() + last.slice(1);
  };

  // A blank before each capital that follows a letter or digit: a label
  // that already has its blanks or hyphens keeps them as they are.
  O.spaceLabel = function (text) {
    return String(text).replace(/([\p{L}\p{N}])(?=\p{Lu})/gu, '$1 ');
  };

  // Whether a row's label is the one made from its key (no locale text, no
  // fallback), or the name of a part value: only those are spaced.
  O.labelIsSpaced = function (label, key) {
    var k = String(key);
    if (k.indexOf('partvalues.') === 0) return true;
    var labels = localeSection('paramLabels');
    if (typeof own(labels, k) === 'string' || typeof own(labels, lastSegment(k)) === 'string') return false;
    var last = lastSegment(k);
    return String(label) === last.charAt(0).toUpperCase() + last.slice(1);
  };

  // An object type's name in the page's language (the tooltip of its icon),
  // else the type itself.
  O.typeLabel = function (type) {
    var entry = own(localeSection('objectTypes'), String(type));
    return entry && typeof entry.label === 'string' && entry.label !== '' ? entry.label : String(type);
  };

  O.getDropdownLabel = function (key, option) {
    var labels = localeSection('dropdownLabels');
    var tables = [own(labels, String(key)), own(labels, lastSegment(key))];
    for (var i = 0; i < tables.length; i++) {
      var t = tables[i];
      var v = t && typeof t === 'object' ? own(t, String(option)) : undefined;
      if (typeof v === 'string') return v;
    }
    return String(option);
  };

  O.getIconKey = function (key) {
    var k = String(key);
    if (k === 'scale.x' || k === 'scale.y' || k === 'scale.z') return 'scale' + lastSegment(k);
    return lastSegment(k);
  };

  // The page's own icon table (not document data), or ''.
  O.icon = function (key) {
    var v = typeof V.icon === 'function' ? V.icon(key) : '';
    return typeof v === 'string' ? v : '';
  };

  // Options of a dropdown value and, per option, the value that chooses it.
  O.dropdownOptions = function (value) {
    var parts = String(value).split('|').filter(function (p) { return p !== ''; });
    var names = parts.map(function (p) { return p.charAt(0) === '*' ? p.slice(1) : p; });
    return names.map(function (name, i) {
      return {
        option: name,
        chosen: parts[i].charAt(0) === '*',
        value: '|' + names.map(function (n, j) { return (j === i ? '*' : '') + n; }).join('|')
      };
    });
  };

  O.isCssColor = function (text) {
    return typeof text === 'string' && /^#([0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(text);
  };

  function attrs(key, vid, value) {
    var text = value === undefined || value === null ? '' : (typeof value === 'object' ? JSON.stringify(value) : String(value));
    return ' data-key="' + esc(key) + '" data-vid="' + esc(vid) + '" data-value="' + esc(text) + '"';
  }

  function valueText(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function stepButton(step, text, coarse) {
    return '<button type="button" class="step-btn' + (coarse ? ' step-coarse' : ' step-fine') + '" data-step="' + step + '">' + text + '</button>';
  }

  O.numberField = function (key, value, vid, extraClass) {
    var desktop = !V.ui || typeof V.ui.isdestop !== 'function' || V.ui.isdestop();
    return '<input type="text" class="param-input number-input' + (extraClass || '') + '" inputmode="none" autocomplete="off"' +
      (desktop ? '' : ' readonly') + attrs(key, vid, value) + ' value="' + esc(valueText(value)) + '">';
  };

  function control(kind, key, value, vid, label, doc) {
    var a = attrs(key, vid, value);
    var text = esc(valueText(value));
    switch (kind) {
      case 'textarea':
        return '<textarea class="param-input" rows="3"' + a + '>' + text + '</textarea>';
      case 'dropdown':
        return '<select class="param-input"' + a + '>' + O.dropdownOptions(value).map(function (o) {
          return '<option value="' + esc(o.value) + '"' + (o.chosen ? ' selected' : '') + '>' + esc(O.getDropdownLabel(key, o.option)) + '</option>';
        }).join('') + '</select>';
      case 'color': {
        if (V.colorinput && typeof V.colorinput.generate === 'function') return V.colorinput.generate(key, value, label, vid);
        var swatch = O.isCssColor(value) ? ' style="background-color:' + value + '"' : '';
        return '<input type="text" class="param-input color-hex" autocomplete="off"' + a + ' value="' + text + '">' +
          '<span class="color-swatch"' + swatch + '></span>';
      }
      case 'switch': {
        var on = value === true || value === 'true';
        return '<label class="switch"><input type="checkbox" class="param-input"' + attrs(key, vid, on ? 'true' : 'false') +
          (on ? ' checked' : '') + '><span class="switch-slider"></span></label>';
      }
      case 'icon': {
        var table = V.icons && typeof V.icons === 'object' ? V.icons : {};
        var hidden = Array.isArray(V.iconsHidden) ? V.iconsHidden : [];
        var cells = ['<button type="button" class="icon-cell' + (!value ? ' chosen' : '') + '" data-icon=""></button>'];
        Object.keys(table).forEach(function (k) {
          if (hidden.indexOf(k) >= 0) return;
          cells.push('<button type="button" class="icon-cell' + (value === k ? ' chosen' : '') + '" data-icon="' + esc(k) + '" title="' + esc(k) + '">' + O.icon(k) + '</button>');
        });
        return '<div class="icon-picker"' + a + '>' + cells.join('') + '</div>';
      }
      case 'style':
        return '<select class="param-input"' + a + '>' + ['number', 'slider', 'text'].map(function (s) {
          return '<option value="' + s + '"' + (value === s ? ' selected' : '') + '>' + esc(O.getDropdownLabel(key, s)) + '</option>';
        }).join('') + '</select>';
      case 'importance': {
        var n = Number(value);
        if (!Number.isFinite(n)) n = 0;
        return '<input type="range" class="param-input" min="0" max="10" step="0.1"' + attrs(key, vid, n) + ' value="' + n + '">';
      }
      case 'axis': {
        var axis = typeof value === 'string' && value ? value.toLowerCase() : 'x';
        return '<div class="axis-choice"' + attrs(key, vid, axis) + '>' + ['x', 'y', 'z'].map(function (x) {
          return '<button type="button" class="axis-pill' + (axis === x ? ' chosen' : '') + '" data-axis="' + x + '">' + x.toUpperCase() + '</button>';
        }).join('') + '</div>';
      }
      case 'attachments': {
        var inner = typeof O.attachmentPickerHtml === 'function' ? O.attachmentPickerHtml(doc, vid, key) : null;
        return '<div class="attachment-picker" data-multiple="true" data-filetype="stl"' + a +
          (inner === null ? '>' : ' data-loaded="true">' + inner) + '</div>';
      }
      case 'number':
      case 'rotation':
        return '<span class="steps-left">' + (kind === 'rotation' ? stepButton(45, '+45', true) + stepButton(-45, '-45', true) : '') +
          stepButton(10, '+10', true) + stepButton(-10, '-10', true) + '</span>' +
          O.numberField(key, value, vid) +
          '<span class="steps-right">' + stepButton(1, '+', false) + stepButton(-1, '-', false) + '</span>';
      case 'expression': {
        var problem = O.expressionTitle(doc || O.openDocument(), value);
        var mark = problem ? ' expression-unreadable" aria-invalid="true" title="' + esc(problem) : '';
        return '<input type="text" class="param-input expression-field" style="display:none"' + a + ' value="' + text + '">' +
          '<span class="steps-left" style="display:none">' + stepButton(10, '+10', true) + stepButton(-10, '-10', true) + '</span>' +
          '<span class="steps-right" style="display:none">' + stepButton(1, '+', false) + stepButton(-1, '-', false) + '</span>' +
          '<div class="expression-row"><div class="expression-edit-div' + mark + '" contenteditable="false">' +
          (V.replace && V.replace.forExpressionInput ? V.replace.forExpressionInput(value) : text) + '</div></div>';
      }
      default:
        return '<input type="text" class="param-input" autocomplete="off"' + a + ' value="' + text + '">';
    }
  }

  function labelMarkup(label, key, kind) {
    var iconKey = O.getIconKey(key);
    var img = O.icon(iconKey);
    var cls = 'param-label';
    var inner;
    if (img) {
      cls += ' label-icon';
      inner = img;
    } else {
      var t = String(label);
      if (t.length > 10) cls += ' label-top';
      inner = esc(O.labelIsSpaced(t, key) ? O.spaceLabel(t) : t);
    }
    return '<label class="' + cls + '" data-key="' + esc(key) + '" data-kind="' + kind + '">' + inner + '</label>';
  }

  O.openDocument = function () {
    var tab = V.currentCtx ? U.getTabFromCtx(V.currentCtx) : null;
    return tab ? tab.file : null;
  };

  // The tooltip of an expression the page cannot read, else null.
  O.expressionTitle = function (doc, value) {
    var problem = V.parameter && typeof V.parameter.problem === 'function' ? V.parameter.problem(doc, value) : null;
    return problem ? U.localText('messages.exprTitle', 'Ausdruck nicht lesbar: {reason}', { reason: problem }) : null;
  };

  // Marks a written field whose expression cannot be read (a red edge and
  // the reason as its tooltip), and unmarks it once it can. The text stays
  // and the object is built with it all the same.
  O.markExpression = function (field, doc, value) {
    var row = field && field.closest ? field.closest('.param-row') : null;
    if (!row) return;
    var target = row.querySelector('.expression-edit-div') || field;
    var title = O.expressionTitle(doc, value);
    target.classList.toggle('expression-unreadable', !!title);
    if (title) {
      target.setAttribute('title', title);
      target.setAttribute('aria-invalid', 'true');
    } else if (target.getAttribute('aria-invalid')) {
      target.removeAttribute('title');
      target.removeAttribute('aria-invalid');
    }
  };

  // One field row. label: the row's text label (see getParamLabel).
  O.generateInput = function (label, key, value, vid, ctx, doc) {
    var kind = O.inputKind(key, value);
    var top = !O.icon(O.getIconKey(key)) && String(label).length > 10;
    return '<div class="param-row kind-' + kind + (top ? ' row-label-top' : '') + '" data-row-key="' + esc(key) + '">' +
      labelMarkup(label, key, kind) + '<div class="param-control">' + control(kind, key, value, vid, label, doc) + '</div></div>';
  };

  // A G-code list: one line per element, written straight into the object.
  O.gcodeArea = function (key, list, vid) {
    var lines = Array.isArray(list) ? list.map(valueText) : [];
    var rows = Math.max(8, Math.min(30, lines.length));
    return '<div class="param-row kind-gcode" data-row-key="' + esc(key) + '">' + labelMarkup(O.getParamLabel(key), key, 'gcode') +
      '<textarea class="gcode-area" wrap="off" spellcheck="false" rows="' + rows + '" data-key="' + esc(key) + '" data-vid="' + esc(vid) + '">' +
      esc(lines.join('\n')) + '</textarea></div>';
  };

  O.GCODE_MEMBERS = ['gcodePre', 'gcodePost', 'gcodeFan', 'extSelect', 'extDeselect', 'machine_start_gcode', 'machine_end_gcode'];
})(typeof self !== 'undefined' ? self : this);
