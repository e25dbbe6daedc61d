/* The view queue: at most one view build in flight and one waiting per
   object, the latest request wins, and a build that never reports back
   releases its object after STALL_MS, unless a back end says it is still
   building it (a second build behind a running one only piles up). It always reaches the back end through
   the current VEXA3D.async.generate, so a back end installed later gets
   every view build. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var A = V.async = V.async || {};
  var log = root.console;

  var Q = A.viewQueue = {
    inFlight: new Set(),
    pending: new Map(),
    stall: new Map(),
    STALL_MS: 15000,
    // Functions (vid) -> true while a back end holds a build of vid that
    // will still answer.
    holders: [],
    // Counts clear(): a reply from before the last clear finds no entry.
    _cleared: 0
  };

  function stopStall(vid) {
    if (Q.stall.has(vid)) {
      root.clearTimeout(Q.stall.get(vid));
      Q.stall.delete(vid);
    }
  }

  Q.holdWhile = function (fn) {
    if (typeof fn === 'function' && Q.holders.indexOf(fn) < 0) Q.holders.push(fn);
  };

  function held(vid) {
    return Q.holders.some(function (fn) {
      try {
        return fn(vid) === true;
      } catch (e) {
        return false;
      }
    });
  }

  function armStall(vid) {
    Q.stall.set(vid, root.setTimeout(function () {
      Q.stall.delete(vid);
      if (held(vid)) {
        armStall(vid);
        return;
      }
      log.warn('[VEXA3D.async] Stall-Guard fuer ' + vid + ' - Generierung gilt als abgeschlossen.');
      Q.notifyDone(vid);
    }, Q.STALL_MS));
  }

  Q.dispatch = function (file, vid, resolution) {
    var res = resolution || 32;
    Q.inFlight.add(vid);
    stopStall(vid);
    armStall(vid);
    try {
      A.generate(file, vid, 'threem', res);
    } catch (e) {
      log.error('[VEXA3D.async] requestView dispatch error:', e);
      Q.notifyDone(vid);
    }
  };

  Q.notifyDone = function (vid) {
    if (!Q.inFlight.has(vid) && !Q.pending.has(vid)) return;
    stopStall(vid);
    Q.inFlight.delete(vid);
    if (Q.pending.has(vid)) {
      var next = Q.pending.get(vid);
      Q.pending.delete(vid);
      Q.dispatch(next.file, vid, next.resolution);
    }
  };

  Q.forget = function (vid) {
    Q.pending.delete(vid);
  };

  Q.clear = function () {
    Q._cleared += 1;
    Q.stall.forEach(function (timer) { root.clearTimeout(timer); });
    Q.stall.clear();
    Q.pending.clear();
    Q.inFlight.clear();
  };

  A.requestView = function (file, vid, resolution) {
    if (Q.inFlight.has(vid) || Q.pending.has(vid)) {
      Q.pending.set(vid, { file: file, resolution: resolution || 32 });
      return;
    }
    Q.dispatch(file, vid, resolution || 32);
  };
})(typeof self !== 'undefined' ? self : this);
