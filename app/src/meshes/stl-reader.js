/* STL attachments into csg.js solids. Bad triangles are skipped and counted,
   never fatal; the STL reduction add-on may replace the import hooks. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var log = root.console;

  function headerText(bytes) {
    var text = '';
    for (var i = 0; i < 80 && i < bytes.length && bytes[i] !== 0; i++) text += String.fromCharCode(bytes[i]);
    return text;
  }

  function asBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return new Uint8Array(data);
  }

  V.isBinaryStl = function (buffer) {
    return headerText(asBytes(buffer)).trim().toLowerCase().indexOf('solid') !== 0;
  };

  function crossLength(a, b, c) {
    var ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    var vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    var x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    return Math.sqrt(x * x + y * y + z * z);
  }

  function polygonOf(a, b, c) {
    var CSG = root.CSG;
    return new CSG.Polygon([a, b, c].map(function (p) {
      return new CSG.Vertex(new CSG.Vector3D(p[0], p[1], p[2]));
    }));
  }

  V.parseStlBinary = function (buffer) {
    var bytes = asBytes(buffer);
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var CSG = root.CSG;
    if (bytes.length < 84) {
      log.error('STL Binary: buffer too small for claimed triangle count');
      return new CSG();
    }
    var n = view.getUint32(80, true);
    if (84 + 50 * n > bytes.length) {
      log.error('STL Binary: buffer too small for claimed triangle count');
      return new CSG();
    }
    var skipped = { nan: [0, -1], collinear: [0, -1], polygon: [0, -1] };
    function skip(kind, i) {
      if (skipped[kind][0] === 0) skipped[kind][1] = i;
      skipped[kind][0] += 1;
    }
    var polygons = [];
    for (var i = 0; i < n; i++) {
      var base = 84 + 50 * i;
      var f = [];
      for (var k = 0; k < 12; k++) f.push(view.getFloat32(base + 4 * k, true));
      if (!f.every(Number.isFinite)) {
        skip('nan', i);
        continue;
      }
      var a = f.slice(3, 6), b = f.slice(6, 9), c = f.slice(9, 12);
      if (crossLength(a, b, c) < 1e-10) {
        skip('collinear', i);
        continue;
      }
      try {
        polygons.push(polygonOf(a, b, c));
      } catch (e) {
        skip('polygon', i);
      }
    }
    if (skipped.nan[0]) log.warn('STL Binary: ' + skipped.nan[0] + ' Dreiecke mit NaN uebersprungen (erstes: #' + skipped.nan[1] + ')');
    if (skipped.collinear[0]) log.warn('STL Binary: ' + skipped.collinear[0] + ' kollineare Dreiecke uebersprungen (erstes: #' + skipped.collinear[1] + ')');
    if (skipped.polygon[0]) log.warn('STL Binary: ' + skipped.polygon[0] + ' Dreiecke mit Polygon-Fehler uebersprungen (erstes: #' + skipped.polygon[1] + ')');
    return polygons.length ? CSG.fromPolygons(polygons) : new CSG();
  };

  var NUMBER = '([-+0-9.eE]+)';
  var NORMAL = new RegExp('facet\\s+normal\\s+' + NUMBER + '\\s+' + NUMBER + '\\s+' + NUMBER, 'gi');
  var VERTEX = new RegExp('vertex\\s+' + NUMBER + '\\s+' + NUMBER + '\\s+' + NUMBER, 'gi');

  function allMatches(re, text) {
    var out = [];
    var m;
    re.lastIndex = 0;
    while ((m = re.exec(text)) !== null) out.push([parseFloat(m[1]), parseFloat(m[2]), parseFloat(m[3])]);
    return out;
  }

  V.parseStlAscii = function (text) {
    var CSG = root.CSG;
    var normals = allMatches(NORMAL, String(text));
    var vertices = allMatches(VERTEX, String(text));
    if (normals.length === 0 || vertices.length === 0) {
      log.warn('STL Ascii: no valid data found');
      return new CSG();
    }
    if (vertices.length !== 3 * normals.length) {
      log.warn('STL Ascii: expected 3 vertices per normal, got', vertices.length / normals.length);
    }
    var polygons = [];
    for (var k = 0; k < normals.length; k++) {
      var a = vertices[3 * k], b = vertices[3 * k + 1], c = vertices[3 * k + 2];
      if (!a || !b || !c) continue;
      if (!a.concat(b, c).every(Number.isFinite)) continue;
      if (crossLength(a, b, c) < 1e-10) continue;
      try {
        polygons.push(polygonOf(a, b, c));
      } catch (e) { /* skipped like a degenerate facet */ }
    }
    return polygons.length ? CSG.fromPolygons(polygons) : new CSG();
  };

  V.parseStlFromBase64 = function (base64) {
    var bytes = V.utils.base64ToBytes(String(base64));
    if (V.isBinaryStl(bytes)) return V.parseStlBinary(bytes);
    var text = '';
    for (var i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return V.parseStlAscii(text);
  };

  V.prepareStlAttachment = V.prepareStlAttachment || function (attachment) {
    return Promise.resolve(attachment);
  };

  V.splitStlAttachment = V.splitStlAttachment || function (attachment) {
    return Promise.resolve([attachment]);
  };
})(typeof self !== 'undefined' ? self : this);
