'use strict';
// Picking, focus and drag-move in the 3D view, with the mouse as a user
// would, on a small design of boxes (a stand-in generator builds them).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');

const STANDIN = fs.readFileSync(path.join(__dirname, '../helpers/standin-engine.js'), 'utf8');
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

const box = (vid, move, size, extra) => Object.assign({
  vid, type: 'cube', name: vid, visible: true, color: { color: '#3a86ff' },
  move: Object.assign({ x: 0, y: 0, z: 0 }, move), rotate: { x: 0, y: 0, z: 0 }, size: Object.assign({ x: 20, y: 20, z: 20 }, size)
}, extra || {});

// Opens the page on the given objects, with the camera still at its start.
async function openScene(objects) {
  const page = await env.open('#autorotate=0');
  await page.addScriptTag({ content: STANDIN });
  await page.evaluate((objects) => {
    const doc = { vid: 'vidscene', name: 'Szene', visible: true, lastmodify: 1, objects, attachments: [] };
    VEXA3D.tabs.tab1.file = doc;
    VEXA3D.threem.clear();
    VEXA3D.panel.init(VEXA3D.currentCtx);
    VEXA3D.standinFirstBuild();
    const t = VEXA3D.threem;
    // No fit flight: the camera stays where the test puts it.
    t.getControls().dispatchEvent({ type: 'start' });
    t.stopCameraAutoRotate();
    t.getCamera().position.set(-60, 100, -50);
    t.getControls().target.set(0, 0, 0);
    t.getControls().update();
  }, objects);
  return page;
}

// The client position of a model point (millimetres) of an object.
function screenOf(page, vid, point) {
  return page.evaluate(([vid, p]) => {
    const t = VEXA3D.threem;
    const mesh = t.getObject(vid);
    mesh.updateMatrixWorld(true);
    t.getCamera().updateMatrixWorld(true);
    const v = mesh.localToWorld(new THREE.Vector3(p[0], p[1], p[2])).project(t.getCamera());
    const r = t.getRenderer().domElement.getBoundingClientRect();
    return { x: r.left + (v.x + 1) / 2 * r.width, y: r.top + (1 - v.y) / 2 * r.height };
  }, [vid, point]);
}

const state = (page) => page.evaluate(() => ({
  selected: VEXA3D.threem.getSelected(),
  active: (document.querySelector('#elementList .item.active') || { getAttribute: () => null }).getAttribute('data-vid'),
  overlay: getComputedStyle(document.querySelector('.move-overlay')).display,
  doc: JSON.parse(JSON.stringify(VEXA3D.tabs.tab1.file))
}));

test('clicks pick the nearest object, then alternate with the one behind; a click after an orbit picks nothing', async () => {
  // "low" lies inside "tall": the ray through its top hits both.
  const page = await openScene([box('tall', { x: -5, y: -5 }, { x: 30, y: 30, z: 40 }), box('low', {}, {})]);
  assert.equal((await state(page)).overlay, 'none', 'no overlay without a selection');
  const p = await screenOf(page, 'low', [10, 10, 20]);
  const picks = [];
  for (let i = 0; i < 3; i++) {
    await page.mouse.click(p.x, p.y);
    const s = await state(page);
    picks.push(s.selected);
    assert.equal(s.active, s.selected, 'the list follows the pick');
  }
  assert.deepEqual(picks, ['tall', 'low', 'tall']);
  assert.equal((await state(page)).overlay, 'flex');

  // A click on empty space selects nothing and hides the overlay.
  await page.mouse.click(5, 5);
  const none = await state(page);
  assert.equal(none.selected, null);
  assert.equal(none.overlay, 'none');
  await page.mouse.click(p.x, p.y);

  // An orbit of more than 5 px ends in a click that must not pick.
  const cam = await page.evaluate(() => VEXA3D.threem.getCamera().position.toArray());
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + 40, p.y + 10, { steps: 4 });
  await page.mouse.up();
  const after = await state(page);
  assert.equal(after.selected, 'tall', 'the click that ends an orbit is no pick');
  await page.waitForFunction((c) => VEXA3D.threem.getCamera().position.toArray().some((v, i) => Math.abs(v - c[i]) > 0.01), cam);

  await page.close();
});

test('a drag with Ctrl moves the object in its plane and writes rounded move values', async () => {
  const page = await openScene([box('a', { x: 10, y: 0, z: 5 }), box('b', { x: -60, y: 40 })]);
  const from = await screenOf(page, 'a', [20, 10, 25]);
  const to = await screenOf(page, 'a', [40, 10, 25]);
  const before = (await state(page)).doc;
  await page.keyboard.down('Control');
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const during = [];
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 3 });
  during.push(await page.evaluate(() => ({ dragging: VEXA3D.viewPicking.getState().dragging, cursor: VEXA3D.threem.getRenderer().domElement.style.cursor })));
  await page.mouse.move(to.x, to.y, { steps: 3 });
  await page.mouse.up();
  await page.keyboard.up('Control');
  const s = await state(page);
  const a = s.doc.objects.find((o) => o.vid === 'a');
  assert.deepEqual(during, [{ dragging: true, cursor: 'move' }]);
  assert.equal(s.selected, 'a', 'the object under the pointer was picked for the drag');
  assert.ok(Math.abs(a.move.x - 30) < 0.5 && Math.abs(a.move.y - 0) < 0.5, JSON.stringify(a.move));
  assert.equal(a.move.z, 5, 'a horizontal drag leaves z');
  for (const k of ['x', 'y']) assert.equal(a.move[k], Math.round(a.move[k] * 1000) / 1000);
  assert.ok(s.doc.lastmodify > before.lastmodify);
  assert.deepEqual(s.doc.objects.find((o) => o.vid === 'b'), before.objects.find((o) => o.vid === 'b'));
  // The move sub-panel of the item is open and shows the written values.
  const shown = await page.evaluate(() => {
    const sub = document.querySelector('#elementList .item[data-vid="a"] .sub-params[data-sub="move"]');
    return { open: sub && sub.style.display !== 'none', x: sub && sub.querySelector('input[data-key="move.x"]').value };
  });
  assert.equal(shown.open, true);
  assert.equal(Number(shown.x), a.move.x);
  const requests = await page.evaluate(() => VEXA3D.async.requests.map((r) => r.vid));
  assert.equal(requests[requests.length - 1], 'a');
  assert.equal(await page.evaluate(() => VEXA3D.viewPicking.getState().dragging), false);
  await page.close();
});

test('expressions in move are not dragged; a press that cannot drag orbits, and a drag back to its start writes nothing', async () => {
  const page = await openScene([
    box('half', { x: '=2*5', y: 0 }),
    box('fixed', { x: '=-60', y: '=40' })
  ]);
  // move.x is an expression: the drag runs along model Y only.
  let from = await screenOf(page, 'half', [20, 10, 20]);
  let to = await screenOf(page, 'half', [40, 25, 20]);
  await page.keyboard.down('Control');
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
  let half = (await state(page)).doc.objects.find((o) => o.vid === 'half');
  assert.equal(half.move.x, '=2*5');
  assert.ok(Math.abs(half.move.y - 15) < 0.5, JSON.stringify(half.move));

  // Both expressions: no drag; the press orbits the camera.
  const before = await state(page);
  const cam = await page.evaluate(() => VEXA3D.threem.getCamera().position.toArray());
  from = await screenOf(page, 'fixed', [-50, 50, 20]);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 60, from.y, { steps: 4 });
  await page.mouse.up();
  const s = await state(page);
  assert.deepEqual(s.doc, before.doc);
  await page.waitForFunction((c) => VEXA3D.threem.getCamera().position.toArray().some((v, i) => Math.abs(v - c[i]) > 0.01), cam);

  // Down and up on the same spot: nothing written, lastmodify kept.
  await page.evaluate(() => VEXA3D.threem.getControls().dispatchEvent({ type: 'start' }));
  half = s.doc.objects.find((o) => o.vid === 'half');
  from = await screenOf(page, 'half', [20, 10, 20]);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.up();
  await page.keyboard.up('Control');
  const again = await state(page);
  assert.deepEqual(again.doc, s.doc);
  await page.close();
});

test('the overlay armed on axis "z" moves the object up and down only', async () => {
  const page = await openScene([box('c', { x: 0, y: 0, z: 0 })]);
  const top = await screenOf(page, 'c', [10, 10, 20]);
  await page.mouse.click(top.x, top.y);
  await page.click('.move-overlay .move-main');
  const armed = await page.evaluate(() => ({ armed: VEXA3D.threem.isMoveArmed(), axis: VEXA3D.threem.getMoveAxis(),
    axes: getComputedStyle(document.querySelector('.move-overlay .move-axes')).display }));
  assert.deepEqual(armed, { armed: true, axis: 'xy', axes: 'flex' });
  await page.click('.move-overlay .move-btn[data-axis="z"]');
  const side = await screenOf(page, 'c', [10, 0, 10]);
  const up = await screenOf(page, 'c', [10, 0, 22]);
  await page.mouse.move(side.x, side.y);
  await page.mouse.down();
  await page.mouse.move(up.x, up.y, { steps: 4 });
  await page.mouse.up();
  const c = (await state(page)).doc.objects.find((o) => o.vid === 'c');
  assert.equal(c.move.x, 0);
  assert.equal(c.move.y, 0);
  assert.ok(Math.abs(c.move.z - 12) < 1, JSON.stringify(c.move));
  const after = await page.evaluate(() => ({ armed: VEXA3D.threem.isMoveArmed(), axis: VEXA3D.threem.getMoveAxis() }));
  assert.deepEqual(after, { armed: false, axis: 'z' }, 'the drag disarms; the chosen axis stays');
  // Pressing the chosen axis again clears it.
  await page.click('.move-overlay .move-main');
  await page.click('.move-overlay .move-btn[data-axis="z"]');
  assert.equal(await page.evaluate(() => VEXA3D.threem.getMoveAxis()), null);
  await page.close();
});

test('a double click on the floor moves the orbit centre to the origin, on an object to the point hit', async () => {
  const page = await openScene([box('d', { x: 40, y: 40 })]);
  await page.evaluate(() => VEXA3D.threem.getControls().target.set(30, 0, 30));
  const floor = await page.evaluate(() => {
    const t = VEXA3D.threem;
    const v = new THREE.Vector3(-60, 0, 60).project(t.getCamera());
    const r = t.getRenderer().domElement.getBoundingClientRect();
    return { x: r.left + (v.x + 1) / 2 * r.width, y: r.top + (1 - v.y) / 2 * r.height };
  });
  await page.mouse.dblclick(floor.x, floor.y);
  await page.waitForFunction(() => VEXA3D.threem.getControls().target.length() < 1e-6);
  const top = await screenOf(page, 'd', [50, 50, 20]);
  await page.mouse.dblclick(top.x, top.y);
  // Model (50, 50, 20) is scene (50, 20, 50).
  await page.waitForFunction(() => VEXA3D.threem.getControls().target.distanceTo(new THREE.Vector3(50, 20, 50)) < 0.5);
  await page.close();
});

test('a right click focuses where it is released; a right-drag pan after it focuses nothing', async () => {
  const page = await openScene([box('d', { x: 40, y: 40 })]);
  await page.evaluate(() => VEXA3D.threem.getControls().target.set(30, 0, 30));
  const top = await screenOf(page, 'd', [50, 50, 20]);
  await page.mouse.click(top.x, top.y, { button: 'right' });
  await page.waitForFunction(() => VEXA3D.threem.getControls().target.distanceTo(new THREE.Vector3(50, 20, 50)) < 0.5);
  // A pan with the right button that starts on the floor: the floor would
  // focus the origin, but a drag is no click.
  const floor = await page.evaluate(() => {
    const t = VEXA3D.threem;
    const v = new THREE.Vector3(-60, 0, 60).project(t.getCamera());
    const r = t.getRenderer().domElement.getBoundingClientRect();
    return { x: r.left + (v.x + 1) / 2 * r.width, y: r.top + (1 - v.y) / 2 * r.height };
  });
  await page.mouse.move(floor.x, floor.y);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(floor.x + 40, floor.y + 10, { steps: 5 });
  await page.mouse.up({ button: 'right' });
  await page.waitForTimeout(700);
  const target = await page.evaluate(() => VEXA3D.threem.getControls().target.toArray());
  assert.ok(Math.hypot(...target) > 20, 'the centre stays near the object, panned: ' + target);
  // A right click on the floor focuses the origin.
  await page.mouse.click(floor.x, floor.y, { button: 'right' });
  await page.waitForFunction(() => VEXA3D.threem.getControls().target.length() < 1e-6);
  await page.close();
});

test('the overlay hides in preview mode and in 2D mode loses its "Z" button', async () => {
  const page = await openScene([box('e', {})]);
  const p = await screenOf(page, 'e', [10, 10, 20]);
  await page.mouse.click(p.x, p.y);
  await page.click('.move-overlay .move-main');
  const r = await page.evaluate(() => {
    const out = {};
    const t = VEXA3D.threem;
    t.setMoveArmed(true);
    const overlay = document.querySelector('.move-overlay');
    t.setMoveUi2DMode(true);
    out.z2d = overlay.querySelector('.move-btn[data-axis="z"]').style.display;
    t.setMoveUi2DMode(false);
    VEXA3D.panel.preview.isActive = true;
    t.updateMoveUi();
    out.preview = { shown: overlay.style.display, armed: t.isMoveArmed() };
    VEXA3D.panel.preview.isActive = false;
    t.updateMoveUi();
    out.back = overlay.style.display;
    return out;
  });
  assert.deepEqual(r, { z2d: 'none', preview: { shown: 'none', armed: false }, back: 'flex' });
  await page.close();
});

test('taps: one picks and stops the camera, two quick ones on the floor focus the origin', async () => {
  const page = await openScene([box('f', {})]);
  const p = await screenOf(page, 'f', [10, 10, 20]);
  const r = await page.evaluate((p) => {
    const t = VEXA3D.threem;
    const canvas = t.getRenderer().domElement;
    const tap = (x, y) => {
      const touch = new Touch({ identifier: 1, target: canvas, clientX: x, clientY: y });
      const ev = new TouchEvent('touchend', { changedTouches: [touch], bubbles: true, cancelable: true });
      canvas.dispatchEvent(ev);
      return ev.defaultPrevented;
    };
    t.resumeCameraAutoRotate();
    const prevented = tap(p.x, p.y);
    const picked = { selected: t.getSelected(), turning: t.isCameraAutoRotating(), prevented };
    t.getControls().target.set(30, 0, 30);
    const floor = new THREE.Vector3(-60, 0, 60).project(t.getCamera());
    const rect = canvas.getBoundingClientRect();
    const fx = rect.left + (floor.x + 1) / 2 * rect.width;
    const fy = rect.top + (1 - floor.y) / 2 * rect.height;
    tap(fx, fy);
    tap(fx + 3, fy + 2);
    return { picked };
  }, p);
  assert.deepEqual(r.picked, { selected: 'f', turning: false, prevented: true });
  await page.waitForFunction(() => VEXA3D.threem.getControls().target.length() < 1e-6);
  await page.close();
});
