/* The built-in back end of VEXA3D.async: generate, generateAll,
   generateCAGs and generateStlBuffers on the evaluator worker (or on the
   page's thread when no worker can start), the immediate retry on a fresh
   worker, the completion waves at falling resolutions, and what becomes of a
   built solid (mesh, STL or 3MF download). Also VEXA3D.csg.generateAll. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var A = V.async = V.async || {};
  var U = V.utils = V.utils || {};
  var H = A._host;
  var Q = A.viewQueue;
  var log = root.console;
  var hasOwn = Object.prototype.hasOwnProperty;

  var W = A._wave = {
    WAVE_MS: 2000,
    RESOLUTIONS: [32, 24, 16],
    retry: new Map(),
    timer: null
  };

  var AIMS = { threem: true, stl: true, '3mf': true };

  function isViewAim(aim) {
    return aim === undefined || aim === null || aim === '' || aim === 'threem';
  }

  function isDownloadAim(aim) {
    return typeof aim === 'string' && aim.indexOf('download!') === 0;
  }

  function messageOf(e) {
    if (e && typeof e.message === 'string' && e.message) return e.message;
    return String(e);
  }

  function objectsOf(file) {
    return file && Array.isArray(file.objects) ? file.objects : [];
  }

  function findObject(file, vid) {
    var list = objectsOf(file);
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].vid === vid) return list[i];
    return null;
  }

  function currentTabFile() {
    if (!V.tabs) return undefined;
    var tabid = (V.currentCtx && V.currentCtx.tabid) || 'tab1';
    var tab = hasOwn.call(V.tabs, tabid) ? V.tabs[tabid] : null;
    return tab ? tab.file : null;
  }

  // Bumped whenever the open document is another one (New, Open, entering an
  // embedded design) and whenever the whole view is rebuilt: a view reply
  // for an older token is dropped.
  var token = { value: 0, file: undefined };
  A.documentToken = function () {
    var f = currentTabFile();
    if (f !== token.file) {
      token.file = f;
      token.value += 1;
    }
    return token.value;
  };
  function newDocumentToken() {
    token.file = currentTabFile();
    token.value += 1;
  }

  function accepted(vid, aim) {
    if (!isViewAim(aim)) return true;
    if (vid === '_all_') return true;
    if (!V.tabs) return true;
    return !!findObject(currentTabFile(), vid);
  }

  function hiddenIn(file, vid) {
    var o = findObject(file, vid);
    return !!o && o.visible === false;
  }

  function solve(file) {
    var solved = V.parameter && V.parameter.solveAllObjects ? V.parameter.solveAllObjects(file) : U.cp(file);
    return U.resolveDropdowns ? U.resolveDropdowns(solved) : solved;
  }

  A.colorAlpha = function (color) {
    if (typeof color !== 'string') return 1;
    var hex = color.charAt(0) === '#' ? color.slice(1) : color;
    if (hex.length === 3) hex = hex.charAt(0) + hex.charAt(0) + hex.charAt(1) + hex.charAt(1) + hex.charAt(2) + hex.charAt(2);
    if (hex.length === 6) hex += 'ff';
    // Anything that is not eight hex digits counts as white: a malformed
    // colour must not give an opacity of NaN.
    if (!/^[0-9a-fA-F]{8}$/.test(hex)) return 1;
    return parseInt(hex.slice(6), 16) / 255;
  };

  A.downloadName = function (file, vid) {
    var o = vid === '_all_' ? null : findObject(file, vid);
    var name = o && o.name ? o.name : (file && file.name ? file.name : 'model');
    return String(name).replace(/\//g, '_');
  };

  A.offerDownload = function (data, filename, type) {
    var d = root.document;
    if (!d || !root.URL || !root.URL.createObjectURL) throw new Error('Download nicht moeglich: keine Seite');
    var blob = data instanceof root.Blob && (!type || data.type === type) ? data : new root.Blob([data], { type: type || 'application/octet-stream' });
    var url = root.URL.createObjectURL(blob);
    var a = d.createElement('a');
    a.href = url;
    a.download = filename;
    a.style.display = 'none';
    (d.body || d.documentElement).appendChild(a);
    a.click();
    root.setTimeout(function () {
      if (a.parentNode) a.parentNode.removeChild(a);
      root.URL.revokeObjectURL(url);
    }, 100);
  };

  // The status line of the exports under way, from the click until each
  // one's file is offered or it has failed for good.
  var exporting = { stl: 0, '3mf': 0 };
  function exportLabel(aim) { return aim === 'stl' ? 'STL' : '3MF'; }
  function exportStarted(aim) {
    exporting[aim] += 1;
    A.showProgress(exportLabel(aim), 0, exporting[aim]);
  }
  function exportEnded(aim) {
    if (!exporting[aim]) return;
    exporting[aim] -= 1;
    if (exporting[aim]) A.showProgress(exportLabel(aim), 0, exporting[aim]);
    else A.showProgress(exportLabel(aim), 1, 1);
  }

  function tellUser(text) {
    if (typeof root.alert === 'function') root.alert(text);
  }

  function setErrorState(vid, message) {
    if (V.threem && typeof V.threem.setErrorState === 'function') V.threem.setErrorState(vid, message);
  }

  function stlFailed(e) {
    log.error('STL Download Error:', e);
    tellUser('STL-Export fehlgeschlagen: ' + messageOf(e));
  }

  function deliverStl(solved, vid, csg, filename) {
    exportEnded('stl');
    try {
      A.offerDownload(csg.toStlBinary(), filename + '.stl', 'application/octet-stream');
    } catch (e) {
      stlFailed(e);
    }
  }

  function deliver3mf(solved, csg) {
    var name = solved && solved.name ? solved.name : 'model';
    exportEnded('3mf');
    return Promise.resolve().then(function () {
      var writer = V['3mf'];
      if (!writer || typeof writer.exportCSG !== 'function') throw new Error('3MF-Writer nicht verfuegbar');
      return writer.exportCSG(csg, { unit: 'millimeter', name: name });
    }).then(function (pkg) {
      A.offerDownload(pkg, name + '.3mf', 'model/3mf');
    }).catch(function (e) {
      log.error('3MF Download Error:', e);
      tellUser('3MF-Export fehlgeschlagen: ' + messageOf(e));
    });
  }

  function hasOwnPolygonColor(csg) {
    var polys = csg && csg.polygons ? csg.polygons : [];
    for (var i = 0; i < polys.length; i++) if (polys[i].shared && polys[i].shared.color) return true;
    return false;
  }

  function objectColor(o) {
    if (!o || o.color === undefined || o.color === null) return undefined;
    return typeof o.color === 'object' ? o.color.color : o.color;
  }

  function showView(solved, vid, csg) {
    try {
      var pair = root.THREE.CSG.fromCSG(csg);
      if (vid === '_all_') {
        var preview = V.panel && V.panel.preview;
        pair.colorMesh.userData.previewColor = (preview && preview.mostImportantColor) || '#3498db';
        V.threem.addCSGObject('_preview_', pair, 1);
        return;
      }
      var opacity = A.colorAlpha(objectColor(findObject(solved, vid)));
      if (opacity === 0 && hasOwnPolygonColor(csg)) opacity = 1;
      V.threem.addCSGObject(vid, pair, opacity);
    } catch (e) {
      log.error('Three.js Conversion Error (' + vid + '):', e);
      setErrorState(vid, messageOf(e));
    }
  }

  function buildHere(solved, vid, resolution) {
    return V.csgFromCAG(V.csgOps(solved, vid, resolution));
  }

  // One request on the page's thread (no worker).
  function buildSync(req) {
    var csg;
    try {
      csg = buildHere(req.file, req.vid, req.resolution);
    } catch (e) {
      log.error('CSG Error (sync):', e);
      setErrorState(req.vid, messageOf(e));
      if (!isViewAim(req.aim)) exportEnded(req.aim);
      if (req.aim === 'stl') tellUser('STL-Export fehlgeschlagen: ' + messageOf(e));
      if (req.aim === '3mf') tellUser('3MF-Export fehlgeschlagen: ' + messageOf(e));
      return;
    }
    if (req.aim === 'stl') deliverStl(req.file, req.vid, csg, A.downloadName(req.file, req.vid));
    else if (req.aim === '3mf') deliver3mf(req.file, csg);
    else showView(req.file, req.vid, csg);
  }

  // The whole-design view belongs to the preview that asked for it.
  function previewOwns(file) {
    var pv = V.panel && V.panel.preview;
    return !pv || typeof pv.ownsFile !== 'function' || pv.ownsFile(file);
  }

  // A view asked for before another document came or before the view queue
  // was cleared (a new back end took over) is no longer wanted.
  function stale(req) {
    return isViewAim(req.aim) && (req.token !== A.documentToken() || req.cleared !== Q._cleared);
  }

  // A view posted to the worker is answered, at the latest by its time-out:
  // the view queue waits for it.
  Q.holdWhile(function (vid) {
    var held = false;
    H.state.replies.forEach(function (entry) {
      if (entry.vid === vid && isViewAim(entry.aim)) held = true;
    });
    return held;
  });

  function finalFailure(req, message) {
    if (!isViewAim(req.aim)) exportEnded(req.aim);
    log.error('CSG Worker Error (' + req.vid + '):', message);
    setErrorState(req.vid, message);
    if (req.aim === 'stl') tellUser('STL-Export fehlgeschlagen: ' + message);
    if (req.aim === '3mf') tellUser('3MF-Export fehlgeschlagen: ' + message);
  }

  function waveResolution(attempt) {
    return W.RESOLUTIONS[Math.min(attempt - 2, 2)];
  }

  function runWave() {
    W.timer = null;
    var entries = [];
    W.retry.forEach(function (entry, vid) { entries.push([vid, entry]); });
    W.retry.clear();
    H.setHeavy();
    log.info('[VEXA3D.async] Fertigstellungs-Welle fuer ' + entries.length + ' Objekt(e) eingeplant.');
    entries.forEach(function (e) {
      if (e[1].token !== A.documentToken()) return;
      builtinGenerate(e[1].file, e[0], 'threem', waveResolution(e[1].attempt), e[1].attempt);
    });
  }

  function scheduleWave(req) {
    var next = req.attempt + 1;
    W.retry.set(req.vid, { file: req.original, attempt: next, token: req.token });
    log.warn('[VEXA3D.async] ' + req.vid + ' fehlgeschlagen - Fertigstellungs-Welle eingeplant (naechste Aufloesung ' +
      waveResolution(next) + ').');
    if (W.timer === null) W.timer = root.setTimeout(runWave, W.WAVE_MS);
  }

  // final: the request was lost in a way a retry would repeat (time-out).
  function onReply(req, seq, data, final) {
    H.countSolid(data);
    var view = isViewAim(req.aim);
    if (stale(req)) {
      // The queue still holds the object only when it was not cleared since.
      if (req.cleared === Q._cleared) Q.notifyDone(req.vid);
      return;
    }
    if (view) Q.notifyDone(req.vid);
    if (H.state.latest.get(req.vid) !== seq) {
      if (!view) exportEnded(req.aim);
      return;
    }
    if (view && req.vid === '_all_' && !previewOwns(req.original)) return;
    if (!data.error) {
      W.retry.delete(req.vid);
      var csg;
      try {
        csg = root.CSG.fromCompactBinary(data.csgData);
      } catch (e) {
        if (!view) exportEnded(req.aim);
        if (req.aim === 'stl') stlFailed(e);
        else if (req.aim === '3mf') {
          log.error('3MF Download Error:', e);
          tellUser('3MF-Export fehlgeschlagen: ' + messageOf(e));
        } else {
          log.error('Three.js Conversion Error (' + req.vid + '):', e);
          setErrorState(req.vid, messageOf(e));
        }
        return;
      }
      if (req.aim === 'stl') deliverStl(req.file, req.vid, csg, A.downloadName(req.file, req.vid));
      else if (req.aim === '3mf') deliver3mf(req.file, csg);
      else showView(req.file, req.vid, csg);
      return;
    }
    var message = String(data.error);
    if (req.attempt === 0 && !final) {
      H.recycle('error-retry');
      builtinGenerate(req.original, req.vid, req.aim, req.resolution, 1);
      return;
    }
    if (view && req.attempt >= 1 && req.attempt <= 3 && !final) {
      scheduleWave(req);
      return;
    }
    finalFailure(req, message);
  }

  function runJob(req) {
    var view = isViewAim(req.aim);
    if (!accepted(req.vid, req.aim)) {
      if (view) Q.notifyDone(req.vid);
      return;
    }
    if (stale(req)) {
      if (req.cleared === Q._cleared) Q.notifyDone(req.vid);
      return;
    }
    if (!H.ensureWorker()) {
      buildSync(req);
      if (view) Q.notifyDone(req.vid);
      return;
    }
    var seq = H.nextSeq();
    H.state.latest.set(req.vid, seq);
    H.post({ file: req.file, vid: req.vid, aim: req.aim, resolution: req.resolution, seq: seq }, {
      reply: function (data) { onReply(req, seq, data, false); },
      fail: function (text, final) { onReply(req, seq, { vid: req.vid, error: text, seq: seq }, final); }
    }, isViewAim(req.aim) ? H.JOB_TIMEOUT_MS : H.EXPORT_TIMEOUT_MS);
  }

  function builtinGenerate(file, vid, aim, resolution, attempt) {
    var view = isViewAim(aim);
    var download = isDownloadAim(aim);
    if (!view && !download && !hasOwn.call(AIMS, aim)) return;
    if (!accepted(vid, aim) || hiddenIn(file, vid)) {
      if (view) Q.notifyDone(vid);
      return;
    }
    var solved = solve(file);
    var res = resolution || 32;
    if (download) {
      try {
        var csg = buildHere(solved, vid, res);
        A.offerDownload(csg.toStlBinary(), (aim.slice('download!'.length) || 'model') + '.stl', 'application/octet-stream');
      } catch (e) {
        stlFailed(e);
      }
      return;
    }
    var req = {
      original: file, file: solved, vid: vid, aim: aim, resolution: res, attempt: attempt || 0,
      token: view ? A.documentToken() : 0, cleared: Q._cleared
    };
    if (!view && !req.attempt) exportStarted(aim);
    H.addJob(function () { runJob(req); });
  }

  A.generate = function (file, vid, aim, resolution, attempt) {
    builtinGenerate(file, vid, aim, resolution, attempt || 0);
  };

  A.generateAll = function (file, aim, resolution) {
    objectsOf(file).forEach(function (o) {
      if (o && o.visible !== false && o.type !== 'parameter') A.generate(file, o.vid, aim, resolution);
    });
  };

  function outlineOf(cagData) {
    if (!cagData) return null;
    try {
      return root.CAG.fromCompactBinary(cagData);
    } catch (e) {
      return null;
    }
  }

  function outlineHere(solved, vid, resolution) {
    try {
      var cag = V.csgOps(solved, vid, resolution, '2d');
      return cag && Array.isArray(cag.sides) && cag.sides.length > 0 ? cag : null;
    } catch (e) {
      return null;
    }
  }

  A.generateCAGs = function (file, vids, resolution, callback) {
    if (typeof resolution === 'function' && callback === undefined) {
      callback = resolution;
      resolution = 32;
    }
    var answered = false;
    var done = function (list) {
      if (answered) return;
      answered = true;
      if (typeof callback === 'function') callback(list);
    };
    if (!Array.isArray(vids) || vids.length === 0) {
      done([]);
      return;
    }
    var solved = solve(file);
    var res = resolution || 32;
    H.addJob(function () {
      if (!H.ensureWorker()) {
        done(vids.map(function (vid) { return { vid: vid, cag: outlineHere(solved, vid, res) }; }));
        return;
      }
      var seq = H.nextSeq();
      H.post({ op: 'cag-list', file: solved, vids: vids.slice(), resolution: res, seq: seq }, {
        reply: function (data) {
          if (data.error) {
            log.error('CAG Worker Error:', data.error);
            done([]);
            return;
          }
          done((data.results || []).map(function (r) { return { vid: r.vid, cag: outlineOf(r.cagData) }; }));
        },
        fail: function (text) {
          log.error('CAG Worker Error:', text);
          done(vids.map(function (vid) { return { vid: vid, cag: null, error: text }; }));
        }
      });
    });
  };

  function stlBytes(csg) {
    return csg.toStlBinary().arrayBuffer();
  }

  A.generateStlBuffers = function (file, vids, resolution, progress, completion) {
    var finish = typeof completion === 'function' ? completion : function () {};
    if (!Array.isArray(vids) || vids.length === 0) {
      finish([]);
      return;
    }
    var solved = solve(file);
    var res = resolution || 64;
    var total = vids.length;
    var entries = new Array(total);
    var count = 0;
    function record(i, buffer, error) {
      if (entries[i]) return;
      entries[i] = { vid: vids[i], stlBuffer: buffer || null, error: buffer ? null : error };
      count += 1;
      A.showProgress('STL', count, total);
      if (typeof progress === 'function') {
        try {
          progress(vids[i], count, total);
        } catch (e) {
          log.error('[VEXA3D.async] STL progress callback failed:', e);
        }
      }
      if (count === total) finish(entries.slice());
    }
    function fromSolid(i, csg) {
      var bytes;
      try {
        bytes = stlBytes(csg);
      } catch (e) {
        record(i, null, messageOf(e));
        return;
      }
      bytes.then(function (b) { record(i, b, null); }, function (e) { record(i, null, messageOf(e)); });
    }
    vids.forEach(function (vid, i) {
      H.addJob(function () {
        if (!H.ensureWorker()) {
          var csg;
          try {
            csg = buildHere(solved, vid, res);
          } catch (e) {
            record(i, null, messageOf(e));
            return;
          }
          fromSolid(i, csg);
          return;
        }
        var seq = H.nextSeq();
        H.post({ file: solved, vid: vid, aim: 'stl', resolution: res, seq: seq }, {
          reply: function (data) {
            H.countSolid(data);
            if (data.error) {
              record(i, null, String(data.error));
              return;
            }
            var restored;
            try {
              restored = root.CSG.fromCompactBinary(data.csgData);
            } catch (e) {
              record(i, null, messageOf(e));
              return;
            }
            fromSolid(i, restored);
          },
          fail: function (text) { record(i, null, text); }
        }, H.EXPORT_TIMEOUT_MS);
      });
    });
  };

  // A status line while a list of objects is built; gone when all are done.
  A.showProgress = function (label, done, total) {
    var d = root.document;
    if (!d || !d.body || typeof d.createElement !== 'function') return;
    var el = d.getElementById('vexa-progress');
    if (done >= total) {
      if (el && el.parentNode) el.parentNode.removeChild(el);
      return;
    }
    statusBox(d, 'vexa-progress', 'bottom:12px;background:rgba(0,0,0,0.75)').textContent = label + ': ' + done + ' / ' + total;
  };

  // A status box at the bottom left, over the 3D view: the right pane
  // (z-index 10000) would cover it on the right.
  function statusBox(d, id, style) {
    var el = d.getElementById(id);
    if (el) return el;
    el = d.createElement('div');
    el.id = id;
    el.setAttribute('role', 'status');
    el.style.cssText = 'position:fixed;left:12px;z-index:10001;max-width:560px;padding:6px 10px;border-radius:6px;' +
      'color:#fff;font:13px sans-serif;pointer-events:none;' + style;
    d.body.appendChild(el);
    return el;
  }

  // A line that tells what happened (a fallback, a warning), above the
  // progress line; the newest stays for a while, then goes.
  A.NOTICE_MS = 12000;
  var noticeTimer = null;
  A.showNotice = function (text) {
    var d = root.document;
    if (!d || !d.body || typeof d.createElement !== 'function') return;
    var el = statusBox(d, 'vexa-notice', 'bottom:48px;background:rgba(150,40,30,0.9)');
    el.textContent = String(text);
    root.clearTimeout(noticeTimer);
    noticeTimer = root.setTimeout(function () { if (el.parentNode) el.parentNode.removeChild(el); }, A.NOTICE_MS);
  };

  // Retries and waves go through this back end's own generate even after a
  // bridge has replaced VEXA3D.async.generate.
  A._builtinGenerate = builtinGenerate;

  V.csg = V.csg || {};
  V.csg.generateAll = function (file) {
    if (V.threem && typeof V.threem.clear === 'function') V.threem.clear();
    Q.clear();
    newDocumentToken();
    objectsOf(file).forEach(function (o) {
      if (o && o.visible !== false && o.type !== 'parameter') A.requestView(file, o.vid, 32);
    });
    if (V.threem && typeof V.threem.scheduleAutoFit === 'function') V.threem.scheduleAutoFit();
    if (V.editor2d && typeof V.editor2d.refresh === 'function') V.editor2d.refresh(file);
  };
})(typeof self !== 'undefined' ? self : this);
