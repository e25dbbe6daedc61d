/* The attachments panel below the object list: files stored inside the
   design (meshes, fonts, drawings, height-map images, nested designs),
   listed with download and protected delete; files dropped on the app
   become attachments and, for meshes, drawings and designs, objects. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var A = P.attachments = P.attachments || {};
  var RESOLUTION = 32;
  var hasOwn = Object.prototype.hasOwnProperty;

  A.config = {
    allowedFileTypes: ['model/stl', 'application/sla', 'vexa', 'font/ttf', 'font/otf', 'image/svg+xml', 'image/png'],
    allowedExtensions: ['.stl', '.sla', '.lumo', '.ttf', '.otf', '.svg', '.png']
  };

  var TYPE_BY_EXTENSION = {
    '.stl': 'model/stl', '.sla': 'application/sla', '.lumo': 'vexa', '.ttf': 'font/ttf',
    '.otf': 'font/otf', '.svg': 'image/svg+xml', '.png': 'image/png'
  };

  // ".stl" for "Teil.STL"; "" without a point.
  A.extensionOf = function (name) {
    var s = String(name === undefined || name === null ? '' : name);
    var i = s.lastIndexOf('.');
    return i >= 0 ? s.slice(i).toLowerCase() : '';
  };

  A.filetypeForName = function (name) {
    var ext = A.extensionOf(name);
    return hasOwn.call(TYPE_BY_EXTENSION, ext) ? TYPE_BY_EXTENSION[ext] : null;
  };

  A.isAllowedFile = function (file) {
    if (!file) return false;
    return A.config.allowedExtensions.indexOf(A.extensionOf(file.name)) >= 0 ||
      A.config.allowedFileTypes.indexOf(String(file.type || '')) >= 0;
  };

  // One grey byte per pixel, rows from the top: the luminance composited
  // over white, so transparent pixels count as white.
  A.grayBytes = function (rgba, width, height) {
    var n = width * height;
    var out = new Uint8Array(n);
    for (var i = 0; i < n; i++) {
      var a = rgba[4 * i + 3] / 255;
      var lum = 0.299 * rgba[4 * i] + 0.587 * rgba[4 * i + 1] + 0.114 * rgba[4 * i + 2];
      out[i] = Math.round(lum * a + 255 * (1 - a));
    }
    return out;
  };

  // Adds the grey grid of a PNG to its record; the continuation runs in
  // every case, with or without grey data.
  A.processPng = function (record, base64, cont) {
    var finished = false;
    var next = function () {
      if (finished) return;
      finished = true;
      if (typeof cont === 'function') cont(record);
    };
    var fail = function (e) {
      root.console.warn('PNG Graustufen-Konvertierung fehlgeschlagen', e);
      next();
    };
    try {
      var img = new root.Image();
      img.onload = function () {
        try {
          var w = img.naturalWidth;
          var h = img.naturalHeight;
          var canvas = root.document.createElement('canvas');
          canvas.width = w;
          canvas.height = h;
          var g = canvas.getContext('2d');
          g.drawImage(img, 0, 0);
          var gray = A.grayBytes(g.getImageData(0, 0, w, h).data, w, h);
          record.grayWidth = w;
          record.grayHeight = h;
          record.grayBase64 = U.bytesToBase64(gray, 8192);
        } catch (e) {
          fail(e);
          return;
        }
        next();
      };
      img.onerror = function () { fail(new Error('Bild nicht lesbar')); };
      img.src = 'data:image/png;base64,' + base64;
    } catch (e) {
      fail(e);
    }
  };

  function withGray(record) {
    if (!record || record.filetype !== 'image/png') return Promise.resolve(record);
    return new Promise(function (resolve) { A.processPng(record, record.content, resolve); });
  }

  function openDocument(ctx) {
    var tab = U.getTabFromCtx(ctx);
    return tab ? tab.file : undefined;
  }

  function contextOf(elOrCtx) {
    if (elOrCtx && elOrCtx.nodeType === 1) return V.get(elOrCtx) || V.currentCtx;
    return elOrCtx || V.currentCtx;
  }

  function byId(ctx, id) {
    var d = root.document;
    return d ? d.getElementById(id) : null;
  }

  // Runs fn on each entry in turn; resolves with the results.
  function sequence(list, fn) {
    var out = [];
    return list.reduce(function (p, x) {
      return p.then(function () { return fn(x); }).then(function (r) { out.push(r); });
    }, Promise.resolve()).then(function () { return out; });
  }
  A.sequence = sequence;

  A.newRecord = function (doc, filename, filetype, content) {
    return { vid: U.generateAttachmentVid(doc), filetype: filetype, filename: filename, content: content };
  };

  // A new record of a file, its content the file's bytes in base64; the bytes stay
  // beside it for the STL reduction.
  A.recordOfFile = function (doc, file, filetype) {
    return U.readFileBytes(file).then(function (bytes) {
      return U.base64Text(bytes).then(function (text) {
        var rec = A.newRecord(doc, file.name, filetype, text);
        U.keepContentBytes(rec, bytes);
        return rec;
      });
    });
  };

  // Appends a record; a vid the document already has gets a fresh one.
  A.append = function (doc, record) {
    if (!Array.isArray(doc.attachments)) doc.attachments = [];
    var taken = doc.attachments.some(function (a) { return a && a.vid === record.vid; });
    if (typeof record.vid !== 'string' || record.vid === '' || taken) record.vid = U.generateAttachmentVid(doc);
    endTransfer(record.filename);
    doc.attachments.push(record);
    return record;
  };

  // A new object of the profile's default for the type, or null.
  A.objectFromDefault = function (type, name, keys) {
    var def = V.locale && typeof V.locale.getDefaultForType === 'function' ? V.locale.getDefaultForType(type) : null;
    if (!def) return null;
    var o = U.cloneWithNewVid(def);
    delete o.variant;
    delete o.menuLabel;
    o.name = String(name);
    Object.keys(keys || {}).forEach(function (k) { o[k] = keys[k]; });
    o.color = { color: U.generateVibrantColor() };
    return o;
  };

  function requestView(doc, vid) {
    U.callIfFunction('VEXA3D.async.requestView', doc, vid, RESOLUTION);
  }

  // Names of the mesh worker's steps, as the row and the status line show them.
  var STEP_NAMES = {
    load: 'Lesen', analyze: 'Laden', decimate: 'Vereinfachen', weld: 'Verschweißen',
    removeDegenerates: 'Aufräumen', splitVertices: 'Kanten trennen', fillHoles: 'Löcher füllen',
    fixNormals: 'Ausrichten', export: 'Schreiben'
  };

  // "Vereinfachen 37 % (gesamt 52 %)"
  A.progressText = function (step, stepShare, share) {
    var pct = function (v) { return Math.floor(100 * Math.max(0, Math.min(1, Number(v) || 0))) + ' %'; };
    var name = hasOwn.call(STEP_NAMES, step) ? STEP_NAMES[step] : String(step);
    return name + ' ' + pct(stepShare) + (typeof share === 'number' ? ' (gesamt ' + pct(share) + ')' : '');
  };

  // Files still being prepared, shown below the stored ones with their progress.
  var pending = [];

  function showStatus(label, share) {
    var show = V.async && V.async.showProgress;
    if (typeof show === 'function') show(label, Math.min(99, Math.floor(100 * share)), 100);
  }

  function endStatus(label) {
    var show = V.async && V.async.showProgress;
    if (typeof show === 'function') show(label, 1, 1);
  }

  // A pending row for the piece while the mesh worker prepares it; the row and the status
  // line follow the worker's steps.
  function preparing(ctx, piece) {
    var entry = { filename: piece && piece.filename ? String(piece.filename) : 'Unnamed', text: '', node: null };
    var label = entry.filename;
    pending.push(entry);
    A.render(ctx);
    return {
      progress: function (step, stepShare, share) {
        entry.text = A.progressText(step, stepShare, share);
        if (entry.node) entry.node.textContent = entry.text;
        showStatus(label + ': ' + entry.text, typeof share === 'number' ? share : 0);
      },
      done: function () {
        var i = pending.indexOf(entry);
        if (i >= 0) pending.splice(i, 1);
        endStatus(label + ': ' + entry.text);
      }
    };
  }

  // Files on their way from the desktop app's picker: a row from the
  // moment the pick is made, with how much of the file has come. The row
  // of the file's own preparing, or its stored row, takes over from it.
  A.transferText = function (received, size) {
    if (!(size > 0)) return 'Übertragen …';
    return 'Übertragen ' + Math.floor(100 * Math.max(0, Math.min(1, received / size))) + ' %';
  };

  function endTransfer(name) {
    var ended = false;
    for (var i = pending.length - 1; i >= 0; i--) {
      if (pending[i].transfer && pending[i].filename === name) {
        pending.splice(i, 1);
        ended = true;
      }
    }
    return ended;
  }

  // The listener for U.chooseFiles, and `end` for when the pick's work is
  // over, whichever way.
  A.transfers = function (ctxOrEl) {
    var ctx = contextOf(ctxOrEl);
    var mine = [];
    return {
      update: function (t) {
        if (!t || typeof t.name !== 'string') return;
        var entry = null;
        mine.forEach(function (e) { if (e.index === t.index) entry = e; });
        if (t.state === 'failed') {
          if (entry && pending.indexOf(entry) >= 0) {
            pending.splice(pending.indexOf(entry), 1);
            A.render(ctx);
          }
          return;
        }
        var text = t.state === 'done' ? 'Einlesen …' : A.transferText(t.received, t.size);
        if (!entry) {
          entry = { filename: t.name, text: text, node: null, transfer: true, index: t.index };
          mine.push(entry);
          pending.push(entry);
          A.render(ctx);
          return;
        }
        if (entry.text === text) return;
        entry.text = text;
        if (entry.node) entry.node.textContent = text;
      },
      end: function () {
        var left = mine.filter(function (e) { return pending.indexOf(e) >= 0; });
        mine = [];
        if (!left.length) return;
        left.forEach(function (e) { pending.splice(pending.indexOf(e), 1); });
        A.render(ctx);
      }
    };
  };

  function prepareMesh(ctx, piece) {
    if (typeof V.prepareStlAttachment !== 'function') return Promise.resolve(piece);
    if (!piece || piece.filetype !== 'model/stl') return Promise.resolve(V.prepareStlAttachment(piece));
    var row = preparing(ctx, piece);
    var run;
    try {
      run = Promise.resolve(V.prepareStlAttachment(piece, { onProgress: row.progress }));
    } catch (e) {
      run = Promise.reject(e);
    }
    return run.then(function (p) {
      row.done();
      return p;
    }, function (e) {
      row.done();
      throw e;
    });
  }

  // Splits a record into pieces, prepares each and stores it with its row.
  A.storePieces = function (ctx, doc, record, onPiece) {
    if (record && endTransfer(record.filename)) A.render(ctx);
    var split = typeof V.splitStlAttachment === 'function' ? V.splitStlAttachment(record) : [record];
    return Promise.resolve(split).then(function (pieces) {
      if (!Array.isArray(pieces) || pieces.length === 0) return [];
      return sequence(pieces, function (piece) {
        return prepareMesh(ctx, piece).then(function (p) { return withGray(p || piece); }).then(function (p) {
          A.append(doc, p);
          A.render(ctx);
          if (onPiece) onPiece(p);
          return p;
        });
      });
    });
  };

  function iconOr(key, text) {
    var svg = typeof V.icon === 'function' ? V.icon(key) : '';
    return typeof svg === 'string' && svg ? { svg: svg } : { text: text };
  }

  function putIcon(d, el, key, text) {
    var ic = iconOr(key, text);
    // The icon table is the page's own markup, never document text.
    if (ic.svg) el.innerHTML = ic.svg;
    else el.textContent = ic.text;
  }

  // "1.002.528 → 99.998 Dreiecke" for an STL that was reduced on import.
  A.reductionText = function (att) {
    var r = att && att._stlminify;
    if (!r || r.reduced !== true || !isFinite(r.before) || !isFinite(r.after)) return '';
    // Digits grouped as the page's language does.
    var tag = root.VEXA3Daddons && root.VEXA3Daddons.LANG_switch && root.VEXA3Daddons.LANG_switch.activeTag;
    var n = function (v) { return Number(v).toLocaleString(typeof tag === 'string' && tag ? tag.split('-')[0] : 'de'); };
    return n(r.before) + ' → ' + n(r.after) + ' Dreiecke';
  };

  // Why the engine will not make a solid of an STL import, in words, for its row and its
  // object; for a font, what of it cannot be read and what stands in.
  A.problemText = function (att) {
    var N = P.fontNotes;
    if (N && typeof N.isFont === 'function' && N.isFont(att)) return N.fontText(att);
    var p = att && att.filetype === 'model/stl' ? att._stlproblem : null;
    return typeof p === 'string' && p ? p : '';
  };

  // What an SVG attachment holds that the page does not draw (text,
  // images, effects and patterns), in words of the page's language, for
  // its row.
  var UNDRAWN = {
    text: ['svgUndrawnText', 'Text der Datei wird nicht gezeichnet'],
    image: ['svgUndrawnImage', 'Bilder der Datei werden nicht gezeichnet'],
    stroke: ['svgUndrawnStroke', 'Linien der Datei werden nicht gezeichnet'],
    effects: ['svgUndrawnEffects', 'Masken, Marker, Filter, Muster und Strichelungen der Datei werden nicht gezeichnet']
  };
  A.undrawnText = function (att) {
    var E = V.engrave;
    if (!att || att.filetype !== 'image/svg+xml' || !E || typeof E.svgUndrawn !== 'function') return '';
    var kinds;
    try {
      kinds = E.svgUndrawn(att);
    } catch (e) {
      return '';
    }
    var labels = V.locale && V.locale.data && V.locale.data.paramLabels;
    return kinds.map(function (k) {
      var key = UNDRAWN[k][0];
      var v = labels && Object.prototype.hasOwnProperty.call(labels, key) ? labels[key] : '';
      return typeof v === 'string' && v ? v : UNDRAWN[k][1];
    }).join(' · ');
  };

  function pendingRow(d, entry) {
    var item = d.createElement('div');
    item.className = 'attachment-item attachment-pending';
    var name = d.createElement('span');
    name.className = 'attachment-name';
    name.textContent = entry.filename;
    var note = d.createElement('span');
    note.className = 'attachment-progress';
    note.setAttribute('role', 'status');
    note.textContent = entry.text || '…';
    entry.node = note;
    item.appendChild(name);
    item.appendChild(note);
    return item;
  }

  function row(d, att, index) {
    var item = d.createElement('div');
    item.className = 'attachment-item';
    item.setAttribute('data-index', String(index));
    var dl = d.createElement('button');
    dl.type = 'button';
    dl.className = 'attachment-download';
    dl.title = 'Download';
    putIcon(d, dl, 'download', '⤓');
    dl.addEventListener('click', function () { A.download(dl, index); });
    var name = d.createElement('span');
    name.className = 'attachment-name';
    name.textContent = att && att.filename ? String(att.filename) : 'Unnamed';
    if (att && att.filetype === 'vexa') {
      name.classList.add('is-vexa');
      name.title = 'Bearbeiten';
      name.addEventListener('click', function () { U.callIfFunction('VEXA3D.docnav.enter', name, att.vid); });
    }
    var del = d.createElement('span');
    del.className = 'attachment-delete';
    del.setAttribute('data-index', String(index));
    if (att && att.vid !== undefined && att.vid !== null) del.setAttribute('data-vid', String(att.vid));
    del.textContent = '×';
    A.protectDelete(del);
    item.appendChild(dl);
    item.appendChild(name);
    var problem = A.problemText(att) || A.undrawnText(att);
    if (problem) {
      var bad = d.createElement('span');
      bad.className = 'attachment-problem';
      bad.title = problem;
      bad.textContent = problem;
      item.appendChild(bad);
    }
    var reduced = A.reductionText(att);
    if (reduced) {
      var note = d.createElement('span');
      note.className = 'attachment-reduction';
      note.title = 'Beim Import verkleinert';
      note.textContent = reduced;
      item.appendChild(note);
    }
    item.appendChild(del);
    return item;
  }

  A.render = function (ctxOrEl) {
    var ctx = contextOf(ctxOrEl);
    var list = byId(ctx, 'attachments-list');
    if (!list) return;
    var doc = openDocument(ctx);
    var atts = doc && Array.isArray(doc.attachments) ? doc.attachments : [];
    var d = list.ownerDocument;
    list.textContent = '';
    if (atts.length === 0 && pending.length === 0) {
      var empty = d.createElement('div');
      empty.className = 'attachment-empty';
      empty.textContent = '.';
      list.appendChild(empty);
      return;
    }
    atts.forEach(function (a, i) { list.appendChild(row(d, a, i)); });
    pending.forEach(function (entry) { list.appendChild(pendingRow(d, entry)); });
    // A font added or taken away changes what the texts can be drawn with.
    U.callIfFunction('VEXA3D.panel.fontNotes.refreshAll', doc);
  };

  A.init = function (ctx) {
    ctx = contextOf(ctx);
    var btn = byId(ctx, 'attachments-count');
    if (btn && btn.getAttribute('data-bound') !== '1') {
      btn.setAttribute('data-bound', '1');
      if (btn.parentElement) btn.parentElement.classList.add('attachments-header');
      btn.setAttribute('role', 'button');
      btn.setAttribute('data-title-key', 'mainMenu.attachmentAddTitle');
      btn.setAttribute('data-title-fallback', 'Attachment hinzufügen');
      btn.title = V.locale && typeof V.locale.text === 'function' ? V.locale.text('mainMenu.attachmentAddTitle', 'Attachment hinzufügen') : 'Attachment hinzufügen';
      putIcon(btn.ownerDocument, btn, 'add', '+');
      btn.addEventListener('click', function () { A.add(V.get(btn) || V.currentCtx); });
    }
    A.render(ctx);
    A.initDropzone(ctx);
  };

  A.refresh = function (ctx) { A.render(ctx); };

  // The add button: any allowed file except designs, as attachment only.
  A.add = function (ctx) {
    ctx = contextOf(ctx);
    var transfer = A.transfers(ctx);
    return U.chooseFiles(A.config.allowedExtensions.join(','), false, transfer.update).then(function (files) {
      return sequence(files, function (file) {
        var doc = openDocument(ctx);
        var type = A.filetypeForName(file.name);
        if (!doc || !type || type === 'vexa') return null;
        return A.recordOfFile(doc, file, type).then(function (rec) {
          return A.storePieces(ctx, doc, rec);
        }).then(function (stored) {
          if (stored.length) U.callIfFunction('VEXA3D.panel.refresh', ctx);
          return stored;
        });
      });
    }).then(function (r) {
      transfer.end();
      return r;
    }, function (e) {
      transfer.end();
      root.console.error('[attachments] Hinzufügen fehlgeschlagen:', e);
    });
  };

  A.download = function (el, index) {
    var ctx = contextOf(el);
    var doc = openDocument(ctx);
    var att = doc && Array.isArray(doc.attachments) ? doc.attachments[index] : null;
    if (!att) return;
    try {
      var blob = att.filetype === 'vexa'
        ? new root.Blob([JSON.stringify(att.content, null, 2)], { type: 'application/json' })
        : new root.Blob([U.base64ToBytes(att.content)], { type: att.filetype || 'application/octet-stream' });
      U.callIfFunction('VEXA3D.doc.download', blob, att.filename ? String(att.filename) : 'Unnamed');
    } catch (e) {
      root.console.error('[attachments] Download fehlgeschlagen:', e);
    }
  };

  // Three clicks, each within 1 s of the previous one, or a press held for
  // 1 s delete; the first two clicks only flash the mark.
  A.deleteGuard = function (onDelete, onFlash, timers) {
    var t = timers || root;
    var hold = null;
    var reset = null;
    var count = 0;
    var heldDeleted = false;
    return {
      press: function () {
        heldDeleted = false;
        t.clearTimeout(hold);
        hold = t.setTimeout(function () {
          hold = null;
          heldDeleted = true;
          count = 0;
          t.clearTimeout(reset);
          onDelete();
        }, 1000);
      },
      release: function () {
        t.clearTimeout(hold);
        hold = null;
        if (heldDeleted) {
          heldDeleted = false;
          return;
        }
        count++;
        t.clearTimeout(reset);
        if (count >= 3) {
          count = 0;
          onDelete();
          return;
        }
        reset = t.setTimeout(function () { count = 0; }, 1000);
        onFlash();
      },
      leave: function () {
        t.clearTimeout(hold);
        hold = null;
      }
    };
  };

  // The attachment a mark stands for, by its vid: a list shown again while
  // the mark is held may give its row index to another attachment.
  function indexOfMark(mark) {
    var index = Number(mark.getAttribute('data-index'));
    var vid = mark.getAttribute('data-vid');
    if (vid === null) return index;
    var doc = openDocument(contextOf(mark));
    var list = doc && Array.isArray(doc.attachments) ? doc.attachments : [];
    for (var i = 0; i < list.length; i++) if (list[i] && String(list[i].vid) === vid) return i;
    return -1;
  }

  A.protectDelete = function (mark) {
    var guard = A.deleteGuard(function () {
      A.remove(mark, indexOfMark(mark));
    }, function () {
      mark.classList.add('delete-armed');
      root.setTimeout(function () { mark.classList.remove('delete-armed'); }, 1000);
    });
    mark.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      guard.press();
    });
    mark.addEventListener('pointerup', function (e) {
      e.preventDefault();
      guard.release();
    });
    mark.addEventListener('pointerleave', guard.leave);
    mark.addEventListener('pointercancel', guard.leave);
    mark.addEventListener('touchcancel', guard.leave);
  };

  // References to the removed attachment stay as they are; nothing is
  // rebuilt. The pickers stop offering it at once.
  A.remove = function (el, index) {
    var ctx = contextOf(el);
    var doc = openDocument(ctx);
    if (!doc || !Array.isArray(doc.attachments) || !(index >= 0 && index < doc.attachments.length)) return;
    var list = byId(ctx, 'attachments-list');
    var top = list ? list.scrollTop : 0;
    doc.attachments.splice(index, 1);
    A.render(ctx);
    if (list) list.scrollTop = top;
    U.callIfFunction('VEXA3D.panel.object.refreshAllAttachments', ctx);
  };

  function carriesFiles(e) {
    var types = e.dataTransfer && e.dataTransfer.types;
    return !!types && Array.prototype.indexOf.call(types, 'Files') >= 0;
  }

  var dropzoneDone = false;
  A.initDropzone = function (ctx) {
    var app = byId(ctx, 'app');
    if (dropzoneDone || !app) return;
    dropzoneDone = true;
    var header = function () {
      var btn = byId(ctx, 'attachments-count');
      return btn && btn.parentElement;
    };
    var mark = function (on) {
      var h = header();
      if (h) h.classList.toggle('drop-hover', on);
    };
    ['dragenter', 'dragover'].forEach(function (type) {
      app.addEventListener(type, function (e) {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
        mark(true);
      });
    });
    app.addEventListener('dragleave', function (e) {
      if (!e.relatedTarget || !app.contains(e.relatedTarget)) mark(false);
    });
    app.addEventListener('drop', function (e) {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      mark(false);
      var files = Array.prototype.slice.call(e.dataTransfer.files || []).filter(A.isAllowedFile);
      var target = V.get(app) || V.currentCtx;
      sequence(files, function (f) { return A.addFileFromDrop(f, target); })
        .then(null, function (err) { root.console.error('[attachments] Import fehlgeschlagen:', err); });
    });
  };

  function addObject(ctx, doc, obj, asItem) {
    V.tabfile.addobject(ctx, obj);
    if (asItem) U.callIfFunction('VEXA3D.panel.object.addObjectToPanel', ctx, obj);
    else U.callIfFunction('VEXA3D.panel.refresh', ctx);
    requestView(doc, obj.vid);
  }

  // One file as attachment and, for designs, meshes and drawings, as the
  // object that uses it. Resolves with the stored records.
  A.addFileFromDrop = function (file, ctx) {
    ctx = contextOf(ctx);
    var doc = openDocument(ctx);
    if (!doc || !file) return Promise.resolve([]);
    var ext = A.extensionOf(file.name);
    var type = A.filetypeForName(file.name);
    if (ext === '.vexa' || ext === '.lumo') {
      return U.readFileAs(file, 'text').then(function (text) {
        var design;
        try {
          design = JSON.parse(text);
        } catch (e) {
          root.console.warn('[attachments] ' + file.name + ' ist kein gültiges JSON');
          return [];
        }
        // Only a design can be embedded: an includepart of anything else
        // would build nothing and break its part values.
        if (!U.isDesignDocument(design)) {
          root.console.warn('[attachments] ' + file.name + ' ist keine gültige LUMO-Datei (keine Objektliste)');
          return [];
        }
        var rec = A.append(doc, A.newRecord(doc, file.name, 'vexa', design));
        A.render(ctx);
        var obj = A.objectFromDefault('includepart', file.name, { attachmentVid: rec.vid });
        if (obj) addObject(ctx, doc, obj, true);
        return [rec];
      });
    }
    if (ext === '.stl' || ext === '.sla') {
      return A.recordOfFile(doc, file, 'model/stl').then(function (rec) {
        return A.storePieces(ctx, doc, rec, function (piece) {
          var name = piece.name || piece.filename || file.name;
          var problem = A.problemText(piece);
          // An object the engine will build empty says why in its name.
          if (problem) name += ' (' + problem + ')';
          var obj = A.objectFromDefault('polygons', name, { attachmentVids: [piece.vid] });
          if (obj) addObject(ctx, doc, obj, false);
        });
      });
    }
    return U.readFileAs(file, 'dataurl').then(function (url) {
      if (!type) return [];
      var rec = A.newRecord(doc, file.name, type, U.dataUrlBase64(url));
      return withGray(rec).then(function (r) {
        A.append(doc, r);
        A.render(ctx);
        if (type === 'image/svg+xml') {
          var obj = A.objectFromDefault('svg', file.name, { svgVid: r.vid });
          if (obj) addObject(ctx, doc, obj, false);
        }
        return [r];
      });
    });
  };
})(typeof self !== 'undefined' ? self : this);
