/* EXPORT_mp_limit: single objects are exported at three levels only; the
   higher ones take too long on the machines children use. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};
  var levels = function () { return [{ mp: 2, res: 64 }, { mp: 3, res: 128 }, { mp: 4, res: 256 }]; };
  O.multipoints = O.multipoints || {};
  ['stl', '3mf', 'svg'].forEach(function (f) { O.multipoints[f] = levels(); });
})(window);
