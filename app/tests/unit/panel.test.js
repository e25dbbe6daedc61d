'use strict';
// The inspector's pure rules: input kinds, labels, dropdown entries, what an
// edit rebuilds, and number texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, fixture, plain } = require('../helpers/vm-loader');

function fresh() {
  return load(['vexa-utils', 'parameter', 'vexa-store', 'vexa-hash', 'vexa-replace', 'vexa-start', 'vexa-panel']).VEXA3D;
}
const V = fresh();
const O = V.panel.object;

test('input kind per key and value, first rule that matches', () => {
  const cases = [
    ['name', '12', 'text'],
    ['name', '=1', 'text'],
    ['size.mode', '|a|*b|c', 'dropdown'],
    ['size.mode', '|a|b', 'text'],
    ['text.content', '=1', 'textarea'],
    ['text.content', '|a|*b', 'dropdown'],
    ['size.x', '= 2 * {{p}}', 'expression'],
    ['color.color', '#ff0000ff', 'color'],
    ['size.keepRatio', true, 'switch'],
    ['size.keepRatio', 'false', 'switch'],
    ['info.icon', '', 'icon'],
    ['info.inputstyle', 'slider', 'style'],
    ['info.isimportant', 2, 'importance'],
    ['mirror.axis', 'y', 'axis'],
    ['attachments', [], 'attachments'],
    ['size.x', 12.5, 'number'],
    ['size.x', '12.5', 'number'],
    ['size.x', '12abc', 'number'],
    ['size.x', '-.5', 'number'],
    ['size.x', 'abc', 'text'],
    ['size.x', '', 'text'],
    ['rotate.x', 45, 'rotation'],
    ['move.rotate', '10', 'rotation'],
    ['grid.rotateEach', 1, 'rotation'],
    ['x', 1, 'rotation'],
    ['move.x', 1, 'number'],
    ['size.x', null, 'text']
  ];
  for (const [key, value, kind] of cases) {
    assert.equal(O.inputKind(key, value), kind, key + ' = ' + JSON.stringify(value));
  }
});

test('labels come from the locale by full key, then last segment, then the key itself', () => {
  const W = fresh();
  W.locale.data = { paramLabels: { 'size.x': 'Breite', diameter: 'Durchmesser', copiesCount: 'Anzahl' },
    dropdownLabels: { 'text.align': { left: 'links' }, align: { right: 'rechts' } } };
  const P = W.panel.object;
  assert.equal(P.getParamLabel('size.x'), 'Breite');
  assert.equal(P.getParamLabel('size.diameter'), 'Durchmesser');
  assert.equal(P.getParamLabel('size.tubeDiameter'), 'TubeDiameter');
  assert.equal(P.spaceLabel(P.getParamLabel('size.tubeDiameter')), 'Tube Diameter');
  assert.equal(P.getParamLabel('size.unknown', 'Ersatz'), 'Ersatz');
  // Keys that reach the prototype chain are no labels.
  assert.equal(P.getParamLabel('size.constructor'), 'Constructor');
  assert.equal(P.getDropdownLabel('text.align', 'left'), 'links');
  assert.equal(P.getDropdownLabel('text.align', 'right'), 'rechts');
  assert.equal(P.getDropdownLabel('text.align', 'center'), 'center');
  assert.deepEqual(['scale.x', 'scale.z', 'size.x', 'name'].map(P.getIconKey), ['scalex', 'scalez', 'x', 'name']);
});

test('only labels made from a key and part-value names get blanks before capitals', () => {
  const W = fresh();
  W.locale.data = { paramLabels: { 'gcode.machine_start_gcode': 'Start-G-Code', z_hop: 'Z-Sprung', maxHeight: 'Max. Höhe',
    outer_wall_speed: 'Geschwindigkeit Außenwand', filament_type: 'TPU' } };
  const P = W.panel.object;
  const shown = (key, label) => {
    const m = P.generateInput(label === undefined ? P.getParamLabel(key) : label, key, 1, 'v1').match(/<label class="([^"]*)"[^>]*>([^<]*)<\/label>/);
    return [m[2], m[1].includes('label-top')];
  };
  const cases = [
    ['size.tubeDiameter', undefined, ['Tube Diameter', true]],
    ['size.wallX', undefined, ['Wall X', false]],
    ['gcode.machine_start_gcode', undefined, ['Start-G-Code', true]],
    ['filament.z_hop', undefined, ['Z-Sprung', false]],
    ['printbed.maxHeight', undefined, ['Max. Höhe', false]],
    ['filament.outer_wall_speed', undefined, ['Geschwindigkeit Außenwand', true]],
    ['filament.filament_type', undefined, ['TPU', false]],
    ['size.unknown', 'MaxWert', ['MaxWert', false]],
    ['partvalues.0', 'SitzHöhe', ['Sitz Höhe', false]],
    ['partvalues.1', 'Start-G-Code', ['Start-G-Code', true]],
    ['partvalues.2', 'Höhe Oben', ['Höhe Oben', false]]
  ];
  for (const [key, label, want] of cases) assert.deepEqual(shown(key, label), want, key);
});

test('each dropdown entry carries the whole value with the star moved to it', () => {
  assert.deepEqual(plain(O.dropdownOptions('|a|*b||c')), [
    { option: 'a', chosen: false, value: '|*a|b|c' },
    { option: 'b', chosen: true, value: '|a|*b|c' },
    { option: 'c', chosen: false, value: '|a|b|*c' }
  ]);
});

test('rebuild rule per edit', () => {
  const cube = { type: 'cube' };
  const param = { type: 'parameter' };
  const cases = [
    [cube, 'move.x', 1, 'object'], [cube, 'rotate.z', 1, 'object'], [cube, 'visible', 'false', 'visible'],
    [cube, 'size.x', 1, 'object'], [cube, 'color.color', '#fff', 'object'], [cube, 'name', 'x', 'none'],
    [param, 'value.value', ' = 2*3', 'object'], [param, 'value.value', '5', 'parameter'],
    [param, 'info.isimportant', '1', 'object'], [cube, 'text.content', 'a', 'object']
  ];
  for (const [obj, key, value, rule] of cases) assert.equal(O.rebuildRule(obj, key, value), rule, key + ' ' + value);
});

test('number texts: commas by the last separator, incomplete texts are not written', () => {
  const norm = [['12,5', '12.5'], ['1.234,5', '1234.5'], ['1,234.5', '1234.5'], ['12.5', '12.5'], ['1,2,3', '1.2.3']];
  for (const [a, b] of norm) assert.equal(O.normalizeNumberText(a), b, a);
  for (const t of ['', ' ', '-', '+', '.', '-.', '1.', '12.', '2e', '2e-']) assert.equal(O.isIncompleteNumber(t), true, JSON.stringify(t));
  for (const t of ['0', '-3', '.5', '1.5', '2e3', '12abc']) assert.equal(O.isIncompleteNumber(t), false, t);
});

// A parameter P used by a hidden cube H (operand of a visible union U, which
// a visible grid G uses), by a visible cylinder C, and by parameter Q.
function chainDoc() {
  return {
    objects: [
      { vid: 'P', type: 'parameter', value: { value: 5 } },
      { vid: 'Q', type: 'parameter', value: { value: '={{P}}*2' } },
      { vid: 'H', type: 'cube', visible: false, size: { x: '={{P|2}}' } },
      { vid: 'C', type: 'cylinder', size: { diameter: '={{P}}' } },
      { vid: 'U', type: 'union', baseObjects: ['H', 'X'] },
      { vid: 'X', type: 'cube', visible: false, size: { x: 1 } },
      { vid: 'G', type: 'rectangularGrid', baseObjects: ['U'] },
      { vid: 'Y', type: 'union', baseObjects: ['G', 'Y'] }
    ]
  };
}

test('users of a parameter and the chain of rebuilds', () => {
  const W = fresh();
  const asked = [];
  W.async = { requestView: (doc, vid, res) => asked.push([vid, res]) };
  const doc = chainDoc();
  assert.deepEqual(plain(W.panel.object.findObjectsUsingParameter(doc, 'P')), ['U', 'G', 'Y', 'C']);
  W.panel.object.regenerateParameterChain(doc, 'P');
  const vids = asked.map((a) => a[0]);
  assert.ok(asked.every((a) => a[1] === 32));
  assert.deepEqual([...new Set(vids)].sort(), ['C', 'G', 'U', 'Y']);
  assert.ok(!vids.includes('H') && !vids.includes('Q'));
});

test('an edit of a hidden operand requests it and then its dependants in order', () => {
  const W = fresh();
  const asked = [];
  W.async = { requestView: (doc, vid) => asked.push(vid) };
  const doc = chainDoc();
  W.tabs.t = { file: doc };
  W.apps.VEXA3D = W.apps.VEXA3D || {};
  W.editor.updateobject({ tabid: 't', tabs: 'VEXA3D.tabs', vid: 'H', key: 'size.x', value: '7' });
  assert.deepEqual(asked, ['H', 'U', 'G', 'Y']);
  asked.length = 0;
  W.editor.updateobject({ tabid: 't', tabs: 'VEXA3D.tabs', vid: 'C', key: 'name', value: 'x' });
  W.editor.updateobject({ tabid: 't', tabs: 'VEXA3D.tabs', vid: 'gone', key: 'size.x', value: '1' });
  assert.deepEqual(asked, []);
});

test('the size record gains the default members that are not records', () => {
  const W = fresh();
  W.locale.data = { defaults: [{ type: 'cube', size: { x: 10, y: 10, z: 10, offset: 0, extra: { value: 1 } } }] };
  const obj = { vid: 'c', type: 'cube', lastmodify: 5, size: { x: 3 } };
  W.panel.object.completeSize(obj);
  assert.deepEqual(plain(obj), { vid: 'c', type: 'cube', lastmodify: 5, size: { x: 3, y: 10, z: 10, offset: 0 } });
});

test('copies members of a 2D merge follow the chosen mode', () => {
  const shown = (mode) => ['copies', 'copiesCount', 'copiesDegree', 'copiesRows', 'copiesColumns', 'copiesX', 'copiesY', 'x']
    .filter((m) => O.copiesMemberShown({ type: 'merge2d', size: { copies: mode } }, m));
  assert.deepEqual(shown('|none|*radial|grid|hex'), ['copies', 'copiesCount', 'copiesDegree', 'x']);
  assert.deepEqual(shown('|none|radial|*hex'), ['copies', 'copiesRows', 'copiesColumns', 'copiesX', 'copiesY', 'x']);
  assert.deepEqual(shown('|none|radial|grid'), ['copies', 'x']);
});

test('preview entries: important parameters, highest first, and slider ranges', () => {
  const doc = fixture('refs.lumo');
  doc.objects = [
    { vid: 'a', type: 'parameter', info: { isimportant: 1 } },
    { vid: 'b', type: 'parameter', info: { isimportant: 3 } },
    { vid: 'c', type: 'parameter', info: { isimportant: 0 } },
    { vid: 'd', type: 'cube', info: { isimportant: 9 } },
    { vid: 'e', type: 'parameter', info: { isimportant: '2' } }
  ];
  assert.deepEqual(plain(V.panel.preview.importantParameters(doc).map((p) => p.vid)), ['b', 'e', 'a']);
  assert.deepEqual(plain(V.panel.preview.sliderRange(5, 0, 0)), { min: -5, max: 15 });
  assert.deepEqual(plain(V.panel.preview.sliderRange(5, undefined, 0)), { min: -5, max: 15 });
  assert.deepEqual(plain(V.panel.preview.sliderRange(5, 2, 8)), { min: 2, max: 8 });
});

test('values that are no expressions come back as escaped markup, whatever their type', () => {
  const R = V.replace;
  const doc = { objects: [] };
  assert.equal(R.forinput(doc, ['<img src=x onerror=alert(1)>']), '&lt;img src=x onerror=alert(1)&gt;');
  assert.equal(R.forinput(doc, 12), '12');
  assert.equal(R.forinput(doc, { a: '<b>' }), '[object Object]');
  assert.equal(R.forinput(doc, null), '');
});
