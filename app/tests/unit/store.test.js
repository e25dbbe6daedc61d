'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { loadCore, fixture, plain } = require('../helpers/vm-loader');

const protoOf = (g) => vm.runInContext('Object.prototype', g);

// A context whose tab holds a fresh copy of the fixture document.
function setup() {
  const g = loadCore();
  const V = g.VEXA3D;
  V.tabs.tab1 = { file: fixture('refs.lumo') };
  const ctx = { tabid: 'tab1', app: 'VEXA3D', tabs: 'VEXA3D.tabs', apps: 'VEXA3D.apps' };
  return { g, V, ctx, doc: () => V.tabs.tab1.file };
}

test('typed write converts texts that read back as the same number or a boolean', () => {
  const cases = [
    ['12', 12],
    [12, 12],
    ['12.5', 12.5],
    ['-3', -3],
    ['12.50', '12.50'],
    ['007', '007'],
    ['1e3', '1e3'],
    ['12px', '12px'],
    ['', ''],
    [' 12', ' 12'],
    ['Infinity', 'Infinity'],
    ['NaN', 'NaN'],
    ['true', true],
    ['false', false],
    [true, true],
    ['=2*{{vidP}}', '=2*{{vidP}}'],
    ['|none|*x', '|none|*x'],
    ['#ff0000ff', '#ff0000ff'],
    [[5], [5]],
    [null, null]
  ];
  for (const [value, stored] of cases) {
    const { V, ctx, doc } = setup();
    doc().lastmodify = 1;
    assert.equal(V.tabfile.updateobject(ctx, 'vidA', 'size.x', value), true);
    const got = V.tabfile.getobject(ctx, 'vidA').size.x;
    assert.deepEqual(Array.isArray(got) ? plain(got) : got, stored, JSON.stringify(value));
    assert.ok(doc().lastmodify > 1, 'lastmodify renewed');
  }
});

test('typed write by key path', async (t) => {
  await t.test('an index into an array stores the raw value, creating the array', () => {
    const { V, ctx } = setup();
    const obj = V.tabfile.getobject(ctx, 'vidA');
    V.tabfile.updateobject(ctx, 'vidA', 'partvalues.2', '12');
    assert.equal(obj.partvalues.length, 3);
    assert.equal(obj.partvalues[2], '12');
    V.tabfile.updateobject(ctx, 'vidA', 'partvalues.0', 'true');
    assert.equal(obj.partvalues[0], 'true');
  });

  await t.test('missing parts are created: objects, or arrays before a digit part', () => {
    const { V, ctx } = setup();
    const obj = V.tabfile.getobject(ctx, 'vidA');
    V.tabfile.updateobject(ctx, 'vidA', 'a.b.c', '4');
    assert.deepEqual(plain(obj.a), { b: { c: 4 } });
    V.tabfile.updateobject(ctx, 'vidA', 'list.1.x', 'y');
    assert.equal(plain(obj.list).length, 2);
    assert.deepEqual(plain(obj.list[1]), { x: 'y' });
    V.tabfile.updateobject(ctx, 'vidA', 'visible', 'false');
    assert.equal(obj.visible, false);
  });

  await t.test('unsafe, empty or blocked paths write nothing', () => {
    const { g, V, ctx, doc } = setup();
    const before = JSON.stringify(doc());
    const paths = ['__proto__.polluted', 'size.__proto__.polluted', 'constructor.prototype.polluted',
      'size.constructor', 'prototype', '', 'size..x', 'size.z.deeper', 'name.length.x', 'color.color.x'];
    for (const p of paths) {
      assert.equal(V.tabfile.updateobject(ctx, 'vidA', p, 'yes'), false, p);
    }
    assert.equal(JSON.stringify(doc()), before);
    assert.equal(protoOf(g).polluted, undefined);
    assert.equal({}.polluted, undefined);
  });

  await t.test('inherited members are not walked into', () => {
    const { g, V, ctx } = setup();
    assert.equal(V.tabfile.updateobject(ctx, 'vidA', 'toString.x', '1'), true);
    assert.equal(protoOf(g).toString.x, undefined);
    assert.deepEqual(plain(V.tabfile.getobject(ctx, 'vidA').toString), { x: 1 });
  });

  await t.test('a missing document or object does nothing', () => {
    const { V, ctx, doc } = setup();
    const before = JSON.stringify(doc());
    assert.equal(V.tabfile.updateobject(ctx, 'vidNOPE', 'size.x', 1), false);
    assert.equal(JSON.stringify(doc()), before);
    const none = { tabid: 'tab9', tabs: 'VEXA3D.tabs' };
    assert.equal(V.tabfile.updateobject(none, 'vidA', 'size.x', 1), false);
    assert.equal(V.tabfile.getobject(none, 'vidA'), null);
    assert.equal(V.tabfile.getobject(ctx, 'vidNOPE'), undefined);
    assert.equal(V.tabfile.getTab(none), undefined);
  });
});

test('addobject appends and renews lastmodify', () => {
  const { V, ctx, doc } = setup();
  const n = doc().objects.length;
  doc().lastmodify = 1;
  V.tabfile.addobject(ctx, { vid: 'vidNEW', type: 'cube' });
  assert.equal(doc().objects.length, n + 1);
  assert.equal(doc().objects[n].vid, 'vidNEW');
  assert.ok(doc().lastmodify > 1);
  assert.doesNotThrow(() => V.tabfile.addobject({ tabid: 'x', tabs: 'VEXA3D.tabs' }, {}));
});

test('context paths and routes', () => {
  const { g, V, ctx } = setup();
  const U = V.utils;
  V.apps = { };
  V.apps.VEXA3D = { appname: 'LUMO3D', prozessconnect: {} };
  assert.equal(U.getTabFromCtx(ctx), V.tabs.tab1);
  assert.equal(U.getAppFromCtx(ctx), V.apps.VEXA3D);
  assert.equal(U.getTabFromCtx({ tabid: '__proto__', tabs: 'VEXA3D.tabs' }), undefined);
  assert.equal(U.getTabFromCtx(null), undefined);

  assert.equal(U.resolvePath('VEXA3D.tabs.tab1'), V.tabs.tab1);
  assert.equal(U.resolvePath('VEXA3D.nothing.deeper'), undefined);
  assert.equal(U.resolvePath(undefined), undefined);
  assert.equal(U.resolvePath('VEXA3D.__proto__'), undefined);
  assert.equal(U.resolvePath('a.b', { a: { b: 5 } }), 5);

  V.routeHost = { factor: 3, times(x) { return x * this.factor; } };
  assert.equal(U.callIfFunction('VEXA3D.routeHost.times', 2), 6);
  assert.equal(U.callIfFunction((a, b) => a + b, 2, 3), 5);
  assert.equal(U.callIfFunction('VEXA3D.missing.route', 1), null);
  assert.equal(U.callIfFunction('VEXA3D.routeHost.factor'), null);
  assert.equal(U.callIfFunction(undefined), null);
  assert.equal(g.VEXA3D, V);
});
