/* The page's own 3MF model writer: a csg.js solid of the built-in evaluator
   becomes a coloured model XML, packed like the engine's (threemf-package.js). */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var T = V['3mf'] = V['3mf'] || {};

  var CORE_NS = 'http://schemas.microsoft.com/3dmanufacturing/core/2015/02';
  var MATERIAL_NS = 'http://schemas.microsoft.com/3dmanufacturing/material/2015/02';

  function hexByte(v) {
    var n = Math.round(Number(v) * 255);
    if (!(n > 0)) n = 0;
    if (n > 255) n = 255;
    return (n < 16 ? '0' : '') + n.toString(16);
  }

  // Fixed six decimals; a value that rounds to zero has no sign.
  function coord(v) {
    var s = Number(v).toFixed(6);
    return s === '-0.000000' ? '0.000000' : s;
  }

  T.escapeName = function (name) {
    return String(name)
      .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&apos;');
  };

  // Unique vertices, fan triangles and colour groups of a csg.js solid.
  T.meshOf = function (csg) {
    var polygons = (csg && csg.polygons) || [];
    var vertices = [];
    var vertexIds = new Map();
    var triangles = [];
    var groups = [];
    var groupIds = new Map();

    function vertexId(pos) {
      // String() is the shortest text that reads back to the same number.
      var key = String(pos.x) + ',' + String(pos.y) + ',' + String(pos.z);
      var id = vertexIds.get(key);
      if (id === undefined) {
        id = vertices.length;
        vertexIds.set(key, id);
        vertices.push([pos.x, pos.y, pos.z]);
      }
      return id;
    }

    function groupId(color) {
      if (!color || color.length < 3) return 0;
      var rgb = hexByte(color[0]) + hexByte(color[1]) + hexByte(color[2]);
      var key = rgb + (color.length > 3 ? hexByte(color[3]) : '');
      var id = groupIds.get(key);
      if (id === undefined) {
        id = groups.length + 1;
        groupIds.set(key, id);
        groups.push('#' + rgb + (color.length > 3 ? hexByte(color[3]) : 'ff'));
      }
      return id;
    }

    for (var i = 0; i < polygons.length; i++) {
      var polygon = polygons[i];
      var pid = groupId(polygon.shared && polygon.shared.color);
      var vs = polygon.vertices || [];
      var ids = [];
      for (var j = 0; j < vs.length; j++) ids.push(vertexId(vs[j].pos));
      for (var k = 2; k < ids.length; k++) triangles.push([ids[0], ids[k - 1], ids[k], pid]);
    }
    return { vertices: vertices, triangles: triangles, colors: groups };
  };

  T.modelXml = function (mesh, options) {
    var opts = options || {};
    var unit = opts.unit || 'millimeter';
    var name = opts.name === undefined || opts.name === null ? 'model' : opts.name;
    var objectId = mesh.colors.length + 1;
    var out = [];
    out.push('<?xml version="1.0" encoding="UTF-8"?>');
    out.push('<model unit="' + T.escapeName(unit) + '" xmlns="' + CORE_NS + '" xmlns:m="' + MATERIAL_NS + '">');
    out.push('  <resources>');
    mesh.colors.forEach(function (text, i) {
      out.push('    <m:colorgroup id="' + (i + 1) + '">');
      out.push('      <m:color color="' + text + '"/>');
      out.push('    </m:colorgroup>');
    });
    // Triangles that carry colours need a default on their object too, or the format's
    // reference reader refuses the file in strict mode: the first coloured triangle's.
    var firstPid = 0;
    for (var f = 0; f < mesh.triangles.length && !firstPid; f++) firstPid = mesh.triangles[f][3] || 0;
    out.push('    <object id="' + objectId + '" name="' + T.escapeName(name) + '" type="model"' +
      (firstPid ? ' pid="' + firstPid + '" pindex="0"' : '') + '>');
    out.push('      <mesh>');
    out.push('        <vertices>');
    mesh.vertices.forEach(function (v) {
      out.push('          <vertex x="' + coord(v[0]) + '" y="' + coord(v[1]) + '" z="' + coord(v[2]) + '"/>');
    });
    out.push('        </vertices>');
    out.push('        <triangles>');
    mesh.triangles.forEach(function (t) {
      out.push('          <triangle v1="' + t[0] + '" v2="' + t[1] + '" v3="' + t[2] + '"' +
        (t[3] ? ' p1="0" pid="' + t[3] + '"' : '') + '/>');
    });
    out.push('        </triangles>');
    out.push('      </mesh>');
    out.push('    </object>');
    out.push('  </resources>');
    out.push('  <build>');
    out.push('    <item objectid="' + objectId + '"/>');
    out.push('  </build>');
    out.push('</model>');
    return out.join('\n') + '\n';
  };

  // Promise of the package blob of a csg.js solid.
  T.exportCSG = function (csg, options) {
    var mesh;
    try {
      mesh = T.meshOf(csg);
      if (!mesh.triangles.length) throw new Error('No triangles to export');
    } catch (err) {
      return Promise.reject(err);
    }
    return T.packModel(T.modelXml(mesh, options));
  };
})(typeof self !== 'undefined' ? self : this);
