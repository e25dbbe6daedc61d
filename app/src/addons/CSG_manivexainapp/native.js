/* The native back end: every build goes to the engine tool through the
   shell command `manivexa_run`, one tool process per request. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var M = V.manivexa = V.manivexa || {};
  var N = M.native = M.native || {};
  var TAG = '[CSG_manivexainapp] ';

  // A document of hundreds of objects must not start hundreds of tool
  // processes at once: a few run, the rest wait their turn in order.
  N.MAX_RUNS = 4;
  N.SUPERSEDED = { superseded: true };
  // A run that has not answered long after it could need to (the tool's
  // own limit is 300 s) gives its slot to the next request and counts as
  // failed; a view build can then fall back at once. The tool itself ends
  // at the shell's limit.
  N.VIEW_LIMIT_MS = 60000;
  N.RUN_LIMIT_MS = 330000;

  var running = 0;
  var waiting = [];

  function bridge() {
    var w = root.__WEMBRA__;
    return w && w.core && typeof w.core.invoke === 'function' ? w.core : null;
  }

  N.parseReply = function (answer) {
    var reply = typeof answer === 'string' ? JSON.parse(answer) : answer;
    if (!reply || typeof reply !== 'object' || Array.isArray(reply)) throw new Error('unlesbare Antwort von manivexa-cli');
    return reply;
  };

  function pump() {
    while (running < N.MAX_RUNS && waiting.length) {
      var job = waiting.shift();
      if (job.wanted && !job.wanted()) {
        job.resolve(N.SUPERSEDED);
        continue;
      }
      running++;
      start(job);
    }
  }

  N.noAnswer = function (ms) {
    var e = new Error(M.results.say('messages.engineNoAnswer', 'keine Antwort nach {seconds} s', { seconds: Math.round(ms / 1000) }));
    e.noAnswer = true;
    return e;
  };

  function start(job) {
    var settled = false;
    var limit = job.limit > 0 ? job.limit : N.RUN_LIMIT_MS;
    var timer = root.setTimeout(function () { settle(job.reject, N.noAnswer(limit)); }, limit);
    // The first of answer and time limit counts; a late answer is dropped.
    function settle(fn, value) {
      if (settled) return;
      settled = true;
      root.clearTimeout(timer);
      running--;
      pump();
      fn(value);
    }
    Promise.resolve().then(function () {
      var core = bridge();
      if (!core) throw new Error('Shell-Bridge nicht verfuegbar');
      return core.invoke('manivexa_run', { op: job.op, payloadJson: JSON.stringify(job.request) });
    }).then(N.parseReply).then(function (reply) {
      settle(job.resolve, reply);
    }, function (err) {
      settle(job.reject, err);
    });
  }

  // One engine request. `wanted` is asked when the request's turn comes: a
  // request nobody waits for any more resolves as SUPERSEDED unsent.
  // `limit`: ms until the run counts as failed (RUN_LIMIT_MS when absent).
  N.run = function (op, request, wanted, limit) {
    return new Promise(function (resolve, reject) {
      waiting.push({ op: op, request: request, wanted: wanted, limit: limit, resolve: resolve, reject: reject });
      pump();
    });
  };

  N.stats = function () {
    return { running: running, waiting: waiting.length };
  };

  function errorText(err) {
    if (err && typeof err === 'object' && typeof err.message === 'string') return err.message;
    return String(err);
  }
  N.errorText = errorText;

  // A mesh reply without its buffers is unreadable, not empty: decoding it fails.
  function hasMesh(reply) {
    return !!reply && reply.empty !== true && Number(reply.numTri) > 0;
  }

  // Hands a view mesh record (or an empty one, which removes the object's
  // mesh) to the 3D view.
  var show = N.show = function (vid, record, object) {
    var view = V.threem;
    if (!view || typeof view.addCSGObject !== 'function') {
      if (root.console) root.console.warn(TAG + 'VEXA3D.threem.addCSGObject nicht verfuegbar');
      return;
    }
    if (vid === '_all_') {
      if (record.colorMesh) {
        var preview = V.panel && V.panel.preview;
        record.colorMesh.userData.previewColor = (preview && preview.mostImportantColor) || '#3498db';
      }
      view.addCSGObject('_preview_', record, 1);
      return;
    }
    var opacity = M.results.colorOf(object).opacity;
    if (opacity === 0 && record.colorMesh && record.colorMesh.geometry.getAttribute('color')) opacity = 1;
    view.addCSGObject(vid, record, opacity);
  };

  // [vid, name, colour] of every object a whole-document 3MF holds.
  var parts = N.parts = function (doc) {
    return (doc && Array.isArray(doc.objects) ? doc.objects : []).filter(function (o) {
      return o && o.visible !== false && o.type !== 'parameter' && typeof o.vid === 'string' && o.vid !== '';
    }).map(function (o) {
      var color = o.color && typeof o.color === 'object' && typeof o.color.color === 'string' ? o.color.color : '';
      return [o.vid, o.name || o.vid, color];
    });
  };

  // The three replacements of the scheduler's back-end functions; `kept`
  // holds the functions they replace, `isReady` tells whether to use the
  // engine at all.
  N.createBackEnd = function (kept, isReady) {
    var R = M.results;

    function stl(job) {
      var prepared = job.prepared;
      var vid = job.vid;
      // The tool runs off the page's thread; the status line shows meanwhile.
      var progress = R.exportProgress('STL');
      N.run('build', { jsonStr: prepared.text, vid: vid, segments: job.segments, wantColors: false }).then(function (reply) {
        progress.done();
        if (!hasMesh(reply)) return;
        var mesh = R.meshFromReply(reply);
        R.offerDownload(R.stlBinary(mesh), R.downloadName(prepared.doc, vid) + '.stl', 'application/sla');
      }).catch(function (e) {
        progress.done();
        if (root.console) root.console.error(TAG + 'native stl error:', e);
        R.tellFallback(null, R.downloadName(prepared.doc, vid) + '.stl', errorText(e));
        try {
          job.kept();
        } catch (e2) {
          if (root.console) root.console.error(TAG + 'native stl error:', e2);
        }
      });
      return undefined;
    }

    function threemf(job) {
      var doc = job.doc;
      var vid = job.vid;
      var prepared = job.prepared;
      var multi = vid === '_all_';
      var list = multi ? parts(doc) : null;
      if (multi && !list.length) return job.kept();
      var request = multi
        ? N.run('multi_xml', { partsJson: prepared.text, parts: list })
        : N.run('build_xml', { jsonStr: prepared.text, vid: vid, segments: job.segments, name: R.documentName(doc) });
      var fileName = (multi ? R.fileBase(R.documentName(doc)) : R.downloadName(prepared.doc, vid)) + '.3mf';
      var progress = R.exportProgress('3MF');
      request.then(function (reply) {
        if (typeof reply.xml !== 'string' || reply.xml === '') throw new Error('leeres 3MF-XML');
        return V['3mf'].packModel(reply.xml);
      }).then(function (blob) {
        progress.done();
        R.offerDownload(blob, fileName, 'model/3mf');
      }).catch(function (e) {
        progress.done();
        if (root.console) root.console.error(TAG + (multi ? 'native 3mf multi error:' : 'native 3mf error:'), e);
      });
      return undefined;
    }

    function view(job) {
      var vid = job.vid;
      var prepared = job.prepared;
      var current = job.current;
      N.run('build', { jsonStr: prepared.text, vid: vid, segments: job.segments, wantColors: job.wantColors }, current, N.VIEW_LIMIT_MS)
        .then(function (reply) {
          if (reply === N.SUPERSEDED || !current()) return;
          if (!job.showable()) {
            R.notifyDone(vid);
            return;
          }
          var shown = R.findObject(prepared.doc, vid) || job.object;
          show(vid, hasMesh(reply) ? R.viewMeshRecord(R.meshFromReply(reply), shown) : {}, shown);
          R.clearFallback(vid);
          R.notifyDone(vid);
        })
        .catch(function (e) {
          if (root.console) root.console.error(TAG + 'native build error:', e);
          if (!current()) return;
          var named = R.findObject(prepared.doc, vid) || job.object;
          R.tellFallback(vid === '_all_' ? null : vid, (named && named.name) || vid, errorText(e));
          // The kept function releases the queue itself when it ends.
          try {
            job.kept();
          } catch (e2) {
            if (root.console) root.console.error(TAG + 'native build error:', e2);
            R.notifyDone(vid);
          }
        });
      return undefined;
    }

    function cags(prepared, vids, segments, done) {
      Promise.all(vids.map(function (vid) {
        return N.run('cross_section', { jsonStr: prepared.text, vid: vid, segments: segments }).then(function (reply) {
          var cag = reply.empty !== true && Array.isArray(reply.rings) ? R.cagFromRings(reply.rings) : null;
          return { vid: vid, cag: cag };
        }).catch(function (e) {
          if (root.console) root.console.error(TAG + 'generateCAGs(' + vid + ') error:', e);
          return { vid: vid, cag: null };
        });
      })).then(done);
    }

    function stlBuffers(prepared, vids, segments, progress, finish) {
      var count = 0;
      Promise.all(vids.map(function (vid) {
        return N.run('build', { jsonStr: prepared.text, vid: vid, segments: segments, wantColors: false }).then(function (reply) {
          if (!hasMesh(reply)) return { vid: vid, stlBuffer: null, error: 'empty' };
          return { vid: vid, stlBuffer: R.stlBinary(R.meshFromReply(reply)), error: null };
        }).catch(function (e) {
          // The tool's own message reaches the user, not a bare "empty".
          if (root.console) root.console.error(TAG + 'native stl error:', e);
          return { vid: vid, stlBuffer: null, error: errorText(e) };
        }).then(function (entry) {
          count++;
          R.tellProgress(progress, vid, count, vids.length);
          return entry;
        });
      })).then(finish);
    }

    return R.backEnd(kept, isReady, { stl: stl, threemf: threemf, view: view, cags: cags, stlBuffers: stlBuffers });
  };
})(typeof self !== 'undefined' ? self : this);
