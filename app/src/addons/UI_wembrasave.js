/* UI_wembrasave: in the shell, downloads become a native save dialog and a
   file write, and file pickers a native open dialog. A save never ends
   without the data: the last resort is the browser's own download. */
(function (root) {
  'use strict';
  var cfg = {
    chunkBytes: 262144,
    timeoutMs: 20000,
    retries: 1,
    dialogTimeoutMs: 180000,
    fallbackTimeoutMs: 30000,
    copyTimeoutMs: 120000
  };
  var entry = root.VEXA3D.addons.register('UI_wembrasave', '1.1.0', { _writeCfg: cfg });
  var W = root.__WEMBRA__;
  if (!W) {
    entry.status = 'inactive';
    return;
  }
  var ua = root.navigator.userAgent;
  var android = /Android/i.test(ua);
  var mobile = /Android|iPhone|iPad|iPod/i.test(ua);

  function withTimeout(promise, ms, label) {
    return new Promise(function (resolve, reject) {
      var t = setTimeout(function () { reject(new Error(label + ': Timeout nach ' + ms + 'ms')); }, ms);
      Promise.resolve(promise).then(function (v) { clearTimeout(t); resolve(v); },
        function (e) { clearTimeout(t); reject(e); });
    });
  }
  function message(e) {
    if (e === null || e === undefined) return String(e);
    if (typeof e === 'string') return e;
    return e.message !== undefined ? String(e.message) : String(e);
  }

  // Every in-memory address the page makes, with its data.
  var blobs = new Map();
  var createURL = URL.createObjectURL.bind(URL);
  var revokeURL = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = function (obj) {
    var url = createURL(obj);
    if (obj instanceof Blob) blobs.set(url, obj);
    return url;
  };
  URL.revokeObjectURL = function (url) {
    blobs.delete(url);
    return revokeURL(url);
  };

  function browserDownload(blob, name) {
    var d = root.document;
    var url = createURL(blob);
    var a = d.createElement('a');
    a.href = url;
    a.download = name;
    a._vexaWembraSavePassthrough = true;
    a.style.display = 'none';
    (d.body || d.documentElement).appendChild(a);
    a.click();
    setTimeout(function () { a.remove(); revokeURL(url); }, 100);
  }

  function cacheTempPath() {
    if (!W.core || !W.core.invoke) return Promise.reject(new Error('Wembra core.invoke fehlt'));
    if (!W.path || !W.path.cacheDir) return Promise.reject(new Error('Wembra path-API fehlt'));
    return withTimeout(W.path.cacheDir(), cfg.timeoutMs, 'path.cacheDir').then(function (dir) {
      if (!dir) throw new Error('cacheDir() leer');
      dir = String(dir);
      var rnd = Math.random().toString(36).slice(2, 8);
      while (rnd.length < 6) rnd += '0';
      return dir + (dir.slice(-1) === '/' ? '' : '/') + 'lumo3d-export-' + Date.now() + '-' + rnd + '.tmp';
    });
  }

  function chunkBase64(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 32768) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)));
    }
    return btoa(parts.join(''));
  }

  // Android: the bytes go through a temporary file in the cache folder.
  function androidWrite(bytes, dest) {
    return cacheTempPath().then(function (tmp) {
      var invoke = W.core.invoke;
      function writeFrom(offset) {
        if (offset >= bytes.length) return Promise.resolve();
        var end = Math.min(offset + cfg.chunkBytes, bytes.length);
        var args = { path: tmp, offset: offset, dataB64: chunkBase64(bytes.subarray(offset, end)) };
        var label = 'Chunk ab Byte ' + offset;
        function attempt(n) {
          return withTimeout(invoke('vexa_export_write_chunk', args), cfg.timeoutMs, label).catch(function (e) {
            if (n >= cfg.retries) throw e;
            root.console.warn('UI_wembrasave: Chunk ab Byte ' + offset + ' fehlgeschlagen (' + message(e) + '), Versuch ' + (n + 2) + '...');
            return attempt(n + 1);
          });
        }
        return attempt(0).then(function (answer) {
          var next = typeof answer === 'number' && answer > offset ? Math.min(answer, end) : end;
          return writeFrom(next);
        });
      }
      return writeFrom(0).then(function () {
        return withTimeout(invoke('android_copy_file_to_uri', { src: tmp, dest: dest }), cfg.copyTimeoutMs, 'android_copy_file_to_uri');
      }).then(function (n) {
        if (typeof n === 'number' && n !== bytes.length) {
          throw new Error('Copy unvollständig: ' + n + ' von ' + bytes.length + ' Bytes');
        }
      }).finally(function () {
        return withTimeout(invoke('vexa_export_remove', { path: tmp }), cfg.timeoutMs, 'Temp-Datei entfernen').catch(function () {});
      });
    });
  }

  function save(blob, downloadName) {
    var name = String(downloadName || 'lumo3d').replace(/\//g, '_') || 'lumo3d';
    var m = /\.([A-Za-z0-9]+)$/.exec(name);
    var ext = m ? m[1].toLowerCase() : '';
    var errors = {};
    return blob.arrayBuffer().then(function (buf) {
      var bytes = new Uint8Array(buf);
      var step = Promise.resolve(null);
      if (W.dialog && typeof W.dialog.save === 'function') {
        var options = { defaultPath: name };
        if (ext) options.filters = [{ name: ext.toUpperCase() + '-Datei', extensions: [ext] }];
        step = withTimeout(W.dialog.save(options), cfg.dialogTimeoutMs, 'Speichern-Dialog').then(function (path) {
          if (path === null || path === undefined) return 'cancelled';
          return { path: path };
        }, function (e) {
          if (/cancel|abgebrochen/i.test(message(e))) return 'cancelled';
          errors.dialog = message(e);
          return null;
        });
      }
      return step.then(function (chosen) {
        if (chosen === 'cancelled') return;
        var direct = Promise.resolve(false);
        if (chosen && chosen.path) {
          var path = chosen.path;
          if (ext && typeof path === 'string' && path.indexOf('content://') !== 0 &&
              !path.toLowerCase().endsWith('.' + ext)) {
            path += '.' + ext;
          }
          var write = android ? androidWrite(bytes, path)
            : (W.fs && W.fs.writeFile ? W.fs.writeFile(path, bytes) : Promise.reject(new Error('Wembra fs-API fehlt')));
          direct = Promise.resolve(write).then(function () { return true; }, function (e) {
            errors.target = message(e);
            return false;
          });
        }
        return direct.then(function (done) {
          if (done) return;
          var base = W.path && W.path.BaseDirectory && W.path.BaseDirectory.Download;
          var fallback = W.fs && W.fs.writeFile && base
            ? withTimeout(W.fs.writeFile(name, bytes, { baseDir: base }), cfg.fallbackTimeoutMs, 'Download-Ordner writeFile').then(function (saved) {
              // A name already there is kept: the shell answers the
              // numbered name the new file got.
              var text = 'Gespeichert im app-internen Download-Ordner: ' + (typeof saved === 'string' && saved ? saved : name);
              if (errors.target) text += '\n(Direkter Speicherversuch fehlgeschlagen: ' + errors.target + ')';
              root.alert(text);
              return true;
            }, function (e) { errors.download = message(e); return false; })
            : Promise.resolve(false);
          return fallback.then(function (saved) {
            if (saved) return;
            var lines = ['Speichern von "' + name + '" fehlgeschlagen'];
            if (errors.dialog) lines.push('Dialog: ' + errors.dialog);
            if (errors.target) lines.push('Zielspeicher: ' + errors.target);
            if (errors.download) lines.push('Download-Ordner: ' + errors.download);
            lines.push('Die Datei wurde nicht (vollstaendig) geschrieben.');
            root.alert(lines.join('\n'));
            browserDownload(blob, name);
          });
        });
      });
    }, function () {
      browserDownload(blob, name);
    });
  }

  function interceptedBlob(a) {
    if (!a || a._vexaWembraSavePassthrough) return null;
    var dl = a.getAttribute && a.getAttribute('download');
    if (!dl) return null;
    return blobs.get(a.href) || null;
  }

  // Programmatic clicks and clicks on links, before any other handler.
  var click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    var blob = interceptedBlob(this);
    if (!blob) return click.call(this);
    save(blob, this.getAttribute('download'));
  };
  root.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a') : null;
    var blob = interceptedBlob(a);
    if (!blob) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    save(blob, a.getAttribute('download'));
  }, true);

  // File pickers.
  function pickerFilter(input) {
    var exts = String(input.accept || '').split(',').map(function (s) { return s.trim().toLowerCase(); })
      .filter(function (s) { return s.charAt(0) === '.' && s.length > 1; });
    if (!exts.length) return [];
    return [{ name: exts.join(', '), extensions: exts.map(function (s) { return s.slice(1); }) }];
  }
  var inputClick = HTMLInputElement.prototype.click;
  function nativePick(input) {
    var useBrowser = function () {
      input._vexaWembraSavePassthrough = true;
      try { inputClick.call(input); } finally { input._vexaWembraSavePassthrough = false; }
    };
    W.dialog.open({ multiple: !!input.multiple, filters: pickerFilter(input) }).then(function (chosen) {
      var paths = chosen === null || chosen === undefined ? [] : (Array.isArray(chosen) ? chosen : [chosen]);
      if (!paths.length) return;
      // The page hears of each file as soon as it is picked, and then of
      // its bytes as they come ("vexa:pick-transfer" on the input), so a
      // large file shows at once instead of when all of it is there.
      var tell = function (detail) {
        try {
          input.dispatchEvent(new CustomEvent('vexa:pick-transfer', { detail: detail }));
        } catch (e) {
          root.console.error(e);
        }
      };
      var names = paths.map(function (p) { return String(p).split(/[\\/]/).pop(); });
      names.forEach(function (name, i) { tell({ index: i, name: name, state: 'start', received: 0, size: null }); });
      return Promise.all(paths.map(function (p, i) {
        var onProgress = function (received, size) {
          tell({ index: i, name: names[i], state: 'progress', received: received, size: size });
        };
        return W.fs.readFile(p, { onProgress: onProgress }).then(function (bytes) {
          var file = new File([bytes], names[i]);
          var U = root.VEXA3D.utils;
          if (U && typeof U.keepPickedBytes === 'function') U.keepPickedBytes(file, bytes);
          tell({ index: i, name: names[i], state: 'done', received: bytes.length, size: bytes.length });
          return file;
        }, function (e) {
          tell({ index: i, name: names[i], state: 'failed' });
          throw e;
        });
      })).then(function (files) {
        var dt = new DataTransfer();
        files.forEach(function (f) { dt.items.add(f); });
        input.files = dt.files;
        input.dispatchEvent(new Event('change', { bubbles: true }));
      }, function (e) {
        // Said to the user: a refused file (too large, say) otherwise looks
        // like a click that did nothing.
        root.console.error('UI_wembrasave: gewaehlte Datei(en) nicht lesbar:', e);
        root.alert('Datei nicht geöffnet: ' + String(e));
      });
    }, useBrowser);
  }
  function isFileInput(el) {
    return el && el.tagName === 'INPUT' && String(el.type).toLowerCase() === 'file';
  }
  if (mobile) {
    var widen = function (input) {
      if (String(input.accept || '').indexOf('.') >= 0) input.accept = '*/*';
    };
    HTMLInputElement.prototype.click = function () {
      if (isFileInput(this)) widen(this);
      return inputClick.call(this);
    };
    root.addEventListener('click', function (e) { if (isFileInput(e.target)) widen(e.target); }, true);
  } else if (W.dialog && typeof W.dialog.open === 'function' && W.fs && typeof W.fs.readFile === 'function') {
    HTMLInputElement.prototype.click = function () {
      if (!isFileInput(this)) return inputClick.call(this);
      nativePick(this);
    };
    root.addEventListener('click', function (e) {
      if (!isFileInput(e.target) || e.target._vexaWembraSavePassthrough) return;
      e.preventDefault();
      nativePick(e.target);
    }, true);
  }
  entry.status = 'active';
})(window);
