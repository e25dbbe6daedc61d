'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { setup } = require('../helpers/engine-bridge');
const { plain } = require('../helpers/vm-loader');

// A grey image of w x h pixels whose byte is f(x, y).
function greyAttachment(vid, w, h, f) {
  const bytes = Buffer.alloc(w * h);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) bytes[y * w + x] = f(x, y);
  return { vid, filetype: 'image/png', filename: 'bild.png', content: '', grayWidth: w, grayHeight: h, grayBase64: bytes.toString('base64') };
}

// An engraving stand-in: a square of the object's size.x per outline.
function stubEngrave(ctx, counter) {
  const { CAG, CSG } = ctx;
  const square = (x0, y0, x1, y1) => CAG.rectangle({ corner1: new CSG.Vector2D(x0, y0), corner2: new CSG.Vector2D(x1, y1) });
  return {
    textToCAG(o, doc, num) {
      counter.calls.push([o.vid, o.type]);
      if (o.text && o.text.content === 'kaputt') throw new Error('Schrift fehlt');
      const s = num(o.size && o.size.x);
      if (s === undefined) return new CAG();
      return square(0, 0, s, s);
    },
    svgToCAG(o, doc, num) {
      counter.calls.push([o.vid, o.type]);
      return square(0, 0, 1, 1).union(square(3, 0, 4, 1));
    }
  };
}

function engraveDoc() {
  return {
    name: 'Gravur',
    objects: [
      { vid: 'p', type: 'parameter', value: { value: 4 } },
      { vid: 't', type: 'text', text: { content: 'Hallo' }, size: { x: '={{p}}' }, _polygons: [[[9, 9], [9, 8], [8, 8]]] },
      { vid: 's', type: 'svg', svgVid: 'img' },
      { vid: 'c', type: 'cube' }
    ],
    attachments: [
      {
        vid: 'inner', filetype: 'vexa', filename: 'teil.lumo',
        content: {
          objects: [
            { vid: 'q', type: 'parameter', value: { value: 2 } },
            { vid: 't2', type: 'text', text: { content: 'innen' }, size: { x: '={{q}}*3' } }
          ],
          attachments: []
        }
      }
    ]
  };
}

test('a document without text, SVG or height maps is sent as it is', () => {
  const env = setup({});
  const P = env.M.prepare;
  const d = { objects: [{ vid: 'c', type: 'cube', _polygons: 'bleibt' }], attachments: [] };
  const r = P.prepare(d);
  assert.equal(r.doc, d);
  assert.equal(r.text, JSON.stringify(d));
});

test('outlines go into a copy, for embedded documents too; the open document stays as it was', () => {
  const env = setup({});
  const counter = { calls: [] };
  env.V.engrave = stubEngrave(env.ctx, counter);
  const d = engraveDoc();
  const before = JSON.stringify(d);
  const r = env.M.prepare.prepare(d);
  assert.equal(JSON.stringify(d), before, 'open document untouched');
  const sent = JSON.parse(r.text);
  const t = sent.objects[1];
  // Size 4 from the outer parameter; the file's own _polygons are replaced.
  const corners = (ring) => ring.map((p) => p.join(',')).sort();
  assert.deepEqual(t._polygons.map(corners), [['0,0', '0,4', '4,0', '4,4']]);
  const s = sent.objects[2];
  assert.equal(s._polygons.length, 2, 'two separate squares give two rings');
  assert.deepEqual(s._polygons.map((ring) => ring.length), [4, 4]);
  // The embedded text is sized from the embedded document's parameter.
  const inner = sent.attachments[0].content.objects[1];
  assert.deepEqual(inner._polygons.map(corners), [['0,0', '0,6', '6,0', '6,6']]);
  assert.equal(sent.objects[3]._polygons, undefined);
  assert.deepEqual(plain(counter.calls), [['t', 'text'], ['s', 'svg'], ['t2', 'text']]);
  // What was found goes to the verbose level only: a rebuild writes no
  // outline to the console's ordinary levels.
  const kinds = (re) => env.calls.logs.filter(([, t]) => re.test(t)).map(([k]) => k);
  assert.deepEqual(kinds(/cagToPolygons: 1 polygons aus 4 sides/), ['debug', 'debug']);
  assert.deepEqual(kinds(/text input SVG:\n<svg /), ['debug', 'debug', 'debug']);
  assert.ok(kinds(/preprocessEngraving|candidate|engrave: vid=/).length >= 5);
  assert.deepEqual(env.calls.logs.filter(([k]) => k !== 'debug'), []);
});

test('outlines are made once per document state; a failed outline sends none', () => {
  const env = setup({});
  const counter = { calls: [] };
  env.V.engrave = stubEngrave(env.ctx, counter);
  const d = engraveDoc();
  const P = env.M.prepare;
  const first = P.prepare(d).text;
  for (let i = 0; i < 5; i++) assert.equal(P.prepare(d).text, first);
  assert.equal(counter.calls.length, 3);
  // An edit outlines again what it can change, and nothing else; the outlines kept
  // are the same as made anew.
  const edits = [
    { name: 'a cube', edit: (x) => { x.objects[3].size = { x: 7 }; }, again: [] },
    { name: 'the text itself', edit: (x) => { x.objects[1].text.content = 'Hallo!'; }, again: ['t'] },
    { name: 'the parameter the text reads', edit: (x) => { x.objects[0].value.value = 5; }, again: ['t'] },
    { name: 'a new parameter', edit: (x) => { x.objects.push({ vid: 'p2', type: 'parameter', value: { value: 1 } }); }, again: ['t'] },
    { name: 'a new object the text names', edit: (x) => { x.objects.push({ vid: 'r', type: 'cube' }); x.objects[1].size.y = '={{r}}'; }, again: ['t'] },
    { name: 'removing the object it names', edit: (x) => { x.objects.pop(); }, again: ['t'] },
    { name: 'the attachment the SVG names', edit: (x) => { x.attachments.push({ vid: 'img', filetype: 'image/svg+xml', content: 'PHN2Zy8+' }); }, again: ['s'] },
    { name: 'the embedded document', edit: (x) => { x.attachments[0].content.objects[0].value.value = 3; }, again: ['t2'] }
  ];
  for (const c of edits) {
    c.edit(d);
    const from = counter.calls.length;
    const kept = P.prepare(d).text;
    assert.deepEqual(plain(counter.calls.slice(from)).map(([vid]) => vid), c.again, c.name);
    P.clearCache();
    assert.equal(P.prepare(d).text, kept, c.name + ': as made anew');
  }
  d.objects[1].text.content = 'kaputt';
  const from = counter.calls.length;
  const sent = JSON.parse(P.prepare(d).text);
  assert.deepEqual(plain(counter.calls.slice(from)).map(([vid]) => vid), ['t'], 'an edit prepares again');
  assert.equal(sent.objects[1]._polygons, undefined, 'no stale outline from the file');
  assert.ok(env.calls.logs.some(([k, t]) => k === 'warn' && t === '[CSG_manivexainapp] engrave text error for vid=t: Schrift fehlt'));

  // Without the engraving module: the warning, and no outlines at all.
  delete env.V.engrave;
  P.clearCache();
  const bare = JSON.parse(P.prepare(engraveDoc()).text);
  assert.equal(bare.objects[1]._polygons, undefined);
  assert.ok(env.calls.logs.some(([k, t]) => k === 'warn' && t === '[CSG_manivexainapp] preprocessEngraving: VEXA3D.engrave=defined.engrave=MISSING'));
});

test('grey grids of height maps', () => {
  const env = setup({});
  const P = env.M.prepare;
  const ramp = greyAttachment('img', 50, 30, (x) => x * 5);
  const cases = [
    { name: 'grid 100 on 50 x 30', object: { type: 'bumpmesh', size: { grid: 100 } }, cols: 50, rows: 30, first: [0, 5, 10] },
    { name: 'cylinder with 64 segments', object: { type: 'bumpmeshCylinder', size: { grid: 100, segments: 64 } }, cols: 64, rows: 30 },
    { name: 'cylinder, unreadable segments', object: { type: 'bumpmeshCylinder', size: { grid: 10, segments: 'x' } }, cols: 32, rows: 10 },
    { name: 'grid 10 averages blocks', object: { type: 'bumpmesh', size: { grid: 10 } }, cols: 10, rows: 10, first: [10, 35, 60] },
    { name: 'grid from an expression', object: { type: 'bumpmesh', size: { grid: '=2*5' } }, cols: 10, rows: 10 },
    { name: 'grid 1 counts as 2', object: { type: 'bumpmesh', size: { grid: 1 } }, cols: 2, rows: 2 },
    { name: 'grid 0 counts as 100', object: { type: 'bumpmesh', size: { grid: 0 } }, cols: 50, rows: 30 },
    { name: 'inverted by a dropdown', object: { type: 'bumpmesh', size: { grid: 100, invert: '|off|*on' } }, cols: 50, rows: 30, first: [255, 250, 245] },
    { name: 'dropdown choosing off', object: { type: 'bumpmesh', size: { grid: 100, invert: '|*off|on' } }, cols: 50, rows: 30, first: [0, 5, 10] },
    { name: 'plain text on', object: { type: 'bumpmesh', size: { grid: 100, invert: 'on' } }, cols: 50, rows: 30, first: [255, 250, 245] }
  ];
  for (const c of cases) {
    const d = { objects: [Object.assign({ vid: 'b', imageVid: 'img' }, c.object)], attachments: [ramp] };
    const o = JSON.parse(P.prepare(d).text).objects[0];
    assert.deepEqual([o._heightmapWidth, o._heightmapHeight, o._heightmap.length], [c.cols, c.rows, c.cols * c.rows], c.name);
    assert.ok(o._heightmap.every((v) => Number.isInteger(v) && v >= 0 && v <= 255), c.name);
    if (c.first) assert.deepEqual(o._heightmap.slice(0, 3), c.first, c.name);
  }

  const unusable = [
    { name: 'data too short', image: Object.assign({}, ramp, { grayHeight: 31 }) },
    { name: 'width 0', image: Object.assign({}, ramp, { grayWidth: 0 }) },
    { name: 'no grey data', image: Object.assign({}, ramp, { grayBase64: undefined }) },
    { name: 'not a PNG', image: Object.assign({}, ramp, { filetype: 'image/jpeg' }) },
    { name: 'broken base64', image: Object.assign({}, ramp, { grayBase64: '%%%' }) }
  ];
  for (const c of unusable) {
    const d = { objects: [{ vid: 'b', type: 'bumpmesh', imageVid: 'img', _heightmap: [1, 2], size: {} }], attachments: [c.image] };
    const o = JSON.parse(P.prepare(d).text).objects[0];
    assert.deepEqual([o._heightmap, o._heightmapWidth], [undefined, undefined], c.name);
  }
});

test('the colour rule asks for vertex colours only where an uncoloured object shows coloured operands', () => {
  const env = setup({});
  const rule = (d, vid) => env.M.prepare.colorRule(d, vid);
  const o = (vid, color, extra) => Object.assign({ vid, type: 'cube' }, color === null ? {} : { color: { color } }, extra || {});
  const cases = [
    { name: 'colourless union over a coloured operand', objects: [o('a', '#ff0000ff'), o('u', '#00000000', { type: 'union', baseObjects: ['a'] })], want: true },
    { name: 'coloured union over coloured operands', objects: [o('a', '#ff0000ff'), o('b', '#00ff00'), o('u', '#0000ffff', { baseObjects: ['a', 'b'] })], want: false },
    { name: 'colourless union over colourless operands', objects: [o('a', null), o('u', null, { baseObjects: ['a'] })], want: false },
    { name: 'three hex digits are a colour of their own', objects: [o('a', '#f00'), o('u', '', { baseObjects: ['a'] })], want: true },
    { name: 'a coloured object alone', objects: [o('u', '#f00')], want: false },
    { name: 'deep: coloured top, colourless middle, coloured leaf', objects: [o('a', '#ff0000'), o('m', null, { subtractObjects: ['a'] }), o('u', '#00ff00', { baseObjects: ['m'] })], want: true },
    { name: 'plate over a coloured outline (record and plain vid)', objects: [o('r', '#ff0000'), o('k', '#00ff00'), o('u', 'kaputt', { outershell: 'r', innercuts: [{ vid: 'k', depth: 1 }] })], want: true },
    { name: 'a cycle ends', objects: [o('a', null, { baseObjects: ['u'] }), o('u', null, { baseObjects: ['a'] })], want: false },
    { name: 'unknown vid', objects: [o('a', '#f00')], vid: 'x', want: false },
    { name: 'the whole document', objects: [o('a', '#ff0000ff'), o('u', null, { baseObjects: ['a'] })], vid: '_all_', want: false }
  ];
  for (const c of cases) assert.equal(rule({ objects: c.objects }, c.vid || 'u'), c.want, c.name);

  const embedded = (visible) => ({
    objects: [o('inc', '#00000000', { type: 'includepart', attachmentVid: 'att' })],
    attachments: [{ vid: 'att', filetype: 'vexa', content: { objects: [o('e', '#ff0000', { visible })] } }]
  });
  assert.equal(rule(embedded(true), 'inc'), true, 'a coloured object of an embedded document');
  assert.equal(rule(embedded(false), 'inc'), false, 'hidden objects of an embedded document do not count');
});

test('rings from outline sides: chained within 1e-9, closing point dropped, short rings left out', () => {
  const env = setup({});
  const side = (a, b) => ({ vertex0: { pos: { x: a[0], y: a[1] } }, vertex1: { pos: { x: b[0], y: b[1] } } });
  const sides = [
    side([0, 0], [1, 0]), side([5, 5], [6, 5]), side([1, 0], [1, 1]), side([1, 1 + 1e-10], [0, 1]), side([0, 1], [0, 0]),
    side([6, 5], [5, 5])
  ];
  const rings = plain(env.M.prepare.sidesToRings(sides));
  assert.deepEqual(rings, [[[0, 0], [1, 0], [1, 1], [0, 1]]]);
  // Ends within 1e-9 of a start on either side of zero still chain.
  const across = [side([-4.5e-10, 0], [1, 0]), side([1, 0], [1, 1]), side([1, 1], [0, 1]), side([0, 1], [4.5e-10, -4.5e-10])];
  assert.deepEqual(plain(env.M.prepare.sidesToRings(across)), [[[-4.5e-10, 0], [1, 0], [1, 1], [0, 1]]]);
  // And on either side of a micrometre line.
  const u = 1e-6;
  const edge = [side([u - 4.5e-10, u], [1, u]), side([1, u], [1, 1]), side([1, 1], [u, 1]), side([u, 1], [u + 4.5e-10, u - 4.5e-10])];
  assert.deepEqual(plain(env.M.prepare.sidesToRings(edge)), [[[u - 4.5e-10, u], [1, u], [1, 1], [u, 1]]]);
});

test('each request carries only the attachments that its objects, and the objects they name, use', () => {
  const env = setup({});
  const P = env.M.prepare;
  const stl = (vid) => ({ vid, filetype: 'model/stl', filename: vid + '.stl', content: 'AAAA' });
  const d = {
    objects: [
      { vid: 'c', type: 'cube' },
      { vid: 'p1', type: 'polygons', attachmentVids: ['stl1'] },
      { vid: 'u', type: 'union', baseObjects: [{ vid: 'p1' }, 'c'] },
      { vid: 'k', type: 'cube', size: { x: '={{u|2}}*2' } },
      { vid: 'ip', type: 'includepart', attachmentVid: 'inner' },
      { vid: 'hm', type: 'bumpmesh', imageVid: 'img' },
      { vid: 't', type: 'text', fontVid: 'font', text: { content: 'A' } },
      { vid: 's', type: 'svg', svgVid: 'svg' }
    ],
    attachments: [
      stl('stl1'), stl('stl2'),
      {
        vid: 'inner', filetype: 'vexa', filename: 'teil.lumo',
        content: { objects: [{ vid: 'q', type: 'polygons', attachmentVids: ['x'] }, { vid: 'it', type: 'text', fontVid: 'f2' }],
          attachments: [stl('x'), { vid: 'f2', filetype: 'font/otf', filename: 'innen.otf', content: 'AAAA' }] }
      },
      { vid: 'img', filetype: 'image/png', filename: 'bild.png', content: '' },
      { vid: 'font', filetype: 'font/ttf', filename: 'schrift.ttf', content: 'AAAA' },
      { vid: 'svg', filetype: 'image/svg+xml', filename: 'bild.svg', content: 'AAAA' }
    ]
  };
  const sent = (vids) => JSON.parse(P.prepare(d, vids).text).attachments.map((a) => a.vid);
  // The engine reads STL meshes and embedded designs; fonts, drawings and
  // images reach it as outlines and grids only.
  const cases = [
    ['a cube alone', 'c', []],
    ['the STL object', 'p1', ['stl1']],
    ['a union that holds it', 'u', ['stl1']],
    ['an expression naming the union', 'k', ['stl1']],
    ['an included design, whole', 'ip', ['inner']],
    ['a height map', 'hm', []],
    ['a text with a font', 't', []],
    ['an SVG drawing', 's', []],
    ['a list of objects', ['c', 'p1'], ['stl1']],
    ['the whole design', '_all_', ['stl1', 'inner']],
    ['an unknown object', 'nix', ['stl1', 'inner']],
    ['no objects given: all it reads, as before', undefined, ['stl1', 'stl2', 'inner']]
  ];
  for (const [name, vids, expected] of cases) assert.deepEqual(sent(vids), expected, name);
  // An embedded design goes without its font; the page's document keeps it.
  const inner = (vids) => JSON.parse(P.prepare(d, vids).text).attachments.find((a) => a.vid === 'inner').content;
  for (const vids of ['ip', undefined]) {
    assert.deepEqual(inner(vids).attachments.map((a) => a.vid), ['x'], String(vids));
    assert.deepEqual(inner(vids).objects, d.attachments[2].content.objects);
  }
  assert.equal(d.attachments[2].content.attachments.length, 2);
  // The objects go as they are; the whole prepared document stays at hand.
  assert.deepEqual(JSON.parse(P.prepare(d, 'c').text).objects.map((o) => o.vid), d.objects.map((o) => o.vid));
  assert.deepEqual(JSON.parse(P.prepare(d, 'c').text).objects[0], d.objects[0]);
  assert.equal(P.prepare(d, 'c').doc.attachments.length, 6);
});

test('an STL import known to be no solid never goes to the engine, whichever request names it', () => {
  const env = setup({});
  const P = env.M.prepare;
  const d = {
    objects: [
      { vid: 'c', type: 'cube' },
      { vid: 'p1', type: 'polygons', attachmentVids: ['open'] },
      { vid: 'p2', type: 'polygons', attachmentVids: ['good'] },
      { vid: 'u', type: 'union', baseObjects: ['p1', 'p2', 'c'] }
    ],
    attachments: [
      { vid: 'open', filetype: 'model/stl', filename: 'hase.stl', content: 'AAAA',
        _stlproblem: 'Kein geschlossener Körper (160 offene Kanten), wird nicht gebaut' },
      { vid: 'good', filetype: 'model/stl', filename: 'wuerfel.stl', content: 'BBBB' }
    ]
  };
  const sent = (vids) => JSON.parse(P.prepare(d, vids).text).attachments.map((a) => a.vid);
  for (const [vids, expected] of [['p1', []], ['u', ['good']], ['_all_', ['good']], [undefined, ['good']], [['p1', 'p2'], ['good']]]) {
    assert.deepEqual(sent(vids), expected, JSON.stringify(vids));
  }
  // The open document keeps it, with its reduced mesh.
  assert.equal(d.attachments[0].content, 'AAAA');
});
