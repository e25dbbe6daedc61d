/* Text objects to glyph outlines with opentype.js, from the object's font
   attachment or the built-in font. The outline's frame has y pointing down:
   x from 0 at the text block's left edge, the first line's glyph tops near
   y = 0 and its baseline at the font's ascender. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};

  function parseFont(ot, bytes) {
    return ot.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  }

  // {font, builtIn} or null. Parsed on every call: nothing is kept.
  function fontFor(ot, o, doc) {
    var a = E._attachment(doc, o.fontVid, function (t) { return t.indexOf('font/') === 0; });
    if (a && o.fontVid !== undefined && o.fontVid !== null && o.fontVid !== '') {
      try {
        return { font: parseFont(ot, E._decodeBase64(a.content)), builtIn: false };
      } catch (e) {
        root.console.error('engrave: Font-Parse-Fehler, nutze Standard-Font', e);
      }
    }
    try {
      return { font: parseFont(ot, E._decodeBase64(E.defaultFontBase64)), builtIn: true };
    } catch (e) {
      return null;
    }
  }

  function glyphsOf(font, builtIn, line) {
    var glyphs = font.stringToGlyphs(line);
    // The built-in font has no shape for what it lacks: such characters
    // vanish without leaving a gap.
    return builtIn ? glyphs.filter(function (g) { return g && g.index !== 0; }) : glyphs;
  }

  // opentype.js takes a glyph of index 0 for an index, which its kerning
  // lookups may not survive: such a pair has no kerning.
  function kerning(font, a, b) {
    if (!a.index || !b.index) return 0;
    var k = font.getKerningValue(a, b);
    return Number.isFinite(k) ? k : 0;
  }

  // Rings of one glyph path; curves are cut into points.
  function pathRings(commands, rings) {
    var ring = null;
    function keep() {
      if (ring && ring.length >= 3) rings.push(ring);
      ring = null;
    }
    (commands || []).forEach(function (c) {
      if (c.type === 'M') {
        keep();
        ring = [[c.x, c.y]];
        return;
      }
      if (!ring) return;
      var last = ring[ring.length - 1];
      if (c.type === 'L') ring.push([c.x, c.y]);
      else if (c.type === 'Q') E._flattenQuadratic(ring, last, [c.x1, c.y1], [c.x, c.y]);
      else if (c.type === 'C') E._flattenCubic(ring, last, [c.x1, c.y1], [c.x2, c.y2], [c.x, c.y]);
      else if (c.type === 'Z') keep();
    });
    keep();
  }

  // The rings of a text object's layout, or null when no font could be had.
  E._textRings = function (o, doc, num) {
    var ot = root.opentype;
    var t = E._group(o, 'text');
    var content = t.content === undefined || t.content === null ? 'Text' : String(t.content);
    var picked = fontFor(ot, o, doc);
    if (!picked) {
      root.console.error('[engrave] text: NO font available for vid=' + o.vid);
      return null;
    }
    var font = picked.font;
    var fontSize = E._number(num, t.fontSize) || 10;
    var lineHeight = E._number(num, t.lineHeight) || 1.2;
    var spacing = E._number(num, t.letterSpacing);
    var align = E._chosen(t.align);
    var upm = font.unitsPerEm || 1000;
    var s = fontSize / upm;
    var advance = fontSize * lineHeight;
    var y0 = (font.ascender || 0.8 * upm) * s;

    var lines = content.split('\n').map(function (text) {
      var glyphs = glyphsOf(font, picked.builtIn, text);
      var pen = 0;
      var xs = [];
      glyphs.forEach(function (g, i) {
        xs.push(pen);
        pen += (g.advanceWidth || 0) * s;
        if (i + 1 < glyphs.length) pen += kerning(font, g, glyphs[i + 1]) * s;
        pen += spacing;
      });
      if (glyphs.length) pen -= spacing;
      return { glyphs: glyphs, xs: xs, width: Math.max(pen, 0) };
    });
    var block = lines.reduce(function (w, l) { return Math.max(w, l.width); }, 0);

    var rings = [];
    lines.forEach(function (l, i) {
      var shift = align === 'center' ? (block - l.width) / 2 : align === 'right' ? block - l.width : 0;
      var baseline = y0 + i * advance;
      l.glyphs.forEach(function (g, k) {
        pathRings(g.getPath(l.xs[k] + shift, baseline, fontSize).commands, rings);
      });
    });
    return rings;
  };

  E.textToCAG = function (o, doc, num) {
    if (!root.opentype || typeof root.opentype.parse !== 'function') {
      root.console.error('engrave: opentype.js nicht geladen');
      return new root.CAG();
    }
    var rings = E._textRings(o || {}, doc, num);
    return rings ? E._ringsToOutline(rings) : new root.CAG();
  };
})(typeof self !== 'undefined' ? self : this);
