/* The built-in evaluator's entry: VEXA3D.csgOps builds one object of a solved
   document (or "_all_", the union of every shown object) with csg.js. Object
   types register their builders in VEXA3D.csgOps.types, one file per family;
   a builder gets the object and a context and returns a solid or an outline,
   which the entry places and colours. Runs in the evaluator worker and on the
   page. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var hasOwn = Object.prototype.hasOwnProperty;

  var TWO_D = ['rectangle', 'circle', 'triangle2d', 'merge2d', 'slice', 'text', 'svg'];
  // Outlines that stack above each other in document order.
  var STACKED = ['rectangle', 'circle', 'triangle2d', 'merge2d', 'slice'];
  // Objects without geometry: production settings and parameters.
  var NO_GEOMETRY = ['parameter', 'drillbit', 'fraese', 'toolbit', 'cncLathe'];

  V.is2DObjectType = function (type) {
    return TWO_D.indexOf(type) >= 0;
  };

  // A number as it is; "=..." through the expression evaluator; other texts
  // by their leading decimal number; anything else 0.
  function readNumber(file, value) {
    if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
    if (typeof value === 'string') {
      var t = value.trim();
      if (t.charAt(0) === '=' && typeof V.parameter === 'function') {
        var solved = V.parameter(file, t);
        return typeof solved === 'string' && solved.trim().charAt(0) === '=' ? 0 : readNumber(file, solved);
      }
      var n = parseFloat(t);
      return Number.isFinite(n) ? n : 0;
    }
    return 0;
  }

  V._threadNum = readNumber;

  function group(o, key) {
    var g = o && o[key];
    return g && typeof g === 'object' ? g : {};
  }

  function isOutline(shape) {
    return !!shape && Array.isArray(shape.sides);
  }

  function place3D(file, o, csg) {
    var r = group(o, 'rotate');
    var m = group(o, 'move');
    var rx = readNumber(file, r.x), ry = readNumber(file, r.y), rz = readNumber(file, r.z);
    var mx = readNumber(file, m.x), my = readNumber(file, m.y), mz = readNumber(file, m.z);
    if (rz) csg = csg.rotateZ(rz);
    if (ry) csg = csg.rotateY(ry);
    if (rx) csg = csg.rotateX(rx);
    if (mx || my || mz) csg = csg.translate([mx, my, mz]);
    return csg;
  }

  function place2D(file, o, cag) {
    var m = group(o, 'move');
    var angle = readNumber(file, m.rotate);
    var mx = readNumber(file, m.x), my = readNumber(file, m.y);
    if (angle) cag = cag.rotateZ(angle);
    if (mx || my) cag = cag.translate([mx, my]);
    return cag;
  }

  function applyColor(o, csg) {
    if (!o.color || typeof o.color !== 'object') return csg;
    var c = o.color.color;
    if (c === undefined || c === null || c === '') return csg;
    if (typeof c !== 'string') return csg.setColor(1, 1, 1, 1);
    var hex = c.charAt(0) === '#' ? c.slice(1) : c;
    if (hex.length === 3) hex = hex.charAt(0) + hex.charAt(0) + hex.charAt(1) + hex.charAt(1) + hex.charAt(2) + hex.charAt(2);
    if (hex.length === 6) hex += 'ff';
    if (!/^[0-9a-fA-F]{8}$/.test(hex)) return csg.setColor(1, 1, 1, 1);
    var b = [0, 2, 4, 6].map(function (i) { return parseInt(hex.slice(i, i + 2), 16); });
    if (b[3] === 0) return csg;
    return csg.setColor(b[0] / 255, b[1] / 255, b[2] / 255, b[3] / 255);
  }

  function findObject(file, vid) {
    var list = file && Array.isArray(file.objects) ? file.objects : [];
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].vid === vid) return list[i];
    return null;
  }

  function zOffsetOf(file, o) {
    var list = file && Array.isArray(file.objects) ? file.objects : [];
    var k = 0;
    for (var i = 0; i < list.length && list[i] !== o; i++) if (list[i] && V.is2DObjectType(list[i].type)) k += 1;
    return 0.05 * (k + 1);
  }

  // The vids being built, per document: a reference back into its own chain
  // builds as empty, so that every evaluation ends.
  var building = typeof WeakMap === 'function' ? new WeakMap() : null;

  function chainOf(file) {
    if (!building || !file || typeof file !== 'object') return null;
    var chain = building.get(file);
    if (!chain) {
      chain = new Set();
      building.set(file, chain);
    }
    return chain;
  }

  V.csgFromCAG = function (shape) {
    if (!isOutline(shape)) return shape;
    var csg = shape.extrude({ offset: [0, 0, 0.001] });
    var z = Number(shape._zOffset) || 0;
    return z ? csg.translate([0, 0, z]) : csg;
  };

  function Context(file, resolution, mode, visited) {
    this.file = file;
    this.resolution = resolution;
    this.mode = mode;
    this.visited = visited;
  }

  Context.prototype = {
    num: function (value) { return readNumber(this.file, value); },
    // The number reader handed to other modules: one value, or the document
    // and a value.
    reader: function () {
      var file = this.file;
      return function (a, b) { return arguments.length >= 2 ? readNumber(a, b) : readNumber(file, a); };
    },
    object: function (vid) { return findObject(this.file, vid); },
    // A referenced object as a solid with its own placement and colour.
    operand: function (ref) {
      var id = ref && typeof ref === 'object' ? ref.vid : ref;
      return V.csgFromCAG(V.csgOps(this.file, id, this.resolution));
    },
    // The union of a list of operands, folded left from the empty solid.
    unionOf: function (list) {
      var result = new root.CSG();
      var self = this;
      (Array.isArray(list) ? list : []).forEach(function (ref) { result = result.union(self.operand(ref)); });
      return result;
    },
    place2D: function (o, cag) { return place2D(this.file, o, cag); },
    empty: function () { return new root.CSG(); }
  };

  V.csgOps = function (file, vid, resolution, mode, visited) {
    var res = resolution || 32;
    var CSG = root.CSG;
    if (vid === '_all_') {
      var all = new CSG();
      (file && Array.isArray(file.objects) ? file.objects : []).forEach(function (o) {
        if (o && o.visible !== false && o.type !== 'parameter') all = all.union(V.csgFromCAG(V.csgOps(file, o.vid, res)));
      });
      return all;
    }
    var o = findObject(file, vid);
    if (!o) {
      root.console.warn('Object not found:', vid);
      return new CSG();
    }
    if (NO_GEOMETRY.indexOf(o.type) >= 0) return new CSG();
    var builder = hasOwn.call(V.csgOps.types, o.type) ? V.csgOps.types[o.type] : null;
    if (!builder) {
      root.console.warn(vid + ' - Unknown type: ' + o.type);
      return new CSG();
    }
    var chain = chainOf(file);
    if (chain && chain.has(vid)) return new CSG();
    if (chain) chain.add(vid);
    var shape;
    try {
      shape = builder(o, new Context(file, res, mode, visited));
    } finally {
      if (chain) chain.delete(vid);
    }
    if (shape && shape.unplaced) return shape.solid;
    if (isOutline(shape)) {
      shape = place2D(file, o, shape);
      if (STACKED.indexOf(o.type) >= 0) shape._zOffset = zOffsetOf(file, o);
      if (mode === '2d') return shape;
      return applyColor(o, V.csgFromCAG(shape));
    }
    return applyColor(o, place3D(file, o, shape));
  };

  V.csgOps.types = V.csgOps.types || {};
  V.csgOps.readNumber = readNumber;
  V.csgOps.size = function (o) { return group(o, 'size'); };
  V.csgOps.group = group;
  V.csgOps.isOutline = isOutline;
  // A result that leaves the entry as it is, without placement or colour.
  V.csgOps.unplaced = function (solid) { return { unplaced: true, solid: solid }; };
})(typeof self !== 'undefined' ? self : this);
