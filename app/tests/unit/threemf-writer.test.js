'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const JSZip = require('jszip');
const vm = require('vm');
const { load } = require('../helpers/vm-loader');

// The writer, its package and csg.js as the page loads them, zip included.
function writer() {
  const ctx = load(['jszip', 'csg-1', 'vexa-3mf-package'], { Blob });
  return { ctx, T: ctx.VEXA3D['3mf'], CSG: ctx.CSG };
}

// A solid from raw polygons: [[x, y, z]...] with an optional colour array.
function solid(env, faces) {
  const { CSG } = env;
  return CSG.fromPolygons(faces.map((f) => {
    const shared = f.color ? Object.assign(Object.create(CSG.Polygon.Shared.prototype), { color: f.color }) : undefined;
    return new CSG.Polygon(f.points.map((p) => new CSG.Vertex(new CSG.Vector3D(p[0], p[1], p[2]))), shared);
  }));
}

async function unzip(blob) {
  const zip = await JSZip.loadAsync(Buffer.from(await blob.arrayBuffer()));
  const parts = {};
  for (const name of Object.keys(zip.files)) parts[name] = await zip.file(name).async('string');
  return parts;
}

const lines = (xml) => xml.split('\n');

test('a coloured cube becomes one colour group, object 2, and coloured triangles', async () => {
  const env = writer();
  const cube = vm.runInContext('CSG.cube({ center: [0, 0, 0], radius: [1, 1, 1] }).setColor(1, 0.5, 0, 1)', env.ctx);
  const parts = await unzip(await env.T.exportCSG(cube, { unit: 'millimeter', name: 'Würfel' }));
  assert.deepEqual(Object.keys(parts), ['[Content_Types].xml', '_rels/.rels', '3D/3dmodel.model']);
  assert.equal(parts['[Content_Types].xml'], env.T.CONTENT_TYPES_XML);
  assert.equal(parts['_rels/.rels'], env.T.RELS_XML);
  const xml = parts['3D/3dmodel.model'];
  const l = lines(xml);
  assert.deepEqual(l.slice(0, 7), [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" xmlns:m="http://schemas.microsoft.com/3dmanufacturing/material/2015/02">',
    '  <resources>',
    '    <m:colorgroup id="1">',
    '      <m:color color="#ff8000ff"/>',
    '    </m:colorgroup>',
    '    <object id="2" name="Würfel" type="model" pid="1" pindex="0">'
  ]);
  assert.deepEqual(l.slice(-9), ['        </triangles>', '      </mesh>', '    </object>', '  </resources>',
    '  <build>', '    <item objectid="2"/>', '  </build>', '</model>', '']);
  assert.equal((xml.match(/<vertex /g) || []).length, 8, 'corners shared between faces');
  const tris = xml.match(/<triangle [^>]*\/>/g);
  assert.equal(tris.length, 12);
  for (const t of tris) assert.match(t, /^<triangle v1="\d" v2="\d" v3="\d" p1="0" pid="1"\/>$/);
});

test('vertices, fans, colour keys and names are written as the format needs', () => {
  const env = writer();
  const cases = [
    { what: 'no colour: no group, object 1, triangles without a property',
      faces: [{ points: [[0, 0, 0], [1, 0, 0], [0, 1, 0]] }],
      has: ['    <object id="1" name="model" type="model">', '          <triangle v1="0" v2="1" v3="2"/>', '    <item objectid="1"/>'],
      lacks: ['colorgroup', 'pid'] },
    { what: 'a quadrilateral is a fan from its first vertex',
      faces: [{ points: [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]] }],
      has: ['          <triangle v1="0" v2="1" v3="2"/>', '          <triangle v1="0" v2="2" v3="3"/>'] },
    { what: 'six fixed decimals; -0 and tiny values as zero',
      faces: [{ points: [[1 / 3, -0, 1e-7], [-2.5, 1e-7, -1e-7], [123456.1234567, 0, 0]] }],
      has: ['          <vertex x="0.333333" y="0.000000" z="0.000000"/>',
        '          <vertex x="-2.500000" y="0.000000" z="0.000000"/>',
        '          <vertex x="123456.123457" y="0.000000" z="0.000000"/>'] },
    { what: 'vertices that differ below six decimals stay apart',
      faces: [{ points: [[0, 0, 0], [1, 0, 0], [1 + 1e-9, 0, 0]] }],
      count: 3 },
    { what: 'three- and four-component red are two groups with the same text',
      faces: [{ points: [[0, 0, 0], [1, 0, 0], [0, 1, 0]], color: [1, 0, 0] },
        { points: [[0, 0, 1], [1, 0, 1], [0, 1, 1]], color: [1, 0, 0, 1] },
        { points: [[0, 0, 2], [1, 0, 2], [0, 1, 2]], color: [1, 0, 0] }],
      has: ['    <m:colorgroup id="1">', '    <m:colorgroup id="2">', '    <object id="3" name="model" type="model" pid="1" pindex="0">',
        '          <triangle v1="0" v2="1" v3="2" p1="0" pid="1"/>', '          <triangle v1="3" v2="4" v3="5" p1="0" pid="2"/>',
        '          <triangle v1="6" v2="7" v3="8" p1="0" pid="1"/>'],
      colors: ['#ff0000ff', '#ff0000ff'] },
    { what: 'names are escaped', name: 'Tom & "Jerry\'s" <Haus>',
      faces: [{ points: [[0, 0, 0], [1, 0, 0], [0, 1, 0]] }],
      has: ['    <object id="1" name="Tom &amp; &quot;Jerry&apos;s&quot; &lt;Haus&gt;" type="model">'] }
  ];
  for (const c of cases) {
    const mesh = env.T.meshOf(solid(env, c.faces));
    const xml = env.T.modelXml(mesh, { unit: 'millimeter', name: c.name });
    const l = lines(xml);
    for (const h of c.has || []) assert.ok(l.includes(h), c.what + ': ' + h + '\n' + xml);
    for (const h of c.lacks || []) assert.ok(!xml.includes(h), c.what + ': no ' + h);
    if (c.count) assert.equal(mesh.vertices.length, c.count, c.what);
    if (c.colors) assert.deepEqual(l.filter((x) => x.includes('<m:color ')).map((x) => x.match(/#\w+/)[0]), c.colors, c.what);
  }
});

test('a solid without triangles is refused', async () => {
  const env = writer();
  await assert.rejects(env.T.exportCSG(new env.CSG(), {}), /No triangles to export/);
  const p = (x) => ({ pos: { x, y: 0, z: 0 } });
  await assert.rejects(env.T.exportCSG({ polygons: [{ vertices: [p(0), p(1)] }] }, {}), /No triangles to export/);
});
