/* Operations on a whole document: new document, new object from the
   catalogue, delete with the clean-up of every reference, include of another
   design, the whole-document exports and the self-contained web copy. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var D = V.doc = V.doc || {};

  var NO_COLOUR_TYPES = ['slicer', 'fdm', 'factory'];

  function objectsOf(doc) {
    return U.isDesignDocument(doc) ? doc.objects : null;
  }

  D.createNew = function () {
    var doc = U.cp(root.VEXA3DnewfileJson || {
      vid: 'vid0000012345', lastmodify: 0, fileformat: 'vexa3d', name: 'Neues Projekt', visible: true, objects: [], attachments: []
    });
    doc.lastmodify = Date.now();
    if (!Array.isArray(doc.attachments)) doc.attachments = [];
    if (!Array.isArray(doc.objects)) doc.objects = [];
    return doc;
  };

  function startDocumentTemplate(type) {
    var start = V.template && V.template.vexa;
    var list = objectsOf(start) || [];
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].type === type) return list[i];
    return null;
  }

  D.addObject = function (doc, type, variant, push) {
    var objects = objectsOf(doc);
    if (!objects) return null;
    var template = V.locale.getDefaultForType(type, variant) || startDocumentTemplate(type);
    if (!template) return null;
    var o = U.cloneWithNewVid(template);
    o.name = String(template.name === undefined ? type : template.name) + ' ' + (objects.length + 1);
    if (type === 'fdm') {
      var slicer = objects.filter(function (x) { return x && x.type === 'slicer' && typeof x.vid === 'string'; })[0];
      o.slicer = slicer ? slicer.vid : '';
    }
    if (NO_COLOUR_TYPES.indexOf(type) < 0) o.color = { color: U.generateVibrantColor() };
    if (push !== false) {
      objects.push(o);
      doc.lastmodify = Date.now();
    }
    return o;
  };

  var LIST_KEYS = ['baseObjects', 'subtractObjects', 'intersectObjects', 'union', 'subtract', 'intersect',
    'outcut', 'bottom', 'top', 'plates', 'drehteile'];
  var SINGLE_KEYS = ['outershell', 'drillbit', 'drillbitInner', 'drillbitChamfer', 'drillbitThread', 'toolbit', 'slicer'];
  D.referenceListKeys = LIST_KEYS;
  D.referenceSingleKeys = SINGLE_KEYS;

  function escapeRegExp(s) { return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

  // Every reference to the vid, with or without a precision.
  D.parameterPattern = function (vid) {
    return new RegExp('\\{\\{' + escapeRegExp(vid) + '(\\|\\d*)?\\}\\}', 'g');
  };

  D.bakeParameterRefs = function (record, pattern, text) {
    if (Array.isArray(record)) {
      for (var i = 0; i < record.length; i++) {
        if (typeof record[i] === 'string') record[i] = bakeString(record[i], pattern, text);
        else if (record[i] && typeof record[i] === 'object') D.bakeParameterRefs(record[i], pattern, text);
      }
    } else if (record && typeof record === 'object') {
      Object.keys(record).forEach(function (k) {
        if (k === 'vid') return;
        var v = record[k];
        if (typeof v === 'string') record[k] = bakeString(v, pattern, text);
        else if (v && typeof v === 'object') D.bakeParameterRefs(v, pattern, text);
      });
    }
    return record;
  };

  function bakeString(s, pattern, text) {
    if (s.charAt(0) !== '=') return s;
    pattern.lastIndex = 0;
    return s.replace(pattern, function () { return text; });
  }

  function shortestDecimal(n) {
    var r = Number(n.toFixed(15));
    if (Object.is(r, -0)) r = 0;
    return String(r);
  }

  // The text a deleted parameter leaves in the expressions that used it.
  // A negative number stays one operand: 5-{{p}} with p = -3 becomes 5-(-3).
  D.bakedValueText = function (doc, raw) {
    var value = raw;
    if (typeof raw === 'string') {
      try { value = V.parameter(doc, raw); } catch (e) { value = raw; }
    }
    if (typeof value === 'number' && !Number.isNaN(value) && Number.isFinite(value)) {
      var s = shortestDecimal(value);
      return s.charAt(0) === '-' ? '(' + s + ')' : s;
    }
    return String(raw);
  };

  D.deleteObject = function (doc, vid) {
    var objects = objectsOf(doc);
    if (!objects) return false;
    var index = -1;
    for (var i = 0; i < objects.length; i++) if (objects[i] && objects[i].vid === vid) { index = i; break; }
    if (index < 0) return false;
    var removed = objects.splice(index, 1)[0];
    objects.forEach(function (o) {
      if (!o || typeof o !== 'object') return;
      LIST_KEYS.forEach(function (k) {
        if (Array.isArray(o[k])) o[k] = o[k].filter(function (x) { return x !== vid; });
      });
      SINGLE_KEYS.forEach(function (k) { if (o[k] === vid) o[k] = ''; });
      if (Array.isArray(o.innercuts)) {
        o.innercuts = o.innercuts.filter(function (c) {
          return c !== vid && !(c && typeof c === 'object' && c.vid === vid);
        });
      }
    });
    if (removed.type === 'parameter' && removed.value && typeof removed.value === 'object' &&
        removed.value.value !== undefined && removed.value.value !== null) {
      var text = D.bakedValueText(doc, removed.value.value);
      var pattern = D.parameterPattern(vid);
      objects.forEach(function (o) { if (o && typeof o === 'object') D.bakeParameterRefs(o, pattern, text); });
    }
    doc.lastmodify = Date.now();
    return true;
  };

  // Renumbers included objects whose vids the target already uses (or that
  // repeat within the include) and rewrites their references.
  D._remapImportVids = function (targetObjects, included) {
    var taken = new Set();
    (targetObjects || []).forEach(function (o) { if (o && typeof o.vid === 'string') taken.add(o.vid); });
    var renumbering = renumberVids(included, taken);
    var map = renumbering.map;
    var changed = renumbering.changed;
    if (!changed || map.size === 0) return included;
    var mapped = function (x) { return typeof x === 'string' && map.has(x) ? map.get(x) : x; };
    return included.map(function (o) {
      if (!o || typeof o !== 'object') return o;
      LIST_KEYS.forEach(function (k) { if (Array.isArray(o[k])) o[k] = o[k].map(mapped); });
      if (Array.isArray(o.innercuts)) {
        o.innercuts = o.innercuts.map(function (c) {
          if (typeof c === 'string') return mapped(c);
          if (c && typeof c === 'object' && typeof c.vid === 'string' && map.has(c.vid)) c.vid = map.get(c.vid);
          return c;
        });
      }
      SINGLE_KEYS.forEach(function (k) { if (typeof o[k] === 'string') o[k] = mapped(o[k]); });
      var json = JSON.stringify(o);
      if (json.indexOf('{{') < 0) return o;
      var own = o.vid;
      var rewritten = json.replace(/\{\{([^}|]+)(\|[^}]*)?\}\}/g, function (m, ref, suffix) {
        return map.has(ref) ? '{{' + map.get(ref) + (suffix || '') + '}}' : m;
      });
      var back = JSON.parse(rewritten);
      back.vid = own;
      return back;
    });
  };

  // Gives every item whose vid is missing, already taken or repeated a fresh
  // one; returns the renumbered vids (old to new) and whether any changed.
  function renumberVids(items, taken) {
    var map = new Map();
    var renumbered = new Set();
    var changed = false;
    items.forEach(function (o) {
      if (!o || typeof o !== 'object') return;
      var old = o.vid;
      if (typeof old !== 'string' || old === '' || taken.has(old) || renumbered.has(old)) {
        var fresh = U.generateVid();
        while (taken.has(fresh)) fresh = U.generateVid();
        if (typeof old === 'string' && old !== '') {
          map.set(old, fresh);
          renumbered.add(old);
        }
        o.vid = fresh;
        changed = true;
      }
      taken.add(o.vid);
    });
    return { map: map, changed: changed };
  }

  D._mergeImportAttachments = function (target, design) {
    if (!design || !Array.isArray(design.attachments) || design.attachments.length === 0) return;
    if (!Array.isArray(target.attachments)) target.attachments = [];
    var taken = new Set();
    target.attachments.forEach(function (a) { if (a && typeof a.vid === 'string') taken.add(a.vid); });
    var map = renumberVids(design.attachments, taken).map;
    if (map.size > 0) {
      (design.objects || []).forEach(function (o) {
        if (!o || typeof o !== 'object') return;
        ['attachmentVid', 'fontVid', 'svgVid', 'imageVid'].forEach(function (k) {
          if (typeof o[k] === 'string' && map.has(o[k])) o[k] = map.get(o[k]);
        });
        if (Array.isArray(o.attachmentVids)) {
          o.attachmentVids = o.attachmentVids.map(function (x) { return typeof x === 'string' && map.has(x) ? map.get(x) : x; });
        }
      });
    }
    design.attachments.forEach(function (a) { target.attachments.push(a); });
  };

  D.notDesignMessage = 'Die Datei ist keine gültige LUMO-Datei (keine Objektliste).';

  // Appends the objects and attachments of another design to the target.
  // Anything that is not a design is refused and the target is kept as it is.
  D.includeDocument = function (target, design) {
    if (!U.isDesignDocument(target)) return null;
    if (!U.isDesignDocument(design)) throw new Error(D.notDesignMessage);
    var inc = U.cp(design);
    inc.objects = D._remapImportVids(target.objects, inc.objects);
    D._mergeImportAttachments(target, inc);
    inc.objects.forEach(function (o) { target.objects.push(o); });
    target.lastmodify = Date.now();
    return inc.objects;
  };

  function rootFile() {
    if (V.docnav && typeof V.docnav.getRootFile === 'function') return V.docnav.getRootFile();
    var tab = V.tabs && V.tabs.tab1;
    return tab ? tab.file : null;
  }
  D.getRootFile = rootFile;

  D.exportSTL = function () {
    var doc = rootFile();
    if (!doc) return;
    U.callIfFunction('VEXA3D.async.generate', doc, '_all_', 'stl', 64);
  };

  D.export3MF = function () {
    var doc = rootFile();
    if (!doc) return;
    U.callIfFunction('VEXA3D.async.generate', doc, '_all_', '3mf', 64);
  };

  // Offers a file for download; inside the desktop shell this becomes a
  // native save.
  D.download = function (blob, filename) {
    var d = root.document;
    if (!d || !root.URL || typeof root.URL.createObjectURL !== 'function') return false;
    var url = root.URL.createObjectURL(blob);
    var a = d.createElement('a');
    a.href = url;
    a.download = filename;
    a.style.display = 'none';
    d.body.appendChild(a);
    a.click();
    a.remove();
    root.setTimeout(function () { root.URL.revokeObjectURL(url); }, 1000);
    return true;
  };

  // Document JSON that is safe inside an inline script: no "<" can close
  // the script or open a comment, and the line separators that old parsers
  // refuse are escaped too. It still parses to the same document.
  D.scriptSafeJson = function (doc) {
    return JSON.stringify(doc)
      .replace(/</g, '\\u003c')
      .replace(/\u2028/g, '\\u2028')
      .replace(/\u2029/g, '\\u2029');
  };

  var ADDON_START = '<!--addon-start-->';
  var ADDON_END = '<!--addon-end-->';
  // Built from two pieces so that this script never holds the assignment
  // the copy is searched for.
  var ASSIGNMENT = 'window.VEXA3DtemplateJson' + ' = ';

  // The text of the web copy, or null when the page source does not allow
  // one (the reason goes to the console).
  D.buildWebCopy = function (source, doc) {
    var html = String(source);
    var start = html.indexOf(ADDON_START);
    if (start >= 0) {
      var end = html.indexOf(ADDON_END, start + ADDON_START.length);
      if (end >= 0) html = html.slice(0, start) + html.slice(end + ADDON_END.length);
    }
    var at = html.indexOf(ASSIGNMENT);
    if (at < 0) {
      root.console.log('Pattern NOT found in htmlContent!');
      return null;
    }
    var rest = html.slice(at + ASSIGNMENT.length);
    var close = rest.indexOf('</script>');
    if (close < 0) {
      root.console.log(' script NOT found in rest!');
      return null;
    }
    var body = html.slice(0, at) + ASSIGNMENT + D.scriptSafeJson(doc) + ';' + rest.slice(close);
    return /^\s*<!doctype/i.test(body) ? body : '<!DOCTYPE html>\n' + body;
  };

  D.exportHTML = function () {
    var doc = rootFile();
    if (!doc) return null;
    var text = D.buildWebCopy(typeof root.VEXA3D_HTML_SOURCE === 'string' ? root.VEXA3D_HTML_SOURCE : 'unset', doc);
    if (text === null) return null;
    var name = (doc.name ? String(doc.name) : 'vexa3d') + '.html';
    D.download(new root.Blob([text], { type: 'text/html' }), name);
    return name;
  };
})(typeof self !== 'undefined' ? self : this);
