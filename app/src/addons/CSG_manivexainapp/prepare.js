/* Engine request preparation: the engine reads the document as JSON text and
   solves expressions itself, but has no fonts, SVG reader or PNG decoder.
   A copy of the document therefore gets the outline rings of text and SVG
   objects and the grey grids of height maps; the open document is never
   changed. Also the colour rule that decides `wantColors` of a view build. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var M = V.manivexa = V.manivexa || {};
  var P = M.prepare = M.prepare || {};
  var TAG = '[CSG_manivexainapp] ';

  var OUTLINE_TYPES = { text: true, svg: true };
  var HEIGHTMAP_TYPES = { bumpmesh: true, bumpmeshCylinder: true };
  var TRANSIENT_KEYS = ['_polygons', '_heightmap', '_heightmapWidth', '_heightmapHeight'];

  function log(kind, args) {
    var c = root.console;
    if (c && typeof c[kind] === 'function') c[kind].apply(c, args);
  }

  // What the preparation found is repeated for every request, whichever
  // object it builds (a text's whole outline among it): it goes to the
  // console's verbose level, out of the way of the page's own messages.
  function trace(args) {
    log('debug', args);
  }

  function objectsOf(doc) {
    return doc && Array.isArray(doc.objects) ? doc.objects : [];
  }

  function embeddedDocs(doc) {
    var out = [];
    (doc && Array.isArray(doc.attachments) ? doc.attachments : []).forEach(function (a) {
      if (a && a.filetype === 'vexa' && a.content && typeof a.content === 'object' && Array.isArray(a.content.objects)) {
        out.push(a.content);
      }
    });
    return out;
  }

  // The document and every document embedded in it, each once.
  function eachDocument(doc, fn) {
    var seen = [];
    (function walk(d) {
      if (!d || seen.indexOf(d) >= 0) return;
      seen.push(d);
      fn(d);
      embeddedDocs(d).forEach(walk);
    })(doc);
  }

  function needsCopy(doc) {
    var found = false;
    eachDocument(doc, function (d) {
      objectsOf(d).forEach(function (o) {
        if (o && (OUTLINE_TYPES[o.type] || HEIGHTMAP_TYPES[o.type])) found = true;
      });
    });
    return found;
  }

  // Numbers of a document: plain numbers, expressions solved against the
  // document that holds the object, or numeric text; anything else is absent.
  P.numberReader = function (doc) {
    return function (value) {
      if (typeof value === 'number') return Number.isNaN(value) ? undefined : value;
      if (typeof value !== 'string') return undefined;
      var text = value.trim();
      var n;
      if (text.charAt(0) === '=') {
        try {
          var solved = V.parameter(doc, text);
          n = typeof solved === 'number' ? solved : parseFloat(String(solved));
        } catch (e) {
          return undefined;
        }
      } else {
        n = parseFloat(text);
      }
      return Number.isNaN(n) ? undefined : n;
    };
  };

  // Standard base64 to bytes (the page's one decoder).
  P.decodeBase64 = function (text) {
    if (typeof text !== 'string') throw new Error('base64: kein Text');
    return V.utils.base64ToBytes(text);
  };

  // The chosen option of a dropdown value, a plain text as it is.
  function chosen(value) {
    var U = V.utils || {};
    return typeof U.resolveDropdownValue === 'function' ? U.resolveDropdownValue(value) : value;
  }

  // The grey grid of one height-map object, or null when its image has no
  // usable grey data.
  P.heightmapGrid = function (doc, object) {
    var num = P.numberReader(doc);
    var image = null;
    (Array.isArray(doc.attachments) ? doc.attachments : []).forEach(function (a) {
      if (!image && a && a.vid === object.imageVid && a.filetype === 'image/png') image = a;
    });
    if (!image || typeof image.grayBase64 !== 'string') return null;
    var W = Math.floor(num(image.grayWidth) || 0);
    var H = Math.floor(num(image.grayHeight) || 0);
    if (!(W > 0) || !(H > 0)) return null;
    var grey;
    try {
      grey = P.decodeBase64(image.grayBase64);
    } catch (e) {
      return null;
    }
    if (grey.length < W * H) return null;

    var size = object.size && typeof object.size === 'object' ? object.size : {};
    var grid = num(size.grid);
    if (grid === undefined || grid === 0) grid = 100;
    grid = Math.max(2, Math.min(200, grid));
    var invert = size.invert === undefined ? 'off' : chosen(size.invert);
    var cols = Math.floor(Math.max(2, Math.min(grid, W)));
    var rows = Math.floor(Math.max(2, Math.min(grid, H)));
    if (object.type === 'bumpmeshCylinder') {
      var s = num(size.segments);
      if (s === undefined || !Number.isFinite(s) || s < 3) s = 32;
      if (s > cols) cols = Math.floor(s);
    }

    function span(i, count, extent) {
      var from = Math.floor(i * extent / count);
      var to = Math.max(from + 1, Math.floor((i + 1) * extent / count));
      return [Math.min(from, extent), Math.min(to, extent)];
    }
    var colSpans = [];
    for (var x = 0; x < cols; x++) colSpans.push(span(x, cols, W));
    var cells = new Array(rows * cols);
    for (var y = 0; y < rows; y++) {
      var ry = span(y, rows, H);
      for (var c = 0; c < cols; c++) {
        var rx = colSpans[c];
        var sum = 0;
        var count = 0;
        for (var py = ry[0]; py < ry[1]; py++) {
          for (var px = rx[0]; px < rx[1]; px++) {
            sum += grey[py * W + px];
            count++;
          }
        }
        var value = count ? sum / count : 0;
        if (invert === 'on') value = 255 - value;
        cells[y * cols + c] = Math.trunc(value);
      }
    }
    return { heightmap: cells, width: cols, height: rows };
  };

  function sidePoints(side) {
    return { a: side.vertex0.pos, b: side.vertex1.pos };
  }

  // Sides are listed by the cell of this grid that holds their start
  // point; the cells within 1e-9 of a point (one, or two or four at a
  // cell's edge) hold every side that starts that close to it.
  var CELL = 1e-6;
  var NEAR = 1e-9;

  // Closed rings from the sides of a csg.js outline, chained start to end:
  // the sides listed by the grid cell of their start point, so each step
  // looks at the sides starting near its end point, not at all of them.
  P.sidesToRings = function (sides) {
    var list = (sides || []).map(sidePoints);
    var taken = new Array(list.length).fill(false);
    // Cells by column, then by row: number keys, no text per lookup.
    var starts = new Map();
    list.forEach(function (s, i) {
      var ix = Math.floor(s.a.x / CELL), iy = Math.floor(s.a.y / CELL);
      var column = starts.get(ix);
      if (!column) starts.set(ix, column = new Map());
      var at = column.get(iy);
      if (at) at.push(i);
      else column.set(iy, [i]);
    });
    // The first untaken side (in list order) that starts within 1e-9 of p.
    function nextFrom(p) {
      var best = -1;
      // Twice the reach, against rounding of the division.
      var x0 = Math.floor((p.x - 2 * NEAR) / CELL), x1 = Math.floor((p.x + 2 * NEAR) / CELL);
      var y0 = Math.floor((p.y - 2 * NEAR) / CELL), y1 = Math.floor((p.y + 2 * NEAR) / CELL);
      for (var ix = x0; ix <= x1; ix++) {
        var column = starts.get(ix);
        if (!column) continue;
        for (var iy = y0; iy <= y1; iy++) {
          var at = column.get(iy);
          if (!at) continue;
          for (var k = 0; k < at.length; k++) {
            var j = at[k];
            if (!taken[j] && (best < 0 || j < best) && Math.abs(list[j].a.x - p.x) <= NEAR && Math.abs(list[j].a.y - p.y) <= NEAR) best = j;
          }
        }
      }
      return best;
    }
    var rings = [];
    for (var i = 0; i < list.length; i++) {
      if (taken[i]) continue;
      taken[i] = true;
      var ring = [list[i].a, list[i].b];
      for (var step = 0; step <= list.length; step++) {
        var next = nextFrom(ring[ring.length - 1]);
        if (next < 0) break;
        taken[next] = true;
        ring.push(list[next].b);
      }
      if (ring.length < 4) continue;
      var first = ring[0], last = ring[ring.length - 1];
      if (Math.abs(first.x - last.x) <= 1e-9 && Math.abs(first.y - last.y) <= 1e-9) ring.pop();
      if (ring.length >= 3) rings.push(ring.map(function (p) { return [p.x, p.y]; }));
    }
    return rings;
  };

  function diagnosticSvg(rings) {
    if (!rings.length) return '<svg/>';
    var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    rings.forEach(function (r) {
      r.forEach(function (p) {
        minX = Math.min(minX, p[0]); maxX = Math.max(maxX, p[0]);
        minY = Math.min(minY, p[1]); maxY = Math.max(maxY, p[1]);
      });
    });
    var paths = rings.map(function (r) {
      return '<path d="M' + r.map(function (p) { return p[0] + ' ' + p[1]; }).join(' L') +
        ' Z" fill="none" stroke="red" stroke-width="0.1"/>';
    });
    return '<svg xmlns="http://www.w3.org/2000/svg" width="500" height="500" viewBox="' +
      [minX, minY, maxX - minX, maxY - minY].join(' ') + '">' + paths.join('') + '</svg>';
  }

  function ringsOfOutline(cag) {
    var sides = cag && Array.isArray(cag.sides) ? cag.sides : [];
    var rings = P.sidesToRings(sides);
    trace([TAG + 'cagToPolygons: ' + rings.length + ' polygons aus ' + sides.length + ' sides']);
    trace([TAG + 'text input SVG:\n' + diagnosticSvg(rings)]);
    return rings;
  }

  function textContent(o) {
    return o.text && typeof o.text === 'object' ? o.text.content : o.text;
  }

  function addOutlines(doc) {
    var engrave = V.engrave;
    var objects = objectsOf(doc);
    var candidates = objects.filter(function (o) { return o && OUTLINE_TYPES[o.type]; });
    if (!candidates.length) return;
    if (!engrave || typeof engrave.textToCAG !== 'function' || typeof engrave.svgToCAG !== 'function') {
      log('warn', [TAG + 'preprocessEngraving: VEXA3D.engrave=' + (root.VEXA3D ? 'defined' : 'missing') +
        '.engrave=' + (engrave ? 'OK' : 'MISSING')]);
      return;
    }
    trace([TAG + 'preprocessEngraving: ' + objects.length + ' objects total, ' + candidates.length + ' text/svg']);
    var num = P.numberReader(doc);
    candidates.forEach(function (o) {
      var key = made.keyOf(doc, o);
      if (made.reuse(key, function (rings) { o._polygons = rings; })) return;
      trace([TAG + 'text/svg candidate: vid=' + o.vid + ' type=' + o.type + ' fontVid=' + o.fontVid +
        ' text=' + textContent(o)]);
      var cag;
      try {
        cag = o.type === 'text' ? engrave.textToCAG(o, doc, num) : engrave.svgToCAG(o, doc, num);
      } catch (e) {
        log('warn', [TAG + 'engrave ' + o.type + ' error for vid=' + o.vid + ':', e]);
        return;
      }
      if (!cag || !Array.isArray(cag.sides) || !cag.sides.length) {
        log('warn', [TAG + 'engrave: no sides for vid=' + o.vid + ' type=' + o.type + ' text=' + textContent(o)]);
        return;
      }
      var rings = ringsOfOutline(cag);
      o._polygons = rings;
      made.keep(key, rings);
      if (rings.length) {
        trace([TAG + 'engrave: vid=' + o.vid + ' (type=' + o.type + ') -> ' + rings.length +
          ' polygons, first has ' + rings[0].length + ' pts']);
      }
    });
  }

  function addGrids(doc) {
    objectsOf(doc).forEach(function (o) {
      if (!o || !HEIGHTMAP_TYPES[o.type]) return;
      var key = made.keyOf(doc, o);
      var set = function (g) {
        o._heightmap = g.heightmap;
        o._heightmapWidth = g.width;
        o._heightmapHeight = g.height;
      };
      if (made.reuse(key, set)) return;
      var g = P.heightmapGrid(doc, o);
      if (!g) return;
      set(g);
      made.keep(key, g);
    });
  }

  // Outlines and grids of the previous preparation by what they are made of, so that an
  // edit outlines only what it changed (a text's font is parsed and its glyphs traced
  // anew otherwise, for every keystroke in any field). What one is made of: the object,
  // the attachments it names, and, when it holds an expression, what expressions can
  // read: the document's parameters and which vids exist (a reference to another object
  // reads 0, to a missing one nothing). Only what the last preparation used is kept.
  var made = {
    last: new Map(),
    next: new Map(),
    contexts: new Map(),
    keyOf: function (doc, o) {
      var named = new Set();
      var solved = false;
      (function walk(v) {
        if (typeof v === 'string') {
          named.add(v);
          if (v.trim().charAt(0) === '=') solved = true;
        } else if (Array.isArray(v)) v.forEach(walk);
        else if (v && typeof v === 'object') Object.keys(v).forEach(function (k) { walk(v[k]); });
      })(o);
      var used = (Array.isArray(doc.attachments) ? doc.attachments : []).filter(function (a) { return a && named.has(a.vid); });
      return (solved ? this.contextOf(doc) : '') + JSON.stringify([o, used]);
    },
    contextOf: function (doc) {
      var context = this.contexts.get(doc);
      if (context === undefined) {
        var params = [];
        var vids = [];
        objectsOf(doc).forEach(function (x) {
          if (x && x.type === 'parameter') params.push(x);
          if (x && typeof x.vid === 'string') vids.push(x.vid);
        });
        context = JSON.stringify([params, vids]);
        this.contexts.set(doc, context);
      }
      return context;
    },
    reuse: function (key, use) {
      if (!this.last.has(key)) return false;
      var value = this.last.get(key);
      this.next.set(key, value);
      use(value);
      return true;
    },
    keep: function (key, value) { this.next.set(key, value); },
    start: function () {
      this.next = new Map();
      this.contexts = new Map();
    },
    end: function () {
      this.last = this.next;
      this.next = new Map();
      this.contexts = new Map();
    }
  };

  // The document to send: itself when nothing is to be added, else a copy
  // with the transient keys. Transient keys that a file brought along are
  // dropped from the copy first, so a failed outline never sends a stale one.
  P.prepareDocument = function (doc) {
    if (!needsCopy(doc)) return doc;
    var copy = JSON.parse(JSON.stringify(doc));
    made.start();
    eachDocument(copy, function (d) {
      objectsOf(d).forEach(function (o) {
        if (o && (OUTLINE_TYPES[o.type] || HEIGHTMAP_TYPES[o.type])) {
          TRANSIENT_KEYS.forEach(function (k) { delete o[k]; });
        }
      });
      addGrids(d);
      addOutlines(d);
    });
    made.end();
    return copy;
  };

  var REFERENCE = /\{\{([^}|]+)/g;

  // The vids of the attachments that the objects `vids` (one vid or a list; "_all_" or an
  // unknown one: every object) use, and that the objects they name use in turn.
  // Any text in an object that is a vid counts as a use, and so does a {{vid}} in an
  // expression, so no reference of any key is missed.
  P.usedAttachments = function (doc, vids) {
    var byVid = new Map();
    objectsOf(doc).forEach(function (o) { if (o && typeof o.vid === 'string') byVid.set(o.vid, o); });
    var start = (Array.isArray(vids) ? vids : [vids]).filter(function (v) { return byVid.has(v); });
    var used = new Set();
    var seen = new Set();
    var queue = start.length ? start.slice() : Array.from(byVid.keys());
    function text(s) {
      used.add(s);
      if (byVid.has(s) && !seen.has(s)) queue.push(s);
      if (s.indexOf('{{') < 0) return;
      var m;
      REFERENCE.lastIndex = 0;
      while ((m = REFERENCE.exec(s)) !== null) text(m[1]);
    }
    function walk(v) {
      if (typeof v === 'string') text(v);
      else if (Array.isArray(v)) v.forEach(walk);
      else if (v && typeof v === 'object') Object.keys(v).forEach(function (k) { walk(v[k]); });
    }
    while (queue.length) {
      var vid = queue.pop();
      if (seen.has(vid)) continue;
      seen.add(vid);
      walk(byVid.get(vid));
    }
    var out = new Set();
    (Array.isArray(doc && doc.attachments) ? doc.attachments : []).forEach(function (a) {
      if (a && typeof a.vid === 'string' && used.has(a.vid)) out.add(a.vid);
    });
    return out;
  };

  // An STL import that the mesh module found the engine cannot make a solid of (its row
  // says so): the engine is not given it, and builds nothing for it at once.
  P.knownNoSolid = function (a) {
    return !!a && a.filetype === 'model/stl' && typeof a._stlproblem === 'string' && a._stlproblem !== '';
  };

  // The attachments the engine reads: STL meshes and embedded designs. Fonts,
  // SVG drawings and images reach it only as the outlines and grids made of
  // them, so their files stay with the page (a font is often 1 MB of base64).
  P.engineReads = function (a) {
    return !!a && (a.filetype === 'model/stl' || a.filetype === 'vexa');
  };

  function sent(a) {
    return P.engineReads(a) && !P.knownNoSolid(a);
  }

  // An embedded design as sent: without the attachments the engine does not
  // read, in it and in the designs it embeds; itself when it holds none.
  function leanAttachment(a) {
    var inner = a.filetype === 'vexa' && a.content && typeof a.content === 'object' && Array.isArray(a.content.attachments) ?
      a.content.attachments : null;
    if (!inner) return a;
    var kept = inner.filter(sent).map(leanAttachment);
    if (kept.length === inner.length && kept.every(function (x, i) { return x === inner[i]; })) return a;
    var content = Object.assign({}, a.content, { attachments: kept });
    return Object.assign({}, a, { content: content });
  }

  // The request text of a document. Outlines and grids cost far more than
  // the serialisation, so the prepared text is kept per document state: the
  // first build of many objects prepares the document once. A request for
  // objects (`vids`: a vid, a list, or "_all_") carries only the attachments
  // they use (a large STL would otherwise go with every edit of a cube);
  // without `vids`, all of them. Neither carries what the engine does not
  // read (above), nor known non-solids.
  var cache = { key: null, text: null, doc: null, byVids: null };
  P.prepare = function (doc, vids) {
    var key = JSON.stringify(doc);
    if (cache.key !== key) {
      var prepared = P.prepareDocument(doc);
      cache = {
        key: key, text: prepared === doc ? key : JSON.stringify(prepared), doc: prepared === doc ? null : prepared,
        byVids: new Map()
      };
    }
    var full = cache.doc || doc;
    var vidsKey = JSON.stringify(vids === undefined ? null : vids);
    var text = cache.byVids.get(vidsKey);
    if (text === undefined) {
      var list = full && Array.isArray(full.attachments) ? full.attachments : [];
      var used = list.length && vids !== undefined ? P.usedAttachments(full, vids) : null;
      var kept = list.filter(function (a) { return a && (!used || used.has(a.vid)) && sent(a); }).map(leanAttachment);
      if (kept.length === list.length && kept.every(function (a, i) { return a === list[i]; })) {
        text = cache.text;
      } else {
        var lean = {};
        Object.keys(full).forEach(function (k) { lean[k] = k === 'attachments' ? kept : full[k]; });
        text = JSON.stringify(lean);
      }
      cache.byVids.set(vidsKey, text);
    }
    return { text: text, doc: full };
  };

  P.clearCache = function () {
    cache = { key: null, text: null, doc: null, byVids: null };
    made.last = new Map();
  };

  // Own colour of the colour rule: 3, 6 or 8 hex digits (3 doubled, 6 with
  // alpha ff) whose alpha byte is not 00 - the reading of the engine.
  P.ownColor = function (object) {
    var c = object && object.color;
    if (!c || typeof c !== 'object' || typeof c.color !== 'string') return false;
    var hex = c.color.charAt(0) === '#' ? c.color.slice(1) : c.color;
    if (hex.length === 3) hex = hex.replace(/(.)/g, '$1$1');
    if (hex.length === 6) hex += 'ff';
    return /^[0-9a-fA-F]{8}$/.test(hex) && hex.slice(6).toLowerCase() !== '00';
  };

  var OPERAND_LISTS = ['baseObjects', 'subtractObjects', 'intersectObjects', 'union', 'subtract', 'intersect',
    'outcut', 'bottom', 'top', 'plates', 'drehteile'];

  function findIn(doc, vid) {
    var list = objectsOf(doc);
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].vid === vid) return list[i];
    return null;
  }

  function entryVid(e) {
    if (typeof e === 'string') return e;
    return e && typeof e === 'object' && typeof e.vid === 'string' ? e.vid : null;
  }

  // Operands as [document, object] pairs.
  function operands(doc, o) {
    var out = [];
    function add(vid) {
      var found = vid && findIn(doc, vid);
      if (found) out.push([doc, found]);
    }
    OPERAND_LISTS.forEach(function (k) {
      if (Array.isArray(o[k])) o[k].forEach(function (e) { add(entryVid(e)); });
    });
    add(entryVid(o.outershell));
    if (Array.isArray(o.innercuts)) o.innercuts.forEach(function (e) { add(entryVid(e)); });
    if (typeof o.attachmentVid === 'string') {
      (Array.isArray(doc.attachments) ? doc.attachments : []).forEach(function (a) {
        if (a && a.vid === o.attachmentVid && a.filetype === 'vexa' && a.content && Array.isArray(a.content.objects)) {
          a.content.objects.forEach(function (e) {
            if (e && e.visible !== false) out.push([a.content, e]);
          });
        }
      });
    }
    return out;
  }

  // `wantColors` of a view build of one object: true when some object in
  // its operand tree shows its operands' colours and one of them has a
  // colour somewhere below it.
  P.colorRule = function (doc, vid) {
    if (vid === '_all_') return false;
    var start = findIn(doc, vid);
    if (!start) return false;
    var reachMemo = new Map();
    function reaches(d, o) {
      if (reachMemo.has(o)) return reachMemo.get(o);
      reachMemo.set(o, false);
      var r = P.ownColor(o) || operands(d, o).some(function (p) { return reaches(p[0], p[1]); });
      reachMemo.set(o, r);
      return r;
    }
    var visited = new Set();
    function visit(d, o) {
      if (visited.has(o)) return false;
      visited.add(o);
      var ops = operands(d, o);
      if (!P.ownColor(o) && ops.some(function (p) { return reaches(p[0], p[1]); })) return true;
      return ops.some(function (p) { return visit(p[0], p[1]); });
    }
    return visit(doc, start);
  };
})(typeof self !== 'undefined' ? self : this);
