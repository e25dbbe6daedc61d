/* import_STLminify: the STL helpers of the reduction (triangle count, mesh from STL, vertex
   welding, binary STL writer). Plain functions on bytes; no DOM, so they run on the page
   and in the mesh worker alike. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};

  var HEAD = 84;
  var RECORD = 50;

  // Bytes, an ArrayBuffer or any typed array (of this realm or another).
  function bytesOf(data) {
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (Object.prototype.toString.call(data) === '[object ArrayBuffer]') return new Uint8Array(data);
    throw new TypeError('STL bytes expected');
  }

  // Binary when a zero byte occurs in the 80-byte head, or when the head, trimmed, does
  // not begin with "solid" (many binary files begin with "solid" in their head).
  function isBinary(bytes) {
    var n = Math.min(80, bytes.length);
    var head = '';
    for (var i = 0; i < n; i++) {
      if (bytes[i] === 0) return true;
      head += String.fromCharCode(bytes[i]);
    }
    return head.trim().toLowerCase().indexOf('solid') !== 0;
  }

  function isLetter(c) { return (c >= 65 && c <= 90) || (c >= 97 && c <= 122); }

  // The word "facet" opens each triangle; "endfacet" closes it and is not counted.
  function countFacets(bytes) {
    var count = 0;
    for (var i = 0; i + 5 <= bytes.length; i++) {
      if ((bytes[i] | 32) !== 102) continue;  // f
      if ((bytes[i + 1] | 32) === 97 && (bytes[i + 2] | 32) === 99 && (bytes[i + 3] | 32) === 101 &&
          (bytes[i + 4] | 32) === 116 && (i === 0 || !isLetter(bytes[i - 1]))) {
        count++;
        i += 4;
      }
    }
    return count;
  }

  function declaredCount(bytes) {
    if (bytes.length < HEAD) return 0;
    return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(80, true);
  }

  function countSTLTriangles(data) {
    var bytes = bytesOf(data);
    return isBinary(bytes) ? declaredCount(bytes) : countFacets(bytes);
  }

  function textOf(bytes) {
    if (typeof root.TextDecoder === 'function') return new root.TextDecoder('latin1').decode(bytes);
    var s = '';
    for (var i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return s;
  }

  function parseSTLToMesh(data) {
    var bytes = bytesOf(data);
    var flat;
    if (isBinary(bytes)) {
      var whole = bytes.length >= HEAD ? Math.floor((bytes.length - HEAD) / RECORD) : 0;
      var count = Math.min(declaredCount(bytes), whole);
      var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      flat = new Float32Array(9 * count);
      for (var t = 0; t < count; t++) {
        var at = HEAD + RECORD * t + 12;
        for (var k = 0; k < 9; k++) flat[9 * t + k] = view.getFloat32(at + 4 * k, true);
      }
    } else {
      var values = [];
      var re = /vertex\s+(\S+)\s+(\S+)\s+(\S+)/g;
      var m;
      var text = textOf(bytes);
      while ((m = re.exec(text)) !== null) values.push(+m[1], +m[2], +m[3]);
      flat = new Float32Array(values);
    }
    return indexMesh(flat, null, 100000);
  }

  // Vertices whose coordinates, times the scale and rounded, are equal become one; each
  // distinct vertex keeps its first coordinates and its place of first appearance.
  function indexMesh(positions, indices, scale) {
    var s = typeof scale === 'number' && scale > 0 ? scale : 100000;
    var n = Math.floor(positions.length / 3);
    var seen = new Map();
    var remap = new Uint32Array(n);
    var out = [];
    for (var v = 0; v < n; v++) {
      var x = positions[3 * v], y = positions[3 * v + 1], z = positions[3 * v + 2];
      var key = Math.round(x * s) + ',' + Math.round(y * s) + ',' + Math.round(z * s);
      var id = seen.get(key);
      if (id === undefined) {
        id = out.length / 3;
        seen.set(key, id);
        out.push(x, y, z);
      }
      remap[v] = id;
    }
    var idx;
    if (indices) {
      idx = new Uint32Array(indices.length);
      for (var i = 0; i < indices.length; i++) idx[i] = remap[indices[i]];
    } else {
      idx = remap;
    }
    return { positions: new Float64Array(out), indices: idx };
  }

  function writeSTLBinary(positions, indices) {
    var tris = Math.floor(indices.length / 3);
    var buf = new ArrayBuffer(HEAD + RECORD * tris);
    var view = new DataView(buf);
    view.setUint32(80, tris, true);
    function p(i, k) { return positions[3 * indices[i] + k]; }
    for (var t = 0; t < tris; t++) {
      var a = 3 * t;
      var ux = p(a + 1, 0) - p(a, 0), uy = p(a + 1, 1) - p(a, 1), uz = p(a + 1, 2) - p(a, 2);
      var wx = p(a + 2, 0) - p(a, 0), wy = p(a + 2, 1) - p(a, 1), wz = p(a + 2, 2) - p(a, 2);
      var nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      var len = Math.sqrt(nx * nx + ny * ny + nz * nz);
      if (len >= 1e-20) { nx /= len; ny /= len; nz /= len; }
      var at = HEAD + RECORD * t;
      view.setFloat32(at, nx, true);
      view.setFloat32(at + 4, ny, true);
      view.setFloat32(at + 8, nz, true);
      for (var c = 0; c < 3; c++) {
        for (var k = 0; k < 3; k++) view.setFloat32(at + 12 + 12 * c + 4 * k, p(a + c, k), true);
      }
    }
    return new Uint8Array(buf);
  }

  var S = V.stlMinify = V.stlMinify || {};
  S.countSTLTriangles = countSTLTriangles;
  S.parseSTLToMesh = parseSTLToMesh;
  S.indexMesh = indexMesh;
  S.writeSTLBinary = writeSTLBinary;
  // For the reduction's own checks (stlminify.js).
  S._isBinary = function (data) { return isBinary(bytesOf(data)); };
  S._bytesOf = bytesOf;
})(typeof self !== 'undefined' ? self : this);
