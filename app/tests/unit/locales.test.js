'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const gen = require('../../tools/locales/generate');
const { TEXT_PATHS } = require('../../tools/locales/catalogue');

const files = gen.allFiles();
const PROFILES = ['3d-full', 'brivo', 'dravik', '3d-kids', '5-axis-milling', 'cnc-both', 'cnc-plates', 'engraving-laser', 'lathe'];
const EVERY_LANGUAGE = ['3d-full', 'brivo', 'dravik'];

// The selection of every profile, written out as the catalogue states it.
const D3 = ['cube', 'cylinder', 'sphere', 'triangle', 'cone', 'torus'];
const MOD = ['union', 'subtract', 'intersect', 'stretch', 'mirror'];
const D2 = ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'lathe', 'loft', 'extrudetwist', 'thread'];
const ENG = ['text', 'svg', 'bumpmesh', 'bumpmeshCylinder', 'slice'];
const INS = ['parameter', 'polygons', 'includepart', 'rectangularGrid', 'radialArray', 'hexagonalGrid'];
const MAK = ['slicer', 'fdm', 'factory', 'drillbit', 'fraese', 'toolbit', 'cncLathe'];
const INS3 = ['parameter', 'polygons', 'includepart'];
const SELECTION = {
  '3d-full': [['3d-basis', D3], ['modify', MOD], ['2d', D2], ['engrave', ENG], ['einfuegung', INS], ['makers', MAK]],
  brivo: [['3d-basis', D3], ['modify', MOD], ['2d', D2], ['engrave', ENG], ['einfuegung', INS], ['makers', ['slicer', 'fdm', 'factory']]],
  dravik: [['2d', D2], ['engrave', ENG], ['einfuegung', INS], ['makers', MAK]],
  '3d-kids': [['3d-basis', D3], ['modify', MOD], ['2d', ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'extrudetwist', 'thread']],
    ['engrave', ['text', 'svg', 'bumpmesh', 'bumpmeshCylinder']], ['einfuegung', INS], ['makers', []]],
  '5-axis-milling': [['3d-basis', D3], ['modify', MOD], ['2d', ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'lathe', 'loft', 'thread']],
    ['engrave', ENG], ['einfuegung', INS], ['makers', ['drillbit', 'fraese', 'toolbit', 'cncLathe']]],
  'cnc-both': [['2d', ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'lathe', 'extrudetwist', 'thread']], ['einfuegung', INS3],
    ['makers', ['drillbit', 'fraese', 'toolbit', 'cncLathe']]],
  'cnc-plates': [['2d', ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'extrudetwist', 'thread']], ['einfuegung', INS3], ['makers', ['drillbit', 'fraese']]],
  'engraving-laser': [['2d', D2], ['engrave', ENG], ['einfuegung', INS3], ['makers', []]],
  lathe: [['2d', ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'lathe', 'thread']], ['einfuegung', INS3], ['makers', ['toolbit', 'cncLathe']]]
};
const VARIANTS = { slicer: ['PLA', 'PETG', 'TPU'], fdm: [undefined, 'A1 mini', 'A2L'], drillbit: ['flat', 'chamfer45'] };

// Key paths of a value, so that two files can be compared by their keys.
function keyPaths(value, prefix, out) {
  out = out || [];
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    for (const k of Object.keys(value)) {
      out.push(prefix + k);
      keyPaths(value[k], prefix + k + '.', out);
    }
  }
  return out;
}

function withoutTexts(template) {
  const t = JSON.parse(JSON.stringify(template));
  for (const p of TEXT_PATHS) {
    const parts = p.split('.');
    let cur = t;
    for (let i = 0; i < parts.length - 1 && cur; i++) cur = cur[parts[i]];
    if (cur && parts[parts.length - 1] in cur) cur[parts[parts.length - 1]] = '<text>';
  }
  return t;
}

test('every language and profile the catalogue names has its file', () => {
  assert.deepEqual(gen.availableLanguages(), gen.LANGUAGES);
  const expected = [];
  for (const tag of gen.LANGUAGES) {
    expected.push(tag + '/basis.json');
    for (const p of PROFILES) if (EVERY_LANGUAGE.includes(p) || tag === 'de-de' || tag === 'en-en') expected.push(tag + '/locale.' + p + '.json');
  }
  assert.deepEqual(Object.keys(files).sort(), expected.sort());
  assert.equal(expected.length, 128);
});

test('each profile offers exactly its selection, with every variant, in every language', () => {
  for (const [rel, data] of Object.entries(files)) {
    const profile = rel.endsWith('basis.json') ? '3d-full' : rel.split('locale.')[1].replace('.json', '');
    const sel = SELECTION[profile];
    assert.deepEqual(data.addMenu.categories.map((c) => c.key), sel.map(([c]) => c), rel);
    assert.deepEqual(data.addMenu.types, Object.fromEntries(sel), rel);
    const types = sel.flatMap(([, ts]) => ts);
    const expected = types.flatMap((t) => (VARIANTS[t] || [undefined]).map((v) => t + '/' + v));
    assert.deepEqual(data.defaults.map((d) => d.type + '/' + d.variant), expected, rel);
    const buttons = profile === 'brivo' ? ['fdm', 'factory'] : ['fdm', 'fraese', 'cncLathe', 'factory'];
    assert.deepEqual(data.makerButtons.map((b) => b.key), buttons, rel);
    assert.equal(rel.endsWith('basis.json'), !('profile' in data), rel);
  }
});

test('every file holds the key set of the German file of its profile', () => {
  for (const [rel, data] of Object.entries(files)) {
    const de = files['de-de/' + rel.split('/')[1]];
    for (const section of Object.keys(de)) {
      if (section === 'defaults') continue;
      assert.deepEqual(keyPaths(data[section], ''), keyPaths(de[section], ''), rel + ' ' + section);
    }
    assert.deepEqual(Object.keys(data), Object.keys(de), rel);
  }
  const de = files['de-de/locale.brivo.json'];
  assert.equal(Object.keys(de.paramLabels).length, 180);
  // Section buttons and reference tooltips have labels of their own.
  const en = files['en-en/locale.brivo.json'];
  for (const [key, german, english] of [['faseTopOuter', 'Fase oben außen', 'Top chamfer outside'], ['move', 'Verschieben', 'Move'],
    ['more', 'Mehr', 'More'], ['svgVid', 'SVG-Datei', 'SVG file'], ['baseObjects', 'Basisobjekte', 'Base objects'],
    ['text.fontSize', 'Schriftgröße', 'Font size'], ['fontVid', 'Schriftart', 'Font'],
    ['subtractObjects', 'Abzugsobjekte', 'Objects to subtract'], ['previewDownload', 'Grobes STL herunterladen', 'Download low-detail STL']]) {
    assert.deepEqual([de.paramLabels[key], en.paramLabels[key]], [german, english], key);
  }
  assert.equal(Object.keys(de.optMenu).length, 45);
  assert.equal(Object.keys(de.dropdownLabels).length, 20);
  assert.ok('slicing.wall_sequence' in files['de-de/locale.lathe.json'].dropdownLabels);
  assert.ok(!('expert.wall_generator' in files['en-en/locale.3d-kids.json'].dropdownLabels));
});

test('templates are equal across languages apart from their texts', () => {
  for (const [rel, data] of Object.entries(files)) {
    const de = files['de-de/' + rel.split('/')[1]];
    assert.deepEqual(data.defaults.map(withoutTexts), de.defaults.map(withoutTexts), rel);
    if (rel.startsWith('de-de/')) continue;
    // The texts are translated, not copied: at least the menu labels differ.
    const differ = data.defaults.filter((t, i) => t.name !== de.defaults[i].name);
    assert.ok(differ.length > data.defaults.length / 2, rel + ': names look untranslated');
  }
  const hull = (rel) => files[rel].defaults.find((t) => t.type === 'merge2d').size.hull;
  assert.deepEqual(['de-de/locale.3d-kids.json', 'en-en/locale.lathe.json', 'de-de/locale.brivo.json'].map(hull), [false, false, undefined]);
});

test('the German catalogue carries the names of the build language', () => {
  const de = files['de-de/locale.3d-full.json'];
  const names = Object.fromEntries(de.defaults.map((t) => [t.type + (t.variant ? '/' + t.variant : ''), [t.name, t.menuLabel]]));
  const cases = [
    ['cube', 'Würfel'], ['sphere', 'Ball'], ['torus', 'Donut'], ['radialArray', 'Drehung'], ['hexagonalGrid', 'Wabe'],
    ['includepart', 'Teil einbinden'], ['slicer/PLA', '3D-Druck PLA', 'PLA Slicer'], ['slicer/TPU', '3D-Druck TPU', 'TPU Slicer'],
    ['fdm', 'A1 3D-Drucker'], ['fdm/A1 mini', 'A1 Mini', 'A1 Mini'], ['fdm/A2L', 'A2L', 'A2L'], ['factory', 'Hersteller'],
    ['drillbit/flat', 'Bohrer / Fräser', 'Flachfräser'], ['drillbit/chamfer45', 'Kantenfräser 45°', 'Kantenfräser 45°'],
    ['toolbit', 'Dreh-Werkzeug'], ['cncLathe', 'Drehmaschine'], ['triangle2d', 'Dreieck'], ['merge2d', '2D-Vereinigung'],
    ['bumpmeshCylinder', 'Höhenreliefsäule'], ['slice', 'Schnittfläche'], ['thread', 'Gewinde']
  ];
  for (const [key, name, menu] of cases) assert.deepEqual(names[key], [name, menu], key);
  assert.deepEqual(de.addMenu.categories.map((c) => c.label), ['3D Basis', 'Ändern', 'CNC', 'Gravieren', 'Einfügen', 'Fertigung']);
  assert.deepEqual(de.makerButtons.map((b) => de.paramLabels[b.labelKey]),
    ['Bambu-Slice (FDM)', 'An CNC-Fräse senden', 'An CNC-Drehmaschine senden', 'An Hersteller senden']);
  const fdm = de.defaults.filter((t) => t.type === 'fdm');
  assert.deepEqual(fdm.map((t) => [t.vid, t.gcode.machine_start_gcode.length, t.gcode.machine_end_gcode.length]),
    [['vidTEMPLATE', 589, 145], ['vidTEMPLATE_fdm_A1mini', 450, 147], ['vidTEMPLATE_fdm_A2L', 380, 53]]);
  assert.deepEqual(files['de-de/locale.brivo.json'], gen.inlineLocale());
});

test('no German text is left in the menus of another language', () => {
  const de = files['de-de/locale.3d-full.json'];
  const en = files['en-en/locale.3d-full.json'];
  const menuTexts = (d) => Object.assign({},
    ...['mainMenu', 'optMenu'].map((s) => Object.fromEntries(Object.entries(d[s]).map(([k, v]) => [s + '.' + k, v]))),
    Object.fromEntries(d.addMenu.categories.map((c) => ['category.' + c.key, c.label])),
    Object.fromEntries(d.defaults.map((t, i) => ['template.' + i, t.menuLabel || t.name])));
  const deTexts = menuTexts(de);
  const enTexts = menuTexts(en);
  // Words that are the same in German and English: names, units, loanwords.
  const neutral = Object.keys(deTexts).filter((k) => deTexts[k] === enTexts[k]);
  for (const k of neutral) {
    assert.match(deTexts[k], /^(Defaults|LOAD|MatCap( Auto| Light)?|Rotation:?|Start|Stop|Import ▶|Export ▶|CNC|Ball|Donut|Parameter|STL|SVG|Loft|Text|A1 Mini|A2L|https:\/\/example\.com\/\S+)$/, k);
  }
  // Words that the language shares with German (checked one by one).
  const shared = { 'nl-nl': ['Raster:', 'Kegel'], 'lb-lb': ['Aus', 'Einfach', 'Hell', 'Kegel', 'Rechteck'] };
  for (const tag of gen.LANGUAGES.filter((t) => t !== 'de-de')) {
    const texts = menuTexts(files[tag + '/locale.3d-full.json']);
    for (const [k, v] of Object.entries(texts)) {
      if (v === deTexts[k] && !(shared[tag] || []).includes(v)) assert.ok(neutral.includes(k), tag + ' ' + k + ' is still German: ' + v);
    }
  }
});

test('the page build writes the locale files below the language folder', () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'locales-'));
  const n = gen({ outDir: out });
  assert.equal(n, 128);
  const back = JSON.parse(fs.readFileSync(path.join(out, 'addons/LANG_switch/fr-fr/locale.brivo.json'), 'utf8'));
  assert.deepEqual(back, files['fr-fr/locale.brivo.json']);
  fs.rmSync(out, { recursive: true, force: true });
});

test('a language table with a missing or doubled key fails the build with its place', () => {
  assert.throws(() => gen.parseTable('a = 1\na = 2', 'x.txt'), /x\.txt:2: key a given twice/);
  assert.throws(() => gen.parseTable('a 1', 'x.txt'), /x\.txt:1: expected "key = text"/);
});
