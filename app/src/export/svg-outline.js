/* The SVG file of one 2D outline: its edges traced into closed loops, the
   y axis mirrored (SVG's points down), sized in millimetres. Only numbers
   and a checked "#hex" colour go into the text. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var S = V.svgOutline = V.svgOutline || {};
  var DEFAULT_FILL = '#3498db';

  function fixed(n, digits) {
    var t = Number(n).toFixed(digits);
    return /^-0\.0*$/.test(t) ? t.slice(1) : t;
  }

  // Edges of an outline as [[x0, y0], [x1, y1]]; reads csg.js CAG sides.
  S.edgesOf = function (outline) {
    var sides = outline && Array.isArray(outline.sides) ? outline.sides : [];
    return sides.map(function (s) {
      var a = s.vertex0.pos;
      var b = s.vertex1.pos;
      return [[a.x, a.y], [b.x, b.y]];
    });
  };

  S.pathData = function (edges) {
    var m = edges.map(function (e) { return [[e[0][0], -e[0][1]], [e[1][0], -e[1][1]]]; });
    var key = function (p) { return fixed(p[0], 5) + ',' + fixed(p[1], 5); };
    var byStart = {};
    m.forEach(function (e, i) {
      var k = key(e[0]);
      (byStart[k] = byStart[k] || []).push(i);
    });
    var used = m.map(function () { return false; });
    var loops = [];
    for (var i = 0; i < m.length; i++) {
      if (used[i]) continue;
      used[i] = true;
      var first = m[i][0];
      var points = [first];
      var end = m[i][1];
      for (;;) {
        if (key(end) === key(first)) break;
        points.push(end);
        var next = (byStart[key(end)] || []).filter(function (j) { return !used[j]; })[0];
        if (next === undefined) break;
        used[next] = true;
        end = m[next][1];
      }
      var pt = function (p) { return fixed(p[0], 5) + ' ' + fixed(p[1], 5); };
      loops.push('M ' + pt(points[0]) + points.slice(1).map(function (p) { return 'L ' + pt(p); }).join(' ') + ' Z');
    }
    return loops.join(' ');
  };

  S.fillOf = function (obj) {
    var c = obj && obj.color && typeof obj.color === 'object' ? obj.color.color : undefined;
    var first = typeof c === 'string' ? c.slice(0, 7) : '';
    return /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(first) ? first : DEFAULT_FILL;
  };

  S.svgText = function (edges, fill) {
    var xs = [];
    var ys = [];
    edges.forEach(function (e) { xs.push(e[0][0], e[1][0]); ys.push(e[0][1], e[1][1]); });
    var minx = Math.min.apply(null, xs);
    var maxx = Math.max.apply(null, xs);
    var miny = Math.min.apply(null, ys);
    var maxy = Math.max.apply(null, ys);
    var w = maxx - minx;
    var h = maxy - miny;
    var colour = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(fill) ? fill : DEFAULT_FILL;
    return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="' + [minx, -maxy, w, h].map(function (n) { return fixed(n, 4); }).join(' ') +
      '" width="' + fixed(w, 4) + 'mm" height="' + fixed(h, 4) + 'mm" fill="' + colour + '" fill-rule="evenodd">' +
      '<path d="' + S.pathData(edges) + '"/></svg>';
  };
})(typeof self !== 'undefined' ? self : this);
