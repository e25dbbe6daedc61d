/* Text objects to glyph outlines with opentype.js, from the object's font
   attachment or the built-in font. The outline's frame has y pointing down:
   x from 0 at the text block's left edge, the first line's glyph tops near
   y = 0 and its baseline at the font's ascender.
   What could not be read is left out or drawn by the built-in font, and
   said: the layout carries notes {code, chars, tags} that the page words. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};

  // Curves stay within 0.01 mm of the printed letters, or a ten-thousandth
  // of the font size when that is less (and within a share of their own
  // size, see E._flattenCubic): the rule of SVG curves, whose size is the
  // drawing's printed frame.
  var TOLERANCE_MM = 0.01;
  var TOLERANCE_SHARE = 1e-4;

  function parseFont(ot, bytes) {
    var font = ot.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    if (!font || !font.glyphs || !(font.glyphs.length > 0) || !(font.unitsPerEm > 0)) throw new Error('Schrift ohne Glyphen');
    return font;
  }

  function builtInFont(ot) {
    try {
      return parseFont(ot, E._decodeBase64(E.defaultFontBase64));
    } catch (e) {
      return null;
    }
  }

  // {font, builtIn} or null; a font attachment that cannot be read is noted
  // (and logged unless `quiet`). Parsed on every call: nothing is kept.
  function fontFor(ot, o, doc, notes, quiet) {
    var a = E._attachment(doc, o.fontVid, function (t) { return t.indexOf('font/') === 0; });
    if (a && o.fontVid !== undefined && o.fontVid !== null && o.fontVid !== '') {
      try {
        return { font: parseFont(ot, E._decodeBase64(a.content)), builtIn: false };
      } catch (e) {
        if (!quiet) root.console.error('engrave: Font-Parse-Fehler, nutze Standard-Font', e);
        notes.push({ code: 'fontUnreadable' });
      }
    }
    var font = builtInFont(ot);
    return font ? { font: font, builtIn: true } : null;
  }

  // The features opentype.js applies by default to Latin text, and to all.
  function defaultTags(font) {
    var latin = [];
    var all = [];
    ((font.defaultRenderOptions || {}).features || []).forEach(function (f) {
      (f.tags || []).forEach(function (t) {
        if (f.script === 'latn') latin.push(t);
        if (all.indexOf(t) < 0) all.push(t);
      });
    });
    return { latin: latin, all: all };
  }

  // The glyphs of a line. A feature whose lookups opentype.js cannot read
  // throws for every line: it is left out (its tag added to `skipped`), and
  // when what is left still fails the line is set by the character map alone.
  function glyphsOf(font, line, skipped) {
    try {
      return font.stringToGlyphs(line);
    } catch (e) { /* read feature by feature below */ }
    var tags = defaultTags(font);
    var kept = {};
    tags.latin.forEach(function (t) {
      var one = {};
      one[t] = true;
      try {
        font.stringToGlyphs(line, { features: one });
        kept[t] = true;
      } catch (e) {
        skipped[t] = true;
      }
    });
    try {
      return font.stringToGlyphs(line, { features: kept });
    } catch (e) {
      tags.all.forEach(function (t) { skipped[t] = true; });
      return Array.from(line, function (ch) { return font.charToGlyph(ch); });
    }
  }

  // opentype.js takes a glyph of index 0 for an index, which its kerning
  // lookups may not survive: such a pair has no kerning, nor has one whose
  // lookup it cannot read.
  function kerning(font, a, b, skipped) {
    if (!a.index || !b.index) return 0;
    var k;
    try {
      k = font.getKerningValue(a, b);
    } catch (e) {
      skipped.kern = true;
      return 0;
    }
    return Number.isFinite(k) ? k : 0;
  }

  // The drawing commands of a glyph at the origin, or null when its outline
  // data cannot be read (they throw, or give points that are no numbers).
  function commandsOf(glyph, size) {
    var commands;
    try {
      commands = glyph.getPath(0, 0, size).commands;
    } catch (e) {
      return null;
    }
    if (!Array.isArray(commands)) return null;
    var keys = ['x', 'y', 'x1', 'y1', 'x2', 'y2'];
    for (var i = 0; i < commands.length; i++) {
      var c = commands[i];
      if (!c || typeof c.type !== 'string') return null;
      for (var k = 0; k < keys.length; k++) if (c[keys[k]] !== undefined && !Number.isFinite(c[keys[k]])) return null;
    }
    return commands;
  }

  // Rings of one glyph's commands, moved by (dx, dy); curves are cut into
  // points within tol.
  function pathRings(commands, dx, dy, tol) {
    var rings = [];
    var ring = null;
    function keep() {
      if (ring && ring.length >= 3) rings.push(ring);
      ring = null;
    }
    commands.forEach(function (c) {
      if (c.type === 'M') {
        keep();
        ring = [[c.x + dx, c.y + dy]];
        return;
      }
      if (!ring) return;
      var last = ring[ring.length - 1];
      var end = [c.x + dx, c.y + dy];
      if (c.type === 'L') ring.push(end);
      else if (c.type === 'Q') E._flattenQuadratic(ring, last, [c.x1 + dx, c.y1 + dy], end, tol);
      else if (c.type === 'C') E._flattenCubic(ring, last, [c.x1 + dx, c.y1 + dy], [c.x2 + dx, c.y2 + dy], end, tol);
      else if (c.type === 'Z') keep();
    });
    keep();
    return rings;
  }

  function charOf(glyph) {
    var u = glyph && (Array.isArray(glyph.unicodes) && glyph.unicodes.length ? glyph.unicodes[0] : glyph.unicode);
    return typeof u === 'number' ? String.fromCodePoint(u) : '';
  }

  function addChars(list, chars) {
    Array.from(chars).forEach(function (ch) { if (ch && list.indexOf(ch) < 0) list.push(ch); });
  }

  // The layout of a text object: {shapes, notes}, each shape the rings of one
  // glyph (filled by the nonzero rule, as fonts are), or null when no font
  // could be had. Notes: "fontUnreadable" (the built-in font stands in),
  // "featuresSkipped" (tags: features left out), "glyphsUnreadable" (chars
  // drawn by the built-in font instead), "glyphsMissing" (chars the font
  // has no glyph for). `quiet`: nothing goes to the console.
  E._textLayout = function (o, doc, num, quiet) {
    var ot = root.opentype;
    var t = E._group(o, 'text');
    var content = t.content === undefined || t.content === null ? 'Text' : String(t.content);
    var notes = [];
    var picked = fontFor(ot, o, doc, notes, quiet);
    if (!picked) {
      if (!quiet) root.console.error('[engrave] text: NO font available for vid=' + o.vid);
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
    var tol = Math.min(TOLERANCE_MM, TOLERANCE_SHARE * fontSize);
    var skipped = {};
    var unreadable = [];
    var missing = [];
    var stand = null;

    // A glyph whose outline cannot be read is drawn by the built-in font.
    function placed(g) {
      if (!g) return { commands: [], width: 0, glyph: null };
      var commands = commandsOf(g, fontSize);
      if (commands) return { commands: commands, width: (g.advanceWidth || 0) * s, glyph: g };
      var ch = charOf(g);
      addChars(unreadable, ch || '?');
      if (stand === null) stand = picked.builtIn ? false : (builtInFont(ot) || false);
      var sub = stand && ch ? stand.charToGlyph(ch) : null;
      var subCommands = sub && sub.index ? commandsOf(sub, fontSize) : null;
      // Without a stand-in the letter's own advance keeps its place.
      var width = subCommands ? (sub.advanceWidth || 0) * fontSize / stand.unitsPerEm : (g.advanceWidth || 0) * s;
      return { commands: subCommands || [], width: width, glyph: null };
    }

    var lines = content.split('\n').map(function (text) {
      Array.from(text).forEach(function (ch) {
        if (!/\s/.test(ch) && !font.charToGlyphIndex(ch)) addChars(missing, ch);
      });
      var glyphs = glyphsOf(font, text, skipped);
      // The built-in font has no shape for what it lacks: such characters
      // vanish without leaving a gap.
      if (picked.builtIn) glyphs = glyphs.filter(function (g) { return g && g.index !== 0; });
      var items = glyphs.map(placed);
      var pen = 0;
      items.forEach(function (it, i) {
        it.x = pen;
        pen += it.width;
        var next = items[i + 1];
        if (next && it.glyph && next.glyph) pen += kerning(font, it.glyph, next.glyph, skipped) * s;
        pen += spacing;
      });
      if (items.length) pen -= spacing;
      return { items: items, width: Math.max(pen, 0) };
    });
    var block = lines.reduce(function (w, l) { return Math.max(w, l.width); }, 0);

    var shapes = [];
    lines.forEach(function (l, i) {
      var shift = align === 'center' ? (block - l.width) / 2 : align === 'right' ? block - l.width : 0;
      var baseline = y0 + i * advance;
      l.items.forEach(function (it) {
        var rings = pathRings(it.commands, it.x + shift, baseline, tol);
        if (rings.length) shapes.push({ rings: rings, rule: 'nonzero' });
      });
    });
    var tags = Object.keys(skipped);
    if (tags.length) notes.push({ code: 'featuresSkipped', tags: tags });
    if (unreadable.length) notes.push({ code: 'glyphsUnreadable', chars: unreadable.join('') });
    if (missing.length) notes.push({ code: 'glyphsMissing', chars: missing.join('') });
    return { shapes: shapes, notes: notes };
  };

  function orient(a, b, c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  }

  function within(p, s) {
    return p[0] >= s.minX && p[0] <= s.maxX && p[1] >= s.minY && p[1] <= s.maxY;
  }

  // Whether two sides meet anywhere, touching counted.
  function meet(a, b) {
    var o1 = orient(a.p, a.q, b.p), o2 = orient(a.p, a.q, b.q);
    var o3 = orient(b.p, b.q, a.p), o4 = orient(b.p, b.q, a.q);
    if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
    return (o1 === 0 && within(b.p, a)) || (o2 === 0 && within(b.q, a)) || (o3 === 0 && within(a.p, b)) || (o4 === 0 && within(a.q, b));
  }

  // Whether no side of the rings meets another but its neighbours in its
  // ring (a sweep along x). Glyphs of most fonts, set apart, are such rings.
  function apart(rings) {
    var sides = [];
    rings.forEach(function (r, k) {
      var pts = r.filter(function (p, i) { return i === 0 || p[0] !== r[i - 1][0] || p[1] !== r[i - 1][1]; });
      while (pts.length > 1 && pts[0][0] === pts[pts.length - 1][0] && pts[0][1] === pts[pts.length - 1][1]) pts.pop();
      for (var i = 0; i < pts.length; i++) {
        var p = pts[i], q = pts[(i + 1) % pts.length];
        sides.push({ p: p, q: q, ring: k, at: i, last: pts.length - 1,
          minX: Math.min(p[0], q[0]), maxX: Math.max(p[0], q[0]), minY: Math.min(p[1], q[1]), maxY: Math.max(p[1], q[1]) });
      }
    });
    sides.sort(function (a, b) { return a.minX - b.minX; });
    var active = [];
    for (var i = 0; i < sides.length; i++) {
      var s = sides[i];
      active = active.filter(function (a) { return a.maxX >= s.minX; });
      for (var j = 0; j < active.length; j++) {
        var a = active[j];
        if (a.maxY < s.minY || a.minY > s.maxY) continue;
        if (a.ring === s.ring) {
          var d = Math.abs(a.at - s.at);
          if (d === 1 || d === s.last) continue;
        }
        if (meet(a, s)) return false;
      }
      active.push(s);
    }
    return true;
  }

  // Glyph shapes to one outline. Rings that meet nowhere are filled by
  // nesting (nonzero windings by containment, exact for them); glyphs drawn
  // over themselves or each other go through the 2D union.
  function outlineOf(shapes) {
    var rings = [];
    shapes.forEach(function (s) { rings.push.apply(rings, s.rings); });
    if (!rings.length) return new root.CAG();
    if (!apart(rings)) return E._shapesToOutline(shapes);
    var polygons = E._nestRings(rings, 'nonzero');
    return polygons.length ? V._fromMultiPolygon(polygons) : new root.CAG();
  }

  // What the text object's layout could not read or draw (see _textLayout);
  // the outline's own call has said it on the console.
  E.textNotes = function (o, doc, num) {
    if (!root.opentype || typeof root.opentype.parse !== 'function') return [];
    var laid = E._textLayout(o || {}, doc, num, true);
    return laid ? laid.notes : [];
  };

  E.textToCAG = function (o, doc, num) {
    if (!root.opentype || typeof root.opentype.parse !== 'function') {
      root.console.error('engrave: opentype.js nicht geladen');
      return new root.CAG();
    }
    var laid = E._textLayout(o || {}, doc, num);
    return laid ? outlineOf(laid.shapes) : new root.CAG();
  };
})(typeof self !== 'undefined' ? self : this);
