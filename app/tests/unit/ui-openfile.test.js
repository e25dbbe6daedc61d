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

// The shell hands a document over by name, size and address; its text is
// fetched in pieces (an umlaut split between two of them) and opens.
test('a document handed over by address is fetched whole, or refused with a reason', async () => {
  const { ctx, alerts, entry } = shellPage();
  const served = new Map();
  ctx.fetch = (url) => {
    const pieces = served.get(url);
    if (!pieces) return Promise.resolve({ ok: false, status: 404 });
    let i = 0;
    return Promise.resolve({
      ok: true,
      body: { getReader: () => ({ read: () => Promise.resolve(i < pieces.length ? { done: false, value: pieces[i++] } : { done: true }) }) }
    });
  };
  const bytes = Buffer.from(lumo('Grün'));
  const split = bytes.indexOf(0xc3) + 1;  // between the two bytes of "ü"
  served.set('vexa3d://localhost/.vexa3d-file/a', [bytes.subarray(0, split), bytes.subarray(split)]);
  served.set('vexa3d://localhost/.vexa3d-file/short', [bytes.subarray(0, 5)]);
  const opened = [];
  ctx.VEXA3D.tabs = {};
  ctx.VEXA3D.utils.callIfFunction = (p, doc) => { if (p === 'VEXA3D.csg.generateAll') opened.push(doc.name); };
  ctx.VEXA3D.template.load(() => {});
  entry.received({ name: 'g.lumo', size: bytes.length, url: 'vexa3d://localhost/.vexa3d-file/a' });
  entry.received({ name: 'kurz.lumo', size: bytes.length, url: 'vexa3d://localhost/.vexa3d-file/short' });
  entry.received({ name: 'weg.lumo', size: 3, url: 'vexa3d://localhost/.vexa3d-file/none' });
  // The fetches settle on promises only; wait for all three outcomes, not for a fixed time.
  for (let waited = 0; (opened.length < 1 || alerts.length < 2) && waited < 10000; waited += 10) {
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.deepEqual(opened, ['Grün']);
  assert.deepEqual(alerts.slice().sort(), [
    '„kurz.lumo“ konnte nicht geöffnet werden: unvollständig: 5 von ' + bytes.length + ' Bytes',
    '„weg.lumo“ konnte nicht geöffnet werden: Abruf abgewiesen (404)'
  ]);
  assert.equal(entry.noteText('g.lumo', 3 * 1048576, 40 * 1048576), '„g.lumo“ wird geöffnet … 3,0 von 40 MiB');
});
