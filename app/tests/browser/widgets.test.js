'use strict';
// Colour widget, colour clipboard, expression keypad and value popup, and
// the item actions, used as a person would on a desktop.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');

const STANDIN = fs.readFileSync(path.join(__dirname, '../helpers/standin-engine.js'), 'utf8');
const SHOT_DIR = path.resolve(__dirname, '../../../build');
const VID = (n) => 'vid17657928000' + String(n).padStart(2, '0') + '_brivo00' + String(n).padStart(2, '0');
const BREITE = VID(1);
const ZYLINDER = VID(7);
const KUGEL = VID(8);
const RECHTECK = VID(9);
const SITZ = VID(17);
const HOCKER = VID(19);
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

async function openWithStandin() {
  const page = await env.open('#autorotate=0&theme=light');
  await page.addScriptTag({ content: STANDIN });
  await page.evaluate(() => VEXA3D.standinFirstBuild());
  // Time stands still unless a test moves it.
  await page.evaluate(() => { window.__now = 1765800000000; Date.now = () => window.__now; });
  return page;
}

function item(page, vid) { return page.locator('#elementList .item[data-vid="' + vid + '"]'); }
const stored = (page, vid) => page.evaluate((v) => VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === v), vid);

async function openSub(page, vid, sub) {
  await item(page, vid).locator('.item-head .item-name').click();
  await item(page, vid).locator('.icon-row .icon-btn[data-sub="' + sub + '"]').click();
  return item(page, vid).locator('.sub-params[data-sub="' + sub + '"]');
}

test('the colour sliders write the colour, the chip follows; a right click copies and pastes it', async () => {
  const page = await openWithStandin();
  const sub = await openSub(page, ZYLINDER, 'color');
  const widget = sub.locator('.colorinput');
  // The widget starts at the stored colour #8338ec: h 265, l 57, s 83.
  const start = await widget.evaluate((w) => ['hex', 'light', 'hue', 'alpha', 'grey'].map((id) => w.querySelector('#' + id).value));
  assert.deepEqual(start, ['#8338ecff', '57', '265', '100', '17']);
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  const slide = (name, value) => widget.locator('.ci-' + name).evaluate((s, v) => {
    s.value = v;
    s.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
  await slide('hue', '120');
  await slide('light', '25');
  await slide('grey', '0');
  await slide('alpha', '50');
  const r = await page.evaluate((v) => ({
    color: VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === v).color.color,
    chip: document.querySelector('.item[data-vid="' + v + '"] .item-head .color-chip').style.backgroundColor,
    requests: VEXA3D.async.requests.filter((q) => q.vid === v).map((q) => q.resolution)
  }), ZYLINDER);
  assert.equal(r.color, '#00800080');
  assert.equal(r.chip, 'rgba(0, 128, 0, 0.5)');
  assert.deepEqual(r.requests, [32, 32, 32, 32]);

  // Copy from the chip, paste onto a slider of another object's widget.
  await item(page, ZYLINDER).locator('.item-head .color-chip').click({ button: 'right' });
  const kugel = await openSub(page, KUGEL, 'color');
  await kugel.locator('.ci-hue').click({ button: 'right' });
  assert.equal((await stored(page, KUGEL)).color.color, '#00800080');
  assert.equal(await kugel.locator('.ci-hue').inputValue(), '120');
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('the keypad builds an expression: number, operator, parameter; its value is shown and copied', async () => {
  const page = await openWithStandin();
  const sub = await openSub(page, ZYLINDER, 'size');
  await sub.locator('.param-row[data-row-key="size.height"] .param-label').dblclick();
  const row = sub.locator('.param-row[data-row-key="size.height"]');
  const pad = sub.locator('.expression-keypad');
  assert.equal(await pad.count(), 1);
  assert.equal(await pad.getAttribute('data-input-vid'), ZYLINDER);
  const height = async () => (await stored(page, ZYLINDER)).size.height;
  assert.equal(await height(), 30, 'nothing is written until the expression changes');
  // The parameter keys list the visible parameters in document order.
  assert.deepEqual(await pad.locator('.keypad-param').allTextContents(), ['Breite', 'Wand', 'Innen']);
  const key = (k) => pad.locator('[data-keypad="' + k + '"]').click();
  const steps = [
    [() => key('back'), '= 3', true],
    [async () => { await page.evaluate(() => { window.__now += 1000; }); await key('back'); }, '= 0', false],
    [() => key('5'), '= 5', true],
    [() => key('+'), '= 5 +', false],
    [() => pad.locator('.keypad-param', { hasText: 'Breite' }).click(), '= 5 + {{' + BREITE + '}}', false]
  ];
  for (const [act, want, paramsHidden] of steps) {
    await act();
    assert.equal(await height(), want);
    assert.equal(await pad.locator('.keypad-params').isHidden(), paramsHidden, want);
  }
  assert.match(await pad.getAttribute('class'), /hide-numbers/);
  assert.equal(await row.locator('.expression-edit-div .expression-param-span').textContent(), 'Breite');

  // The label shows the value; a click on it copies the expression.
  await row.locator('.param-label').click();
  const popup = page.locator('.expression-result-menu');
  assert.equal(await popup.locator('.expression-result-value').textContent(), '65');
  assert.match(await popup.textContent(), /= 65$/);
  await popup.locator('.expression-result-value').click();

  // Another field at "= 0" receives the copied expression from its popup.
  await sub.locator('.param-row[data-row-key="size.diameter"] .param-label').dblclick();
  const dpad = sub.locator('.expression-keypad');
  await page.evaluate(() => { window.__now += 1000; });
  await dpad.locator('[data-keypad="back"]').click();
  await page.evaluate(() => { window.__now += 1000; });
  await dpad.locator('[data-keypad="back"]').click();
  assert.equal((await stored(page, ZYLINDER)).size.diameter, '= 0');
  await sub.locator('.param-row[data-row-key="size.diameter"] .param-label').click();
  assert.equal(await popup.locator('.expression-result-value').textContent(), '0');
  await popup.locator('.expression-result-value').click();
  assert.equal((await stored(page, ZYLINDER)).size.diameter, '= 5 + {{' + BREITE + '}}');
  assert.equal(await popup.locator('.expression-result-value').textContent(), '65');
  assert.equal(await page.locator('.expression-result-menu').count(), 1);

  // Keep a picture of the keypad for people to look at.
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SHOT_DIR, 'widgets-keypad.png') });
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('two quick backspaces on "= 0" turn the field back into a number field; slow ones do not', async () => {
  const page = await openWithStandin();
  const sub = await openSub(page, ZYLINDER, 'size');
  await sub.locator('.param-row[data-row-key="size.height"] .param-label').dblclick();
  const back = () => sub.locator('.expression-keypad [data-keypad="back"]').click();
  const later = (ms) => page.evaluate((t) => { window.__now += t; }, ms);
  // "= 30": two quick presses only delete twice.
  await back();
  await later(100);
  await back();
  assert.equal((await stored(page, ZYLINDER)).size.height, '= 0');
  await later(400);
  await back();
  assert.equal(await sub.locator('.expression-keypad').count(), 1, 'a slow second press keeps the expression');
  await later(250);
  await back();
  const r = await page.evaluate((v) => {
    const row = document.querySelector('.item[data-vid="' + v + '"] .param-row[data-row-key="size.height"]');
    return {
      value: VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === v).size.height,
      field: row.querySelector('input.number-input').value,
      editor: !!row.querySelector('.expression-edit-div'),
      keypads: document.querySelectorAll('.expression-keypad').length,
      steps: [...row.querySelectorAll('.step-btn')].filter((b) => b.offsetParent !== null).length
    };
  }, ZYLINDER);
  assert.deepEqual(r, { value: 0, field: '0', editor: false, keypads: 0, steps: 4 });
  await page.close();
});

test('pasted markup enters a chip editor as text only', async () => {
  const page = await openWithStandin();
  const sub = await openSub(page, ZYLINDER, 'size');
  await sub.locator('.param-row[data-row-key="size.height"] .param-label').dblclick();
  const editor = sub.locator('.param-row[data-row-key="size.height"] .expression-edit-div');
  await editor.evaluate((ed) => {
    ed.focus();
    const dt = new DataTransfer();
    dt.setData('text/html', '<img src=x onerror="window.__pwned=1"><span data-vid="vidX">a</span>');
    dt.setData('text/plain', ' + 1 < 2 & 3');
    ed.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  const r = await page.evaluate((v) => ({
    value: VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === v).size.height,
    imgs: document.querySelectorAll('.item[data-vid="' + v + '"] .expression-edit-div *').length,
    pwned: window.__pwned
  }), ZYLINDER);
  assert.deepEqual(r, { value: '= 30 + 1 < 2 & 3', imgs: 0, pwned: undefined });
  await page.close();
});

test('delete needs two clicks and cleans the references; copy lands on top with the next free name', async () => {
  const page = await openWithStandin();
  const actions = await openSub(page, SITZ, 'X');
  const del = actions.locator('.action-delete');
  assert.equal((await del.textContent()).trim(), 'Löschen');
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  const before = JSON.stringify(await page.evaluate(() => VEXA3D.tabs.tab1.file));
  await del.click();
  assert.equal(JSON.stringify(await page.evaluate(() => VEXA3D.tabs.tab1.file)), before, 'the first click changes nothing');
  assert.match(await del.getAttribute('class'), /armed/);
  await del.click();
  const r = await page.evaluate(([s, h]) => ({
    gone: !VEXA3D.tabs.tab1.file.objects.some((o) => o.vid === s),
    base: VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === h).baseObjects,
    item: !!document.querySelector('#elementList .item[data-vid="' + s + '"]'),
    mesh: !!VEXA3D.threem.getObject(s),
    requests: VEXA3D.async.requests.map((q) => q.vid + '@' + q.resolution)
  }), [SITZ, HOCKER]);
  assert.deepEqual(r, { gone: true, base: [VID(18)], item: false, mesh: false, requests: [HOCKER + '@32'] });

  // 27 objects left: the copy of "Zylinder 7" is "Zylinder 28".
  const zyl = await openSub(page, ZYLINDER, 'X');
  await zyl.locator('.action-copy').click();
  const c = await page.evaluate((z) => {
    const doc = VEXA3D.tabs.tab1.file;
    const copy = doc.objects[doc.objects.length - 1];
    const top = document.querySelector('#elementList > .item');
    return {
      name: copy.name, fresh: copy.vid !== z, size: copy.size, count: doc.objects.length,
      top: top.getAttribute('data-vid') === copy.vid, active: top.classList.contains('active'),
      open: [...top.querySelectorAll('.sub-params')].filter((p) => p.style.display !== 'none').map((p) => p.dataset.sub),
      mesh: !!VEXA3D.threem.getObject(copy.vid), selected: VEXA3D.threem.getSelected() === copy.vid
    };
  }, ZYLINDER);
  assert.deepEqual(c, { name: 'Zylinder 28', fresh: true, size: { diameter: 20, height: 30, tapering: 0, segments: 0 }, count: 28,
    top: true, active: true, open: ['size'], mesh: true, selected: true });
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('deleting a parameter bakes its value into the fields that used it', async () => {
  const page = await openWithStandin();
  const actions = await openSub(page, BREITE, 'X');
  await actions.locator('.action-delete').click();
  await actions.locator('.action-delete').click();
  const r = await page.evaluate((box) => ({
    stored: VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === box).size.x,
    field: document.querySelector('.item[data-vid="' + box + '"] input[data-key="size.x"]').getAttribute('data-value')
  }), VID(4));
  assert.deepEqual(r, { stored: '=60', field: '=60' });
  await page.close();
});

test('single-object exports: STL and 3MF by level; SVG only for 2D objects, written from the outline', async () => {
  const page = await openWithStandin();
  const logged = [];
  page.on('console', (m) => { if (m.text().startsWith('SVG')) logged.push(m.text()); });
  const actions = await openSub(page, ZYLINDER, 'X');
  await actions.locator('.action-export[data-format="stl"]').click();
  const menu = page.locator('.multipoints-menu');
  // Each entry: the level's icon (the table's mp image), then its label.
  assert.deepEqual(await menu.locator('.multipoints-entry > span').allTextContents(), ['2 Multipoints', '3 Multipoints', '4 Multipoints']);
  assert.deepEqual(await menu.locator('.multipoints-entry').evaluateAll((es) => es.map((e) => {
    const icon = document.createElement('template');
    icon.innerHTML = VEXA3D.icon('mp' + e.querySelector('span').textContent.split(' ')[0]);
    return icon.innerHTML !== '' && e.firstElementChild.outerHTML === icon.innerHTML;
  })), [true, true, true]);
  await menu.locator('.multipoints-entry', { hasText: '3 Multipoints' }).click();
  assert.equal(await page.locator('.multipoints-menu').count(), 0);
  await actions.locator('.action-export[data-format="3mf"]').click();
  await page.locator('.multipoints-menu .multipoints-entry').first().click();
  const gen = await page.evaluate(() => VEXA3D.async.requests.filter((q) => q.aim));
  assert.deepEqual(gen, [{ vid: ZYLINDER, aim: 'stl', resolution: 128 }, { vid: ZYLINDER, aim: '3mf', resolution: 64 }]);

  // A cylinder has no SVG: only a warning.
  await actions.locator('.action-export[data-format="svg"]').click();
  await page.locator('.multipoints-menu .multipoints-entry').first().click();
  assert.deepEqual(logged, ['SVG-Export nur für 2D-Objekte verfügbar: cylinder']);

  // A rectangle's outline becomes the file.
  await page.evaluate(() => {
    VEXA3D.async.generateCAGs = (doc, vids, res, done) => {
      window.__cagRes = res;
      done(vids.map((v) => ({ vid: v, cag: window.__noOutline ? null : CAG.rectangle({ corner1: [0, 0], corner2: [10, 5] }) })));
    };
  });
  const rect = await openSub(page, RECHTECK, 'X');
  await rect.locator('.action-export[data-format="svg"]').click();
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.locator('.multipoints-menu .multipoints-entry', { hasText: '4 Multipoints' }).click()
  ]);
  assert.equal(download.suggestedFilename(), 'Rechteck 9.svg');
  const svg = fs.readFileSync(await download.path(), 'utf8');
  assert.match(svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" viewBox="0.0000 -5.0000 10.0000 5.0000" width="10.0000mm" height="5.0000mm" fill="#06d6a0" fill-rule="evenodd"><path d="M [^"]+ Z"\/><\/svg>$/);
  assert.equal(svg.match(/[ML] /g).length, 4);
  assert.equal(await page.evaluate(() => window.__cagRes), 256);
  await page.evaluate(() => { window.__noOutline = true; });
  await rect.locator('.action-export[data-format="svg"]').click();
  await page.locator('.multipoints-menu .multipoints-entry').first().click();
  assert.equal(logged[1], 'SVG-Export: CAG-Auflösung fehlgeschlagen für ' + RECHTECK);
  await page.close();
});
