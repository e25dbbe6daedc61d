'use strict';
// The expression keypad's key rules and modes, the shown value of an
// expression, and the names of copied objects.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, runFile, plain } = require('../helpers/vm-loader');

const V = load(['vexa-utils', 'parameter', 'vexa-panel', 'vexa-panel-actions']).VEXA3D;
const O = V.panel.object;
const K = O.keypadRules;
const CHIP = '\uE000';

// Runs keys on a start text; "@p" chooses parameter p. The result shows
// each chip as {{vid}}.
function run(start, keys) {
  let m = { text: start, chips: [] };
  for (const k of keys) {
    if (k.charAt(0) === '@') m = K.parameter(m, { vid: k.slice(1), name: k.slice(1).toUpperCase() });
    else if (k === '←') m = K.back(m);
    else if (k === '.') m = K.point(m);
    else if (/^\d$/.test(k)) m = K.digit(m, k);
    else m = K.operator(m, k);
  }
  let i = 0;
  return { text: m.text.replace(/\uE000/g, () => '{{' + m.chips[i++].vid + '}}'), mode: O.keypadMode(m) };
}

test('keypad sequences give the expression a user expects', () => {
  const cases = [
    ['= 0', ['5'], '= 5'],
    ['= 0', ['5', '+'], '= 5 +'],
    ['= 0', ['5', '+', '2'], '= 5 + 2'],
    ['= 0', ['1', '2', '.', '5'], '= 12.5'],
    ['= 5', ['+', '*'], '= 5 *'],
    ['= 5 +', ['0', '7'], '= 5 + 7'],
    ['= 0', ['@a'], '= {{a}}'],
    ['= 0', ['@a', '@b'], '= {{b}}'],
    ['= 0', ['@a', '*', '2'], '= {{a}} * 2'],
    ['= 0', ['@a', '+', '@b'], '= {{a}} + {{b}}'],
    ['= 5', ['←'], '= 0'],
    ['= 0', ['←'], '= 0'],
    ['= 12', ['←'], '= 1'],
    ['= 5 + 2', ['←'], '= 5 +'],
    ['= 5 + 2', ['←', '←'], '= 5'],
    ['= 0', ['@a', '←'], '= 0'],
    ['= 0', ['5', '+', '@a', '←'], '= 5 +'],
    ['=\u00a05', ['←'], '= 0'],
    ['= 2 ', ['←'], '= 0']
  ];
  for (const [start, keys, want] of cases) assert.equal(run(start, keys).text, want, start + ' ' + keys.join(' '));
});

test('after a number an operator must come before a parameter, after a parameter before a number', () => {
  const cases = [
    ['= 0', [], { hideNumbers: false, hideParams: false }],
    ['= 0', ['5'], { hideNumbers: false, hideParams: true }],
    ['= 0', ['5', '+'], { hideNumbers: false, hideParams: false }],
    ['= 0', ['@a'], { hideNumbers: true, hideParams: false }],
    ['= 0', ['@a', '-'], { hideNumbers: false, hideParams: false }],
    ['= 0', ['5', '.'], { hideNumbers: false, hideParams: false }]
  ];
  for (const [start, keys, want] of cases) assert.deepEqual({ ...run(start, keys).mode }, want, keys.join(' '));
});

test('an expression value is shown rounded, as text, or as "-"', () => {
  const doc = { objects: [
    { vid: 'p', type: 'parameter', name: 'p', value: { value: 2.50000001 } },
    { vid: 'q', type: 'parameter', name: 'q', value: { value: '|a|*7|9' } }
  ] };
  const cases = [
    ['={{p}}', '2.5'],
    ['=1/3', '0.3333'],
    ['=Breite {{p|1}}', 'Breite 2.5'],
    ['=1/0', '-'],
    ['=0/0', '-'],
    ['=', '-'],
    ['=-0.00001', '0'],
    // Dropdowns are resolved before the evaluation.
    ['={{q}}*2', '14']
  ];
  for (const [expr, want] of cases) assert.equal(O.evaluateExpression(doc, expr), want, expr);
  assert.equal(doc.objects[1].value.value, '|a|*7|9', 'the document is not changed');
});

test('a copy is named after its original with the next free number', () => {
  const doc = (names) => ({ objects: names.map((n) => ({ name: n })) });
  const cases = [
    [['a', 'b', 'Würfel 3', 'd', 'e'], 'Würfel 3', 'Würfel 6'],
    [['a', 'b', 'Würfel 3', 'd', 'Würfel 6'], 'Würfel 3', 'Würfel 7'],
    [['Würfel 3', 'Würfel 4', 'Würfel 5'], 'Würfel 3', 'Würfel 6'],
    [['Deckel'], 'Deckel', 'Deckel 2'],
    [['Teil 2 '], 'Teil 2 ', 'Teil 2'],
    [['Würfel3'], 'Würfel3', 'Würfel3 2'],
    [['12'], '12', 'Object 2'],
    [[''], '', 'Object 2'],
    [[undefined], undefined, 'Object 2']
  ];
  for (const [names, name, want] of cases) assert.equal(O.copyName(doc(names), name), want, JSON.stringify(names));
});

test('single objects are offered at six export levels, at three once the limit add-on ran', () => {
  const ctx = load(['vexa-utils', 'vexa-panel', 'vexa-panel-actions']);
  const levels = () => plain(ctx.VEXA3D.panel.object.multipoints);
  const res = (list) => list.map((l) => l.res);
  assert.deepEqual(res(levels().stl), [64, 128, 256, 512, 1024, 2048]);
  ctx.window = ctx;
  runFile(ctx, 'src/addons/EXPORT_mp_limit.js');
  const three = [{ mp: 2, res: 64 }, { mp: 3, res: 128 }, { mp: 4, res: 256 }];
  assert.deepEqual(levels(), { stl: three, '3mf': three, svg: three });
});
