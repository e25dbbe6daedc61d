'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('../helpers/vm-loader');
const locales = require('../../tools/locales/generate');

// The page's document operations with a recording network and alerts.
function page(reply) {
  const sent = [];
  const alerts = [];
  const opened = [];
  const ctx = load(['vexa-utils', 'parameter', 'vexa-store', 'vexa-doc'], {
    Blob, FormData, URL,
    location: { href: 'http://127.0.0.1:8000/index.html' },
    fetch: async (url, init) => {
      sent.push({ url, init, fields: Object.fromEntries([...init.body.entries()].map(([k, v]) => [k, typeof v === 'string' ? v : { name: v.name, type: v.type, text: null, blob: v }])) });
      for (const f of Object.values(sent.at(-1).fields)) if (f && f.blob) f.text = await f.blob.text();
      if (reply instanceof Error) throw reply;
      return Object.assign({ ok: true, status: 200, redirected: false, url, text: async () => '' }, reply);
    },
    alert: (m) => alerts.push(m),
    open: (url) => opened.push(url),
    console: { log() {}, warn() {}, error() {} }
  });
  return { V: ctx.VEXA3D, sent, alerts, opened };
}

const doc = {
  name: 'Bestellung', objects: [
    { vid: 'shop', type: 'parameter', value: { value: '=40+2' } },
    { vid: 'f', type: 'factory', sendfile: { url: '="https://"' } },
    { vid: 'g', type: 'factory', sendfile: { url: '=https://shop.example/order/{{shop}}' } }
  ]
};
const factory = { key: 'factory', target: 'paramUrl', urlField: 'sendfile.url' };

test('the buttons come from the locale data', () => {
  const { V } = page();
  assert.deepEqual(plain(V.doc.makerExport.getConfig()), []);
  V.locale = { data: locales.localeFor('de-de', 'brivo') };
  assert.deepEqual(plain(V.doc.makerExport.getButtonsForType('fdm').map((b) => b.key)), ['fdm']);
  assert.equal(V.doc.makerExport.getButtonDef('fraese'), undefined);
  assert.equal(V.doc.makerExport.getButtonDef('factory').urlField, 'sendfile.url');
  const cases = [[{ a: { b: 1 } }, 'a.b', 1], [{ a: null }, 'a.b', undefined], [{ a: { b: 1 } }, 'a.c', undefined], [{}, '__proto__.x', undefined], [{ a: 1 }, '', undefined]];
  for (const [o, p, v] of cases) assert.equal(V.doc.makerExport.resolveFieldPath(o, p), v, p);
});

test('a remote button without an address only says so', async () => {
  const p = page();
  assert.equal(await p.V.doc.makerExport.uploadToRemote(doc, { key: 'fdm', target: 'remote', remoteUrl: '' }), false);
  assert.deepEqual([plain(p.alerts), p.sent.length], [['Kein remoteUrl für fdm konfiguriert.'], 0]);
});

test('a remote upload posts the document without credentials and shows the reply', async () => {
  const p = page({ text: async () => 'x'.repeat(250) });
  await p.V.doc.makerExport.uploadToRemote(doc, { key: 'fdm', remoteUrl: 'https://maker.example/uploadexternal.php', remoteTarget: 'fdm' });
  const [req] = p.sent;
  assert.deepEqual([req.url, req.init.method, req.init.credentials], ['https://maker.example/uploadexternal.php', 'POST', 'omit']);
  assert.deepEqual([req.fields.file.name, req.fields.file.type, req.fields.target, req.fields.buttonKey], ['Bestellung.lumo', 'application/json', 'fdm', 'fdm']);
  assert.equal(req.fields.file.text, JSON.stringify(doc, null, 2));
  assert.deepEqual(p.alerts, ['Server-Antwort: ' + 'x'.repeat(200)]);
  const cases = [[{ text: async () => '' }, 'Server-Antwort: (leer)'], [{ ok: false, status: 503 }, 'Upload-Fehler: HTTP 503'], [new Error('offline'), 'Upload-Fehler: offline']];
  for (const [reply, message] of cases) {
    const q = page(reply);
    await q.V.doc.makerExport.uploadToRemote({ objects: [] }, { key: 'fraese', remoteUrl: 'https://maker.example/u' });
    assert.deepEqual(q.alerts, [message]);
    assert.equal(q.sent[0].fields.file.name, 'lumo3d.lumo');
    assert.equal(q.sent[0].fields.target, 'fraese');
  }
});

test('a factory uploads to the solved address of its object', async () => {
  const p = page();
  await p.V.doc.makerExport.uploadToParamUrl(doc.objects[2], doc, factory);
  assert.equal(p.sent[0].url, 'https://shop.example/order/42');
  assert.deepEqual([p.sent[0].fields.vid, p.sent[0].fields.buttonKey, p.sent[0].init.credentials], ['g', 'factory', undefined]);
  assert.deepEqual(p.alerts, ['Erfolgreich gesendet.']);

  const redirected = page({ redirected: true, url: 'https://shop.example/thanks' });
  await redirected.V.doc.makerExport.uploadToParamUrl(doc.objects[2], doc, factory);
  assert.deepEqual([redirected.opened, redirected.alerts], [['https://shop.example/thanks'], []]);

  const none = page();
  await none.V.doc.makerExport.uploadToParamUrl({ vid: 'z', sendfile: { url: '' } }, { objects: [] }, factory);
  assert.deepEqual([none.alerts, none.sent.length], [['Bitte zuerst die URL im Parameter "sendfile.url" setzen.'], 0]);
});

test('addresses that are not web addresses are never fetched', async () => {
  for (const url of ['javascript:alert(1)', 'file:///etc/passwd', 'vexa3d://localhost/index.html']) {
    const p = page();
    await p.V.doc.makerExport.uploadToParamUrl({ vid: 'z', sendfile: { url } }, { objects: [] }, factory);
    assert.equal(p.sent.length, 0, url);
    assert.match(p.alerts[0], /^Sende-Fehler: ungültige Adresse/);
    const q = page();
    await q.V.doc.makerExport.uploadToRemote({ objects: [] }, { key: 'fdm', remoteUrl: url });
    assert.equal(q.sent.length, 0, url);
  }
});
