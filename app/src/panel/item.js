/* One inspector item per object: head, field rows, the row of group and
   reference buttons and their sub-panels. Nothing here is written per
   object type: what an item shows follows from the object's keys. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};
  var esc = function (v) { return U.escHtml(v); };

  var HIDDEN = ['vid', 'lastmodify', 'type', 'visible', 'attachmentVid', 'partvalues', 'partvalueVids', 'fontVid', 'svgVid', 'imageVid'];
  var LIST_REFS = ['baseObjects', 'subtractObjects', 'intersectObjects', 'union', 'subtract', 'intersect', 'outcut', 'innercuts',
    'bottom', 'top', 'plates', 'drehteile'];
  var SINGLE_REFS = ['outershell', 'drillbit', 'drillbitInner', 'drillbitChamfer', 'drillbitThread', 'toolbit', 'slicer'];
  var ATTACHMENTS = ['attachmentVids', 'attachmentVid', 'fontVid', 'svgVid', 'imageVid'];
  var BUTTON_ICONS = { subtractObjects: 'objectsToSubtract', intersectObjects: 'objectsToIntersect', size: 'scaley', scale: 'scalex' };

  O.keyClass = function (key, value) {
    if (ATTACHMENTS.indexOf(key) >= 0) return 'attachment';
    // The STL choice of a field `attachments` stays a field once it holds a list.
    if (key === 'attachments') return 'plain';
    if (key === 'partvalues') return 'partvalues';
    if (HIDDEN.indexOf(key) >= 0) return 'hidden';
    if (LIST_REFS.indexOf(key) >= 0) return 'list';
    if (SINGLE_REFS.indexOf(key) >= 0) return 'single';
    if (value !== null && typeof value === 'object') return 'group';
    return 'plain';
  };

  function openDocument(ctx) {
    var tab = U.getTabFromCtx(ctx);
    return tab ? tab.file : undefined;
  }

  // Missing size members of the type's default join the object (not its
  // lastmodify): older documents gain new members on first display.
  O.completeSize = function (obj) {
    if (!obj || typeof obj.type !== 'string' || !obj.size || typeof obj.size !== 'object' || Array.isArray(obj.size)) return;
    var def = V.locale && typeof V.locale.getDefaultForType === 'function' ? V.locale.getDefaultForType(obj.type) : null;
    if (!def) {
      var start = V.template && V.template.vexa;
      var list = start && Array.isArray(start.objects) ? start.objects : [];
      for (var i = 0; i < list.length && !def; i++) if (list[i] && list[i].type === obj.type) def = list[i];
    }
    var size = def && def.size;
    if (!size || typeof size !== 'object') return;
    Object.keys(size).forEach(function (m) {
      if (U.isUnsafeKey(m) || Object.prototype.hasOwnProperty.call(obj.size, m)) return;
      var v = size[m];
      if (v !== null && typeof v === 'object') return;
      obj.size[m] = v;
    });
  };

  // Which copies members of a 2D merge's size group are shown.
  O.copiesMemberShown = function (obj, member) {
    if (!obj || obj.type !== 'merge2d' || member === 'copies' || member.indexOf('copies') !== 0) return true;
    var mode = U.resolveDropdownValue ? U.resolveDropdownValue(obj.size && obj.size.copies) : '';
    if (typeof mode !== 'string' || mode === '' || mode.charAt(0) === '|') mode = 'none';
    if (mode === 'radial') return member === 'copiesCount' || member === 'copiesDegree';
    if (mode === 'grid' || mode === 'hex') return ['copiesRows', 'copiesColumns', 'copiesX', 'copiesY'].indexOf(member) >= 0;
    return false;
  };

  function groupFields(obj, group, ctx, doc) {
    var value = obj[group];
    var out = [];
    Object.keys(value).forEach(function (m) {
      var key = group + '.' + m;
      var v = value[m];
      if (group === 'size' && !O.copiesMemberShown(obj, m)) return;
      if (Array.isArray(v)) {
        if (O.GCODE_MEMBERS.indexOf(m) >= 0 && group !== 'color') out.push(O.gcodeArea(key, v, obj.vid));
        return;
      }
      if (v !== null && typeof v === 'object') {
        // A record with a value is edited at that value, so its other
        // members (bounds, info) are kept.
        if (Object.prototype.hasOwnProperty.call(v, 'value')) {
          out.push(O.generateInput(O.getParamLabel(key), key + '.value', v.value, obj.vid, ctx, doc));
        }
        return;
      }
      out.push(O.generateInput(O.getParamLabel(key), key, v, obj.vid, ctx, doc));
    });
    return out.join('');
  }

  function subPanel(sub, inner, extra) {
    return '<div class="sub-params' + (extra ? ' ' + extra : '') + '" data-sub="' + esc(sub) + '" style="display:none">' + inner + '</div>';
  }

  function iconButton(sub, iconKey, title, label) {
    var img = O.icon(iconKey);
    return '<button type="button" class="icon-btn" data-sub="' + esc(sub) + '" title="' + esc(title) + '">' +
      (img || '<span class="icon-btn-label">' + esc(label) + '</span>') + '</button>';
  }

  function referencePanel(obj, key, single) {
    var filter = U.callIfFunction('VEXA3D.panel.object.chooserFilter', obj.type, key);
    return '<div class="objlist-container"' + (single ? ' data-single="true"' : '') + ' data-param="' + esc(key) +
      '" data-vid="' + esc(obj.vid) + '" data-filter="' + esc(filter || '') + '"></div>';
  }

  // A maker button's text: the locale label of its labelKey, else its own
  // label, else its key.
  O.makerButtonLabel = function (b, key) {
    var d = V.locale && V.locale.data;
    var labels = d && d.paramLabels && typeof d.paramLabels === 'object' ? d.paramLabels : null;
    var lk = b && typeof b.labelKey === 'string' ? b.labelKey : '';
    var v = labels && lk && Object.prototype.hasOwnProperty.call(labels, lk) ? labels[lk] : undefined;
    if (typeof v === 'string' && v !== '') return v;
    var own = b && (b.label || b.text);
    return own ? String(own) : String(key);
  };

  function makerButtons(obj) {
    var M = V.doc && V.doc.makerExport;
    var list = M && typeof M.getButtonsForType === 'function' ? M.getButtonsForType(obj.type) : [];
    if (!Array.isArray(list) || !list.length) return '';
    return '<div class="maker-buttons">' + list.map(function (b) {
      var key = b && (b.key || b.id || b.type) || '';
      return '<button type="button" class="maker-btn" data-maker="' + esc(key) + '">' + O.icon(b && b.icon) + '<span class="maker-label">' + esc(O.makerButtonLabel(b, key)) + '</span></button>';
    }).join('') + '</div>';
  }

  // Notes on how an object was built (an engine that failed and what built
  // it instead), kept by vid so that a regenerated item shows them too.
  var notes = Object.create(null);
  function noteMarkup(vid) {
    var t = notes[vid];
    return t ? '<div class="item-note" role="status">' + esc(t) + '</div>' : '';
  }
  O.setBuildNote = function (vid, text) {
    if (typeof vid !== 'string') return;
    if (text) notes[vid] = String(text);
    else if (notes[vid]) delete notes[vid];
    else return;
    var d = root.document;
    if (!d) return;
    d.querySelectorAll('#elementList .item').forEach(function (item) {
      if (item.getAttribute('data-vid') !== vid) return;
      var old = item.querySelector(':scope > .item-note');
      if (old) old.remove();
      var h = item.querySelector(':scope > .item-head');
      if (h && notes[vid]) h.insertAdjacentHTML('afterend', noteMarkup(vid));
    });
  };
  O.buildNote = function (vid) { return notes[vid] || null; };

  function head(obj) {
    var visible = obj.visible !== false;
    var c = obj.color && typeof obj.color === 'object' ? obj.color : {};
    var chip = O.isCssColor(c.color) ? c.color : (O.isCssColor(c.bgcolor) ? c.bgcolor : '');
    var name = obj.name === undefined || obj.name === null ? '' : String(obj.name);
    return '<div class="item-head">' +
      '<span class="vis-icon' + (visible ? ' is-visible' : '') + '" title="visible">' + (visible ? '◉' : '○') +
      '<input type="checkbox" class="vis-check" style="display:none"' + (visible ? ' checked' : '') +
      ' data-key="visible" data-vid="' + esc(obj.vid) + '" data-value="' + (visible ? 'true' : 'false') + '"></span>' +
      '<span class="type-icon" title="' + esc(O.typeLabel(obj.type)) + '">' + O.icon(obj.type) + '</span>' +
      '<span class="item-name" title="' + esc(name) + '">' + esc(name) + '</span>' +
      '<span class="edit-icon" title="✎">✎</span>' +
      '<span class="color-chip" data-color="' + (c.color !== undefined ? 'color' : c.bgcolor !== undefined ? 'bgcolor' : '') + '"' +
      (chip ? ' style="background-color:' + chip + '"' : '') + '></span>' +
      '</div>';
  }

  // What the text's font could not give (the font-notes module's line).
  function fontNotes(obj, doc) {
    var N = P.fontNotes;
    return N && typeof N.html === 'function' ? N.html(obj, doc) : '';
  }

  O.generate = function (obj, ctx) {
    if (!obj || typeof obj !== 'object') return '';
    var doc = openDocument(ctx);
    O.completeSize(obj);
    var keys = Object.keys(obj).filter(function (k) { return !U.isUnsafeKey(k); });
    var main = [];
    var refButtons = [];
    var groupButtons = [];
    var panels = [];
    keys.forEach(function (k) {
      var v = obj[k];
      var cls = O.keyClass(k, v);
      if (cls === 'plain') {
        var row = O.generateInput(O.getParamLabel(k), k, v, obj.vid, ctx, doc);
        main.push(k === 'name' ? '<div class="name-edit-row" style="display:none">' + row + '</div>' : row);
      } else if (cls === 'single') {
        refButtons.push(iconButton(k, k, O.getParamLabel(k), O.getParamLabel(k)));
        panels.push(subPanel(k, referencePanel(obj, k, true)));
      } else if (cls === 'list' && Array.isArray(v)) {
        if (k === 'innercuts' && obj.type === 'plate') {
          refButtons.push(iconButton(k, k, O.getParamLabel(k), O.getParamLabel(k)));
          panels.push(subPanel(k, '<div class="innercuts-list" data-key="innercuts" data-vid="' + esc(obj.vid) + '"></div>'));
        } else {
          var label = O.getParamLabel(k);
          refButtons.push(iconButton(k, BUTTON_ICONS[k] || k, label, label));
          panels.push(subPanel(k, referencePanel(obj, k, false)));
        }
      } else if (cls === 'attachment' && (Array.isArray(v) || typeof v === 'string' || v === null)) {
        refButtons.push(iconButton(k, 'attachmentVids', O.getParamLabel(k), O.getParamLabel(k)));
        panels.push(subPanel(k, '<div class="attachment-picker"' + (k === 'attachmentVids' ? ' data-multiple="true"' : '') +
          ' data-key="' + esc(k) + '" data-vid="' + esc(obj.vid) + '" data-value="' + esc(JSON.stringify(v)) + '"></div>'));
      } else if (cls === 'partvalues') {
        refButtons.push(iconButton(k, 'partvalues', O.getParamLabel(k), O.getParamLabel(k)));
        panels.push(subPanel(k, '<div class="partvalues-fields" data-vid="' + esc(obj.vid) + '"></div>'));
      } else if (cls === 'group' && k !== 'color') {
        var gl = O.getParamLabel(k);
        groupButtons.push(iconButton(k, BUTTON_ICONS[k] || k, gl, gl));
        panels.push(subPanel(k, groupFields(obj, k, ctx, doc)));
      }
    });
    var colorButton = '';
    if (obj.color && typeof obj.color === 'object' && !Array.isArray(obj.color)) {
      colorButton = iconButton('color', 'color', O.getParamLabel('color'), O.getParamLabel('color'));
      panels.push(subPanel('color', groupFields(obj, 'color', ctx, doc)));
    }
    var actions = U.callIfFunction('VEXA3D.panel.object.actionsHtml', obj, ctx);
    return '<li class="item" data-vid="' + esc(obj.vid) + '" data-type="' + esc(obj.type) + '">' + head(obj) + noteMarkup(obj.vid) +
      '<div class="item-body">' +
      '<div class="main-params">' + main.join('') + fontNotes(obj, doc) + '</div>' +
      makerButtons(obj) +
      '<div class="icon-row">' + iconButton('X', 'close', O.getParamLabel('more'), '✕').replace('class="icon-btn"', 'class="icon-btn x-btn"') +
      refButtons.join('') + groupButtons.join('') + colorButton + '</div>' +
      subPanel('X', typeof actions === 'string' ? actions : '', 'actions-panel') +
      panels.join('') +
      '</div></li>';
  };
  O.generate.input = O.generateInput;

  function itemOf(el) { return el && el.closest ? el.closest('.item') : null; }

  // Opens the button's sub-panel; a second click shows it again.
  O.togglesub = function (btn) {
    var item = itemOf(btn);
    if (!item) return;
    var sub = btn.getAttribute('data-sub');
    item.querySelectorAll('.icon-row .icon-btn').forEach(function (b) { b.classList.remove('marked'); });
    var shown = null;
    item.querySelectorAll('.sub-params').forEach(function (p) {
      var mine = p.getAttribute('data-sub') === sub;
      p.style.display = mine ? '' : 'none';
      if (mine) shown = p;
    });
    btn.classList.add('marked');
    if (shown) U.callIfFunction('VEXA3D.panel.object.fillPickers', shown);
  };

  O.openSub = function (item, sub) {
    if (!item) return false;
    var btn = null;
    item.querySelectorAll('.icon-row .icon-btn').forEach(function (b) { if (!btn && b.getAttribute('data-sub') === sub) btn = b; });
    if (!btn) return false;
    O.togglesub(btn);
    return true;
  };

  O.openPrioritySubpanel = function (item) {
    if (!item || item.querySelector('.icon-row .icon-btn.marked')) return;
    ['size', 'baseObjects', 'value', 'move'].some(function (s) { return O.openSub(item, s); });
  };

  O.toggleNameEdit = function (icon) {
    var item = itemOf(icon);
    var row = item && item.querySelector('.name-edit-row');
    if (!row) return;
    if (row.style.display === 'none') {
      row.style.display = '';
      var f = row.querySelector('input');
      if (f) {
        f.focus({ preventScroll: true });
        var n = f.value.length;
        f.setSelectionRange(n, n);
      }
    } else {
      row.style.display = 'none';
    }
  };

  // The title follows the name as it is typed, as text.
  O.handleNameEdit = function (field) {
    var item = itemOf(field);
    var title = item && item.querySelector('.item-name');
    if (!title) return;
    title.textContent = field.value;
    title.setAttribute('title', field.value);
  };
})(typeof self !== 'undefined' ? self : this);
