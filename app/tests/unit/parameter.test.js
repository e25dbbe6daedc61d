'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadCore, fixture, plain } = require('../helpers/vm-loader');

const V = loadCore().VEXA3D;
const doc = fixture('refs.lumo');
const solve = (value) => V.parameter(doc, value);

test('expressions over parameters', () => {
  const cases = [
    // [value, result]
    ['=2*{{vidQ}}', 6],
    ['=2*{{vidR}}', 12],                 // r is itself =2*q
    ['={{vidPI|2}}', 3.14],
    ['={{vidPI|0}}', 3],
    ['={{vidPI|}}', 3],                  // empty precision counts as 0
    ['={{vidPI|x}}', 3],
    ['={{vidPI|2.9}}', 3.14],            // cut to an integer
    ['={{vidPI|-4}}', 3],                // below the range: 0 places
    ['={{vidPI|500}}', 3.14159],         // above the range: 100 places
    ['={{vidP}}+{{vidP|0}}', 5.5],       // 2.5 rounds to 3
    ['={{vidA}}+1', 1],                  // not a parameter: 0
    ['={{vidNOVAL}}+1', 1],              // no value: 0
    ['={{vidT}}+1', 1],                  // text that reads as no number: 0
    ['=Breite {{vidQ}}', 'Breite 3'],
    ['={{vidMISSING}}*2', '{{vidMISSING}}*2'],
    ['=1,5', 5],
    ['=2**3', 8],
    ['=2**3**2', 512],
    ['=2**-1', 0.5],
    ['=-2**2', '-2**2'],
    ['=(-2)**2', 4],
    ['=(1+2', '(1+2'],
    ['=1+2)', '1+2)'],
    ['=5--3', '5--3'],
    ['=5- -3', 8],
    ['=5-+3', 2],
    ['=1++2', '1++2'],
    ['=-(2+3)', -5],
    ['=007', '007'],
    ['=0.5+.5+5.', 6],
    ['=1.2.3', '1.2.3'],
    ['=1 2', '1 2'],
    ['=2+3*4', 14],
    ['=(2+3)*4', 20],
    ['=10/4/5', 0.5],
    ['=8-3-2', 3],
    ['=1/0', Infinity],
    ['=-1/0', -Infinity],
    ['  =  1 + 1  ', '  =  1 + 1  '],   // not an expression: begins with a blank
    ['=  1\t+\n1  ', 2],
    ['=', ''],
    ['=   ', ''],
    ['=+', '+'],
    ['=()', '()'],
    ['=0.1+0.2', 0.30000000000000004],   // arithmetic itself is not rounded
    ['=a', 'a']
  ];
  for (const [value, expected] of cases) {
    const got = solve(value);
    assert.ok(Object.is(got, expected), value + ' gave ' + JSON.stringify(got) + ' (' + typeof got + ')');
  }
  assert.ok(Number.isNaN(solve('=0/0')));
});

test('inserted values', () => {
  const d = { objects: [
    { vid: 'a', type: 'parameter', value: { value: -3 } },
    { vid: 'f', type: 'parameter', value: { value: '=0.1+0.2' } },
    { vid: 'tiny', type: 'parameter', value: { value: 0.0000001 } },
    { vid: 'neg0', type: 'parameter', value: { value: -0.0001 } },
    { vid: 'txt', type: 'parameter', value: { value: '12abc' } },
    { vid: 'bool', type: 'parameter', value: { value: true } },
    { vid: 'str', type: 'parameter', value: { value: '4' } },
    { vid: 'obj', type: 'parameter', value: { value: { x: 1 } } }
  ] };
  const cases = [
    // A negative value is one operand wherever it stands.
    ['=5-{{a}}', 8],
    ['=-{{a}}', 3],
    ['={{a}}**2', 9],
    ['={{a}}', -3],
    ['=2*{{a}}', -6],
    ['=Wert {{a}}', 'Wert -3'],
    // Fifteen places remove binary noise, and no exponent form appears.
    ['={{f}}', 0.3],
    ['={{f}}*10', 3],
    ['={{tiny}}*1', 0.0000001],
    ['={{tiny|3}}', 0],
    ['={{neg0|2}}+1', 1],
    ['={{txt}}+1', 13],
    ['={{bool}}+1', 1],
    ['={{str}}*2', 8],
    ['={{obj}}+1', 1]
  ];
  for (const [value, expected] of cases) {
    const got = V.parameter(d, value);
    assert.ok(Object.is(got, expected), value + ' gave ' + JSON.stringify(got));
  }
});

test('parameter cycles end', () => {
  assert.equal(solve('={{vidS}}'), 1);              // s = s+1: the inner s counts as 0
  assert.equal(solve('={{vidC1}}'), 2);             // c1 = c2+1, c2 = c1+1
  const chain = { objects: [] };
  for (let i = 0; i < 300; i++) {
    chain.objects.push({ vid: 'p' + i, type: 'parameter', value: { value: '={{p' + (i + 1) + '}}+1' } });
  }
  chain.objects.push({ vid: 'p300', type: 'parameter', value: { value: 0 } });
  const deep = V.parameter(chain, '={{p0}}');
  assert.equal(typeof deep, 'number');
  assert.ok(deep > 0 && deep <= 300);
});

test('parameters used many times are solved once per evaluation', () => {
  const d = { objects: [{ vid: 'q0', type: 'parameter', value: { value: 1 } }] };
  for (let i = 1; i <= 60; i++) {
    d.objects.push({ vid: 'q' + i, type: 'parameter', value: { value: '={{q' + (i - 1) + '}}+{{q' + (i - 1) + '}}' } });
  }
  assert.equal(V.parameter(d, '={{q40}}'), 2 ** 40);
  const rec = V.parameter(d, { a: '={{q3}}', b: ['={{q5}}*2'] });
  assert.deepEqual(plain(rec), { a: 8, b: [64] });
});

test('records are solved member by member and never changed', () => {
  const obj = doc.objects.find((o) => o.vid === 'vidE');
  const before = JSON.stringify(obj);
  const solved = V.parameter(doc, obj);
  assert.deepEqual(plain(solved.size), { x: 8, y: 3, z: 9, offset: 10 / 6 });
  assert.equal(JSON.stringify(obj), before);

  const rec = { vid: '=1+1', list: ['=1+1', { vid: '=2', n: 4, s: 'text', b: true, nil: null }], deep: { x: '=3*3' } };
  assert.deepEqual(plain(V.parameter(doc, rec)),
    { vid: '=1+1', list: [2, { vid: '=2', n: 4, s: 'text', b: true, nil: null }], deep: { x: 9 } });

  for (const v of [5, 'plain', '', null, true, 'vid=1']) assert.equal(V.parameter(doc, v), v);
  assert.equal(V.parameter(doc, undefined), undefined);
  assert.equal(V.parameter(null, '=2*3'), 6);
  assert.equal(V.parameter(null, '={{x}}'), '{{x}}');
});

test('solveObject and solveAllObjects', () => {
  const A = doc.objects.find((o) => o.vid === 'vidA');
  const sa = V.parameter.solveObject(doc, A);
  assert.equal(sa.size.x, 2.5);
  assert.equal(sa.size.y, 3);
  assert.equal(A.size.x, '={{vidP}}');

  const before = JSON.stringify(doc);
  const all = V.parameter.solveAllObjects(doc);
  assert.equal(JSON.stringify(doc), before);
  assert.equal(all.objects.length, doc.objects.length);
  const byVid = (vid) => all.objects.find((o) => o.vid === vid);
  assert.equal(byVid('vidR').value.value, 6);
  assert.equal(byVid('vidE').size.x, 8);
  // Dropdowns stay as they are; attachments are copied, not solved.
  assert.equal(byVid('vidM').size.mirror, '|*none|x|y');
  assert.deepEqual(plain(all.attachments), doc.attachments);
  assert.notEqual(all.attachments, doc.attachments);
  assert.equal(V.parameter.solveAllObjects({ name: 'x' }).name, 'x');
});

test('why an expression cannot be read', async (t) => {
  const d = { objects: [{ vid: 'vidP', type: 'parameter', value: { value: 4 } }, { vid: 'vidC', type: 'cube' }] };
  const CASES = [
    ['=abc+', '„abc“ ist weder eine Zahl noch ein Parameter.'],
    ['=2*Breite', '„Breite“ ist weder eine Zahl noch ein Parameter.'],
    ['=5+', 'Die Rechnung „5+“ ist unvollständig oder falsch.'],
    ['=(1', 'Die Rechnung „(1“ ist unvollständig oder falsch.'],
    ['= 2 ++ 3', 'Die Rechnung „2 ++ 3“ ist unvollständig oder falsch.'],
    ['={{vidP}}+', 'Die Rechnung „4+“ ist unvollständig oder falsch.'],
    ['={{vidQ}}+1', 'Der Bezug {{vidQ}} zeigt auf kein Objekt.'],
    ['=1/0', 'Die Rechnung „1/0“ ergibt keine Zahl.'],
    // Readable, or no expression at all.
    ['={{vidP}}*2', null], ['={{vidC}}+1', null], ['=-{{vidP|0}}', null], ['12', null], ['abc', null], [7, null]
  ];
  for (const [value, reason] of CASES) {
    await t.test(String(value), () => assert.equal(V.parameter.problem(d, value), reason));
  }
});
