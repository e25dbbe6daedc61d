/* What a text object's font could not give, in words of the page's
   language: on the font's attachment row (the file itself) and on the text
   object (its letters as well). The notes come from the engraving module's
   layout; the words from the locale's `fontNotes`. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var N = P.fontNotes = P.fontNotes || {};

  var WORDS = {
    fontUnreadable: 'Schrift nicht lesbar, die eingebaute Schrift steht dafür',
    featuresSkipped: 'Schriftfunktionen nicht lesbar, ohne sie gesetzt: {tags}',
    glyphsUnreadable: 'Zeichen nicht lesbar, aus der eingebauten Schrift: {chars}',
    glyphsMissing: 'Zeichen fehlen in der Schrift: {chars}'
  };

  // Letters a file is tried on for its row: what a child writes first.
  var SAMPLE = 'Hallo Welt';

  N.isFont = function (att) {
    return !!att && typeof att.filetype === 'string' && att.filetype.indexOf('font/') === 0;
  };

  N.words = function (note) {
    var key = note && note.code;
    if (!key || !Object.prototype.hasOwnProperty.call(WORDS, key)) return '';
    var text = V.locale && typeof V.locale.text === 'function' ? V.locale.text('fontNotes.' + key, WORDS[key]) : WORDS[key];
    var chars = note.chars ? Array.from(String(note.chars)).join(' ') : '';
    var tags = Array.isArray(note.tags) ? note.tags.join(', ') : '';
    // Functions: a "$" among the characters is no replacement pattern.
    return text.replace('{chars}', function () { return chars; }).replace('{tags}', function () { return tags; });
  };

  function plainNumber(v) {
    var n = Number(v);
    return Number.isFinite(n) ? n : undefined;
  }

  function notesOf(object, doc) {
    var E = V.engrave;
    if (!E || typeof E.textNotes !== 'function') return [];
    try {
      return E.textNotes(object, doc, plainNumber);
    } catch (e) {
      return [];
    }
  }

  // Reading a font costs up to a second for a large file; rows are drawn
  // again for every change of the list, so a few files' notes are kept by
  // their content.
  var byContent = new Map();
  var KEPT = 8;

  // Notes of the file itself (its letters tried on a sample), not of the
  // characters any one text needs.
  N.ofFont = function (att) {
    if (!N.isFont(att) || typeof att.content !== 'string') return [];
    if (byContent.has(att.content)) return byContent.get(att.content);
    var doc = { objects: [], attachments: [att] };
    var notes = notesOf({ vid: '', type: 'text', fontVid: att.vid, text: { content: SAMPLE } }, doc)
      .filter(function (n) { return n.code !== 'glyphsMissing'; });
    if (byContent.size >= KEPT) byContent.delete(byContent.keys().next().value);
    byContent.set(att.content, notes);
    return notes;
  };

  // A text's notes by its font's content and its own text, so that an edit
  // of another field reads no font.
  var byText = new Map();
  N.ofText = function (object, doc) {
    if (!object || object.type !== 'text') return [];
    var E = V.engrave;
    var att = E && typeof E._attachment === 'function' ? E._attachment(doc, object.fontVid, function (t) { return t.indexOf('font/') === 0; }) : null;
    var content = att && typeof att.content === 'string' ? att.content : '';
    var key = JSON.stringify([object.fontVid === undefined ? null : object.fontVid, object.text === undefined ? null : object.text]);
    var kept = byText.get(content);
    if (kept && kept.has(key)) return kept.get(key);
    var notes = notesOf(object, doc);
    if (!kept) {
      if (byText.size >= KEPT) byText.delete(byText.keys().next().value);
      kept = new Map();
      byText.set(content, kept);
    }
    if (kept.size >= 64) kept.clear();
    kept.set(key, notes);
    return notes;
  };

  N.fontText = function (att) {
    return N.ofFont(att).map(N.words).filter(Boolean).join('; ');
  };

  N.textText = function (object, doc) {
    return N.ofText(object, doc).map(N.words).filter(Boolean).join('; ');
  };

  // The note line of a text object's item, filled now.
  N.html = function (object, doc) {
    if (!object || object.type !== 'text') return '';
    var text = N.textText(object, doc);
    return '<div class="item-notes" role="status"' + (text ? '' : ' hidden') + '>' + U.escHtml(text) + '</div>';
  };

  function show(item, object, doc) {
    var line = item.querySelector('.item-notes');
    if (!line) return;
    var text = N.textText(object, doc);
    line.textContent = text;
    line.hidden = !text;
  }

  function textItems(doc, only) {
    var d = root.document;
    if (!d || !doc || !Array.isArray(doc.objects)) return;
    var texts = {};
    doc.objects.forEach(function (o) { if (o && o.type === 'text' && (only === undefined || o.vid === only)) texts[o.vid] = o; });
    d.querySelectorAll('#elementList .item[data-type="text"]').forEach(function (item) {
      var object = texts[item.getAttribute('data-vid')];
      if (object) show(item, object, doc);
    });
  }

  // After an edit of a text object: its item's note line says what now holds.
  N.refresh = function (doc, vid) { textItems(doc, vid); };

  // After the attachments changed: every text's line.
  N.refreshAll = function (doc) { textItems(doc); };
})(typeof self !== 'undefined' ? self : this);
