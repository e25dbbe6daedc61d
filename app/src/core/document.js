/* The design document model: identities, clean-up on open, dropdown and
   colour values, and the reference keys between objects. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  U.generateVid = function () {
    return 'vid' + Date.now() + '_' + Math.random().toString(36).substring(2, 11);
  };

  // Attachment vids carry only the time. Several files added within one
  // millisecond would share a vid, so the time is moved forward until the
  // vid is new in this page and in the given document.
  var lastAttachmentTime = 0;
  U.generateAttachmentVid = function (doc) {
    var taken = {};
    if (doc && Array.isArray(doc.attachments)) {
      doc.attachments.forEach(function (a) { if (a && typeof a.vid === 'string') taken[a.vid] = true; });
    }
    var t = Math.max(Date.now(), lastAttachmentTime + 1);
    while (taken['vid' + t]) t++;
    lastAttachmentTime = t;
    return 'vid' + t;
  };

  U.cloneWithNewVid = function (record) {
    var copy = U.cp(record);
    if (copy && typeof copy === 'object') {
      copy.vid = U.generateVid();
      copy.lastmodify = Date.now();
    }
    return copy;
  };

  // A design document: a record (not an array) with an `objects` array.
  U.isDesignDocument = function (doc) {
    return !!doc && typeof doc === 'object' && !Array.isArray(doc) && Array.isArray(doc.objects);
  };

  // Offset of the first character at which `text` stops being JSON (its
  // length when it ends too early), or -1 when it is JSON. Browsers word
  // their own parse errors in English and mostly without a place.
  U.jsonErrorOffset = function (text) {
    var s = String(text);
    var i = 0;
    var WS = /[ \t\n\r]/;
    function ws() { while (i < s.length && WS.test(s.charAt(i))) i++; }
    function fail() { throw i; }
    function literal(word) {
      for (var k = 0; k < word.length; k++, i++) if (s.charAt(i) !== word.charAt(k)) fail();
    }
    function string() {
      i++;
      for (;;) {
        if (i >= s.length) fail();
        var c = s.charCodeAt(i);
        if (c === 34) { i++; return; }
        if (c < 32) fail();
        if (c === 92) {
          i++;
          var e = s.charAt(i);
          if (e === 'u') {
            for (var k = 1; k <= 4; k++) if (!/[0-9a-fA-F]/.test(s.charAt(i + k))) { i += k; fail(); }
            i += 5;
          } else if ('"\\/bfnrt'.indexOf(e) >= 0 && e !== '') i++;
          else fail();
        } else i++;
      }
    }
    function number() {
      var m = /^-?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?/.exec(s.slice(i, i + 400));
      if (!m) fail();
      i += m[0].length;
    }
    function value(depth) {
      ws();
      var c = s.charAt(i);
      if (c === '{' || c === '[') {
        var close = c === '{' ? '}' : ']';
        i++;
        ws();
        if (s.charAt(i) === close) { i++; return; }
        for (;;) {
          if (c === '{') {
            ws();
            if (s.charAt(i) !== '"') fail();
            string();
            ws();
            if (s.charAt(i) !== ':') fail();
            i++;
          }
          value(depth + 1);
          ws();
          if (s.charAt(i) === ',') { i++; continue; }
          if (s.charAt(i) === close) { i++; return; }
          fail();
        }
      }
      if (c === '"') return string();
      if (c === 't') return literal('true');
      if (c === 'f') return literal('false');
      if (c === 'n') return literal('null');
      return number();
    }
    try {
      value(0);
      ws();
      return i < s.length ? i : -1;
    } catch (at) {
      if (typeof at !== 'number') throw at;
      return Math.min(at, s.length);
    }
  };

  // Line and column (from 1) of an offset in a text.
  U.lineAndColumn = function (text, offset) {
    var before = String(text).slice(0, offset).split('\n');
    return { line: before.length, column: before[before.length - 1].length + 1 };
  };

  function localText(key, fallback, values) {
    var L = V.locale;
    var t = L && typeof L.text === 'function' ? L.text(key, fallback) : fallback;
    return String(t).replace(/\{(\w+)\}/g, function (m, k) { return values && k in values ? String(values[k]) : m; });
  }
  U.localText = localText;

  // The design in a file's text. One leading byte-order mark (as editors on
  // Windows write it) is skipped; text that is no JSON, and JSON that is no
  // design, are refused in words that say where.
  U.readDesignText = function (text, name) {
    var s = String(text);
    if (s.charCodeAt(0) === 0xfeff) s = s.slice(1);
    var doc;
    try {
      doc = JSON.parse(s);
    } catch (e) {
      var at = U.lineAndColumn(s, Math.max(0, U.jsonErrorOffset(s)));
      throw new Error(localText('messages.notDesignText',
        '„{name}“ ist keine LUMO-Datei: ab Zeile {line}, Spalte {column} ist der Text kein Entwurf.',
        { name: name, line: at.line, column: at.column }));
    }
    if (!U.isDesignDocument(doc)) {
      throw new Error(localText('messages.notDesignList', '„{name}“ ist keine gültige LUMO-Datei (keine Objektliste).', { name: name }));
    }
    return doc;
  };

  U.errorText = function (e) {
    return e && e.message !== undefined ? String(e.message) : String(e);
  };

  U.sanitizeFile = function (doc) {
    if (!doc || !Array.isArray(doc.objects)) return doc;
    doc.objects.forEach(function (o) {
      if (o && o.type === 'plate' && o.size && typeof o.size === 'object' && !Array.isArray(o.size)) {
        delete o.size.faseBottomOuter;
        delete o.size.faseBottomInner;
      }
    });
    return doc;
  };

  U.resolveDropdownValue = function (value) {
    if (typeof value !== 'string' || value.charAt(0) !== '|') return value;
    var options = value.split('|').slice(1);
    for (var i = 0; i < options.length; i++) {
      if (options[i].charAt(0) === '*') return options[i].slice(1);
    }
    return value;
  };

  U.resolveDropdowns = function (record) {
    if (typeof record === 'string') return U.resolveDropdownValue(record);
    if (!record || typeof record !== 'object') return record;
    var keys = Array.isArray(record) ? record.map(function (_, i) { return i; }) : Object.keys(record);
    keys.forEach(function (k) {
      var v = record[k];
      if (typeof v === 'string') record[k] = U.resolveDropdownValue(v);
      else if (v && typeof v === 'object') U.resolveDropdowns(v);
    });
    return record;
  };

  // A colour of its own: 6 hex digits, or 8 whose alpha byte is not 00.
  // Every other form (3 digits included) shows the operands' colours.
  U.isOwnColorValue = function (text) {
    if (typeof text !== 'string') return false;
    if (/^#[0-9a-fA-F]{6}$/.test(text)) return true;
    return /^#[0-9a-fA-F]{8}$/.test(text) && text.slice(7).toLowerCase() !== '00';
  };

  U.hasOwnColor = function (object) {
    var c = object && object.color;
    return !!(c && typeof c === 'object' && U.isOwnColorValue(c.color));
  };

  // Keys through which one object names others. Attachment keys are listed
  // apart: they make no dependency between objects.
  U.referenceKeys = {
    objectLists: ['baseObjects', 'subtractObjects', 'intersectObjects', 'union', 'subtract', 'intersect',
      'outcut', 'bottom', 'top', 'plates', 'drehteile', 'innercuts'],
    objectSingles: ['outershell', 'drillbit', 'drillbitInner', 'drillbitChamfer', 'drillbitThread', 'toolbit', 'slicer'],
    attachmentLists: ['attachmentVids'],
    attachmentSingles: ['attachmentVid', 'fontVid', 'svgVid', 'imageVid']
  };

  function entryVid(entry) {
    if (typeof entry === 'string') return entry;
    if (entry && typeof entry === 'object' && typeof entry.vid === 'string') return entry.vid;
    return '';
  }

  function collect(object, lists, singles) {
    var out = [];
    if (!object || typeof object !== 'object') return out;
    lists.forEach(function (k) {
      var list = object[k];
      if (!Array.isArray(list)) return;
      list.forEach(function (e) {
        var vid = entryVid(e);
        if (vid && out.indexOf(vid) < 0) out.push(vid);
      });
    });
    singles.forEach(function (k) {
      var vid = object[k];
      if (typeof vid === 'string' && vid && out.indexOf(vid) < 0) out.push(vid);
    });
    return out;
  }

  // Object vids named by the object's reference keys (an inner cut counts
  // in both forms, record and plain vid).
  U.getObjectReferences = function (object) {
    return collect(object, U.referenceKeys.objectLists, U.referenceKeys.objectSingles);
  };

  U.getAttachmentReferences = function (object) {
    return collect(object, U.referenceKeys.attachmentLists, U.referenceKeys.attachmentSingles);
  };

  U.refersTo = function (object, vid) {
    return !!vid && U.getObjectReferences(object).indexOf(vid) >= 0;
  };

  // Transitive dependants of an object in depth-first document order, each
  // once; hidden dependants are followed but not listed.
  // The vids seen are kept in a Set, so that any vid text (even
  // "__proto__") is remembered like any other.
  U.findDependentObjects = function (doc, vid, seen, depth) {
    seen = seen instanceof Set ? seen : new Set();
    depth = depth || 0;
    var out = [];
    if (depth > 100 || !doc || !Array.isArray(doc.objects)) return out;
    doc.objects.forEach(function (o) {
      if (!o || typeof o.vid !== 'string' || o.vid === vid) return;
      if (seen.has(o.vid) || !U.refersTo(o, vid)) return;
      seen.add(o.vid);
      if (o.visible !== false) out.push(o.vid);
      out = out.concat(U.findDependentObjects(doc, o.vid, seen, depth + 1));
    });
    return out;
  };

  function escapeRegExp(s) { return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

  // Whether a parameter reference to vid, with or without a precision,
  // occurs anywhere in the object's JSON text.
  U.usesParameter = function (object, vid) {
    if (!object || typeof vid !== 'string' || vid === '') return false;
    var text = JSON.stringify(object);
    var re = new RegExp('\\{\\{' + escapeRegExp(vid) + '(\\|[^}]*)?\\}\\}');
    return re.test(text);
  };

  U.findObjectsUsingParameter = function (doc, vid) {
    if (!doc || !Array.isArray(doc.objects)) return [];
    return doc.objects.filter(function (o) {
      return o && o.type !== 'parameter' && U.usesParameter(o, vid);
    });
  };
})(typeof self !== 'undefined' ? self : this);
