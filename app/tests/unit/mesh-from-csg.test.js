'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { load, plain } = require('../helpers/vm-loader');

function meshOf(code) {
  const ctx = load(['three', 'csg-1', 'vexa-mesh'], {});
  return vm.runInContext('THREE.CSG.fromCSG(' + code + ')', ctx);
}

test('one material group per transparency level, in the order first met', () => {
  const m = meshOf(`CSG.cube({ corner1: [0, 0, 0], corner2: [1, 1, 1] }).setColor(1, 0, 0, 1)
    .union(CSG.cube({ corner1: [3, 0, 0], corner2: [4, 1, 1] }).setColor(0, 0, 1, 0.5))`);
  const g = m.colorMesh.geometry;
  assert.deepEqual(plain(g.groups.map((x) => [x.start, x.count, x.materialIndex])), [[0, 36, 0], [36, 36, 1]]);
  const mats = m.colorMesh.material;
  assert.deepEqual(plain(mats.map((x) => [x.opacity, x.transparent, x.depthWrite, x.vertexColors])), [[1, false, true, true], [0.5, true, false, true]]);
  assert.equal(g.getAttribute('position').count, 48);
  assert.deepEqual(Array.from(g.getAttribute('color').array.slice(0, 3)), [1, 0, 0]);
  assert.equal(m.wireframe.geometry, g);
  assert.equal(m.wireframe.material.wireframe, true);
  assert.ok(Math.abs(m.boundLen - (g.boundingSphere.radius + g.boundingSphere.center.length())) < 1e-12);
});

test('an uncoloured solid is green and opaque; the empty solid gives an empty mesh', () => {
  const m = meshOf('CSG.cube({ corner1: [0, 0, 0], corner2: [1, 1, 1] })');
  assert.deepEqual(Array.from(m.colorMesh.geometry.getAttribute('color').array.slice(0, 3)), [0, 1, 0]);
  assert.equal(m.colorMesh.material[0].opacity, 1);
  const e = meshOf('new CSG()');
  assert.equal(e.colorMesh.geometry.getAttribute('position').count, 0);
  assert.equal(e.boundLen, 0);
});
