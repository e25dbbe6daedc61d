'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');

const startDoc = require('../../tools/start-document').startDocument();
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

test('the built page starts with the start document in its store', async () => {
  const page = await env.open();
  const state = await page.evaluate(() => {
    const app = document.getElementById('app');
    const item = document.querySelector('#elementList .item');
    const ctx = VEXA3D.get(item);
    return {
      file: VEXA3D.tabs.tab1.file,
      same: VEXA3D.tabs.tab1.file === VEXA3D.template.vexa,
      attrs: ['data-vexa3d-tab', 'data-vexa3d-app', 'data-vexa3d-tabs', 'data-vexa3d-apps'].map((a) => app.getAttribute(a)),
      ctx: ctx && { tabid: ctx.tabid, app: ctx.app, tabs: ctx.tabs, apps: ctx.apps, isApp: ctx.tabnode === app },
      outside: VEXA3D.get(document.body),
      current: VEXA3D.currentCtx.tabnode === app,
      source: VEXA3D_HTML_SOURCE,
      names: [...document.querySelectorAll('#elementList .item-name')].map((e) => e.textContent),
      brand: document.getElementById('appBrand').textContent,
      libs: [typeof THREE, typeof THREE.OrbitControls, typeof JSZip, typeof ZXingWASM, typeof CSG, typeof CAG, typeof polygonClipping, typeof opentype],
      profile: window.VEXA3D_defaultLocaleProfile,
      routes: VEXA3D.utils.getAppFromCtx(VEXA3D.currentCtx).prozessconnect.tabfile.updateobject
    };
  });
  assert.deepEqual(state.file, startDoc);
  assert.equal(state.same, false, 'the open document is a copy');
  assert.deepEqual(state.attrs, ['tab1', 'VEXA3D', 'VEXA3D.tabs', 'VEXA3D.apps']);
  assert.deepEqual(state.ctx, { tabid: 'tab1', app: 'VEXA3D', tabs: 'VEXA3D.tabs', apps: 'VEXA3D.apps', isApp: true });
  assert.equal(state.outside, null);
  assert.equal(state.current, true);
  assert.match(state.source, /^<html lang="de"><head>/);
  assert.match(state.source, /<div id="app"><\/div>/);
  // The list shows the newest object on top.
  assert.deepEqual(state.names, startDoc.objects.map((o) => o.name).reverse());
  assert.equal(state.brand, startDoc.name);
  // The QR reader is taken private by the scan add-on.
  assert.deepEqual(state.libs, ['object', 'function', 'function', 'undefined', 'function', 'function', 'object', 'object']);
  assert.equal(state.profile, 'brivo');
  assert.equal(state.routes, 'VEXA3D.tabfile.updateobject');
  // Without the shell the engine bridge reports its failed load; nothing else may fail.
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('typed writes and expressions against the open document', async () => {
  const page = await env.open();
  const r = await page.evaluate(() => {
    const ctx = VEXA3D.get(document.getElementById('app'));
    const doc = VEXA3D.tabfile.getTab(ctx);
    const breite = doc.objects[0];
    const box = doc.objects[3];
    const before = VEXA3D.parameter(doc, box.size.x);
    VEXA3D.tabfile.updateobject(ctx, breite.vid, 'value.value', '80');
    return { before, after: VEXA3D.parameter(doc, box.size.x), stored: breite.value.value, innen: VEXA3D.parameter(doc, doc.objects[2].value.value) };
  });
  assert.deepEqual(r, { before: 60, after: 80, stored: 80, innen: 75 });
  await page.close();
});

test('the fragment settings change without history entries', async () => {
  const page = await env.open('#url=start.lumo&theme=dark');
  const r = await page.evaluate(() => {
    const n = history.length;
    VEXA3D.hash.set('theme', 'light');
    VEXA3D.hash.set('order', 'newest');
    VEXA3D.hash.set('url', '');
    return { hash: location.hash, added: history.length - n, theme: VEXA3D.hash.get('theme') };
  });
  assert.deepEqual(r, { hash: '#theme=light&order=newest', added: 0, theme: 'light' });
  await page.close();
});

test('an embedded design is edited in place and saved with the outer document', async () => {
  const page = await env.open();
  const alerts = [];
  page.on('dialog', (d) => { alerts.push(d.message()); d.dismiss(); });
  const r = await page.evaluate(() => {
    const app = document.getElementById('app');
    const outer = VEXA3D.tabs.tab1.file;
    outer.attachments.push({ vid: 'vidEMB', filetype: 'vexa', filename: 'teil.lumo', content: {
      vid: 'vidINNER', name: 'Teil <b>fett</b>', objects: [{ vid: 'vidI', type: 'cube', name: 'Innen', size: { x: 1 } }] } });
    outer.attachments.push({ vid: 'vidNOTVEXA', filetype: 'vexa', filename: 'kaputt.lumo', content: { name: 'x' } });
    VEXA3D.docnav.enter(app, 'vidNOTVEXA');
    const refusedDepth = VEXA3D.docnav.getDepth();
    VEXA3D.docnav.enter(app, 'vidEMB');
    const inside = {
      depth: VEXA3D.docnav.getDepth(),
      open: VEXA3D.tabs.tab1.file.vid,
      root: VEXA3D.docnav.getRootFile() === outer,
      brand: document.getElementById('appBrand').textContent,
      brandVid: document.getElementById('appBrand').getAttribute('data-vid'),
      bar: document.querySelector('#docnav-bar .docnav-back-btn').textContent,
      barShown: document.getElementById('docnav-bar').style.display !== 'none',
      attachments: Array.isArray(VEXA3D.tabs.tab1.file.attachments)
    };
    VEXA3D.tabfile.updateobject(VEXA3D.get(app), 'vidI', 'size.x', '42');
    document.querySelector('#docnav-bar .docnav-back-btn').click();
    const saved = JSON.parse(JSON.stringify(VEXA3D.docnav.getRootFile()));
    return {
      refusedDepth, inside,
      depth: VEXA3D.docnav.getDepth(),
      back: VEXA3D.tabs.tab1.file === outer,
      brand: document.getElementById('appBrand').textContent,
      barShown: document.getElementById('docnav-bar').style.display !== 'none',
      edited: saved.attachments.find((a) => a.vid === 'vidEMB').content.objects[0].size.x
    };
  });
  assert.deepEqual(alerts, ['Dieses Attachment kann nicht bearbeitet werden (kein gültiges .lumo).']);
  assert.equal(r.refusedDepth, 0);
  assert.deepEqual(r.inside, { depth: 1, open: 'vidINNER', root: true, brand: 'teil.lumo', brandVid: 'vidINNER',
    bar: '← ' + startDoc.name, barShown: true, attachments: true });
  assert.equal(r.depth, 0);
  assert.equal(r.back, true);
  assert.equal(r.brand, startDoc.name);
  assert.equal(r.barShown, false);
  assert.equal(r.edited, 42);
  await page.close();
});

test('expression chips show document texts as text and read back unchanged', async () => {
  const page = await env.open();
  const r = await page.evaluate(() => {
    const doc = VEXA3D.tabs.tab1.file;
    doc.objects.push({ vid: 'vidEVIL', type: 'parameter', name: '<img src=x onerror="window.__pwned=1">', value: { value: 3 } });
    const box = document.createElement('div');
    box.setAttribute('contenteditable', 'true');
    document.getElementById('app').appendChild(box);
    box.innerHTML = VEXA3D.replace.forinput(doc, '= 2 * {{vidEVIL|1}} & "x" <y>');
    const chip = box.querySelector('.inputparameter');
    const editor = document.createElement('div');
    editor.innerHTML = VEXA3D.replace.forExpressionInput('={{vidEVIL}}+{{vidEVIL|2}}');
    return new Promise((resolve) => setTimeout(() => resolve({
      pwned: window.__pwned,
      chipText: chip.textContent,
      chipData: [chip.dataset.vid, chip.dataset.value, chip.dataset.paras, chip.dataset.name],
      imgs: box.querySelectorAll('img').length + editor.querySelectorAll('img').length,
      back: VEXA3D.replace.frominputHtml(box),
      again: (() => { box.innerHTML = VEXA3D.replace.forinput(doc, VEXA3D.replace.frominputHtml(box)); return VEXA3D.replace.frominputHtml(box); })(),
      editorSpans: editor.querySelectorAll('.expression-param-span').length,
      editorText: editor.textContent,
      plain: VEXA3D.replace.forinput(doc, '<b>')
    }), 50));
  });
  assert.equal(r.pwned, undefined);
  assert.equal(r.imgs, 0);
  assert.equal(r.chipText, '<img src=x onerror="window.__pwned=1">');
  assert.deepEqual(r.chipData, ['vidEVIL', '3', '1', '<img src=x onerror="window.__pwned=1">']);
  // The precision of a chip is not kept; entities do not creep in.
  assert.equal(r.back, '= 2 * {{vidEVIL}} & "x" <y>');
  assert.equal(r.again, r.back);
  assert.equal(r.editorSpans, 1);
  assert.equal(r.editorText, '=<img src=x onerror="window.__pwned=1">+{{vidEVIL|2}}');
  assert.equal(r.plain, '&lt;b&gt;');
  await page.close();
});

test('a floating menu sits below its anchor and closes once on Escape', async () => {
  const page = await env.open();
  const r = await page.evaluate(async () => {
    const anchor = document.createElement('button');
    anchor.textContent = 'Menü';
    Object.assign(anchor.style, { position: 'fixed', left: '100px', top: '700px', width: '80px', height: '30px' });
    const menu = document.createElement('div');
    Object.assign(menu.style, { width: '200px', height: '150px', display: 'none' });
    document.body.append(anchor, menu);
    let closed = 0;
    const m = VEXA3D.utils.openFloatingMenu(menu, anchor, { onClose: () => closed++ });
    await new Promise((res) => requestAnimationFrame(res));
    const box = menu.getBoundingClientRect();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    m.close();
    return { left: box.left, top: box.top, display: menu.style.display, closed, none: VEXA3D.utils.openFloatingMenu(null, anchor) };
  });
  // No room below (800 px viewport): placed above the anchor.
  assert.deepEqual(r, { left: 100, top: 700 - 4 - 150, display: 'none', closed: 1, none: null });
  await page.close();
});

test('the "=" chooser offers operators, then the other parameters', async () => {
  const page = await env.open();
  const r = await page.evaluate(async () => {
    const calls = [];
    VEXA3D.ui = { dropdown: (anchor, items) => calls.push({ anchor: anchor.className, items }) };
    const doc = VEXA3D.tabs.tab1.file;
    const field = document.createElement('div');
    field.setAttribute('contenteditable', 'true');
    field.setAttribute('data-vid', doc.objects[0].vid);
    document.getElementById('app').appendChild(field);
    field.innerHTML = VEXA3D.replace.forinput(doc, '=2*{{' + doc.objects[1].vid + '}}');
    field.querySelector('.inputparameter-eq').click();
    const ops = calls[0].items.map((row) => row.map((e) => e.text));
    calls[0].items[0][0].action();
    const afterPlus = VEXA3D.replace.frominputHtml(field);
    field.querySelector('.inputparameter-eq').click();
    const list = calls[1].items.map((e) => [e.text, e.color]);
    field.querySelector('.inputparameter').click();
    return { ops, afterPlus, list, chipList: calls[2].items.map((e) => e.text), marked: field.hasAttribute('data-activid') };
  });
  assert.deepEqual(r.ops, [['+', '-'], ['*', '/']]);
  assert.equal(r.afterPlus, '= 2*{{' + startDoc.objects[1].vid + '}} +');
  // The parameter being edited is not offered.
  assert.deepEqual(r.list, [['Wand', '#ffa500ff'], ['Innen', '#ffa500ff']]);
  assert.deepEqual(r.chipList, ['Wand', 'Innen']);
  assert.equal(r.marked, true);
  await page.close();
});
