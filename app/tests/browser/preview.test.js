'use strict';
// Preview mode as a user meets it from the main menu: the design stays on
// screen until the preview mesh is there, and a preview that has ended
// leaves nothing behind, however quickly it was switched off.
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../helpers/browser');
const { menu } = require('../helpers/standin-page');

let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

// A small start document: a parameter the preview offers and two solids.
function smallStart() {
  const doc = {
    vid: 'vidsmall', name: 'klein', objects: [
      { vid: 'p1', type: 'parameter', name: 'Breite', value: { value: 20 }, info: { isimportant: 1 } },
      { vid: 'c1', type: 'cube', name: 'Box', size: { x: '={{p1}}', y: 10, z: 10 } },
      { vid: 'z1', type: 'cylinder', name: 'Rolle', move: { x: 30 }, size: { diameter: 10, height: 10 } }
    ], attachments: []
  };
  Object.defineProperty(window, 'VEXA3DtemplateJson', { configurable: true, get: () => doc, set: () => {} });
}

// The page once every shown object of the small document has its mesh.
async function openBuilt() {
  const page = await env.context.newPage();
  await page.addInitScript(smallStart);
  await page.goto(env.url + '#autorotate=0');
  await page.waitForFunction(() => {
    const map = VEXA3D.threem && VEXA3D.threem.getObjectMap();
    return !!map && !!map.c1 && !!map.z1;
  }, null, { timeout: 60000 });
  // Holds back the whole-design build's reply until the test lets it go.
  await page.evaluate(() => {
    const A = VEXA3D.async;
    const generate = A.generate;
    window.__held = [];
    let hold = true;
    A.generate = function (file, vid) {
      if (vid !== '_all_' || !hold) return generate.apply(this, arguments);
      window.__held.push(() => generate.apply(A, [file, vid, 'threem', 32]));
      return undefined;
    };
    window.__holdAgain = () => { hold = true; };
    window.__release = () => { hold = false; window.__held.forEach((f) => f()); window.__held = []; };
  });
  return page;
}

function viewState(page) {
  return page.evaluate(() => {
    const map = VEXA3D.threem.getObjectMap();
    const objects = Object.keys(map).filter((v) => v !== '_preview_');
    return {
      preview: !!map._preview_ && map._preview_.visible,
      shownObjects: objects.filter((v) => map[v].visible).length,
      objects: objects.length,
      waiting: VEXA3D.async.viewQueue.inFlight.has('_all_') || VEXA3D.async.viewQueue.pending.has('_all_')
    };
  });
}

test('entering the preview keeps the design on screen until the preview mesh replaces it', async () => {
  const page = await openBuilt();
  await menu(page, 'preview');
  let s = await viewState(page);
  assert.ok(s.objects > 0);
  assert.deepEqual([s.preview, s.shownObjects], [false, s.objects], 'nothing vanishes before the preview mesh is there');
  await page.evaluate(() => window.__release());
  await page.waitForFunction(() => !!VEXA3D.threem.getObject('_preview_'), null, { timeout: 60000 });
  s = await viewState(page);
  assert.deepEqual([s.preview, s.shownObjects], [true, 0]);
  await menu(page, 'preview');
  s = await viewState(page);
  assert.deepEqual([s.preview, s.shownObjects], [false, s.objects]);
  await page.close();
});

test('a preview switched off before its mesh came leaves no mesh behind; switched on again, only the new one shows', async () => {
  const page = await openBuilt();
  await menu(page, 'preview');
  await menu(page, 'preview');
  // The build of the preview that has ended answers now.
  await page.evaluate(() => window.__release());
  await page.waitForFunction(() => !VEXA3D.async.viewQueue.inFlight.has('_all_'), null, { timeout: 60000 });
  let s = await viewState(page);
  assert.deepEqual([s.preview, s.shownObjects, s.waiting], [false, s.objects, false]);

  // On, off and on again, with the reply of the first held back: the first
  // preview's reply is not the second's.
  await page.evaluate(() => { window.__holdAgain(); });
  await menu(page, 'preview');
  const first = await page.evaluate(() => VEXA3D.panel.preview.previewFile);
  await menu(page, 'preview');
  await menu(page, 'preview');
  await page.evaluate(() => {
    const pv = VEXA3D.panel.preview;
    // Every whole-design mesh the view is handed.
    window.__shownFor = [];
    const add = VEXA3D.threem.addCSGObject;
    VEXA3D.threem.addCSGObject = function (vid) {
      if (vid === '_preview_') window.__shownFor.push(pv.isActive);
      return add.apply(this, arguments);
    };
  });
  await page.evaluate(() => window.__release());
  await page.waitForFunction(() => !!VEXA3D.threem.getObject('_preview_'), null, { timeout: 60000 });
  s = await viewState(page);
  assert.deepEqual([s.preview, s.shownObjects], [true, 0]);
  assert.ok(first && first.objects.length > 0);
  assert.deepEqual(await page.evaluate(() => window.__shownFor), [true], 'only the second preview\'s mesh is handed over');
  await menu(page, 'preview');
  assert.deepEqual(await viewState(page).then((x) => [x.preview, x.shownObjects === x.objects]), [false, true]);
  assert.deepEqual(env.errors, []);
  await page.close();
});
