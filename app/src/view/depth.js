/* Depth groups against z-fighting: meshes whose slightly shrunk boxes
   overlap form a group; later ones in document order are pushed to the
   front by polygon offset, the priority mesh before all of its group.
   Pure functions over boxes {min: [x, y, z], max: [x, y, z]}. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var D = V.viewDepth = V.viewDepth || {};

  D.shrink = function (box) {
    var ext = [0, 1, 2].map(function (i) { return box.max[i] - box.min[i]; });
    var diag = Math.sqrt(ext[0] * ext[0] + ext[1] * ext[1] + ext[2] * ext[2]);
    var m = Math.min(0.02 + 0.002 * diag, Math.min(ext[0], ext[1], ext[2]) / 4);
    return {
      min: box.min.map(function (v) { return v + m; }),
      max: box.max.map(function (v) { return v - m; })
    };
  };

  function isEmpty(b) {
    for (var i = 0; i < 3; i++) if (!(b.max[i] >= b.min[i])) return true;
    return false;
  }

  function intersects(a, b) {
    for (var i = 0; i < 3; i++) if (a.max[i] < b.min[i] || a.min[i] > b.max[i]) return false;
    return true;
  }

  // entries: [{vid, box}] in the order list's order. Returns vid -> {n, k}
  // (group size and index within the group, in that order).
  D.groups = function (entries) {
    var parent = entries.map(function (e, i) { return i; });
    function find(i) { while (parent[i] !== i) { parent[i] = parent[parent[i]]; i = parent[i]; } return i; }
    var shrunk = entries.map(function (e) { return D.shrink(e.box); });
    for (var i = 0; i < entries.length; i++) {
      if (isEmpty(shrunk[i])) continue;
      for (var j = i + 1; j < entries.length; j++) {
        if (isEmpty(shrunk[j]) || !intersects(shrunk[i], shrunk[j])) continue;
        var a = find(i);
        var b = find(j);
        if (a !== b) parent[Math.max(a, b)] = Math.min(a, b);
      }
    }
    var members = {};
    entries.forEach(function (e, i) {
      var r = find(i);
      (members[r] = members[r] || []).push(e.vid);
    });
    var out = {};
    Object.keys(members).forEach(function (r) {
      var list = members[r];
      list.forEach(function (vid, k) { out[vid] = { n: list.length, k: k }; });
    });
    return out;
  };

  // Polygon-offset units and draw order of one mesh.
  D.offset = function (group, isPriority) {
    var n = group ? group.n : 1;
    var k = group ? group.k : 0;
    var units = isPriority ? -8 * (n + 1) : -8 * k;
    if (units < -1024) units = -1024;
    units = units || 0;
    return { units: units, renderOrder: isPriority ? 1 : 0 };
  };

  // The camera distance that shows a box of the given radius.
  D.fitDistance = function (radius, fovDeg, aspect, minDistance) {
    var v = fovDeg * Math.PI / 180;
    var u = 2 * Math.atan(Math.tan(v / 2) * aspect);
    var r = Math.max(radius, 1);
    var d = 0.9 * Math.max(r / Math.sin(v / 2), r / Math.sin(u / 2));
    return Math.max(d, minDistance || 0);
  };
})(typeof self !== 'undefined' ? self : this);
