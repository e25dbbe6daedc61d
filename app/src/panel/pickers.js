/* Pickers of the inspector: the object chooser of reference keys, the
   inner-cut list of plates with its depths, the attachment pickers with
   their uploads, and the part values of an embedded design. They write
   straight into the open document and request the rebuilds themselves. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};
  var UI = V.ui = V.ui || {};
  var esc = function (v) { return U.escHtml(v); };
  var RESOLUTION = 32;

  var TYPES_2D = ['rectangle', 'circle', 'triangle2d', 'merge2d', 'slice', 'text', 'svg'];
  var BASIC_2D = ['rectangle', 'circle', 'triangle2d', 'merge2d', 'slice'];
  var CUT_TYPES = TYPES_2D.concat(['thread']);
  var TO_2D = ['union', 'subtract', 'intersect', 'outcut', 'bottom', 'top'];

  // Which objects a reference key of an owner type may hold.
  O.chooserFilter = function (ownerType, key) {
    switch (key) {
      case 'plates': return 'type:plate';
      case 'drehteile': return 'type:lathe';
      case 'baseObjects': return ownerType === 'extrudetwist' ? '2d' : '';
      case 'subtractObjects':
      case 'intersectObjects': return '';
      case 'innercuts': return '2d';
      case 'drillbit':
      case 'drillbitInner':
      case 'drillbitChamfer':
      case 'drillbitThread': return 'type:drillbit';
      case 'toolbit': return 'type:toolbit';
      case 'slicer': return 'type:slicer';
      case 'outershell': return ownerType === 'plate' ? '2dorplate' : (ownerType === 'slice' ? '' : '2d');
      default: return TO_2D.indexOf(key) >= 0 ? '2d' : '';
    }
  };

  function objectsOf(doc) {
    return doc && Array.isArray(doc.objects) ? doc.objects.filter(function (o) { return o && typeof o === 'object'; }) : [];
  }

  function findObject(doc, vid) {
    var list = objectsOf(doc);
    for (var i = 0; i < list.length; i++) if (list[i].vid === vid) return list[i];
    return null;
  }

  function passes(doc, o, filter) {
    if (filter === '2d') return TYPES_2D.indexOf(o.type) >= 0;
    if (filter === '2dorplate') {
      if (TYPES_2D.indexOf(o.type) >= 0 || o.type === 'lathe') return true;
      if (o.type !== 'plate') return false;
      var shell = typeof o.outershell === 'string' ? findObject(doc, o.outershell) : null;
      return !(shell && shell.type === 'plate');
    }
    if (filter && filter.indexOf('type:') === 0) return o.type === filter.slice(5);
    return BASIC_2D.indexOf(o.type) < 0;
  }

  // Candidates newest first: never the owner, never a parameter.
  O.chooserCandidates = function (doc, ownerVid, filter) {
    return objectsOf(doc).filter(function (o) {
      return o.vid !== ownerVid && o.type !== 'parameter' && passes(doc, o, filter || '');
    }).reverse();
  };

  // Chosen candidates first, most recently chosen first, then the others
  // newest first. A stored vid that is no candidate is not shown.
  O.chooserRows = function (doc, ownerVid, filter, chosen) {
    var cands = O.chooserCandidates(doc, ownerVid, filter);
    var byVid = {};
    cands.forEach(function (c) { byVid['#' + c.vid] = c; });
    var rows = [];
    var seen = {};
    chosen.slice().reverse().forEach(function (vid) {
      var c = byVid['#' + vid];
      if (c && !seen['#' + vid]) {
        seen['#' + vid] = true;
        rows.push({ obj: c, chosen: true });
      }
    });
    cands.forEach(function (c) { if (!seen['#' + c.vid]) rows.push({ obj: c, chosen: false }); });
    return rows;
  };

  function currentChoice(owner, key, single) {
    var v = owner ? owner[key] : undefined;
    if (single) return typeof v === 'string' && v !== '' ? [v] : [];
    return Array.isArray(v) ? v.filter(function (x) { return typeof x === 'string'; }) : [];
  }

  function chipColor(o) {
    var c = o.color && typeof o.color === 'object' ? o.color : {};
    if (O.isCssColor(c.color)) return c.color;
    if (O.isCssColor(c.bgcolor)) return c.bgcolor;
    return '#888';
  }

  function rowMarkup(o, attrs, chosen) {
    return '<div class="objbar' + (chosen ? ' selected' : '') + '"' + attrs + ' data-chosen="' + (chosen ? 'true' : 'false') + '">' +
      '<span class="objbar-color" style="background-color:' + chipColor(o) + '"></span>' +
      '<span class="objbar-name">' + esc(o.name === undefined || o.name === null ? '' : o.name) + '</span>' +
      '<span class="objbar-icon" title="' + esc(O.typeLabel(o.type)) + '">' + O.icon(o.type) + '</span></div>';
  }

  function contextOf(el) { return (el && V.get(el)) || V.currentCtx; }

  function openDocument(ctx) {
    var tab = U.getTabFromCtx(ctx);
    return tab ? tab.file : undefined;
  }

  UI.chosenload = function (container, key, vid) {
    if (!container) return;
    key = key || container.getAttribute('data-param');
    vid = vid || container.getAttribute('data-vid');
    var doc = openDocument(contextOf(container));
    var owner = findObject(doc, vid);
    if (!owner || U.isUnsafeKey(key)) return;
    var single = container.getAttribute('data-single') === 'true';
    var filter = container.hasAttribute('data-filter') ? container.getAttribute('data-filter') : O.chooserFilter(owner.type, key);
    container.innerHTML = O.chooserRows(doc, vid, filter, currentChoice(owner, key, single)).map(function (r) {
      return rowMarkup(r.obj, ' data-setparameter="' + esc(key) + '" data-chosenuid="' + esc(r.obj.vid) + '"', r.chosen);
    }).join('');
    container.setAttribute('data-loaded', 'true');
  };

  function itemOf(ctx, vid) {
    var scope = (ctx && ctx.tabnode && ctx.tabnode.querySelectorAll) ? ctx.tabnode : root.document;
    var found = null;
    scope.querySelectorAll('#elementList .item').forEach(function (i) { if (!found && i.getAttribute('data-vid') === vid) found = i; });
    return found;
  }

  // Shows or hides an operand: document, mesh, eye and check box. An
  // operand that was hidden from the start has no mesh yet and is built.
  O.setOperandVisible = function (ctx, doc, vid, on) {
    var o = findObject(doc, vid);
    if (!o) return;
    o.visible = on;
    var T = V.threem;
    U.callIfFunction('VEXA3D.threem.setObjectVisibility', vid, on);
    if (on && T && typeof T.getObject === 'function' && !T.getObject(vid)) requestView(doc, vid);
    var item = itemOf(ctx, vid);
    var icon = item && item.querySelector('.item-head .vis-icon');
    if (icon) {
      icon.classList.toggle('is-visible', on);
      if (icon.firstChild && icon.firstChild.nodeType === 3) icon.firstChild.textContent = on ? '◉' : '○';
    }
    var check = item && item.querySelector('.item-head .vis-check');
    if (check) {
      check.checked = on;
      check.setAttribute('data-value', on ? 'true' : 'false');
    }
  };

  function requestView(doc, vid) {
    U.callIfFunction('VEXA3D.async.requestView', doc, vid, RESOLUTION);
  }

  // The owner's mesh goes and is built again, then what depends on it.
  function rebuildOwner(doc, vid) {
    U.callIfFunction('VEXA3D.threem.removeObject', vid);
    requestView(doc, vid);
    U.findDependentObjects(doc, vid, new Set(), 0).forEach(function (d) { requestView(doc, d); });
  }

  UI.chosenset = function (row) {
    var container = row && row.closest('.objlist-container');
    if (!container) return;
    var ctx = contextOf(container);
    var doc = openDocument(ctx);
    var ownerVid = container.getAttribute('data-vid');
    var owner = findObject(doc, ownerVid);
    var key = container.getAttribute('data-param');
    if (!owner || !key || U.isUnsafeKey(key)) return;
    var vid = row.getAttribute('data-chosenuid');
    var chosen = row.getAttribute('data-chosen') === 'true';
    if (container.getAttribute('data-single') === 'true') {
      if (chosen) {
        owner[key] = '';
        O.setOperandVisible(ctx, doc, vid, true);
      } else {
        var prev = owner[key];
        if (typeof prev === 'string' && prev !== '' && prev !== vid) O.setOperandVisible(ctx, doc, prev, true);
        owner[key] = vid;
        O.setOperandVisible(ctx, doc, vid, false);
      }
    } else {
      var list = currentChoice(owner, key, false);
      if (chosen) {
        owner[key] = list.filter(function (x) { return x !== vid; });
        O.setOperandVisible(ctx, doc, vid, true);
      } else {
        if (list.indexOf(vid) < 0) list.push(vid);
        owner[key] = list;
        O.setOperandVisible(ctx, doc, vid, false);
      }
    }
    doc.lastmodify = Date.now();
    UI.chosenload(container, key, ownerVid);
    rebuildOwner(doc, ownerVid);
    U.callIfFunction('VEXA3D.editor2d.refresh', doc);
  };

  // --- Inner cuts of a plate -------------------------------------------

  function cutVid(entry) {
    if (typeof entry === 'string') return entry;
    return entry && typeof entry === 'object' && typeof entry.vid === 'string' ? entry.vid : null;
  }

  function cutDepth(entry) {
    return entry && typeof entry === 'object' && entry.depth !== undefined && entry.depth !== null ? entry.depth : 0;
  }

  function depthRow(plateVid, cutuid, index, depth) {
    var step = function (s, t) { return '<button type="button" class="step-btn step-fine" data-step="' + s + '">' + t + '</button>'; };
    return '<div class="innercut-depth-row param-control" data-cutuid="' + esc(cutuid) + '">' +
      '<span class="innercut-depth-label">Depth</span>' + step(0.1, '+0.1') + step(-0.1, '-0.1') +
      '<input type="text" class="number-input innercut-depth" inputmode="decimal" autocomplete="off" data-key="innercuts.' + index +
      '.depth" data-vid="' + esc(plateVid) + '" data-cutuid="' + esc(cutuid) + '" data-value="' + esc(String(depth)) +
      '" value="' + esc(String(depth)) + '">' + step(1, '+') + step(-1, '-') + '</div>';
  }

  // Chosen cuts first (latest first), each followed by its depth row; then
  // the other candidates newest first. Plain-vid entries count as chosen
  // with depth 0.
  O.innercutsload = function (container) {
    if (!container) return;
    var doc = openDocument(contextOf(container));
    var plateVid = container.getAttribute('data-vid');
    var plate = findObject(doc, plateVid);
    if (!plate) return;
    var cuts = Array.isArray(plate.innercuts) ? plate.innercuts : [];
    var cands = objectsOf(doc).filter(function (o) { return o.vid !== plateVid && CUT_TYPES.indexOf(o.type) >= 0; }).reverse();
    var byVid = {};
    cands.forEach(function (c) { byVid['#' + c.vid] = c; });
    var html = [];
    var shown = {};
    for (var i = cuts.length - 1; i >= 0; i--) {
      var v = cutVid(cuts[i]);
      var c = v !== null ? byVid['#' + v] : null;
      if (!c || shown['#' + v]) continue;
      shown['#' + v] = true;
      html.push(rowMarkup(c, ' data-cutuid="' + esc(v) + '"', true));
      html.push(depthRow(plateVid, v, i, cutDepth(cuts[i])));
    }
    cands.forEach(function (c2) {
      if (!shown['#' + c2.vid]) html.push(rowMarkup(c2, ' data-cutuid="' + esc(c2.vid) + '"', false));
    });
    container.innerHTML = html.join('');
    container.setAttribute('data-loaded', 'true');
  };
  O.innercuts = O.innercuts || {};
  O.innercuts.render = O.innercutsload;

  function plateOf(el) {
    var container = el.closest('.innercuts-list');
    var ctx = contextOf(el);
    var doc = openDocument(ctx);
    var plate = container ? findObject(doc, container.getAttribute('data-vid')) : null;
    return plate ? { container: container, doc: doc, plate: plate } : null;
  }

  O.innercutsset = function (row) {
    var p = row && plateOf(row);
    if (!p) return;
    var vid = row.getAttribute('data-cutuid');
    var cuts = Array.isArray(p.plate.innercuts) ? p.plate.innercuts : [];
    var at = -1;
    cuts.forEach(function (e, i) { if (at < 0 && cutVid(e) === vid) at = i; });
    if (at >= 0) cuts.splice(at, 1);
    else cuts.push({ vid: vid, depth: 0 });
    p.plate.innercuts = cuts;
    // A cut is used up by the plate as an operand is: chosen it hides, as
    // a thread left standing in its hole would cross the plate's faces.
    O.setOperandVisible(contextOf(row), p.doc, vid, at >= 0);
    O.innercutsload(p.container);
    p.doc.lastmodify = Date.now();
    rebuildOwner(p.doc, p.plate.vid);
  };

  function round3(n) { return Math.round(n * 1000) / 1000; }

  // A depth: an expression as typed, else the number to 3 decimals (not a
  // number gives 0). More typed decimals put the stored value back.
  O.innercutDepthValue = function (text) {
    var s = String(text === undefined || text === null ? '' : text);
    if (s.trim().charAt(0) === '=') return { depth: s, reset: false };
    var t = O.normalizeNumberText ? O.normalizeNumberText(s.trim()) : s.trim();
    var n = Number(t);
    var depth = Number.isFinite(n) ? round3(n) : 0;
    if (Object.is(depth, -0)) depth = 0;
    var m = /\.(\d+)/.exec(t);
    return { depth: depth, reset: !!m && m[1].length > 3 };
  };

  O.innercutparam = function (field) {
    var p = field && plateOf(field);
    if (!p) return;
    var vid = field.getAttribute('data-cutuid');
    var cuts = Array.isArray(p.plate.innercuts) ? p.plate.innercuts : [];
    var at = -1;
    cuts.forEach(function (e, i) { if (at < 0 && cutVid(e) === vid) at = i; });
    if (at < 0) return;
    var r = O.innercutDepthValue(field.value);
    if (typeof cuts[at] === 'string') cuts[at] = { vid: vid, depth: r.depth };
    else cuts[at].depth = r.depth;
    if (r.reset) field.value = String(r.depth);
    field.setAttribute('data-value', String(r.depth));
    p.doc.lastmodify = Date.now();
    rebuildOwner(p.doc, p.plate.vid);
  };

  // --- Attachment pickers ----------------------------------------------

  O.ATTACHMENT_PICKERS = {
    attachmentVids: { types: ['model/stl'], accept: '.stl', multiple: true },
    // A field `attachments` is the same STL choice, shown in the main area.
    attachments: { types: ['model/stl'], accept: '.stl', multiple: true },
    fontVid: { types: ['font/ttf', 'font/otf'], accept: '.ttf,.otf' },
    svgVid: { types: ['image/svg+xml'], accept: '.svg' },
    imageVid: { types: ['image/png'], accept: '.png' },
    attachmentVid: { types: ['vexa'], accept: '.lumo' }
  };

  function pickerSpec(key) {
    return Object.prototype.hasOwnProperty.call(O.ATTACHMENT_PICKERS, key) ? O.ATTACHMENT_PICKERS[key] : null;
  }

  // Rows newest first; chosen rows marked.
  O.renderAttachmentPicker = function (picker) {
    if (!picker) return;
    var ctx = contextOf(picker);
    var html = O.attachmentPickerHtml(openDocument(ctx), picker.getAttribute('data-vid'), picker.getAttribute('data-key'));
    if (html === null) return;
    picker.innerHTML = html;
    picker.setAttribute('data-loaded', 'true');
  };

  // The inside of a picker, or null when its owner or key is unknown; the
  // inspector uses it to show a picker of the main area filled at once.
  O.attachmentPickerHtml = function (doc, ownerVid, key) {
    var owner = findObject(doc, ownerVid);
    var spec = pickerSpec(key);
    if (!owner || !spec) return null;
    var chosen = spec.multiple ? currentChoice(owner, key, false) : (typeof owner[key] === 'string' && owner[key] ? [owner[key]] : []);
    var atts = doc && Array.isArray(doc.attachments) ? doc.attachments : [];
    var rows = atts.filter(function (a) { return a && spec.types.indexOf(a.filetype) >= 0; }).reverse().map(function (a) {
      var on = chosen.indexOf(a.vid) >= 0;
      return '<div class="attachment-multi-item' + (on ? ' selected' : '') + '" data-vid="' + esc(a.vid) + '">' +
        '<span class="attachment-multi-name">' + esc(a.filename ? a.filename : 'Unnamed') + '</span>' +
        (key === 'attachmentVid' ? '<button type="button" class="attachment-enter" title="Lumo öffnen">' + (O.icon('preview') || '↗') + '</button>' : '') +
        '</div>';
    });
    return '<div class="attachment-rows">' + rows.join('') + '</div>' +
      '<div class="attachment-picker-buttons"><button type="button" class="attachment-upload" title="Upload">' + (O.icon('add') || '+') + '</button>' +
      '<button type="button" class="attachment-refresh">↻ Refresh</button></div>';
  };

  function pickerOwner(picker) {
    var ctx = contextOf(picker);
    var doc = openDocument(ctx);
    var owner = findObject(doc, picker.getAttribute('data-vid'));
    var key = picker.getAttribute('data-key');
    var spec = pickerSpec(key);
    return owner && spec ? { ctx: ctx, doc: doc, owner: owner, key: key, spec: spec } : null;
  }

  function route() {
    return typeof P.callRoute === 'function' ? P.callRoute.apply(null, arguments) : null;
  }

  function editRecord(ctx, vid, key, value) {
    return { app: ctx.app, tabid: ctx.tabid, apps: ctx.apps, tabs: ctx.tabs, tabnode: ctx.tabnode, vid: vid, key: key, value: value };
  }

  function write(ctx, vid, key, value) {
    route(ctx, 'tabfile.updateobject', ctx, vid, key, value);
  }

  // Part values follow the chosen nested design (both lists empty without one).
  function syncParts(doc, owner) {
    var att = findAttachment(doc, owner.attachmentVid);
    var r = U.syncPartvalues(owner, att && att.content && typeof att.content === 'object' ? att.content : null);
    owner.partvalues = r.values;
    owner.partvalueVids = r.vids;
    return r;
  }

  function findAttachment(doc, vid) {
    var atts = doc && Array.isArray(doc.attachments) ? doc.attachments : [];
    for (var i = 0; i < atts.length; i++) if (atts[i] && atts[i].vid === vid && vid !== undefined && vid !== null) return atts[i];
    return null;
  }

  O.attachmentPick = function (row) {
    var picker = row && row.closest('.attachment-picker');
    var p = picker && pickerOwner(picker);
    if (!p) return;
    var vid = row.getAttribute('data-vid');
    var ownerVid = p.owner.vid;
    if (p.spec.multiple) {
      var list = currentChoice(p.owner, p.key, false);
      var at = list.indexOf(vid);
      if (at >= 0) list = list.filter(function (x) { return x !== vid; });
      else list.push(vid);
      write(p.ctx, ownerVid, p.key, list);
      route(p.ctx, 'editor.updateobject', editRecord(p.ctx, ownerVid, p.key, list));
      O.renderAttachmentPicker(picker);
      return;
    }
    var chosen = p.owner[p.key] === vid;
    if (p.key === 'attachmentVid') {
      p.owner.attachmentVid = chosen ? null : vid;
      syncParts(p.doc, p.owner);
      p.doc.lastmodify = Date.now();
      write(p.ctx, ownerVid, 'attachmentVid', p.owner.attachmentVid);
      route(p.ctx, 'editor.updateobject', editRecord(p.ctx, ownerVid, 'attachmentVid', p.owner.attachmentVid));
      route(p.ctx, 'editor.updateobject', editRecord(p.ctx, ownerVid, 'partvalues', p.owner.partvalues));
    } else {
      var value = chosen ? '' : vid;
      write(p.ctx, ownerVid, p.key, value);
      route(p.ctx, 'editor.updateobject', editRecord(p.ctx, ownerVid, p.key, value));
    }
    U.callIfFunction('VEXA3D.panel.refresh', p.ctx);
  };

  var A = function () { return P.attachments; };

  function notDesign(name) {
    return new Error('„' + name + '“ ist keine gültige LUMO-Datei (keine Objektliste).');
  }

  O.attachmentUpload = function (picker) {
    var p = picker && pickerOwner(picker);
    if (!p || !A()) return Promise.resolve();
    var ownerVid = p.owner.vid;
    var transfer = typeof A().transfers === 'function' ? A().transfers(p.ctx) : { update: null, end: function () {} };
    return U.chooseFiles(p.spec.accept, false, transfer.update).then(function (files) {
      var file = files[0];
      if (!file) return null;
      if (p.spec.multiple) return uploadStl(p, file);
      if (p.key === 'attachmentVid') return uploadDesign(p, file, ownerVid);
      return U.readFileAs(file, 'dataurl').then(function (url) {
        var t = A().filetypeForName(file.name);
        var type = p.spec.types.indexOf(t) >= 0 ? t : p.spec.types[0];
        var rec = A().newRecord(p.doc, file.name, type, U.dataUrlBase64(url));
        // The reduction hook leaves other types alone; it is not waited for.
        U.callIfFunction('VEXA3D.prepareStlAttachment', rec);
        var stored = type === 'image/png'
          ? new Promise(function (resolve) { A().processPng(rec, rec.content, resolve); })
          : Promise.resolve(rec);
        return stored.then(function () {
          A().append(p.doc, rec);
          write(p.ctx, ownerVid, p.key, rec.vid);
          route(p.ctx, 'editor.updateobject', editRecord(p.ctx, ownerVid, p.key, rec.vid));
          U.callIfFunction('VEXA3D.panel.refresh', p.ctx);
        });
      });
    }).then(function (r) {
      transfer.end();
      return r;
    }, function (e) {
      transfer.end();
      root.console.error('[pickers] Upload fehlgeschlagen:', e);
    });
  };

  // Each piece of an uploaded STL becomes its own polygons object; the
  // item whose picker was used stays as it is.
  function uploadStl(p, file) {
    return A().recordOfFile(p.doc, file, 'model/stl').then(function (rec) {
      var split = typeof V.splitStlAttachment === 'function' ? V.splitStlAttachment(rec) : [rec];
      return Promise.resolve(split).then(function (pieces) {
        if (!Array.isArray(pieces) || pieces.length === 0) return null;
        var def = V.locale && V.locale.getDefaultForType ? V.locale.getDefaultForType('polygons') : null;
        if (!def) {
          U.callIfFunction('VEXA3D.panel.refresh', p.ctx);
          return null;
        }
        return A().sequence(pieces, function (piece) {
          var prepared = typeof V.prepareStlAttachment === 'function' ? V.prepareStlAttachment(piece) : piece;
          return Promise.resolve(prepared).then(function (pc) {
            pc = pc || piece;
            A().append(p.doc, pc);
            var obj = A().objectFromDefault('polygons', pc.name || pc.filename || file.name, { attachmentVids: [pc.vid] });
            V.tabfile.addobject(p.ctx, obj);
            U.callIfFunction('VEXA3D.panel.refresh', p.ctx);
            requestView(p.doc, obj.vid);
          });
        });
      });
    });
  }

  function uploadDesign(p, file, ownerVid) {
    return U.readFileAs(file, 'text').then(function (text) {
      var design;
      try {
        design = JSON.parse(text);
        if (!U.isDesignDocument(design)) throw notDesign(file.name);
      } catch (e) {
        root.console.error('Error loading VEXA file:', e);
        root.alert('Error loading file: ' + U.errorText(e));
        return;
      }
      var rec = A().append(p.doc, A().newRecord(p.doc, file.name, 'vexa', design));
      write(p.ctx, ownerVid, 'attachmentVid', rec.vid);
      syncParts(p.doc, p.owner);
      p.doc.lastmodify = Date.now();
      U.callIfFunction('VEXA3D.panel.refresh', p.ctx);
      root.setTimeout(function () {
        var item = itemOf(p.ctx, ownerVid);
        if (item) O.openSub(item, 'partvalues');
      }, 50);
      route(p.ctx, 'editor.updateobject', editRecord(p.ctx, ownerVid, 'attachmentVid', rec.vid));
    });
  }

  // --- Part values -----------------------------------------------------

  function message(container, text) {
    container.innerHTML = '<div class="partvalues-message">' + esc(text) + '</div>';
  }

  O.renderPartvalues = function (container) {
    if (!container) return;
    var ctx = contextOf(container);
    var doc = openDocument(ctx);
    var owner = findObject(doc, container.getAttribute('data-vid'));
    if (!owner) return;
    if (owner.attachmentVid === undefined || owner.attachmentVid === null || owner.attachmentVid === '') {
      message(container, 'Kein VEXA ausgewählt');
      return;
    }
    var att = findAttachment(doc, owner.attachmentVid);
    var inner = att && att.content && typeof att.content === 'object' ? att.content : null;
    if (!inner) {
      message(container, 'VEXA nicht gefunden');
      return;
    }
    var sync = U.syncPartvalues(owner, inner);
    if (sync.changed) {
      owner.partvalues = sync.values;
      owner.partvalueVids = sync.vids;
      doc.lastmodify = Date.now();
    }
    var params = U.getImportantParams(inner);
    if (params.length === 0) {
      message(container, 'Keine wichtigen Parameter');
      return;
    }
    var html = params.map(function (prm, i) {
      var stored = Array.isArray(owner.partvalues) ? owner.partvalues[i] : undefined;
      var own = prm.value && typeof prm.value === 'object' ? prm.value.value : undefined;
      var value = stored !== undefined && stored !== null ? stored : (own !== undefined && own !== null ? own : 0);
      var name = prm.name === undefined || prm.name === null ? '' : String(prm.name);
      return O.generateInput(name, 'partvalues.' + i, value, owner.vid, ctx, doc);
    });
    container.innerHTML = html.join('');
    var rows = container.querySelectorAll('.param-row');
    params.forEach(function (prm, i) {
      var r = rows[i];
      if (!r) return;
      r.querySelectorAll('[data-key="partvalues.' + i + '"]').forEach(function (f) {
        f.setAttribute('data-index', String(i));
        f.setAttribute('data-paramvid', String(prm.vid));
      });
      var icon = prm.info && typeof prm.info.icon === 'string' ? O.icon(prm.info.icon) : '';
      var label = r.querySelector('.param-label');
      if (label) {
        if (icon) {
          label.classList.add('label-icon');
          label.innerHTML = icon;
        }
        label.title = prm.name === undefined || prm.name === null ? '' : String(prm.name);
      }
    });
  };

  O.isPartvalueField = function (field) {
    return !!(field && field.getAttribute && /^partvalues\.\d+$/.test(String(field.getAttribute('data-key'))));
  };

  O.updatePartvalue = function (field) {
    if (!O.isPartvalueField(field)) return;
    var ctx = contextOf(field);
    var doc = openDocument(ctx);
    var vid = field.getAttribute('data-vid');
    var owner = findObject(doc, vid);
    if (!owner) return;
    var text = 'value' in field && typeof field.value === 'string' ? field.value : field.getAttribute('data-value');
    text = text === null || text === undefined ? '' : String(text);
    if (text.trim() === '') return;
    var index = field.hasAttribute('data-index') ? field.getAttribute('data-index') : String(field.getAttribute('data-key')).split('.')[1];
    var value;
    if (text.charAt(0) === '=') value = text;
    else {
      var n = Number(O.normalizeNumberText ? O.normalizeNumberText(text.trim()) : text);
      value = Number.isFinite(n) ? n : 0;
    }
    write(ctx, vid, 'partvalues.' + index, value);
    var pvid = field.getAttribute('data-paramvid');
    if (pvid) write(ctx, vid, 'partvalueVids.' + index, pvid);
    if (owner.type === 'includepart') requestView(doc, vid);
    route(ctx, 'editor.updateobject', editRecord(ctx, vid, 'partvalues', owner.partvalues));
  };

  // --- Refresh and events ----------------------------------------------

  // Fills the pickers inside one element (an opened sub-panel, an item).
  O.fillPickers = function (scope) {
    if (!scope || !scope.querySelectorAll) return;
    var list = scope.closest ? scope.closest('#elementList') : null;
    if (list) O.installPickerEvents(list);
    scope.querySelectorAll('.objlist-container').forEach(function (c) { UI.chosenload(c); });
    scope.querySelectorAll('.innercuts-list').forEach(function (c) { O.innercutsload(c); });
    scope.querySelectorAll('.attachment-picker').forEach(function (c) { O.renderAttachmentPicker(c); });
    scope.querySelectorAll('.partvalues-fields').forEach(function (c) { O.renderPartvalues(c); });
  };

  function itemsOf(ctxOrEl) {
    var ctx = ctxOrEl && ctxOrEl.nodeType === 1 ? contextOf(ctxOrEl) : (ctxOrEl || V.currentCtx);
    var scope = ctx && ctx.tabnode && ctx.tabnode.querySelectorAll ? ctx.tabnode : root.document;
    var doc = openDocument(ctx);
    var out = [];
    if (!scope || !doc) return out;
    scope.querySelectorAll('#elementList .item').forEach(function (i) {
      if (findObject(doc, i.getAttribute('data-vid'))) out.push(i);
    });
    return out;
  }

  // Refills every chooser and inner-cut list and re-renders the
  // attachment pickers; open or closed sub-panels stay so.
  O.refreshAllPickers = function (ctxOrEl) {
    itemsOf(ctxOrEl).forEach(function (item) {
      item.querySelectorAll('.objlist-container').forEach(function (c) { UI.chosenload(c); });
      item.querySelectorAll('.innercuts-list').forEach(function (c) { O.innercutsload(c); });
      item.querySelectorAll('.attachment-picker').forEach(function (c) { O.renderAttachmentPicker(c); });
    });
  };

  O.refreshAllAttachments = function (ctxOrEl) {
    itemsOf(ctxOrEl).forEach(function (item) {
      item.querySelectorAll('.attachment-picker').forEach(function (c) { O.renderAttachmentPicker(c); });
    });
  };

  O.installPickerEvents = function (list) {
    if (!list || list.getAttribute('data-picker-events') === '1') return;
    list.setAttribute('data-picker-events', '1');
    list.addEventListener('click', function (e) {
      var t = e.target;
      if (!t.closest) return;
      var enter = t.closest('.attachment-enter');
      if (enter) {
        var r = enter.closest('.attachment-multi-item');
        return U.callIfFunction('VEXA3D.docnav.enter', enter, r && r.getAttribute('data-vid'));
      }
      var up = t.closest('.attachment-upload');
      if (up) return O.attachmentUpload(up.closest('.attachment-picker'));
      if (t.closest('.attachment-refresh')) return O.refreshAllAttachments(t);
      var pick = t.closest('.attachment-multi-item');
      if (pick) return O.attachmentPick(pick);
      var bar = t.closest('.objbar');
      if (!bar) return;
      if (bar.closest('.innercuts-list')) return O.innercutsset(bar);
      if (bar.closest('.objlist-container')) return UI.chosenset(bar);
    });
    list.addEventListener('input', function (e) {
      if (e.target.classList && e.target.classList.contains('innercut-depth')) O.innercutparam(e.target);
    });
  };
})(typeof self !== 'undefined' ? self : this);
