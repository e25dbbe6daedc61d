'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { setup, meshReply, TETRA } = require('../helpers/engine-bridge');
const { plain } = require('../helpers/vm-loader');

test('stride of the vertex properties', () => {
  const R = setup({}).M.results;
  const cases = [[3, 12, 3], [6, 24, 6], [6, 12, 6], [6, 15, 3], [6, 9, 3], [2, 12, 3], [undefined, 12, 3], ['6', 24, 3], [4, 8, 4]];
  for (const [numProp, count, want] of cases) assert.equal(R.stride(numProp, count), want, numProp + ' of ' + count);
});

test('colour and opacity an object is shown with', () => {
  const R = setup({}).M.results;
  const cases = [
    ['#abc', 0xaabbcc, 1], ['#aabbcc', 0xaabbcc, 1], ['#aabbcc80', 0xaabbcc, 128 / 255], ['#aabbcc00', 0xaabbcc, 0],
    ['aabbcc', 0xaabbcc, 1], ['#abcd', 0x3498db, 1], ['rot', 0x3498db, 1], [undefined, 0x3498db, 1]
  ];
  for (const [text, color, opacity] of cases) {
    assert.deepEqual(plain(R.colorOf({ color: { color: text } })), { color, opacity }, String(text));
  }
  assert.deepEqual(plain(R.colorOf({ color: '#ff0000' })), { color: 0x3498db, opacity: 1 }, 'a plain string is not read');
});

test('view meshes: triangles written out, flipped when inside out, turned into the view', () => {
  const R = setup({}).M.results;
  const rec = (reply, color) => R.viewMeshRecord(R.meshFromReply(reply), { color: { color } });
  const normal = rec(meshReply(TETRA.props, TETRA.tris), '#ff000080');
  const flipped = rec(meshReply(TETRA.props, TETRA.tris, { flip: true }), '#ff000080');
  const pos = (r) => Array.from(r.colorMesh.geometry.getAttribute('position').array.slice(0, 9));
  assert.deepEqual(pos(normal), [0, 0, 0, 0, 1, 0, 1, 0, 0]);
  assert.deepEqual(pos(flipped), [0, 0, 0, 1, 0, 0, 0, 1, 0]);
  const m = normal.colorMesh.material;
  assert.deepEqual([m.type, m.color.getHex(), m.transparent, m.depthWrite, m.shininess, m.specular.getHex()], ['MeshPhongMaterial', 0xff0000, true, false, 20, 0xcccccc]);
  assert.ok(Math.abs(m.opacity - 128 / 255) < 1e-9);
  assert.equal(normal.wireframe.geometry, normal.colorMesh.geometry);
  assert.deepEqual([normal.wireframe.material.wireframe, normal.wireframe.material.color.getHex()], [true, 0]);
  assert.deepEqual([normal.colorMesh.rotation.x, normal.colorMesh.rotation.y, normal.colorMesh.rotation.z], [-Math.PI / 2, 0, -Math.PI / 2]);
  assert.ok(normal.colorMesh.geometry.getAttribute('normal'), 'normals computed');

  // Vertex colours: white material, and an alpha of 00 still shows.
  const props6 = [];
  for (let i = 0; i < 4; i++) props6.push(...TETRA.props.slice(3 * i, 3 * i + 3), 0.5, 0.25, 1);
  const colored = rec(meshReply(props6, TETRA.tris, { numProp: 6 }), '#aabbcc00');
  assert.deepEqual(Array.from(colored.colorMesh.geometry.getAttribute('color').array.slice(0, 3)), [0.5, 0.25, 1]);
  const cm = colored.colorMesh.material;
  assert.deepEqual([cm.color.getHex(), cm.vertexColors, cm.opacity, cm.transparent], [0xffffff, true, 1, false]);
});

test('binary STL: header, count, unit normals, corners and a zero normal for a flat triangle', () => {
  const R = setup({}).M.results;
  const props = [0, 0, 0, 2, 0, 0, 0, 2, 0, 4, 0, 0];
  const reply = meshReply(props, [0, 1, 2, 0, 1, 3]);
  const read = (buf) => {
    const dv = new DataView(buf);
    const tris = [];
    for (let t = 0; t < dv.getUint32(80, true); t++) {
      const f = [];
      for (let k = 0; k < 12; k++) f.push(dv.getFloat32(84 + 50 * t + 4 * k, true));
      tris.push({ normal: f.slice(0, 3), corners: f.slice(3), attr: dv.getUint16(84 + 50 * t + 48, true) });
    }
    return { header: Array.from(new Uint8Array(buf, 0, 80)).every((b) => b === 0), size: buf.byteLength, tris };
  };
  const stl = read(R.stlBinary(R.meshFromReply(reply)));
  assert.deepEqual(stl, {
    header: true, size: 84 + 100,
    tris: [
      { normal: [0, 0, 1], corners: [0, 0, 0, 2, 0, 0, 0, 2, 0], attr: 0 },
      { normal: [0, 0, 0], corners: [0, 0, 0, 2, 0, 0, 4, 0, 0], attr: 0 }
    ]
  });
  const flipped = read(R.stlBinary(R.meshFromReply(meshReply(props, [0, 1, 2], { flip: true }))));
  assert.deepEqual(flipped.tris[0], { normal: [0, 0, -1], corners: [0, 0, 0, 0, 2, 0, 2, 0, 0], attr: 0 });
});

test('download names', () => {
  const R = setup({}).M.results;
  const d = { name: 'a/b', objects: [{ vid: 'x', name: 'Teil/1' }, { vid: 'y' }] };
  assert.deepEqual([R.downloadName(d, 'x'), R.downloadName(d, 'y'), R.downloadName(d, '_all_'), R.downloadName({}, 'x')], ['Teil_1', 'a_b', 'a_b', 'model']);
});
