'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createContext, runFile } = require('../helpers/vm-loader');

// The add-on in a shell window whose start document has not loaded yet.
function shellPage() {
  const alerts = [];
  const entries = {};
  const ctx = createContext();
  Object.assign(ctx, {
    window: ctx,
    navigator: { userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' },
    alert: (m) => alerts.push(m),
    console: { log() {}, warn() {}, error() {} },
    document: { getElementById: () => null },
    setInterval: () => 0,
    clearInterval: () => {},
    __WEMBRA__: { core: { invoke: () => Promise.resolve(null) }, event: { listen: () => Promise.resolve() } },
    VEXA3D: {
      addons: { register: (name, version) => (entries[name] = { version }) },
      utils: {},
      template: { load: (cb) => cb({ name: 'Start', objects: [] }) }
    }
  });
  runFile(ctx, 'src/addons/UI_openfile.js');
  return { ctx, alerts, entry: entries.UI_openfile };
}

const lumo = (name) => JSON.stringify({ name, objects: [{ vid: 'o', type: 'cube' }] });

test('documents handed over before boot open in order, the first as the start document', () => {
  const { ctx, alerts, entry } = shellPage();
  entry.enqueue('kaputt.lumo', '{"objects": 1}');
  entry.enqueue('a.lumo', lumo('A'));
  entry.enqueue('b.lumo', lumo('B'));
  entry.enqueue('c.lumo', lumo('C'));
  let started = null;
  ctx.VEXA3D.tabs = {};
  const loaded = [];
  ctx.VEXA3D.utils.callIfFunction = (p, doc) => { if (p === 'VEXA3D.csg.generateAll') loaded.push(doc.name); };
  ctx.VEXA3D.template.load((doc) => { started = doc.name; });
  assert.equal(started, 'A');
  assert.deepEqual(alerts, ['„kaputt.lumo“ ist keine gültige LUMO-Datei (keine Objektliste).']);
  // The later ones were kept, and replace the start document one by one.
  assert.deepEqual(loaded, ['A', 'B', 'C']);
  assert.equal(ctx.VEXA3D.tabs.tab1.file.name, 'C');
});
