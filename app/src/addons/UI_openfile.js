/* UI_openfile: documents the shell hands to this window (launch, file
   manager, a second launch) open in the page, also before it has started. */
(function (root) {
  'use strict';
  var entry = root.VEXA3D.addons.register('UI_openfile', '1.2.0');
  var W = root.__WEMBRA__;
  if (!W || !W.core || typeof W.core.invoke !== 'function') {
    entry.status = 'inactive';
    return;
  }
  var ua = root.navigator.userAgent;
  var android = /Android/i.test(ua);
  var started = Date.now();
  var bootWait = typeof root.VEXA3D_openfileBootTimeoutMs === 'number' && root.VEXA3D_openfileBootTimeoutMs > 0
    ? root.VEXA3D_openfileBootTimeoutMs : 20000;

  var queue = [];
  var firstQueued = 0;
  var drainTimer = null;
  var booted = false;

  function V() { return root.VEXA3D; }
  function U() { return (V() && V().utils) || {}; }
  function q(name) { return '„' + name + '“'; }

  function baseName(name) {
    var n = String(name).split(/[\\/]/).pop().replace(/\.lumo$/i, '');
    return n || 'lumo3d';
  }

  // A document if the text parses into a record with an object list, else
  // the alert text.
  function parse(name, text) {
    var doc;
    try {
      doc = JSON.parse(text);
    } catch (e) {
      return { error: q(name) + ' ist keine gültige LUMO-Datei (JSON-Fehler: ' + e.message + ').' };
    }
    if (!doc || typeof doc !== 'object' || !Array.isArray(doc.objects)) {
      return { error: q(name) + ' ist keine gültige LUMO-Datei (keine Objektliste).' };
    }
    if (typeof U().sanitizeFile === 'function') doc = U().sanitizeFile(doc) || doc;
    if (!doc.name) doc.name = baseName(name);
    return { doc: doc };
  }

  function loadLumoText(name, text) {
    var v = V();
    if (!v || !v.tabs) {
      root.alert('LUMO3D ist noch nicht bereit, um ' + q(name) + ' zu öffnen.');
      return;
    }
    var r = parse(name, text);
    if (r.error) {
      root.alert(r.error);
      return;
    }
    try {
      var doc = r.doc;
      var u = U();
      var call = function (path, arg) { if (typeof u.callIfFunction === 'function') u.callIfFunction(path, arg); };
      if (v.docnav && typeof v.docnav.reset === 'function') v.docnav.reset();
      v.tabs.tab1 = { file: doc };
      var d = root.document;
      var brand = d.getElementById('appBrand');
      if (brand) {
        brand.setAttribute('data-vid', doc.vid !== undefined ? String(doc.vid) : '');
        brand.textContent = String(doc.name);
      }
      var list = d.getElementById('elementList');
      if (list) list.textContent = '';
      call('VEXA3D.threem.clear');
      call('VEXA3D.csg.generateAll', doc);
      if (v.panel && typeof v.panel.init === 'function') {
        v.panel.init(v.currentCtx);
      } else if (v.start && typeof v.start.buildFrame === 'function' && v.currentCtx && v.currentCtx.tabnode) {
        v.start.buildFrame(v.currentCtx.tabnode, doc);
      }
      var menu = d.getElementById('mainmenu');
      if (menu) menu.style.display = 'none';
      root.console.log('[UI_openfile] geladen: "' + doc.name + '" (' + doc.objects.length + ' Objekte)');
    } catch (e) {
      root.console.error('[UI_openfile] Laden von "' + name + '" fehlgeschlagen:', e);
      root.alert(q(name) + ' konnte nicht geöffnet werden: ' + (e && e.message ? e.message : String(e)));
    }
  }

  // A small note while a handed-over document is on its way and read, so
  // that a large one does not look like nothing happened.
  var opening = 0;
  function note(text) {
    var d = root.document;
    if (!d || typeof d.createElement !== 'function') return;
    var el = d.getElementById('vexa-opening');
    if (text === null) {
      if (el && el.parentNode) el.parentNode.removeChild(el);
      return;
    }
    if (!d.body) return;
    if (!el) {
      el = d.createElement('div');
      el.id = 'vexa-opening';
      el.setAttribute('role', 'status');
      el.style.cssText = 'position:fixed;left:12px;bottom:48px;z-index:10001;padding:6px 10px;border-radius:6px;' +
        'background:rgba(0,0,0,0.75);color:#fff;font:13px sans-serif;pointer-events:none';
      d.body.appendChild(el);
    }
    el.textContent = text;
  }
  function mib(n) { return (n / 1048576).toFixed(n < 10485760 ? 1 : 0).replace('.', ','); }
  entry.noteText = function (name, got, size) {
    if (got === null) return q(name) + ' wird geöffnet …';
    return q(name) + ' wird geöffnet … ' + mib(got) + ' von ' + mib(size) + ' MiB';
  };

  function drain() {
    var items = queue.splice(0, queue.length);
    firstQueued = 0;
    items.forEach(function (it) {
      loadLumoText(it.name, it.text);
      done();
    });
  }
  function done() {
    if (opening > 0) opening--;
    if (!opening) note(null);
  }

  function schedule() {
    if (drainTimer) return;
    drainTimer = setInterval(function () {
      if (!queue.length) {
        clearInterval(drainTimer);
        drainTimer = null;
        return;
      }
      if (booted || Date.now() - firstQueued >= bootWait) {
        clearInterval(drainTimer);
        drainTimer = null;
        drain();
      }
    }, 250);
  }

  function enqueue(name, text) {
    if (typeof text !== 'string') return;
    opening++;
    if (!queue.length) firstQueued = Date.now();
    queue.push({ name: name ? String(name) : 'lumo3d.lumo', text: text });
    if (booted) drain();
    else schedule();
  }

  function markBooted() {
    booted = true;
    if (queue.length) drain();
  }

  entry.loadLumoText = loadLumoText;
  entry.enqueue = enqueue;
  entry.markBooted = markBooted;

  // Documents that arrive before the start document loads become it.
  function wrapStart() {
    var v = V();
    if (!v || !v.template || typeof v.template.load !== 'function') return false;
    if (v.template.load._vexaOpenfile) return true;
    if (v.tabs && v.tabs.tab1) {
      markBooted();
      return true;
    }
    var load = v.template.load;
    var wrapped = function (callback) {
      // Entries after the chosen one stay queued and open once booted.
      var chosen = null;
      while (queue.length && !chosen) {
        var item = queue.shift();
        var r = parse(item.name, item.text);
        if (r.doc) chosen = r.doc;
        else root.alert(q(item.name) + ' ist keine gültige LUMO-Datei (keine Objektliste).');
      }
      if (!queue.length) firstQueued = 0;
      if (opening) note(null);
      opening = queue.length;
      if (!chosen) {
        return load.call(v.template, function (start) {
          if (typeof callback === 'function') callback(start);
          markBooted();
        });
      }
      v.template.vexa = chosen;
      try {
        if (typeof callback === 'function') callback(chosen);
      } catch (e) {
        root.console.error('[UI_openfile] Boot-Callback fehlgeschlagen:', e);
      }
      if (typeof U().callIfFunction === 'function') U().callIfFunction('VEXA3D.csg.generateAll', chosen);
      markBooted();
    };
    wrapped._vexaOpenfile = true;
    v.template.load = wrapped;
    return true;
  }
  if (!wrapStart()) {
    var wrapTimer = setInterval(function () {
      if (wrapStart() || Date.now() - started >= bootWait) clearInterval(wrapTimer);
    }, 100);
  }

  // The shell hands a document over by name and size, and serves its text
  // once at an address of the page's own origin: fetched in pieces, with a
  // note of its progress.
  function fetchText(name, url, size) {
    var bytes = new Uint8Array(size);
    var at = 0;
    var shown = -1;
    note(entry.noteText(name, 0, size));
    return root.fetch(url, { cache: 'no-store', credentials: 'omit' }).then(function (response) {
      if (!response.ok) throw new Error('Abruf abgewiesen (' + response.status + ')');
      var reader = response.body.getReader();
      function next() {
        return reader.read().then(function (piece) {
          if (piece.done) return;
          if (at + piece.value.length > size) throw new Error('mehr Bytes als angekündigt');
          bytes.set(piece.value, at);
          at += piece.value.length;
          var step = Math.floor(at / 1048576);
          if (step !== shown) {
            shown = step;
            note(entry.noteText(name, at, size));
          }
          return next();
        });
      }
      return next();
    }).then(function () {
      if (at !== size) throw new Error('unvollständig: ' + at + ' von ' + size + ' Bytes');
      note(entry.noteText(name, null));
      // The text as the file holds it, a byte-order mark included.
      return new root.TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
    });
  }

  function received(f) {
    if (!f || typeof f !== 'object') return;
    var name = f.name ? String(f.name) : 'lumo3d.lumo';
    if (typeof f.text === 'string') {
      enqueue(name, f.text);
      return;
    }
    if (typeof f.url !== 'string' || typeof f.size !== 'number') return;
    fetchText(name, f.url, f.size).then(function (text) {
      // Shown before the parse starts, which holds the page for a while.
      return new Promise(function (resolve) { root.setTimeout(function () { resolve(text); }, 0); });
    }).then(function (text) { enqueue(name, text); }, function (e) {
      note(null);
      root.console.error('[UI_openfile] "' + name + '" nicht empfangen:', e);
      root.alert(q(name) + ' konnte nicht geöffnet werden: ' + (e && e.message ? e.message : String(e)));
    });
  }
  entry.received = received;

  if (W.event && typeof W.event.listen === 'function') {
    W.event.listen('vexa:open-file', function (e) { received(e && e.payload); });
  }

  function take() {
    W.core.invoke('vexa_take_opened_file', {}).then(received, function () {});
  }

  if (!android) {
    take();
    var poll = setInterval(function () {
      if (Date.now() - started >= 30000) {
        clearInterval(poll);
        return;
      }
      take();
    }, 250);
  } else {
    // Android hands one file at a time, read in pieces from its cache copy.
    var firstTake = true;
    var readChunks = function (f) {
      var decoder = new TextDecoder('utf-8');
      var text = '';
      function next(offset) {
        if (offset >= f.size) return Promise.resolve();
        return W.core.invoke('vexa_read_file_chunk', { path: f.path, offset: offset, len: 786432 }).then(function (b64) {
          if (!b64) return;
          var raw = atob(b64);
          var bytes = new Uint8Array(raw.length);
          for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
          text += decoder.decode(bytes, { stream: true });
          return next(offset + bytes.length);
        });
      }
      return next(0).then(function () { return text + decoder.decode(); });
    };
    var androidTake = function () {
      W.core.invoke('vexa_android_take_opened_file', {}).then(function (f) {
        if (!f || !f.pending) return;
        var ask = firstTake ? Promise.resolve(true) : Promise.resolve().then(function () {
          return root.confirm('Aktuelles Dokument schließen und ' + q(f.name) + ' öffnen?');
        }).catch(function () { return true; });
        firstTake = false;
        return ask.then(function (yes) {
          if (!yes) return;
          return readChunks(f).then(function (text) { enqueue(f.name, text); }, function (e) {
            root.console.error('[UI_openfile] Android-Datei nicht lesbar:', e);
          });
        });
      }, function () {});
    };
    var again = function () {
      androidTake();
      setTimeout(androidTake, 800);
    };
    androidTake();
    root.document.addEventListener('visibilitychange', function () { if (!root.document.hidden) again(); });
    root.addEventListener('focus', again);
    root.addEventListener('pageshow', again);
  }

  entry.status = 'active';
})(window);
