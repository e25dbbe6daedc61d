/* The evaluator worker and its job queue: one worker per page, built from the
   text of the page's own inline scripts; a first-in-first-out queue whose
   single slot keeps exactly one request at the worker; recycling to give the
   worker's memory back. Requests are matched to replies by sequence number
   only. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var A = V.async = V.async || {};
  var log = root.console;

  var FREE = 'free';
  var RUNNING = 'running';

  // Shared by the back end of this folder and by tests; not for other modules.
  var H = A._host = {
    JOB_LIMIT: 10,
    HEAVY_BYTES: 102400,
    IDLE_MS: 30000,
    // A request that has not been answered by then is taken as hung: view
    // builds sooner, exports (finer and often of the whole design) later.
    JOB_TIMEOUT_MS: 120000,
    EXPORT_TIMEOUT_MS: 600000,
    REQUIRED_SCRIPTS: ['csg-1', 'csg-2-formats', 'vexa-csg', 'parameter', 'stl-parser'],
    WORKER_SCRIPTS: ['csg-1', 'csg-2-formats', 'stl-parser', 'vexa-utils', 'polygon-clipping', 'svgpath', 'clipper-lib', 'opentype',
      'engrave', 'vexa-csg', 'parameter']
  };

  var S = H.state = {
    worker: null,
    url: null,
    // No worker can ever start on this page (no support, no script texts).
    blocked: false,
    seq: 0,
    latest: new Map(),
    outstanding: new Set(),
    // seq -> {reply(data), fail(text, final), timer}
    replies: new Map(),
    jobs: [],
    slot: FREE,
    waitSeq: 0,
    jobCount: 0,
    heavy: false,
    idleTimer: null
  };

  function defer(fn) {
    root.setTimeout(fn, 0);
  }

  function clearIdle() {
    if (S.idleTimer !== null) {
      root.clearTimeout(S.idleTimer);
      S.idleTimer = null;
    }
  }

  H.slotState = function () {
    return S.slot === FREE || S.slot === RUNNING ? S.slot : 'waiting';
  };

  H.addJob = function (job) {
    S.jobs.push(job);
    H.pump();
  };

  H.pump = function () {
    if (S.slot !== FREE || S.jobs.length === 0) return;
    if (S.worker && (S.heavy || S.jobCount >= H.JOB_LIMIT)) H.recycle(S.heavy ? 'heavy-job' : 'periodic');
    var job = S.jobs.shift();
    S.slot = RUNNING;
    try {
      job();
    } catch (e) {
      log.error('[VEXA3D.async] Queued job failed:', e);
      S.slot = FREE;
      defer(H.pump);
      return;
    }
    if (S.slot === RUNNING) {
      S.slot = FREE;
      defer(H.pump);
    }
  };

  H.nextSeq = function () {
    S.seq += 1;
    return S.seq;
  };

  // Posts one request to the current worker. The handler's reply gets the
  // reply's data; its fail gets a text when the request is lost (crash,
  // time-out, recycling) or cannot be posted. Returns false without a worker.
  H.post = function (message, handler, timeoutMs) {
    var limit = timeoutMs || H.JOB_TIMEOUT_MS;
    var worker = S.worker;
    if (!worker) return false;
    var seq = message.seq;
    var entry = { reply: handler.reply, fail: handler.fail, timer: null, vid: message.vid, aim: message.aim };
    S.replies.set(seq, entry);
    S.outstanding.add(seq);
    clearIdle();
    if (S.slot === RUNNING) {
      S.slot = seq;
      S.waitSeq = seq;
    }
    entry.timer = root.setTimeout(function () {
      if (!S.replies.has(seq)) return;
      log.error('[VEXA3D.async] CSG Worker antwortet nicht (Auftrag ' + seq + ', ' + Math.round(limit / 1000) + ' s).');
      H.recycle('timeout', H.TIMEOUT_TEXT, true);
    }, limit);
    try {
      worker.postMessage(message);
    } catch (e) {
      S.replies.delete(seq);
      root.clearTimeout(entry.timer);
      H.answered(seq);
      entry.fail(e && e.message ? e.message : String(e), true);
    }
    return true;
  };

  H.TIMEOUT_TEXT = 'CSG Worker antwortet nicht (Zeitlimit ueberschritten)';

  H.answered = function (seq) {
    S.outstanding.delete(seq);
    if (S.slot === seq) {
      S.slot = FREE;
      S.waitSeq = 0;
      defer(H.pump);
    }
    if (S.outstanding.size === 0) {
      clearIdle();
      S.idleTimer = root.setTimeout(function () {
        S.idleTimer = null;
        if (S.worker) H.recycle('idle');
      }, H.IDLE_MS);
    }
  };

  // Counts a reply that carries a solid and flags the next job for a fresh
  // worker when the solid was large.
  H.countSolid = function (data) {
    if (!data || !data.csgData) return;
    S.jobCount += 1;
    var bytes = 0;
    var c = data.csgData;
    Object.keys(c).forEach(function (k) {
      var v = c[k];
      if (v && typeof v === 'object' && ArrayBuffer.isView(v)) bytes += v.byteLength;
    });
    if (bytes >= H.HEAVY_BYTES) S.heavy = true;
  };

  H.setHeavy = function () {
    S.heavy = true;
  };

  // Every request still at the worker is lost by recycling: each one's fail
  // gets failText (final: no retry of it).
  H.recycle = function (reason, failText, final) {
    clearIdle();
    var lost = [];
    S.replies.forEach(function (entry) {
      root.clearTimeout(entry.timer);
      lost.push(entry);
    });
    S.replies.clear();
    S.outstanding.clear();
    S.jobCount = 0;
    S.heavy = false;
    if (S.slot !== FREE) {
      S.slot = FREE;
      S.waitSeq = 0;
      defer(H.pump);
    }
    if (S.worker) {
      var w = S.worker;
      S.worker = null;
      try { w.terminate(); } catch (e) { /* already gone */ }
      if (S.url && root.URL && root.URL.revokeObjectURL) root.URL.revokeObjectURL(S.url);
      S.url = null;
      log.info('[VEXA3D.async] CSG Worker recycelt (' + reason + ') - Speicher freigegeben.');
    }
    var text = failText || 'CSG Worker recycelt (' + reason + ')';
    lost.forEach(function (entry) {
      try {
        entry.fail(text, !!final);
      } catch (e) {
        log.error('[VEXA3D.async] Queued job failed:', e);
      }
    });
  };

  function onMessage(worker, event) {
    if (worker !== S.worker) return;
    var data = event && event.data;
    if (!data || !S.replies.has(data.seq)) return;
    var entry = S.replies.get(data.seq);
    S.replies.delete(data.seq);
    root.clearTimeout(entry.timer);
    H.answered(data.seq);
    entry.reply(data);
  }

  function onError(worker, event) {
    if (worker !== S.worker) return;
    var message = event && event.message ? event.message : 'unbekannt';
    if (event && typeof event.preventDefault === 'function') event.preventDefault();
    log.error('[VEXA3D.async] CSG Worker-Crash:', message);
    H.recycle('crash', 'CSG Worker-Crash: ' + message, false);
  }

  H.workerSource = function (d) {
    var texts = H.WORKER_SCRIPTS.map(function (id) {
      var el = d.getElementById(id);
      return el ? el.textContent || '' : '';
    });
    texts.push('(' + A.evaluatorWorkerMain.toString() + ')(self);');
    return texts.join('\n');
  };

  H.ensureWorker = function () {
    if (S.worker) return S.worker;
    if (S.blocked) return null;
    if (typeof root.Worker !== 'function') {
      log.error('Web Workers are not supported');
      S.blocked = true;
      return null;
    }
    var d = root.document;
    var missing = !d || H.REQUIRED_SCRIPTS.some(function (id) { return !d.getElementById(id); });
    if (missing) {
      log.warn('CSG Script tags not found - using sync fallback');
      S.blocked = true;
      return null;
    }
    try {
      var blob = new root.Blob([H.workerSource(d)], { type: 'application/javascript' });
      var url = root.URL.createObjectURL(blob);
      var worker = new root.Worker(url);
      worker.onmessage = function (ev) { onMessage(worker, ev); };
      worker.onerror = function (ev) { onError(worker, ev); };
      S.worker = worker;
      S.url = url;
      // The counts belong to a worker: a fresh one starts from nothing.
      S.jobCount = 0;
      S.heavy = false;
      return worker;
    } catch (e) {
      log.error('Failed to create CSG Worker:', e);
      return null;
    }
  };

  A.terminate = function () {
    H.recycle('terminate', 'CSG Worker beendet', true);
  };

  if (root.document && typeof root.addEventListener === 'function') {
    root.addEventListener('beforeunload', function () { A.terminate(); });
  }
})(typeof self !== 'undefined' ? self : this);
