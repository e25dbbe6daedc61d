'use strict';
// Object choosers, inner cuts, attachment pickers and part values, driven
// as a user would, with the stand-in generator.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');
const { STL, design } = require('../helpers/files');

const STANDIN = fs.readFileSync(path.join(__dirname, '../helpers/standin-engine.js'), 'utf8');
const SHOT_DIR = path.resolve(__dirname, '../../../build');
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

const base = (vid, type, extra) => Object.assign({ vid, type, name: vid, visible: true, color: { color: '#33aa66ff' },
  move: { x: 0, y: 0, z: 0 }, rotate: { x: 0, y: 0, z: 0 } }, extra);
const rect = (vid, extra) => Object.assign({ vid, type: 'rectangle', name: vid, visible: true, color: { color: '#aa3366ff' },
  move: { x: 0, y: 0, rotate: 0 }, size: { x: 10, y: 10, corners: 0 } }, extra);

async function show(doc) {
  const page = await env.open('#autorotate=0&theme=light');
  await page.addScriptTag({ content: STANDIN });
  await page.evaluate((d) => {
    VEXA3D.menu.showDocument(VEXA3D.currentCtx, d);
    VEXA3D.standinFirstBuild();
    VEXA3D.async.requests.length = 0;
  }, doc);
  return page;
}

const item = (page, vid) => page.locator('#elementList .item[data-vid="' + vid + '"]');
const sub = (page, vid, key) => item(page, vid).locator('.sub-params[data-sub="' + key + '"]');
async function openSub(page, vid, key) {
  const it = item(page, vid);
  if (!/\bactive\b/.test(await it.getAttribute('class'))) await it.locator('.item-head .item-name').click();
  await it.locator('.icon-row .icon-btn[data-sub="' + key + '"]').click();
  return sub(page, vid, key);
}
function state(page, vids) {
  return page.evaluate((list) => {
    const doc = VEXA3D.tabs.tab1.file;
    const out = {};
    for (const v of list) {
      const o = doc.objects.find((x) => x.vid === v);
      const mesh = VEXA3D.threem.getObject(v);
      const eye = document.querySelector('#elementList .item[data-vid="' + v + '"] .vis-icon');
      out[v] = { visible: o.visible, mesh: mesh ? mesh.visible : null, eye: eye.classList.contains('is-visible') };
    }
    return out;
  }, vids);
}
async function until(check) {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 25));
  assert.ok(check());
}
const requested = (page) => page.evaluate(() => VEXA3D.async.requests.map((r) => r.vid + '@' + r.resolution));
const rows = (panel) => panel.locator('.objbar').evaluateAll((bars) => bars.map((b) => b.getAttribute('data-chosenuid') + (b.classList.contains('selected') ? '*' : '')));

const chooserDoc = () => ({
  vid: 'vidDoc', name: 'Wahl', objects: [
    base('A', 'cube', { size: { x: 10, y: 10, z: 10 } }),
    base('B', 'cube', { visible: false, size: { x: 5, y: 5, z: 5 } }),
    rect('R'),
    base('U', 'union', { baseObjects: ['B', 'gone'] }),
    base('PL', 'plate', { outershell: '', innercuts: [], size: { depth: 3, offset: 0 } }),
    rect('R2', { move: { x: 20, y: 0, rotate: 0 } }),
    base('D', 'union', { baseObjects: ['U'] })
  ], attachments: []
});

test('a multiple chooser lists chosen operands first, hides what it takes and shows what it gives back', async () => {
  const page = await show(chooserDoc());
  const panel = sub(page, 'U', 'baseObjects');
  await item(page, 'U').locator('.item-head .item-name').click();
  // The union's operands: no basic 2D shapes; the stale vid stays stored but unshown.
  assert.deepEqual(await rows(panel), ['B*', 'D', 'PL', 'A']);
  await panel.locator('.objbar[data-chosenuid="A"]').click();
  assert.deepEqual(await rows(panel), ['A*', 'B*', 'D', 'PL']);
  assert.deepEqual((await state(page, ['A'])).A, { visible: false, mesh: false, eye: false });
  assert.deepEqual(await requested(page), ['U@32', 'D@32']);
  // Giving B back shows it; it was hidden from the start, so it is built now.
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  await panel.locator('.objbar[data-chosenuid="B"]').click();
  assert.deepEqual((await state(page, ['B'])).B, { visible: true, mesh: true, eye: true });
  assert.deepEqual(await requested(page), ['B@32', 'U@32', 'D@32']);
  assert.deepEqual(await page.evaluate(() => VEXA3D.tabs.tab1.file.objects[3].baseObjects), ['gone', 'A']);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('a single chooser swaps its operand and clears on a second click; a plate offers its outlines', async () => {
  const page = await show(chooserDoc());
  const panel = await openSub(page, 'PL', 'outershell');
  assert.deepEqual(await rows(panel), ['R2', 'R']);
  const shell = () => page.evaluate(() => VEXA3D.tabs.tab1.file.objects[4].outershell);
  await panel.locator('.objbar[data-chosenuid="R"]').click();
  await panel.locator('.objbar[data-chosenuid="R2"]').click();
  assert.equal(await shell(), 'R2');
  const s = await state(page, ['R', 'R2']);
  assert.deepEqual([s.R.visible, s.R2.visible], [true, false]);
  assert.deepEqual(await rows(panel), ['R2*', 'R']);
  await panel.locator('.objbar[data-chosenuid="R2"]').click();
  assert.equal(await shell(), '');
  assert.equal((await state(page, ['R2'])).R2.visible, true);
  await page.close();
});

test('inner cuts: a click toggles the cut, its depth is kept to 3 decimals and steps by the buttons', async () => {
  const doc = chooserDoc();
  doc.objects.push(base('T', 'thread', { size: { diameter: 5, screw: 0.8, height: 20 } }));
  const page = await show(doc);
  const panel = await openSub(page, 'PL', 'innercuts');
  const cuts = () => page.evaluate(() => VEXA3D.tabs.tab1.file.objects[4].innercuts);
  assert.deepEqual(await panel.locator('.objbar').evaluateAll((b) => b.map((x) => x.getAttribute('data-cutuid'))), ['T', 'R2', 'R']);
  await panel.locator('.objbar[data-cutuid="R"]').click();
  assert.deepEqual(await cuts(), [{ vid: 'R', depth: 0 }]);
  assert.deepEqual(await requested(page), ['PL@32']);
  const depth = panel.locator('.innercut-depth-row[data-cutuid="R"] input');
  // The depth row follows its cut, which now stands first.
  assert.deepEqual(await panel.locator('.innercuts-list > *').evaluateAll((e) => e.slice(0, 2).map((x) => x.className)), ['objbar selected', 'innercut-depth-row param-control']);
  await depth.fill('1.23456');
  assert.deepEqual(await cuts(), [{ vid: 'R', depth: 1.235 }]);
  assert.equal(await depth.inputValue(), '1.235');
  await panel.locator('.innercut-depth-row[data-cutuid="R"] .step-btn', { hasText: '+0.1' }).click();
  assert.deepEqual(await cuts(), [{ vid: 'R', depth: 1.335 }]);
  await depth.fill('=2*{{p}}');
  assert.deepEqual(await cuts(), [{ vid: 'R', depth: '=2*{{p}}' }]);
  await panel.locator('.objbar[data-cutuid="R"]').click();
  assert.deepEqual(await cuts(), []);
  // An entry in the older plain-vid form is shown as chosen and becomes a record when its depth is set.
  await page.evaluate(() => {
    VEXA3D.tabs.tab1.file.objects[4].innercuts = ['T'];
    VEXA3D.panel.object.refreshAllPickers(VEXA3D.currentCtx);
  });
  assert.equal(await panel.locator('.innercut-depth-row[data-cutuid="T"] input').inputValue(), '0');
  await panel.locator('.innercut-depth-row[data-cutuid="T"] input').fill('2');
  assert.deepEqual(await cuts(), [{ vid: 'T', depth: 2 }]);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('an inner cut is hidden once the plate takes it, as an operand is, and shown when it is given back', async () => {
  const doc = chooserDoc();
  doc.objects.push(base('T', 'thread', { size: { diameter: 5, screw: 0.8, height: 20 } }));
  const page = await show(doc);
  const panel = await openSub(page, 'PL', 'innercuts');
  for (const vid of ['T', 'R']) {
    await panel.locator(`.objbar[data-cutuid="${vid}"]`).click();
    assert.deepEqual((await state(page, [vid]))[vid], { visible: false, mesh: false, eye: false }, vid + ' taken');
  }
  await panel.locator('.objbar[data-cutuid="T"]').click();
  assert.deepEqual((await state(page, ['T'])).T, { visible: true, mesh: true, eye: true }, 'T given back');
  assert.deepEqual(await page.evaluate(() => VEXA3D.tabs.tab1.file.objects[4].innercuts), [{ vid: 'R', depth: 0 }]);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('attachment pickers: STL choice and upload, nested designs with their part values', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">.stl';
  const page = await show({
    vid: 'vidDoc', name: 'Teile', objects: [
      base('PG', 'polygons', { attachmentVids: [] }),
      base('I', 'includepart', { attachmentVid: null, partvalues: [] })
    ],
    attachments: [{ vid: 'vid1', filetype: 'model/stl', filename: evil, content: Buffer.from(STL).toString('base64') }]
  });
  const alerts = [];
  page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
  const doc = () => page.evaluate(() => VEXA3D.tabs.tab1.file);

  const stl = await openSub(page, 'PG', 'attachmentVids');
  assert.deepEqual(await stl.locator('.attachment-multi-item').allTextContents(), [evil]);
  await stl.locator('.attachment-multi-item').click();
  assert.deepEqual((await doc()).objects[0].attachmentVids, ['vid1']);
  assert.deepEqual(await requested(page), ['PG@32']);
  await stl.locator('.attachment-multi-item').click();
  assert.deepEqual((await doc()).objects[0].attachmentVids, []);
  // An uploaded STL becomes an object of its own; this item keeps its list.
  let [chooser] = await Promise.all([page.waitForEvent('filechooser'), stl.locator('.attachment-upload').click()]);
  await chooser.setFiles({ name: 'teil.stl', mimeType: 'model/stl', buffer: Buffer.from(STL) });
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.objects.length === 3);
  let d = await doc();
  const made = d.objects[2];
  assert.deepEqual([made.type, made.name, made.attachmentVids, d.attachments[1].filename, d.attachments[1].filetype],
    ['polygons', 'teil.stl', [d.attachments[1].vid], 'teil.stl', 'model/stl']);
  assert.deepEqual(d.objects[0].attachmentVids, []);

  const parts = await openSub(page, 'I', 'partvalues');
  assert.equal(await parts.textContent(), 'Kein VEXA ausgewählt');
  const nested = await openSub(page, 'I', 'attachmentVid');
  [chooser] = await Promise.all([page.waitForEvent('filechooser'), nested.locator('.attachment-upload').click()]);
  await chooser.setFiles({ name: 'kaputt.lumo', mimeType: 'application/json', buffer: Buffer.from('{"a": 1}') });
  await until(() => alerts.length === 1);
  [chooser] = await Promise.all([page.waitForEvent('filechooser'), sub(page, 'I', 'attachmentVid').locator('.attachment-upload').click()]);
  await chooser.setFiles({ name: 'innen.lumo', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(design('Innen'))) });
  // The part values open by themselves, with the nested design's parameter.
  const field = sub(page, 'I', 'partvalues').locator('input[data-key="partvalues.0"]');
  await field.waitFor({ state: 'visible' });
  assert.equal(alerts[0], 'Error loading file: „kaputt.lumo“ ist keine gültige LUMO-Datei (keine Objektliste).');
  d = await doc();
  assert.equal(d.attachments.length, 3);
  assert.deepEqual([d.objects[1].attachmentVid, d.objects[1].partvalues, d.objects[1].partvalueVids], [d.attachments[2].vid, [null], ['vidBreite']]);
  assert.equal(await field.inputValue(), '12');
  assert.equal(await field.getAttribute('data-paramvid'), 'vidBreite');
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  await field.fill('7,5');
  d = await doc();
  assert.deepEqual([d.objects[1].partvalues, d.objects[1].partvalueVids], [[7.5], ['vidBreite']]);
  assert.ok((await requested(page)).includes('I@32'));
  await field.fill('');
  assert.deepEqual((await doc()).objects[1].partvalues, [7.5], 'an empty entry is ignored');
  // Unchoosing the design empties the part values.
  await openSub(page, 'I', 'attachmentVid');
  await sub(page, 'I', 'attachmentVid').locator('.attachment-multi-item.selected').click();
  d = await doc();
  assert.deepEqual([d.objects[1].attachmentVid, d.objects[1].partvalues, d.objects[1].partvalueVids], [null, [], []]);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await openSub(page, 'I', 'attachmentVid');
  await page.screenshot({ path: path.join(SHOT_DIR, 'page-pickers.png') });
  // The refused upload is logged, as it should be; nothing else is.
  assert.deepEqual(env.errors.map((e) => e.split('\n')[0]), ['console: Error loading VEXA file: Error: „kaputt.lumo“ ist keine gültige LUMO-Datei (keine Objektliste).']);
  env.errors.length = 0;
  await page.close();
});

test('a field named attachments is an STL choice of its own, filled from the start and kept after a pick', async () => {
  const page = await show({
    vid: 'vidDoc', name: 'Teile', objects: [base('F', 'polygons', { attachments: null })],
    attachments: [
      { vid: 'vid1', filetype: 'model/stl', filename: 'a.stl', content: Buffer.from(STL).toString('base64') },
      { vid: 'vid2', filetype: 'image/png', filename: 'b.png', content: 'AAAA' },
      { vid: 'vid3', filetype: 'model/stl', filename: 'c.stl', content: Buffer.from(STL).toString('base64') }
    ]
  });
  await item(page, 'F').locator('.item-head .item-name').click();
  const picker = item(page, 'F').locator('.main-params .attachment-picker');
  const shown = () => picker.locator('.attachment-multi-item').evaluateAll((r) => r.map((e) => e.textContent + (e.classList.contains('selected') ? '*' : '')));
  assert.deepEqual(await shown(), ['c.stl', 'a.stl']);
  await picker.locator('.attachment-multi-item', { hasText: 'a.stl' }).click();
  assert.deepEqual(await page.evaluate(() => VEXA3D.tabs.tab1.file.objects[0].attachments), ['vid1']);
  assert.deepEqual(await requested(page), ['F@32']);
  // Shown again (as after any refresh), the list is still the picker with its choice.
  await page.evaluate(() => VEXA3D.panel.refresh(VEXA3D.currentCtx));
  assert.deepEqual(await shown(), ['c.stl', 'a.stl*']);
  assert.deepEqual(env.errors, []);
  await page.close();
});
