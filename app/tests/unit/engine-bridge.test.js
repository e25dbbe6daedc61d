'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const JSZip = require('jszip');
const { setup, nativeSetup, meshReply, TETRA, deferred, tick, until } = require('../helpers/engine-bridge');
const { plain } = require('../helpers/vm-loader');

function doc() {
  return {
    vid: 'vidDoc', name: 'Mein/Modell', visible: true, attachments: [],
    objects: [
      { vid: 'p', type: 'parameter', name: 'Breite', value: { value: 10 } },
      { vid: 'a', type: 'cube', name: 'Wuerfel', color: { color: '#ff0000ff' }, size: { x: '={{p}}', y: 5, z: 5 } },
      { vid: 'h', type: 'cube', name: 'Versteckt', visible: false, color: { color: '#00ff00ff' } },
      { vid: 'c', type: 'cylinder', name: 'Rolle', color: { color: '#abc' } },
      { vid: 'u', type: 'union', name: 'Vereinigung', color: { color: '#3a86ff00' }, baseObjects: ['a', 'c'] }
    ]
  };
}

const tetra = () => meshReply(TETRA.props, TETRA.tris);

test('each aim reaches the tool with the operation and keys it needs', async () => {
  const env = await nativeSetup((op) => {
    if (op === 'multi_xml' || op === 'build_xml') return JSON.stringify({ xml: '<model/>' });
    if (op === 'cross_section') return JSON.stringify({ rings: [[0, 0, 1, 0, 1, 1]] });
    return JSON.stringify(tetra());
  });
  const d = doc();
  const text = JSON.stringify(d);
  const cases = [
    { call: () => env.V.async.generate(d, 'a', 'threem', 32), op: 'build', body: { jsonStr: text, vid: 'a', segments: 96, wantColors: false } },
    { call: () => env.V.async.generate(d, 'u', undefined, 32), op: 'build', body: { jsonStr: text, vid: 'u', segments: 96, wantColors: true } },
    { call: () => env.V.async.generate(d, '_all_', 'threem', 32), op: 'build', body: { jsonStr: text, vid: '_all_', segments: 96, wantColors: false } },
    { call: () => env.V.async.generate(d, 'u', 'stl'), op: 'build', body: { jsonStr: text, vid: 'u', segments: 192, wantColors: false } },
    { call: () => env.V.async.generate(d, 'a', '3mf', 128), op: 'build_xml', body: { jsonStr: text, vid: 'a', segments: 384, name: 'Mein/Modell' } },
    {
      call: () => env.V.async.generate(d, '_all_', '3mf', 64), op: 'multi_xml',
      body: { partsJson: text, parts: [['a', 'Wuerfel', '#ff0000ff'], ['c', 'Rolle', '#abc'], ['u', 'Vereinigung', '#3a86ff00']] }
    },
    { call: () => env.V.async.generateCAGs(d, ['a'], () => {}), op: 'cross_section', body: { jsonStr: text, vid: 'a', segments: 96 } },
    { call: () => env.V.async.generateCAGs(d, ['a'], 16, () => {}), op: 'cross_section', body: { jsonStr: text, vid: 'a', segments: 48 } },
    { call: () => env.V.async.generateStlBuffers(d, ['c'], undefined, null, () => {}), op: 'build', body: { jsonStr: text, vid: 'c', segments: 192, wantColors: false } }
  ];
  for (const c of cases) {
    const before = env.runs().length;
    c.call();
    await until(() => env.runs().length === before + 1, c.op);
    assert.deepEqual(env.request(), { op: c.op, body: c.body });
  }
  assert.deepEqual(env.calls.kept, [], 'no call went to the built-in back end');

  // Aims the tool has no operation for stay with the built-in back end.
  env.V.async.generate(d, 'a', 'download!preview', 32);
  assert.deepEqual(env.calls.kept.map((k) => k.slice(0, 4)), [['generate', d, 'a', 'download!preview']]);
  await until(() => env.calls.downloads.length === 3, 'downloads');
  assert.deepEqual(env.calls.downloads.map((x) => x.name).sort(), ['Mein_Modell.3mf', 'Vereinigung.stl', 'Wuerfel.3mf']);
});

test('views: meshes, empty replies, hidden objects and the preview mesh', async () => {
  const replies = {
    a: tetra(),
    c: meshReply([0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1], TETRA.tris, { numProp: 6 }),
    u: { empty: true },
    _all_: tetra()
  };
  const env = await nativeSetup((op, body) => JSON.stringify(replies[body.vid]));
  env.ctx.VEXA3D.panel = { preview: { mostImportantColor: '#ffa500ff' } };
  const d = doc();
  for (const vid of ['a', 'c', 'u', 'h', '_all_']) env.V.async.generate(d, vid, 'threem', 32);
  await until(() => env.calls.shown.length === 4, 'four views');
  const shown = Object.fromEntries(env.calls.shown.map((s) => [s.vid, s]));
  assert.deepEqual([shown.a.mesh, shown.a.triangles, shown.a.colored, shown.a.opacity], [true, 4, false, 1]);
  assert.deepEqual(shown.a.material, { color: 0xff0000, opacity: 1, transparent: false, vertexColors: false });
  // Three hex digits are shown doubled; vertex colours make the material white.
  assert.deepEqual([shown.c.colored, shown.c.material.color], [true, 0xffffff]);
  assert.equal(shown.u.mesh, false, 'an empty reply removes the mesh');
  assert.deepEqual([shown._preview_.mesh, shown._preview_.opacity, shown._preview_.previewColor], [true, 1, '#ffa500ff']);
  assert.equal(shown.h, undefined);
  // The hidden object is released at once, without a tool run.
  assert.deepEqual(env.runs().map((r) => r.body.vid).sort(), ['_all_', 'a', 'c', 'u']);
  assert.deepEqual(env.calls.notify.slice().sort(), ['_all_', 'a', 'c', 'h', 'u']);
});

test('failed view builds go to the built-in back end, which alone releases the queue', async () => {
  const cases = [
    { name: 'rejected by the shell', answer: () => Promise.reject('manivexa-cli nicht gefunden (App-Ressource fehlt)') },
    { name: 'not JSON', answer: () => 'Speicherzugriffsfehler' },
    { name: 'index past the vertices', answer: () => JSON.stringify(meshReply(TETRA.props, [0, 1, 9])) },
    { name: 'fewer indices than triangles', answer: () => JSON.stringify(meshReply(TETRA.props, TETRA.tris, { numTri: 5 })) },
    { name: 'broken base64', answer: () => JSON.stringify(Object.assign(tetra(), { vp: '**' })) },
    { name: 'triangles without buffers', answer: () => JSON.stringify({ numTri: 4, numProp: 3 }) },
    { name: 'the view throws', answer: () => JSON.stringify(tetra()), showThrows: true }
  ];
  for (const c of cases) {
    const env = await nativeSetup(c.answer, { showThrows: c.showThrows });
    const d = doc();
    env.V.async.generate(d, 'a', 'threem', 32);
    await until(() => env.calls.kept.length === 1, c.name);
    await tick();
    assert.deepEqual(env.calls.kept[0].slice(0, 5), ['generate', d, 'a', 'threem', 32], c.name);
    assert.deepEqual(env.calls.notify, ['a'], c.name + ': released exactly once');
    assert.ok(env.calls.logs.some(([k, t]) => k === 'error' && t.startsWith('[CSG_manivexainapp] native build error:')), c.name);
  }
});

test('STL downloads fall back, 3MF exports do not', async () => {
  const env = await nativeSetup((op) => Promise.reject(op + ' kaputt'));
  const d = doc();
  env.V.async.generate(d, 'a', 'stl', 64);
  env.V.async.generate(d, 'a', '3mf', 64);
  env.V.async.generate(d, '_all_', '3mf', 64);
  await until(() => env.calls.logs.filter(([k]) => k === 'error').length === 3, 'three errors');
  await tick();
  assert.deepEqual(env.calls.kept.map((k) => k.slice(0, 5)), [['generate', d, 'a', 'stl', 64]]);
  const errors = env.calls.logs.filter(([k]) => k === 'error').map(([, t]) => t).sort();
  assert.deepEqual(errors, [
    '[CSG_manivexainapp] native 3mf error: build_xml kaputt',
    '[CSG_manivexainapp] native 3mf multi error: multi_xml kaputt',
    '[CSG_manivexainapp] native stl error: build kaputt'
  ]);

  // A document with nothing to export goes to the built-in back end, which
  // tells the user so; an empty XML is an error of its own.
  const env2 = await nativeSetup(() => JSON.stringify({ empty: true }));
  const onlyParams = { name: 'P', objects: [{ vid: 'p', type: 'parameter' }] };
  env2.V.async.generate(onlyParams, '_all_', '3mf', 64);
  assert.deepEqual(env2.calls.kept.map((k) => k.slice(0, 4)), [['generate', onlyParams, '_all_', '3mf']]);
  env2.V.async.generate(d, 'a', '3mf', 64);
  await until(() => env2.calls.logs.some(([k]) => k === 'error'), '3mf error');
  assert.ok(env2.calls.logs.some(([, t]) => t === '[CSG_manivexainapp] native 3mf error: leeres 3MF-XML'));
  assert.equal(env2.calls.downloads.length, 0);
});

test('a reply to an older request of the same object changes nothing', async () => {
  const pending = [];
  const env = await nativeSetup(() => {
    const p = deferred();
    pending.push(p);
    return p.promise;
  });
  const d = doc();
  env.V.async.generate(d, 'a', 'threem', 32);
  env.V.async.generate(d, 'a', 'threem', 32);
  await until(() => pending.length === 2, 'two runs');
  pending[1].resolve(JSON.stringify({ empty: true }));
  await until(() => env.calls.shown.length === 1, 'newer view');
  pending[0].resolve(JSON.stringify(tetra()));
  await tick();
  await tick();
  assert.deepEqual(env.calls.shown.map((s) => [s.vid, s.mesh]), [['a', false]]);
  assert.deepEqual(env.calls.notify, ['a']);

  // An older request that fails after a newer one was sent does not fall back.
  env.V.async.generate(d, 'a', 'threem', 32);
  env.V.async.generate(d, 'a', 'threem', 32);
  await until(() => pending.length === 4, 'two more runs');
  pending[2].reject('alt');
  pending[3].resolve(JSON.stringify(tetra()));
  await until(() => env.calls.shown.length === 2, 'latest view');
  await tick();
  assert.deepEqual(env.calls.kept, []);
  assert.deepEqual(env.calls.notify, ['a', 'a']);

  // Another document opened while the build ran: the reply is dropped.
  let docToken = 1;
  env.V.async.documentToken = () => docToken;
  env.V.async.generate(d, 'a', 'threem', 32);
  await until(() => pending.length === 5, 'run after open');
  docToken = 2;
  pending[4].resolve(JSON.stringify(tetra()));
  await tick();
  await tick();
  assert.equal(env.calls.shown.length, 2);
});

test('native runs are capped; the rest wait in order, and superseded views are never sent', async () => {
  const pending = [];
  const env = await nativeSetup((op, body) => {
    const p = deferred();
    pending.push({ vid: body.vid, p });
    return p.promise;
  });
  const cap = env.M.native.MAX_RUNS;
  const vids = Array.from({ length: 12 }, (_, i) => 'o' + i);
  const d = { name: 'viele', objects: vids.map((vid) => ({ vid, type: 'cube' })) };
  const progress = [];
  let result = null;
  env.V.async.generateStlBuffers(d, vids, 64, (vid, n, total) => progress.push([vid, n, total]), (r) => { result = r; });
  await until(() => pending.length === cap, 'first runs');
  await tick();
  assert.equal(pending.length, cap);
  assert.deepEqual(plain(env.M.native.stats()), { running: cap, waiting: vids.length - cap });
  // Answer in reverse order of arrival, one by one; never more than the cap in flight.
  let answered = 0;
  while (answered < vids.length) {
    const open = pending.filter((x) => !x.done);
    assert.ok(open.length <= cap);
    const last = open[open.length - 1];
    last.done = true;
    if (last.vid === 'o3') last.p.reject('manivexa-cli Timeout: build nach 600 s abgebrochen');
    else if (last.vid === 'o5') last.p.resolve('{"empty":true}');
    else last.p.resolve(JSON.stringify(tetra()));
    answered++;
    await until(() => progress.length === answered, 'progress ' + answered);
  }
  await until(() => result, 'completion');
  assert.deepEqual(progress.map((p) => [p[1], p[2]]), vids.map((_, i) => [i + 1, 12]));
  assert.deepEqual(plain(result.map((r) => r.vid)), vids, 'entries in list order');
  const byVid = Object.fromEntries(result.map((r) => [r.vid, r]));
  assert.equal(byVid.o3.error, 'manivexa-cli Timeout: build nach 600 s abgebrochen', 'the real message is kept');
  assert.deepEqual([byVid.o5.error, byVid.o5.stlBuffer], ['empty', null]);
  assert.deepEqual([byVid.o0.error, byVid.o0.stlBuffer.byteLength], [null, 84 + 4 * 50]);

  // Queued view builds that a newer request of the same object overtook
  // are dropped before they start.
  const many = { objects: vids.map((vid) => ({ vid, type: 'cube' })) };
  const start = pending.length;
  for (const vid of vids) env.V.async.generate(many, vid, 'threem', 32);
  env.V.async.generate(many, 'o11', 'threem', 32);
  await until(() => pending.length === start + cap, 'view runs');
  while (pending.some((x) => !x.done)) {
    const x = pending.find((y) => !y.done);
    x.done = true;
    x.p.resolve('{"empty":true}');
    await tick();
    await tick();
  }
  await until(() => env.calls.shown.length === 12, 'all views');
  assert.equal(pending.length - start, 12, 'the overtaken request of o11 was not sent');
  assert.deepEqual(env.calls.notify.slice().sort(), vids.slice().sort());
});

test('2D sections: rings become outlines in request order, failures give null', async () => {
  const env = await nativeSetup((op, body) => {
    if (body.vid === 'sq') return JSON.stringify({ rings: [[0, 0, 2, 0, 2, 2, 0, 2], [5, 5, 6]] });
    if (body.vid === 'none') return '{"empty":true}';
    return Promise.reject('kaputt');
  });
  let result;
  env.V.async.generateCAGs(doc(), ['sq', 'bad', 'none'], (r) => { result = r; });
  await until(() => result, 'callback');
  assert.deepEqual(plain(result.map((r) => r.vid)), ['sq', 'bad', 'none']);
  assert.equal(result[0].cag.sides.length, 4, 'a ring of fewer than 3 points is skipped');
  assert.ok(Math.abs(result[0].cag.area() - 4) < 1e-9);
  assert.deepEqual([result[1].cag, result[2].cag], [null, null]);
  assert.ok(env.calls.logs.some(([, t]) => t === '[CSG_manivexainapp] generateCAGs(bad) error: kaputt'));
  let empty;
  env.V.async.generateCAGs(doc(), [], 32, (r) => { empty = r; });
  assert.deepEqual(plain(empty), []);
});

test('start: probe answers decide the back end; the first build waits for the document', async () => {
  const cases = [
    { name: 'probe ok', invoke: (cmd) => cmd === 'manivexa_probe' ? '{"ok":true,"version":"1.0.0"}' : '{"empty":true}', status: 'ready', native: true, log: ['info', '[CSG_manivexainapp] aktiv (native Subprozess-Engine, ersetzt csg.js-Worker).'] },
    { name: 'probe without ok', invoke: () => '{"version":"1.0.0"}', status: 'failed', native: false, log: ['info', '[CSG_manivexainapp] probe ohne ok - WASM-Fallback.'] },
    { name: 'tool missing', invoke: () => Promise.reject('manivexa-cli nicht gefunden (App-Ressource fehlt)'), status: 'failed', native: false, log: ['warn', '[CSG_manivexainapp] nativer Pfad nicht verfuegbar (manivexa-cli nicht gefunden (App-Ressource fehlt)) - WASM-Fallback.'] },
    { name: 'no shell', invoke: undefined, status: 'failed', native: false, log: null }
  ];
  for (const c of cases) {
    const env = setup({ invoke: c.invoke, doc: null });
    assert.equal(env.entry.status, 'loading');
    assert.equal(env.entry.version, '0.1.5');
    await tick();
    await env.M.bridge.started;
    assert.deepEqual([env.entry.status, env.entry.native], [c.status, c.native], c.name);
    if (c.log) assert.ok(env.calls.logs.some((l) => l[0] === c.log[0] && l[1] === c.log[1]), c.name + ': ' + JSON.stringify(env.calls.logs));
    assert.ok(env.calls.logs.every(([k, t]) => k !== 'warn' || c.log), c.name + ': no warning without a shell');
    if (c.status === 'failed') {
      assert.ok(env.calls.logs.some(([k, t]) => k === 'error' && t.startsWith('[CSG_manivexainapp] konnte nicht geladen werden:')));
    }
    // The document arrives after the decision: every shown object is built once.
    const before = env.calls.kept.length + env.runs().length;
    assert.equal(before, 0);
    env.setDocument(doc());
    const n = await env.M.bridge.firstBuild;
    assert.equal(n, 3, c.name);
    await until(() => (c.native ? env.runs().length : env.calls.kept.length) === 3, c.name + ' first build');
    const built = c.native ? env.runs().map((r) => r.body.vid) : env.calls.kept.map((k) => k[2]);
    assert.deepEqual(built, ['a', 'c', 'u'], c.name);
    assert.equal(env.calls.invoke.filter(([cmd]) => cmd === 'manivexa_probe').length, c.invoke ? 1 : 0);
  }
});

test('before the back end is ready every call goes to the kept functions', async () => {
  const probe = deferred();
  const env = setup({ invoke: () => probe.promise, doc: doc() });
  await tick();
  const d = doc();
  const cb = () => {};
  // Not yet replaced: these are the scheduler's own functions.
  env.V.async.generate(d, 'a', 'threem', 32);
  env.V.async.generateCAGs(d, ['a'], cb);
  assert.equal(env.calls.kept.length, 2);
  probe.resolve('{"ok":true}');
  await env.M.bridge.started;
  // The document was there before the decision: the first build follows it at once.
  assert.equal(await env.M.bridge.firstBuild, 3);
  await until(() => env.runs().length === 3, 'first build');
  // Once the entry says otherwise, the replacements hand back with the
  // callback in its place.
  env.entry.status = 'failed';
  env.V.async.generateCAGs(d, ['a'], cb);
  env.V.async.generateStlBuffers(d, ['a'], 64, null, cb);
  assert.deepEqual(env.calls.kept.slice(-2).map((k) => k.slice(0, 5)), [['generateCAGs', d, ['a'], 32, cb], ['generateStlBuffers', d, ['a'], 64, null]]);
});

test('the 3MF package holds the three parts, compressed', async () => {
  const env = setup({});
  const blob = await env.V['3mf'].packModel('<?xml version="1.0"?>\n<model/>\n');
  const zip = await JSZip.loadAsync(Buffer.from(await blob.arrayBuffer()));
  assert.deepEqual(Object.keys(zip.files), ['[Content_Types].xml', '_rels/.rels', '3D/3dmodel.model']);
  assert.equal(await zip.file('3D/3dmodel.model').async('string'), '<?xml version="1.0"?>\n<model/>\n');
  const types = await zip.file('[Content_Types].xml').async('string');
  assert.match(types, /^<\?xml version="1.0" encoding="UTF-8"\?>\n<Types xmlns="http:\/\/schemas.openxmlformats.org\/package\/2006\/content-types">\n/);
  assert.match(await zip.file('_rels/.rels').async('string'), /<Relationship Target="\/3D\/3dmodel.model" Id="rel-1" Type="http:\/\/schemas.microsoft.com\/3dmanufacturing\/2013\/01\/3dmodel"\/>\n<\/Relationships>\n$/);
  for (const f of Object.values(zip.files)) assert.equal(f._data.compression.magic, '\x08\x00', f.name + ' is deflated');
  await assert.rejects(env.V['3mf'].packModel(''), /No triangles to export/);
});

test('a page without its 3D view skips the first build', async () => {
  const env = setup({ invoke: () => '{"ok":true}', doc: doc() });
  delete env.V.threem;
  await tick();
  await env.M.bridge.started;
  assert.equal(await env.M.bridge.firstBuild, 0);
  assert.deepEqual([env.runs().length, env.calls.kept.length], [0, 0]);
  assert.ok(env.calls.logs.some(([k, t]) => k === 'warn' && t === '[CSG_manivexainapp] VEXA3D.threem.addCSGObject nicht verfuegbar'));
});

test('native exports show the status line while the tool runs; a preview that has ended gets no mesh', async () => {
  const pending = [];
  const env = await nativeSetup((op, body) => new Promise((resolve) => pending.push({ op, body, resolve })));
  const d = doc();
  env.V.async.generate(d, '_all_', 'stl', 64);
  env.V.async.generate(d, '_all_', '3mf', 64);
  await until(() => pending.length === 2, 'two tool runs');
  assert.deepEqual(plain(env.calls.progress), [['STL', 0, 1], ['3MF', 0, 1]], 'shown from the click on');
  pending[0].resolve(JSON.stringify(tetra()));
  pending[1].resolve(JSON.stringify({ xml: '<model/>' }));
  await until(() => env.calls.downloads.length === 2, 'two files');
  assert.deepEqual(plain(env.calls.progress.slice(2)).sort(), [['3MF', 1, 1], ['STL', 1, 1]]);

  // The preview's whole-design view is shown only while that preview is on.
  let owner = d;
  env.ctx.VEXA3D.panel = { preview: { mostImportantColor: '#3498db', ownsFile: (f) => f === owner } };
  env.V.async.generate(d, '_all_', 'threem', 32);
  env.V.async.generate(d, '_all_', 'threem', 32);
  await until(() => pending.length === 4, 'two view runs');
  owner = null;
  pending[3].resolve(JSON.stringify(tetra()));
  await until(() => env.calls.notify.includes('_all_'), 'released');
  await tick();
  assert.deepEqual(env.calls.shown.filter((s) => s.vid === '_preview_').length, 0);
});

test('the start view is framed once every object of the first build has reported, or after the limit', async () => {
  const pending = [];
  const env = await nativeSetup((op, body) => new Promise((resolve) => pending.push({ body, resolve })), { doc: doc() });
  await until(() => pending.length === 3, 'three first-build runs');
  assert.equal(env.calls.fits, 0, 'no fit on the first meshes alone');
  pending[0].resolve(JSON.stringify(tetra()));
  pending[1].resolve(JSON.stringify({ empty: true }));
  await until(() => env.calls.notify.length === 2, 'two reported');
  assert.equal(env.calls.fits, 0);
  pending[2].resolve(JSON.stringify(tetra()));
  await until(() => env.calls.fits === 1, 'framed');
  // Later views do not frame again.
  env.V.async.generate(doc(), 'a', 'threem', 32);
  await until(() => pending.length === 4, 'a later run');
  pending[3].resolve(JSON.stringify(tetra()));
  await until(() => env.calls.notify.length === 4, 'reported');
  assert.equal(env.calls.fits, 1);

  // An object that never reports does not keep the view unframed.
  const env2 = setup({ invoke: (cmd) => cmd === 'manivexa_probe' ? '{"ok":true}' : new Promise(() => {}), doc: doc() });
  env2.M.bridge.FRAME_LIMIT_MS = 20;
  await until(() => env2.calls.fits === 1, 'framed after the limit');
});

test('a native run past its time limit gives its slot to the next, fails with its reason, and its late answer is dropped', async () => {
  const pending = [];
  const env = await nativeSetup((op, body) => {
    const p = deferred();
    pending.push({ vid: body.vid, p });
    return p.promise;
  });
  const N = env.M.native;
  N.RUN_LIMIT_MS = 40;
  const cap = N.MAX_RUNS;
  const vids = Array.from({ length: cap + 1 }, (_, i) => 'h' + i);
  const d = { name: 'haengt', objects: vids.map((vid) => ({ vid, type: 'cube' })) };
  let result = null;
  env.V.async.generateStlBuffers(d, vids, 64, null, (r) => { result = r; });
  await until(() => pending.length === cap, 'first runs');
  // None answers: at the limit the slots go to the one still waiting.
  await until(() => pending.length === cap + 1, 'the waiting run starts');
  pending[cap].p.resolve(JSON.stringify(tetra()));
  await until(() => result, 'completion');
  assert.deepEqual(plain(result.map((r) => [r.vid, r.error])),
    vids.map((vid, i) => [vid, i < cap ? 'keine Antwort nach 0 s' : null]));
  // Answers that come after the limit change nothing.
  pending.slice(0, cap).forEach((x) => x.p.resolve(JSON.stringify(tetra())));
  await tick();
  assert.deepEqual(plain(N.stats()), { running: 0, waiting: 0 });
});
