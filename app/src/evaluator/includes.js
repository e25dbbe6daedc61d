/* Objects made of attachments: STL meshes (polygons) and embedded designs
   (includepart). Embedded designs are cached twice: the built solid per
   part key (document, resolution, part values) and the solved document
   per include key, for designs without part values. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;
  var T = ops.types;

  var PART_LIMIT = 48;
  var INCLUDE_LIMIT = 8;

  function attachments(file) {
    return file && Array.isArray(file.attachments) ? file.attachments : [];
  }

  T.polygons = function (o, ctx) {
    var wanted = Array.isArray(o.attachmentVids) ? o.attachmentVids : [];
    var meshes = [];
    attachments(ctx.file).forEach(function (a) {
      if (!a || a.filetype !== 'model/stl' || wanted.indexOf(a.vid) < 0) return;
      try {
        meshes.push(V.parseStlFromBase64(a.content));
      } catch (e) {
        root.console.error('STL parse error for vid', a.vid, e);
      }
    });
    if (meshes.length === 0) return ops.unplaced(ctx.empty());
    var result = ctx.empty();
    meshes.forEach(function (m) { result = result.union(m); });
    return result;
  };

  function cache(name) {
    if (!ops[name]) ops[name] = new Map();
    return ops[name];
  }

  function remember(map, key, value, limit) {
    if (map.has(key)) map.delete(key);
    else if (map.size >= limit) map.delete(map.keys().next().value);
    map.set(key, value);
  }

  function copyOf(value) {
    var U = V.utils;
    return U && typeof U.cp === 'function' ? U.cp(value) : JSON.parse(JSON.stringify(value));
  }

  function rank(p) {
    var n = Number(p.info.isimportant);
    return Number.isFinite(n) ? n : 0;
  }

  // The nested design solved, with the given values in its important
  // parameters (highest rank first).
  function solvedCopy(nested, values) {
    var doc = copyOf(nested);
    if (values) {
      var important = (Array.isArray(doc.objects) ? doc.objects : []).filter(function (p) {
        return p && p.type === 'parameter' && p.info && typeof p.info === 'object' && rank(p) > 0;
      }).sort(function (a, b) { return rank(b) - rank(a); });
      values.forEach(function (v, n) {
        if (v === null || n >= important.length) return;
        var p = important[n];
        if (!p.value || typeof p.value !== 'object') p.value = {};
        p.value.value = v;
      });
    }
    if (V.parameter && typeof V.parameter.solveAllObjects === 'function') doc = V.parameter.solveAllObjects(doc);
    if (V.utils && typeof V.utils.resolveDropdowns === 'function') doc = V.utils.resolveDropdowns(doc) || doc;
    return doc;
  }

  T.includepart = function (o, ctx) {
    var attachment = null;
    attachments(ctx.file).forEach(function (a) {
      if (!attachment && a && a.vid === o.attachmentVid && a.filetype === 'vexa') attachment = a;
    });
    var nested = attachment && attachment.content;
    if (!nested || typeof nested !== 'object') return ops.unplaced(ctx.empty());

    var raw = V.utils && typeof V.utils.syncPartvalues === 'function'
      ? V.utils.syncPartvalues(o, nested).values
      : (Array.isArray(o.partvalues) ? o.partvalues : []);
    var given = raw.some(function (v) { return v !== null && v !== undefined; });
    var values = given ? raw.map(function (v) {
      if (v === null || v === undefined) return null;
      try {
        return V.parameter(ctx.file, v);
      } catch (e) {
        return v;
      }
    }) : null;

    var head = [attachment.vid || 'novid', nested.lastmodify || 0,
      Array.isArray(nested.objects) ? nested.objects.length : 0].join('|');
    var partKey = head + '|' + (ctx.resolution || 32) + '|' + (given ? JSON.stringify(values) : '');
    var parts = cache('_partCache');
    if (parts.has(partKey)) {
      var compact = parts.get(partKey);
      remember(parts, partKey, compact, PART_LIMIT);
      return root.CSG.fromCompactBinary(compact);
    }

    var doc;
    var includes = cache('_includeCache');
    if (!given && includes.has(head)) {
      doc = includes.get(head);
    } else {
      doc = solvedCopy(nested, values);
      if (!given) remember(includes, head, doc, INCLUDE_LIMIT);
    }

    var result = ctx.empty();
    (Array.isArray(doc.objects) ? doc.objects : []).forEach(function (n) {
      if (n && n.visible !== false) result = result.union(V.csgFromCAG(V.csgOps(doc, n.vid, ctx.resolution)));
    });
    try {
      remember(parts, partKey, result.toCompactBinary(), PART_LIMIT);
    } catch (e) { /* kept uncached */ }
    return result;
  };
})(typeof self !== 'undefined' ? self : this);
