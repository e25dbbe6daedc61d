'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadCore, fixture, plain } = require('../helpers/vm-loader');

const V = loadCore().VEXA3D;
const U = V.utils;

test('identities', async (t) => {
  await t.test('object vids are "vid", the time, "_" and base-36 characters', () => {
    const before = Date.now();
    const vid = U.generateVid();
    const m = /^vid(\d+)_([0-9a-z]{1,9})$/.exec(vid);
    assert.ok(m, vid);
    assert.ok(Number(m[1]) >= before && Number(m[1]) <= Date.now());
  });

  await t.test('attachment vids made in one burst never repeat, also against the document', () => {
    const doc = { attachments: [{ vid: 'vid' + (Date.now() + 1) }, { vid: 'vid' + (Date.now() + 2) }] };
    const seen = new Set(doc.attachments.map((a) => a.vid));
    for (let i = 0; i < 50; i++) {
      const vid = U.generateAttachmentVid(doc);
      assert.match(vid, /^vid\d+$/);
      assert.ok(!seen.has(vid), 'repeated ' + vid);
      seen.add(vid);
    }
  });

  await t.test('cloneWithNewVid copies deeply with a fresh vid and time', () => {
    const src = { vid: 'vidOLD', lastmodify: 1, size: { x: 1 }, fn() {}, gone: undefined };
    const copy = U.cloneWithNewVid(src);
    assert.notEqual(copy.vid, 'vidOLD');
    assert.ok(copy.lastmodify > 1);
    copy.size.x = 2;
    assert.equal(src.size.x, 1);
    assert.ok(!('fn' in copy) && !('gone' in copy));
  });
});

test('sanitizeFile drops the bottom chamfers of plates only where size is a record', () => {
  const doc = fixture('refs.lumo');
  const same = U.sanitizeFile(doc);
  assert.equal(same, doc);
  const p1 = doc.objects.find((o) => o.vid === 'vidPL1');
  assert.deepEqual(Object.keys(p1.size), ['depth', 'offset', 'faseTopOuter', 'faseTopInner']);
  assert.equal(doc.objects.find((o) => o.vid === 'vidPL2').size, 7);
  const notADoc = { name: 'x' };
  assert.equal(U.sanitizeFile(notADoc), notADoc);
  assert.equal(U.sanitizeFile(null), null);
});

test('dropdown values', () => {
  const cases = [
    ['|*none|x|y', 'none'],
    ['|none|*x|y', 'x'],
    ['|*a|*b', 'a'],
    ['|none|x', '|none|x'],
    ['plain', 'plain'],
    ['*x|y', '*x|y'],
    ['', ''],
    [12, 12],
    [null, null]
  ];
  for (const [value, expected] of cases) assert.equal(U.resolveDropdownValue(value), expected, String(value));

  const rec = { size: { mirror: '|*none|x', list: ['|a|*b', { deep: '|*c' }] }, vid: 'vidX', n: 3 };
  assert.equal(U.resolveDropdowns(rec), rec);
  assert.deepEqual(plain(rec), { size: { mirror: 'none', list: ['b', { deep: 'c' }] }, vid: 'vidX', n: 3 });
});

test('own colours', () => {
  const cases = [
    ['#aabbcc', true],
    ['#AABBCCFF', true],
    ['#aabbcc80', true],
    ['#aabbcc00', false],
    ['#abc', false],
    ['#abcd', false],
    ['#aabbc', false],
    ['#gggggg', false],
    ['aabbcc', false],
    ['', false]
  ];
  for (const [value, own] of cases) {
    assert.equal(U.isOwnColorValue(value), own, value);
    assert.equal(U.hasOwnColor({ color: { color: value } }), own, value);
  }
  // The colour is a record; a plain string or a missing colour is none.
  assert.equal(U.hasOwnColor({ color: '#aabbcc' }), false);
  assert.equal(U.hasOwnColor({}), false);
});

test('references between objects', async (t) => {
  const doc = fixture('refs.lumo');
  const byVid = (vid) => doc.objects.find((o) => o.vid === vid);

  await t.test('every kind of reference key is read', () => {
    const cases = [
      ['vidU', ['vidA']],
      ['vidSUB', ['vidU', 'vidB']],
      ['vidPL1', ['vidC', 'vidR2']],
      ['vidPL2', ['vidC']],
      ['vidL', ['vidR2', 'vidC']],
      ['vidLF', ['vidR2', 'vidC']],
      ['vidM', ['vidR2', 'vidC']],
      ['vidF', ['vidPL1', 'vidD', 'vidD2']],
      ['vidCL', ['vidL', 'vidTB']],
      ['vidFD', ['vidSL']],
      ['vidSC', ['vidA']],
      ['vidTX', []],
      ['vidA', []]
    ];
    for (const [vid, refs] of cases) {
      assert.deepEqual(plain(U.getObjectReferences(byVid(vid))).sort(), refs.slice().sort(), vid);
    }
  });

  await t.test('attachment keys are apart from object references', () => {
    const cases = [['vidTX', ['vidATT1']], ['vidSV', ['vidATT2']], ['vidPG', ['vidATT3']], ['vidIP', ['vidATT4']], ['vidA', []]];
    for (const [vid, refs] of cases) assert.deepEqual(plain(U.getAttachmentReferences(byVid(vid))), refs, vid);
  });

  await t.test('dependants are transitive, depth first, hidden ones passed through', () => {
    const cases = [
      // A is used by U (then SUB), the hidden H (then HH), and the slice.
      ['vidA', ['vidU', 'vidSUB', 'vidHH', 'vidSC']],
      ['vidB', ['vidSUB']],
      // Inner cuts count in both forms; F reaches through PL1, CL through L.
      ['vidC', ['vidPL1', 'vidF', 'vidPL2', 'vidL', 'vidCL', 'vidLF', 'vidM']],
      ['vidSL', ['vidFD']],
      ['vidSUB', []],
      ['vidMISSING', ['vidDG']],
      ['vidATT1', []]
    ];
    for (const [vid, deps] of cases) assert.deepEqual(plain(U.findDependentObjects(doc, vid)), deps, vid);
  });

  await t.test('a reference cycle ends, each object listed once', () => {
    const cyc = { objects: [
      { vid: 'a', type: 'union', baseObjects: ['b'] },
      { vid: 'b', type: 'union', baseObjects: ['a'] }
    ] };
    assert.deepEqual(plain(U.findDependentObjects(cyc, 'a')), ['b', 'a']);
  });

  await t.test('users of a parameter, with and without precision', () => {
    const users = (vid) => plain(U.findObjectsUsingParameter(doc, vid).map((o) => o.vid));
    assert.deepEqual(users('vidP'), ['vidA']);
    assert.deepEqual(users('vidN'), ['vidE']);
    // Parameters that use a parameter are not listed; a longer vid is no match.
    assert.deepEqual(users('vidQ'), []);
    assert.deepEqual(users('vidC'), []);
  });
});

test('design text: where a text stops being JSON, and what is refused', async (t) => {
  // [text, offset of the first character that is no JSON (-1: JSON)]
  const OFFSETS = [
    ['{"objects":[]}', -1],
    [' [1, -2.5e3, "a\\u00e4\\n", true, false, null, {}] ', -1],
    ['Das ist mein Brief', 0],
    ['', 0],
    ['{"objects":[1,]}', 14],
    ['{"objects":[]', 13],
    ['{"a":1}\n{"b":2}', 8],
    ['{"a":"x\ny"}', 7],
    ["{'a':1}", 1],
    ['{"a":01}', 6],
    ['{"a":"\\q"}', 7],
    ['{"a":"\\u12G4"}', 10],
    ['{"a":tru}', 8]
  ];
  for (const [text, offset] of OFFSETS) {
    await t.test(JSON.stringify(text), () => {
      assert.equal(U.jsonErrorOffset(text), offset);
      let parses = true;
      try { JSON.parse(text); } catch (e) { parses = false; }
      assert.equal(parses, offset === -1, 'agrees with JSON.parse');
    });
  }

  await t.test('a text that is no design is refused in German with its line and column', () => {
    assert.throws(() => U.readDesignText('Das ist mein Brief', 'brief.lumo'),
      { message: '„brief.lumo“ ist keine LUMO-Datei: ab Zeile 1, Spalte 1 ist der Text kein Entwurf.' });
    assert.throws(() => U.readDesignText('{\n  "objects": [\n    {"vid": "a",}\n  ]\n}', 'x.lumo'), { message: /ab Zeile 3, Spalte 17 / });
    assert.throws(() => U.readDesignText('[]', 'liste.json'), { message: '„liste.json“ ist keine gültige LUMO-Datei (keine Objektliste).' });
  });

  await t.test('one leading byte-order mark is skipped, a second is not', () => {
    assert.deepEqual(plain(U.readDesignText('\ufeff{"objects":[]}', 'bom.lumo')), { objects: [] });
    assert.throws(() => U.readDesignText('\ufeff\ufeff{"objects":[]}', 'bom2.lumo'), { message: /ab Zeile 1, Spalte 1 / });
  });
});
