'use strict';
// The number pad on a touch screen: a double tap on a number field opens
// it, keys write complete numbers, closing settles an unfinished one.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');

const STANDIN = fs.readFileSync(path.join(__dirname, '../helpers/standin-engine.js'), 'utf8');
const SHOT_DIR = path.resolve(__dirname, '../../../build');
const ZYLINDER = 'vid1765792800007_brivo0007';
let env;
let page;

test.before(async () => {
  env = await start({ hasTouch: true, viewport: { width: 900, height: 800 } });
  page = await env.open('#autorotate=0&theme=light');
  await page.addScriptTag({ content: STANDIN });
  await page.evaluate(() => VEXA3D.standinFirstBuild());
  // Time stands still unless the test moves it.
  await page.evaluate(() => { window.__now = 1765800000000; Date.now = () => window.__now; });
  await page.locator('#elementList .item[data-vid="' + ZYLINDER + '"] .item-head .item-name').tap();
  // The list scrolls the active item to its middle; a user taps once it rests.
  await page.evaluate((v) => new Promise((resolve) => {
    const f = () => document.querySelector('.item[data-vid="' + v + '"] input[data-key="size.diameter"]');
    let last = null;
    let still = 0;
    const look = () => {
      const top = f() ? f().getBoundingClientRect().top : null;
      still = top !== null && top === last ? still + 1 : 0;
      last = top;
      if (still >= 10) resolve();
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }), ZYLINDER);
});
test.after(async () => { if (env) await env.stop(); });

const field = () => page.locator('#elementList .item[data-vid="' + ZYLINDER + '"] input[data-key="size.diameter"]');
const later = (ms) => page.evaluate((t) => { window.__now += t; }, ms);

async function tapCentre(locator) {
  const b = await locator.boundingBox();
  await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
}

async function setDiameter(text) {
  await page.evaluate(([v, t]) => {
    const f = document.querySelector('.item[data-vid="' + v + '"] input[data-key="size.diameter"]');
    f.value = t;
    f.setAttribute('data-value', t);
    VEXA3D.async.requests.length = 0;
  }, [ZYLINDER, text]);
}

const state = () => page.evaluate((v) => ({
  field: document.querySelector('.item[data-vid="' + v + '"] input[data-key="size.diameter"]').value,
  stored: VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === v).size.diameter,
  writes: VEXA3D.async.requests.filter((q) => q.vid === v).length,
  open: !!document.querySelector('.numpad-backdrop')
}), ZYLINDER);

test('number fields are read-only on a touch screen; a double tap opens the pad', async () => {
  assert.equal(await page.evaluate(() => VEXA3D.numpad.isTouch()), true);
  assert.equal(await field().getAttribute('readonly'), '');
  await tapCentre(field());
  assert.equal(await page.locator('.numpad-backdrop').count(), 0, 'one tap is no double tap');
  await later(400);
  await tapCentre(field());
  assert.equal(await page.locator('.numpad-backdrop').count(), 0, 'too slow');
  await later(100);
  await tapCentre(field());
  assert.deepEqual(await page.locator('.numpad-key').allTextContents(),
    ['7', '8', '9', '←', '4', '5', '6', 'C', '1', '2', '3', '+/-', '.', '0', 'OK', '✕']);
  assert.equal(await page.locator('.numpad-display').textContent(), '20');
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SHOT_DIR, 'widgets-numpad.png') });
  await tapCentre(page.locator('.numpad-key[data-numpad-key="close"]'));
  assert.equal((await state()).open, false);
});

test('keys write complete numbers; closing settles or restores', async () => {
  // start text, keys, how the pad is closed, then field, stored value and
  // number of writes.
  const cases = [
    ['0', ['7'], 'ok', '7', 7, 1],
    ['-0', ['7'], 'ok', '-7', -7, 1],
    ['12', ['3', '.', '5'], 'ok', '123.5', 123.5, 2],
    ['', ['.'], 'ok', '0', 0, 1],
    ['5', ['.'], 'close', '5', 20, 0],
    ['12', ['sign'], 'backdrop', '-12', -12, 1],
    ['12', ['sign', '.', 'sign'], 'ok', '12', 12, 2],
    ['12', ['clear'], 'ok', '12', 20, 0],
    ['12', ['clear', 'sign'], 'close', '12', 20, 0],
    ['12', ['back', 'back', '4'], 'ok', '4', 4, 2],
    ['3', ['clear', '8', 'clear'], 'backdrop', '8', 8, 1]
  ];
  for (const [startText, keys, how, wantField, wantStored, writes] of cases) {
    await page.evaluate((v) => { VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === v).size.diameter = 20; }, ZYLINDER);
    await setDiameter(startText);
    await later(1000);
    await tapCentre(field());
    await later(100);
    await tapCentre(field());
    for (const k of keys) await tapCentre(page.locator('.numpad-key[data-numpad-key="' + k + '"]'));
    if (how === 'backdrop') await page.touchscreen.tap(5, 5);
    else await tapCentre(page.locator('.numpad-key[data-numpad-key="' + how + '"]'));
    const label = startText + ' ' + keys.join(' ') + ' ' + how;
    assert.deepEqual(await state(), { field: wantField, stored: wantStored, writes, open: false }, label);
  }
});

test('a tap on a key is not also counted as a click; a mouse click alone is', async () => {
  await setDiameter('1');
  await later(1000);
  await tapCentre(field());
  await later(100);
  await tapCentre(field());
  const key = page.locator('.numpad-key[data-numpad-key="2"]');
  await tapCentre(key);
  // The emulated click that may follow a tap, right after it.
  await key.dispatchEvent('click');
  assert.equal(await page.locator('.numpad-display').textContent(), '12');
  await later(700);
  await key.dispatchEvent('click');
  assert.equal(await page.locator('.numpad-display').textContent(), '122');
  await tapCentre(page.locator('.numpad-key[data-numpad-key="ok"]'));
  assert.deepEqual(await state(), { field: '122', stored: 122, writes: 2, open: false });
  assert.deepEqual(env.errors, []);
});
