/* Important parameters of a design and the part values of an embedded one. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  function rank(o) {
    var n = Number(o.info.isimportant === undefined ? 0 : o.info.isimportant);
    return Number.isFinite(n) ? n : 0;
  }

  U.getImportantParams = function (doc) {
    if (!doc || !Array.isArray(doc.objects)) return [];
    var found = doc.objects.filter(function (o) {
      return o && o.type === 'parameter' && o.info && typeof o.info === 'object' && rank(o) > 0;
    });
    // Array sort is stable: equal ranks keep document order.
    return found.sort(function (a, b) { return rank(b) - rank(a); });
  };

  function orNull(v) { return v === undefined ? null : v; }

  U.syncPartvalues = function (includeObject, includedDocument) {
    var obj = includeObject || {};
    var vids = U.getImportantParams(includedDocument).map(function (p) { return p.vid; });
    var oldValues = Array.isArray(obj.partvalues) ? obj.partvalues : [];
    var oldVids = Array.isArray(obj.partvalueVids) ? obj.partvalueVids : null;
    var map = new Map();
    if (oldVids) {
      for (var i = 0; i < oldValues.length; i++) {
        var vid = oldVids[i];
        if (vid !== undefined && vid !== null && vid !== '' && !map.has(vid)) map.set(vid, orNull(oldValues[i]));
      }
    } else {
      for (var j = 0; j < Math.min(oldValues.length, vids.length); j++) map.set(vids[j], orNull(oldValues[j]));
    }
    var values = vids.map(function (v) { return map.has(v) ? map.get(v) : null; });
    var changed = !oldVids || oldVids.length !== vids.length || oldValues.length !== values.length;
    if (!changed) {
      for (var k = 0; k < values.length; k++) {
        if (orNull(oldValues[k]) !== values[k] || oldVids[k] !== vids[k]) { changed = true; break; }
      }
    }
    return { values: values, vids: vids, changed: changed };
  };
})(typeof self !== 'undefined' ? self : this);
