/* A csg.js solid as the view's mesh record: flat-shaded buffers with
   per-vertex colours and one material group per transparency level. Page
   only (needs three.js). */
(function (root) {
  'use strict';
  var THREE = root.THREE;
  if (!THREE) return;
  THREE.CSG = THREE.CSG || {};

  function samePos(a, b) {
    return a.x === b.x && a.y === b.y && a.z === b.z;
  }

  THREE.CSG.fromCSG = function (csg, defaultColor) {
    var fallback = defaultColor || [0, 1, 0, 1];
    var positions = [];
    var normals = [];
    var colors = [];
    var indices = [];
    var triangleMaterial = [];
    var alphas = [];
    var count = 0;
    (csg && csg.polygons ? csg.polygons : []).forEach(function (polygon) {
      var color = polygon.shared && polygon.shared.color ? polygon.shared.color : fallback;
      var alpha = color.length > 3 ? color[3] : 1;
      var material = alphas.indexOf(alpha);
      if (material < 0) {
        material = alphas.length;
        alphas.push(alpha);
      }
      var vertices = polygon.vertices.slice();
      if (vertices.length > 1 && samePos(vertices[0].pos, vertices[vertices.length - 1].pos)) vertices.pop();
      var n = polygon.plane.normal;
      var first = count;
      vertices.forEach(function (v) {
        positions.push(v.pos.x, v.pos.y, v.pos.z);
        normals.push(n.x, n.y, n.z);
        colors.push(color[0], color[1], color[2]);
        count += 1;
      });
      for (var k = 2; k < vertices.length; k++) {
        indices.push(first, first + k - 1, first + k);
        triangleMaterial.push(material);
      }
    });

    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
    geometry.setAttribute('normal', new THREE.Float32BufferAttribute(normals, 3));
    geometry.setAttribute('color', new THREE.Float32BufferAttribute(colors, 3));
    geometry.setIndex(indices);
    for (var t = 0; t < triangleMaterial.length;) {
      var start = t;
      while (t < triangleMaterial.length && triangleMaterial[t] === triangleMaterial[start]) t++;
      geometry.addGroup(3 * start, 3 * (t - start), triangleMaterial[start]);
    }
    geometry.computeBoundingSphere();

    var base = colors.length ? new THREE.Color(colors[0], colors[1], colors[2]) : new THREE.Color(0.5, 0.5, 0.5);
    var materials = alphas.map(function (alpha) {
      return new THREE.MeshPhongMaterial({
        color: base,
        vertexColors: true,
        shininess: 20,
        specular: 0xcccccc,
        opacity: alpha === 0 ? 1 : alpha,
        transparent: alpha !== 1 && alpha !== 0,
        depthWrite: alpha === 1
      });
    });
    var colorMesh = new THREE.Mesh(geometry, materials.length ? materials : [new THREE.MeshPhongMaterial({ color: base })]);
    var wireframe = new THREE.Mesh(geometry, new THREE.MeshPhongMaterial({ color: 0x000000, wireframe: true }));
    var sphere = geometry.boundingSphere;
    var boundLen = sphere ? sphere.radius + sphere.center.length() : 0;
    return { colorMesh: colorMesh, wireframe: wireframe, boundLen: boundLen };
  };
})(typeof self !== 'undefined' ? self : this);
