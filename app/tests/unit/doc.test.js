'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, fixture, plain } = require('../helpers/vm-loader');
const locales = require('../../tools/locales/generate');

function page(globals) {
  const ctx = load(['vexa-utils', 'parameter', 'vexa-store', 'vexa-hash', 'vexa-docnav', 'vexa-doc', 'vexa-addons', 'vexa-start'],
    Object.assign({ console: { log() {}, warn() {}, error() {} } }, globals));
  return ctx;
}

const brivo = locales.localeFor('de-de', 'brivo');

test('new document and new objects', async (t) => {
  const ctx = page({ VEXA3DnewfileJson: { vid: 'vid0000012345', lastmodify: 0, fileformat: 'vexa3d', name: 'Neues Projekt', visible: true, objects: [] } });
  const V = ctx.VEXA3D;
  V.locale.data = brivo;

  await t.test('createNew copies the empty document with the time and an attachment list', () => {
    const doc = plain(V.doc.createNew());
    assert.equal(doc.name, 'Neues Projekt');
    assert.ok(doc.lastmodify > 0);
    assert.deepEqual([doc.objects, doc.attachments], [[], []]);
    assert.equal(ctx.VEXA3DnewfileJson.lastmodify, 0);
  });

  await t.test('names count the objects, colours follow the type, fdm names the first slicer', () => {
    const doc = { objects: [{ vid: 'a', type: 'cube' }, { vid: 's1', type: 'slicer' }, { vid: 's2', type: 'slicer' }, { vid: 'b', type: 'cube' }] };
    const cube = V.doc.addObject(doc, 'cube', '');
    assert.equal(cube.name, 'Würfel 5');
    assert.match(cube.color.color, /^#[0-9a-f]{6}ff$/);
    assert.notEqual(cube.vid, 'vidTEMPLATE');
    assert.equal(doc.objects.length, 5);
    const printer = V.doc.addObject(doc, 'fdm', '');
    assert.equal(printer.name, 'A1 3D-Drucker 6');
    assert.equal(printer.slicer, 's1');
    assert.ok(!('color' in printer));
    const mini = V.doc.addObject(doc, 'fdm', 'A1 mini');
    assert.equal(mini.name, 'A1 Mini 7');
    assert.match(mini.printbed.deviceName, /\|\*Bambu Lab A1 Mini\|/);
    assert.ok(!('color' in V.doc.addObject(doc, 'factory', '')));
    assert.ok(!('color' in V.doc.addObject(doc, 'slicer', 'PETG')));
    assert.match(V.doc.addObject(doc, 'slicer', 'PETG').filament.filament_type, /\*PETG/);
    assert.equal(V.doc.addObject({ objects: [] }, 'fdm', '').slicer, '');
  });

  await t.test('without push the document is unchanged; unknown types give null', () => {
    const doc = { lastmodify: 1, objects: [] };
    const o = V.doc.addObject(doc, 'sphere', '', false);
    assert.equal(o.name, 'Ball 1');
    assert.deepEqual([doc.objects.length, doc.lastmodify], [0, 1]);
    assert.equal(V.doc.addObject(doc, 'nosuchtype', ''), null);
    assert.equal(V.doc.addObject(null, 'cube', ''), null);
  });

  await t.test('a type the profile lacks comes from the start document', () => {
    V.template.vexa = { objects: [{ vid: 'm', type: 'fraese', name: 'Fräse', plates: [] }] };
    const o = V.doc.addObject({ objects: [] }, 'fraese', '');
    assert.equal(o.name, 'Fräse 1');
    assert.ok(o.color);
    V.template.vexa = null;
  });
});

test('delete cleans every reference kind and bakes parameters', async (t) => {
  const V = page().VEXA3D;

  await t.test('the object is gone from every list, single key and inner cut', () => {
    const doc = fixture('delete-refs.lumo');
    assert.equal(V.doc.deleteObject(doc, 'cube'), true);
    const by = (vid) => plain(doc.objects.find((o) => o.vid === vid));
    assert.equal(doc.objects.some((o) => o.vid === 'cube'), false);
    assert.deepEqual(by('u'), { vid: 'u', type: 'union', baseObjects: ['other'], subtractObjects: [], intersectObjects: [] });
    assert.deepEqual([by('m2').union, by('m2').subtract, by('m2').intersect], [[], ['x'], []]);
    assert.deepEqual([by('lathe').outcut, by('lathe').innercuts], [[], ['x']]);
    assert.deepEqual([by('loft').bottom, by('loft').top], [[], []]);
    assert.deepEqual([by('plate').outershell, by('plate').innercuts], ['', [{ vid: 'keep', depth: 1 }]]);
    const job = by('job');
    assert.deepEqual([job.plates, job.drillbit, job.drillbitInner, job.drillbitChamfer, job.drillbitThread], [[], '', '', '', '']);
    assert.deepEqual([by('turn').drehteile, by('turn').toolbit, by('printer').slicer], [[], '', '']);
    // Attachment keys name attachments, not objects.
    assert.deepEqual([by('svg').svgVid, by('inc').attachmentVid], ['cube', 'cube']);
    assert.ok(doc.lastmodify > 1);
    assert.equal(V.doc.deleteObject(doc, 'cube'), false);
  });

  await t.test('baked values: plain, with precision, expressions, negatives, texts, inside arrays', () => {
    const doc = fixture('delete-refs.lumo');
    for (const vid of ['p', 'pq', 'neg', 'word']) assert.equal(V.doc.deleteObject(doc, vid), true, vid);
    const by = (vid) => plain(doc.objects.find((o) => o.vid === vid));
    assert.deepEqual(by('cube').size, { x: '=2.5', y: '=2.5*2', z: '{{p}}' });
    assert.deepEqual(by('inc').partvalues, ['=2.5+1', ['=6'], { vid: '={{p}}', v: '=2.5' }]);
    assert.deepEqual(by('user').size, { x: '=6+6', y: '=5-(-3)', z: '=Hallo' });
    assert.equal(V.parameter(doc, by('user').size.y), 8);
    assert.equal(by('svg').name, '={{p}} bleibt? nein: Namen sind keine Ausdrücke'.replace('={{p}}', '=2.5'));
    // Left alone by rule: a text that is no expression, and members named vid.
    const rest = JSON.stringify(doc).replace('"z":"{{p}}"', '').replace('"vid":"={{p}}"', '');
    assert.ok(!/\{\{(p|pq|neg|word)(\|\d*)?\}\}/.test(rest), 'a reference to a deleted parameter is left');
  });

  await t.test('numbers are rounded to 15 places in their shortest form', () => {
    const cases = [[0.30000000000000004, '0.3'], ['=1/3', '0.333333333333333'], ['=2-2', '0'], [1e-16, '0'], [12, '12']];
    for (const [value, text] of cases) {
      const doc = { objects: [{ vid: 'a', type: 'parameter', value: { value } }, { vid: 'b', type: 'cube', size: { x: '={{a}}' } }] };
      V.doc.deleteObject(doc, 'a');
      assert.equal(doc.objects[0].size.x, '=' + text, String(value));
    }
  });
});

test('dependants are found once per vid, whatever the vid text', () => {
  const V = page().VEXA3D;
  const doc = { objects: [
    { vid: 'a', type: 'cube' },
    { vid: '__proto__', type: 'union', baseObjects: ['a'] },
    { vid: 'hasOwnProperty', type: 'union', baseObjects: ['a', '__proto__'] },
    { vid: 'c', type: 'union', baseObjects: ['__proto__', 'hasOwnProperty'] }
  ] };
  assert.deepEqual(plain(V.utils.findDependentObjects(doc, 'a')), ['__proto__', 'hasOwnProperty', 'c']);
});

test('include renumbers clashing objects and attachments and keeps the rest', async (t) => {
  const V = page().VEXA3D;

  await t.test('vids that differ stay as they are', () => {
    const target = { objects: [{ vid: 'a', type: 'cube' }] };
    const added = V.doc.includeDocument(target, { name: 'x', objects: [{ vid: 'b', type: 'union', baseObjects: ['a', 'c'] }, { vid: 'c', type: 'cube' }] });
    assert.deepEqual(plain(target.objects).map((o) => o.vid), ['a', 'b', 'c']);
    assert.deepEqual(plain(added[0].baseObjects), ['a', 'c']);
  });

  await t.test('a copy of the open design is renumbered with its references and precision suffixes', () => {
    const design = { objects: [
      { vid: 'p', type: 'parameter', value: { value: 2 } },
      { vid: 'k', type: 'cube', size: { x: '={{p|2}}+{{p}}' } },
      { vid: 'u', type: 'union', baseObjects: ['k'] },
      { vid: 'pl', type: 'plate', outershell: 'k', innercuts: ['k', { vid: 'k', depth: 0 }] }
    ], attachments: [{ vid: 'att', filetype: 'image/svg+xml', content: '' }] };
    design.objects.push({ vid: 's', type: 'svg', svgVid: 'att' });
    const target = JSON.parse(JSON.stringify(design));
    V.doc.includeDocument(target, design);
    const inc = plain(target.objects.slice(5));
    const [p, k] = inc;
    assert.ok(inc.every((o) => !['p', 'k', 'u', 'pl', 's'].includes(o.vid)));
    assert.equal(k.size.x, '={{' + p.vid + '|2}}+{{' + p.vid + '}}');
    assert.deepEqual(inc[2].baseObjects, [k.vid]);
    assert.deepEqual([inc[3].outershell, inc[3].innercuts], [k.vid, [k.vid, { vid: k.vid, depth: 0 }]]);
    assert.equal(target.attachments.length, 2);
    assert.notEqual(target.attachments[1].vid, 'att');
    assert.equal(inc[4].svgVid, target.attachments[1].vid);
    assert.equal(target.objects[4].svgVid, 'att');
  });

  await t.test('two included objects with one vid: the first keeps it, references go to the second', () => {
    const target = { objects: [] };
    V.doc.includeDocument(target, { objects: [{ vid: 'd', type: 'cube' }, { vid: 'd', type: 'sphere' }, { vid: 'u', type: 'union', baseObjects: ['d'] }] });
    const [a, b, u] = plain(target.objects);
    assert.equal(a.vid, 'd');
    assert.notEqual(b.vid, 'd');
    assert.deepEqual(u.baseObjects, [b.vid]);
  });

  await t.test('what is not a design is refused and the target kept', () => {
    const target = { objects: [{ vid: 'a' }] };
    for (const bad of [null, [], {}, { objects: 'x' }, 5, 'text']) {
      assert.throws(() => V.doc.includeDocument(target, bad), /keine gültige LUMO-Datei/);
    }
    assert.deepEqual(plain(target), { objects: [{ vid: 'a' }] });
  });
});

test('the web copy splices the document into the page source', async (t) => {
  const logs = [];
  const V = page({ console: { log: (m) => logs.push(m), warn() {}, error() {} } }).VEXA3D;
  const ASSIGN = ['window.VEXA3DtemplateJson', ' = '].join('');
  const source = '<html><head><script id="a">var x = 1;</script><script id="t">' + ASSIGN + '{"objects":[]};</script>' +
    '<!--addon-start--><script>addon()</script><!--addon-end--><script id="boot">boot()</script></head><body><div id="app"></div></body></html>';
  const hostile = { name: '</script><script>alert(1)</script>', objects: [
    { vid: 'a', type: 'text', name: '<!-- x', text: { content: '</SCRIPT><img src=x onerror=alert(1)> \u2028 \u2029' } }
  ] };

  await t.test('a hostile document stays one script and parses back unchanged', () => {
    const out = V.doc.buildWebCopy(source, hostile);
    assert.match(out, /^<!DOCTYPE html>\n<html>/);
    assert.ok(!out.includes('addon()'));
    assert.ok(out.includes('boot()'));
    const m = /<script id="t">([\s\S]*?)<\/script>/i.exec(out);
    assert.ok(!/<\/script|<!--/i.test(m[1]));
    const window = {};
    new Function('window', m[1])(window);
    assert.deepEqual(window.VEXA3DtemplateJson, hostile);
    assert.equal(out.split(/<\/script>/i).length, source.split('</script>').length - 1);
  });

  await t.test('a source without the assignment or its script end gives no copy', () => {
    assert.equal(V.doc.buildWebCopy('unset', hostile), null);
    assert.equal(V.doc.buildWebCopy('<script>' + ASSIGN + '{}', hostile), null);
    assert.deepEqual(logs, ['Pattern NOT found in htmlContent!', ' script NOT found in rest!']);
  });

  await t.test('only the first assignment is replaced and the rest of the page is kept', () => {
    const twice = '<script>' + ASSIGN + '1;</script><p>mid</p><script>' + ASSIGN + '2;</script><p>end</p>';
    const out = V.doc.buildWebCopy(twice, { objects: [] });
    assert.equal(out, '<!DOCTYPE html>\n<script>' + ASSIGN + '{"objects":[]};</script><p>mid</p><script>' + ASSIGN + '2;</script><p>end</p>');
  });
});
