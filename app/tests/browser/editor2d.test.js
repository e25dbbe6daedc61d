'use strict';
// The 2D editor in Chromium, driven through the object list, the mouse and
// the keys as a user would, on a small design with two 2D shapes and a cube
// (the page's built-in evaluator makes the outlines and the meshes).
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../helpers/browser');

let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

const obj = (vid, type, move, size, color, extra) => Object.assign({
  vid, type, name: vid, visible: true, color: { color }, move: Object.assign({ x: 0, y: 0, z: 0, rotate: 0 }, move),
  rotate: { x: 0, y: 0, z: 0 }, size
}, extra || {});

const objects = () => [
  { vid: 'p1', type: 'parameter', name: 'Abstand', visible: true, color: { color: '#ffa500ff' }, value: { value: 5, min: 0, max: 50 } },
  obj('k1', 'cube', { x: 60, y: 60 }, { x: 10, y: 10, z: 10 }, '#3a86ffff'),
  obj('r1', 'rectangle', { x: 10, y: 10 }, { x: 40, y: 20, corners: 0 }, '#ff0000ff'),
  obj('c1', 'circle', { x: -30, y: -20 }, { diameter: 20, segments: 0 }, '#0000ffff'),
  obj('r2', 'rectangle', { x: '={{p1}}', y: -60 }, { x: 10, y: 10, corners: 0 }, '#00aa00ff')
];

async function openDesign(theme) {
  const page = await env.open('#autorotate=0&theme=' + (theme || 'light'));
  await page.evaluate((objects) => {
    VEXA3D.tabs.tab1.file = { vid: 'vid2d', name: 'Flach', visible: true, lastmodify: 1, objects, attachments: [] };
    VEXA3D.threem.clear();
    VEXA3D.panel.init(VEXA3D.currentCtx);
    objects.forEach((o) => { if (o.type !== 'parameter') VEXA3D.async.requestView(VEXA3D.tabs.tab1.file, o.vid, 32); });
  }, objects());
  return page;
}

// Selects an object by clicking its name in the list; a 2D one opens the
// editor, whose outlines are ready once the given vids are in its cache.
async function selectInList(page, vid, ready) {
  await page.locator(`#elementList .item[data-vid="${vid}"] .item-name`).click();
  if (ready) {
    await page.waitForFunction((vids) => {
      const st = VEXA3D.editor2dParts.state.state;
      const settled = !st.regen.running && !st.regen.timer && !st.regen.fit;
      return VEXA3D.editor2d.isOpen() && settled && vids.every((v) => st.cache[v] && st.cache[v].outline);
    }, ready);
  }
}

// Client position of a world point, from the editor's current view.
const screenOf = (page, x, y) => page.evaluate(([x, y]) => {
  const v = VEXA3D.editor2dParts.state.state.view;
  const r = document.getElementById('editor2d-canvas').getBoundingClientRect();
  return { x: r.left + v.ox + x * v.scale, y: r.top + v.oy - y * v.scale };
}, [x, y]);

// The canvas colour at a client position, as [r, g, b, a].
const pixel = (page, p) => page.evaluate(([px, py]) => {
  const c = document.getElementById('editor2d-canvas');
  const r = c.getBoundingClientRect();
  const k = c.width / r.width;
  return Array.from(c.getContext('2d').getImageData(Math.round((px - r.left) * k), Math.round((py - r.top) * k), 1, 1).data);
}, [p.x, p.y]);

const docNow = (page) => page.evaluate(() => JSON.parse(JSON.stringify(VEXA3D.tabs.tab1.file)));
const find = (doc, vid) => doc.objects.find((o) => o.vid === vid);

async function drag(page, from, to, steps) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: steps || 8 });
  await page.mouse.up();
}

test('selecting a rectangle covers the view; a Ctrl drag moves it and the 3D mesh follows after closing', async () => {
  const page = await openDesign();
  await selectInList(page, 'r1', ['r1']);
  const shown = await page.evaluate(() => ({
    canvas: getComputedStyle(document.getElementById('editor2d-canvas')).display,
    view: getComputedStyle(document.getElementById('three-container')).display,
    selected: VEXA3D.editor2d.getSelectedVid()
  }));
  assert.deepEqual(shown, { canvas: 'block', view: 'none', selected: 'r1' });
  await page.waitForTimeout(600);
  assert.deepEqual(await pixel(page, await screenOf(page, 30, 20)), [255, 0, 0, 255], 'rectangle filled red');
  assert.deepEqual(await pixel(page, await screenOf(page, -30, -20)), [0, 0, 255, 255], 'circle filled blue');

  const before = await docNow(page);
  const scale = await page.evaluate(() => VEXA3D.editor2dParts.state.state.view.scale);
  const from = await screenOf(page, 30, 20);
  await page.keyboard.down('Control');
  await drag(page, from, { x: from.x + 10 * scale, y: from.y - 5 * scale });
  await page.keyboard.up('Control');
  const after = await docNow(page);
  assert.deepEqual([find(after, 'r1').move.x, find(after, 'r1').move.y], [20, 15]);
  assert.ok(after.lastmodify > before.lastmodify, 'lastmodify renewed');
  assert.deepEqual(find(after, 'c1').move, find(before, 'c1').move, 'the circle stays');

  // A drag that ends where it started writes nothing.
  const q = await screenOf(page, 30, 20);
  const stamp = after.lastmodify;
  await page.keyboard.down('Control');
  await page.mouse.move(q.x, q.y);
  await page.mouse.down();
  await page.mouse.move(q.x + 20, q.y + 20, { steps: 3 });
  await page.mouse.move(q.x, q.y, { steps: 3 });
  await page.mouse.up();
  await page.keyboard.up('Control');
  assert.equal((await docNow(page)).lastmodify, stamp, 'a drag back to its start writes nothing');

  // Selecting the cube closes the editor and gives the screen back to the 3D view.
  await selectInList(page, 'k1');
  assert.equal(await page.evaluate(() => VEXA3D.editor2d.isOpen()), false);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('three-container')).display), 'block');
  const moved = find(await docNow(page), 'r1').move;
  // The mesh is rebuilt where the rectangle now lies (model x and y).
  await page.waitForFunction(([x, y]) => {
    const m = VEXA3D.threem.getObject('r1');
    if (!m) return false;
    m.geometry.computeBoundingBox();
    const b = m.geometry.boundingBox;
    return Math.abs(b.min.x - x) < 0.01 && Math.abs(b.min.y - y) < 0.01;
  }, [moved.x, moved.y], { timeout: 10000 });
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('a guide dragged out of the left ruler snaps to a vertex and goes again over the ruler', async () => {
  const page = await openDesign();
  await selectInList(page, 'r1', ['r1', 'c1']);
  const canvas = await page.evaluate(() => {
    const r = document.getElementById('editor2d-canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, height: r.height };
  });
  const scale = await page.evaluate(() => VEXA3D.editor2dParts.state.state.view.scale);
  // Released 3 px right of the rectangle's left edge (x = 10): within the snap distance.
  const edge = await screenOf(page, 10, 0);
  await drag(page, { x: canvas.left + 10, y: canvas.top + 200 }, { x: edge.x + 3, y: canvas.top + 200 });
  let doc = await docNow(page);
  assert.deepEqual(doc.guides, [{ axis: 'x', pos: 10 }]);
  assert.ok(scale * 0.1 < 8, 'sanity: 3 px is more than a tenth of a millimetre here');

  // The guide is drawn in the guide colour on its pixel column (below the objects).
  const onGuide = await pixel(page, { x: Math.round(edge.x), y: (await screenOf(page, 0, -5)).y });
  assert.ok(onGuide[0] > 150 && onGuide[2] > 150 && onGuide[1] < 150, 'magenta guide line: ' + onGuide);

  // Taken up near its line and dropped over the bottom ruler, it is removed.
  const stamp = doc.lastmodify;
  await drag(page, { x: edge.x + 2, y: canvas.top + 150 }, { x: edge.x + 40, y: canvas.top + canvas.height - 8 });
  doc = await docNow(page);
  assert.deepEqual(doc.guides, []);
  assert.ok(doc.lastmodify > stamp);

  // A new guide let go over its own ruler is not kept; a click on a ruler keeps the selection.
  await drag(page, { x: canvas.left + canvas.height / 2, y: canvas.top + canvas.height - 10 },
    { x: canvas.left + canvas.height / 2, y: canvas.top + canvas.height - 5 });
  await page.mouse.click(canvas.left + 300, canvas.top + canvas.height - 10);
  assert.deepEqual((await docNow(page)).guides, []);
  assert.equal(await page.evaluate(() => VEXA3D.editor2d.getSelectedVid()), 'r1');
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('the wheel zooms about the pointer within the limits; a right click on empty space closes', async () => {
  const page = await openDesign();
  await selectInList(page, 'r1', ['r1']);
  // The pointer sits on whole pixels.
  const at = await screenOf(page, 17, 13);
  const p = { x: Math.round(at.x), y: Math.round(at.y) };
  await page.mouse.move(p.x, p.y);
  const world = (page) => page.evaluate(([px, py]) => {
    const v = VEXA3D.editor2dParts.state.state.view;
    const r = document.getElementById('editor2d-canvas').getBoundingClientRect();
    return { x: (px - r.left - v.ox) / v.scale, y: (v.oy - (py - r.top)) / v.scale };
  }, [p.x, p.y]);
  const w0 = await world(page);
  const s0 = await page.evaluate(() => VEXA3D.editor2dParts.state.state.view.scale);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction((s0) => VEXA3D.editor2dParts.state.state.view.scale > s0, s0);
  const s1 = await page.evaluate(() => VEXA3D.editor2dParts.state.state.view.scale);
  assert.ok(Math.abs(s1 / s0 - 1.1) < 1e-9, 'one step up zooms by 1.1');
  const w1 = await world(page);
  assert.ok(Math.abs(w1.x - w0.x) < 1e-9 && Math.abs(w1.y - w0.y) < 1e-9, 'the point under the pointer stays');
  // Many steps at once, as a fast wheel gives them: the scale stops at its limits.
  const spin = (steps, dy) => page.evaluate(([steps, dy, x, y]) => {
    const c = document.getElementById('editor2d-canvas');
    for (let i = 0; i < steps; i++) c.dispatchEvent(new WheelEvent('wheel', { deltaY: dy, clientX: x, clientY: y, bubbles: true, cancelable: true }));
    return VEXA3D.editor2dParts.state.state.view.scale;
  }, [steps, dy, p.x, p.y]);
  assert.equal(await spin(120, -100), 50);
  assert.equal(await spin(80, 100), 0.05);
  assert.equal(await page.evaluate(() => window.scrollY), 0, 'the page does not scroll');

  await page.mouse.click(p.x, p.y - 300 > 40 ? p.y - 300 : 60, { button: 'right' });
  assert.equal(await page.evaluate(() => VEXA3D.editor2d.isOpen()), false);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('arrow keys move the selected object by 1 and 10 mm, leaving an expression alone', async () => {
  const page = await openDesign();
  await selectInList(page, 'r2', ['r2']);
  await page.locator('#editor2d-canvas').hover({ position: { x: 300, y: 300 } });
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Shift+ArrowDown');
  let r2 = find(await docNow(page), 'r2');
  assert.deepEqual([r2.move.x, r2.move.y], ['={{p1}}', -69]);

  await selectInList(page, 'c1', ['c1']);
  await page.keyboard.press('Shift+ArrowLeft');
  const c1 = find(await docNow(page), 'c1');
  assert.deepEqual([c1.move.x, c1.move.y], [-40, -20]);
  // The list's move field follows.
  assert.equal(await page.locator('#elementList .item[data-vid="c1"] input[data-key="move.x"]').getAttribute('data-value'), '-40');

  // A Ctrl drag of the rectangle with the expression moves it only up and down.
  await selectInList(page, 'r2', ['r2']);
  const scale = await page.evaluate(() => VEXA3D.editor2dParts.state.state.view.scale);
  const from = await screenOf(page, 10, -64);
  await page.keyboard.down('Control');
  await drag(page, from, { x: from.x + 6 * scale, y: from.y - 4 * scale });
  await page.keyboard.up('Control');
  r2 = find(await docNow(page), 'r2');
  assert.deepEqual([r2.move.x, r2.move.y], ['={{p1}}', -65]);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('with the move overlay armed a drag needs no modifier, follows the chosen axis or a held key, then disarms', async () => {
  const page = await openDesign();
  await selectInList(page, 'c1', ['c1']);
  const overlay = () => page.evaluate(() => ({
    armed: VEXA3D.threem.isMoveArmed(), axis: VEXA3D.threem.getMoveAxis(),
    z: getComputedStyle(document.querySelector('.move-overlay [data-axis="z"]')).display
  }));
  await page.locator('.move-overlay .move-main').click();
  await page.locator('.move-overlay [data-axis="x"]').click();
  assert.deepEqual(await overlay(), { armed: true, axis: 'x', z: 'none' }, 'armed on x, no Z button in 2D');
  const scale = await page.evaluate(() => VEXA3D.editor2dParts.state.state.view.scale);
  const from = await screenOf(page, -30, -20);
  await drag(page, from, { x: from.x + 5 * scale, y: from.y - 5 * scale });
  let c1 = find(await docNow(page), 'c1');
  assert.deepEqual([c1.move.x, c1.move.y], [-25, -20], 'locked to x');
  // Still armed until the disarm timer runs out: on the free axis, Y pressed during a drag locks it to y.
  assert.equal((await overlay()).armed, true);
  await page.locator('.move-overlay [data-axis="xy"]').click();
  const at = await screenOf(page, -25, -20);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(at.x + 2 * scale, at.y - 2 * scale, { steps: 3 });
  await page.keyboard.down('y');
  await page.mouse.move(at.x + 5 * scale, at.y - 5 * scale, { steps: 3 });
  await page.mouse.up();
  await page.keyboard.up('y');
  c1 = find(await docNow(page), 'c1');
  assert.deepEqual([c1.move.x, c1.move.y], [-25, -15], 'held Y locks to y');
  await page.waitForFunction(() => !VEXA3D.threem.isMoveArmed(), null, { timeout: 5000 });
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('the dark theme draws rulers, guides and fills in its own colours', async () => {
  const page = await openDesign('dark');
  await page.evaluate(() => { VEXA3D.tabs.tab1.file.guides = [{ axis: 'y', pos: 20 }]; });
  await selectInList(page, 'r1', ['r1']);
  await page.waitForTimeout(600);
  const canvas = await page.evaluate(() => {
    const r = document.getElementById('editor2d-canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, height: r.height };
  });
  assert.deepEqual(await pixel(page, await screenOf(page, 30, 20)), [217, 0, 0, 255], 'red times 0.85');
  assert.deepEqual(await pixel(page, await screenOf(page, -30, -20)), [0, 0, 217, 255]);
  const ruler = await pixel(page, { x: canvas.left + 3, y: canvas.top + 5 });
  assert.deepEqual(ruler, [0x1c, 0x1c, 0x1e, 255], 'ruler background');
  const g = await screenOf(page, 0, 20);
  const line = await pixel(page, { x: canvas.left + 100, y: Math.round(g.y) });
  assert.ok(line[0] > 120 && line[2] > 120 && line[1] < 110, 'dark guide colour: ' + line);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('on a touch screen two fingers zoom; a double tap on empty space closes, one on an object does not', async () => {
  const touch = await start({ hasTouch: true });
  try {
    const page = await touch.open('#autorotate=0&theme=light');
    await page.evaluate((objects) => {
      VEXA3D.tabs.tab1.file = { vid: 'vid2d', name: 'Flach', visible: true, lastmodify: 1, objects, attachments: [] };
      VEXA3D.panel.init(VEXA3D.currentCtx);
    }, objects());
    await page.locator('#elementList .item[data-vid="r1"] .item-name').tap();
    await page.waitForFunction(() => {
      const st = VEXA3D.editor2dParts.state.state;
      return VEXA3D.editor2d.isOpen() && !st.regen.running && !st.regen.timer && st.cache.r1 && st.cache.r1.outline;
    });
    const onRect = await screenOf(page, 30, 20);
    await page.touchscreen.tap(onRect.x, onRect.y);
    await page.touchscreen.tap(onRect.x, onRect.y);
    assert.equal(await page.evaluate(() => VEXA3D.editor2d.isOpen()), true, 'a double tap on an object keeps it open');
    assert.equal(await page.evaluate(() => VEXA3D.editor2d.getSelectedVid()), 'r1');
    // Two fingers spread from 100 to 200 px apart: twice the scale about their starting midpoint.
    const cdp = await page.context().newCDPSession(page);
    const mid = await screenOf(page, 0, 0);
    const world = () => page.evaluate(([x, y]) => {
      const st = VEXA3D.editor2dParts.state.state;
      return { scale: st.view.scale, x: (x - st.view.ox) / st.view.scale, y: (st.view.oy - y) / st.view.scale };
    }, [Math.round(mid.x), Math.round(mid.y)]);
    const w0 = await world();
    const fingers = (d) => [{ x: Math.round(mid.x) - d, y: Math.round(mid.y), id: 1 }, { x: Math.round(mid.x) + d, y: Math.round(mid.y), id: 2 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(50) });
    for (const d of [60, 80, 100]) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(d) });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const w1 = await world();
    assert.ok(Math.abs(w1.scale / w0.scale - 2) < 1e-9, 'pinched to twice the scale: ' + (w1.scale / w0.scale));
    assert.ok(Math.abs(w1.x - w0.x) < 1e-9 && Math.abs(w1.y - w0.y) < 1e-9, 'the midpoint keeps its world point');
    assert.equal(await page.evaluate(() => VEXA3D.editor2d.isOpen()), true, 'a pinch is no tap');

    const empty = await screenOf(page, -10, 5);
    await page.touchscreen.tap(empty.x, empty.y);
    await page.touchscreen.tap(empty.x + 5, empty.y + 5);
    assert.equal(await page.evaluate(() => VEXA3D.editor2d.isOpen()), false);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('three-container')).display), 'block');
    assert.deepEqual(touch.errors, []);
  } finally {
    await touch.stop();
  }
});

test('a dropped object stays where it was dropped while its outline is remade; a closed editor makes no outlines', async () => {
  const page = await openDesign();
  await selectInList(page, 'r1', ['r1']);
  // Outlines that take seconds to come, as they may from the engine.
  await page.evaluate(() => {
    const gen = VEXA3D.async.generateCAGs;
    window.outlineRuns = 0;
    VEXA3D.async.generateCAGs = function (doc, vids, res, done) {
      window.outlineRuns++;
      return gen.call(this, doc, vids, res, (results) => setTimeout(() => done(results), 3000));
    };
  });
  const scale = await page.evaluate(() => VEXA3D.editor2dParts.state.state.view.scale);
  const from = await screenOf(page, 15, 15);
  await page.keyboard.down('Control');
  await drag(page, from, { x: from.x + 30 * scale, y: from.y });
  await page.keyboard.up('Control');
  assert.deepEqual(await page.evaluate(() => [VEXA3D.editor2dParts.state.state.regen.running, window.outlineRuns]), [true, 1]);
  // Before the new outline: drawn at the new place (x 40 to 80), not the old
  // one (10 to 50).
  assert.deepEqual(await pixel(page, await screenOf(page, 55, 15)), [255, 0, 0, 255], 'at the new place');
  assert.notDeepEqual(await pixel(page, await screenOf(page, 15, 15)), [255, 0, 0, 255], 'gone from the old place');
  await page.waitForFunction(() => !VEXA3D.editor2dParts.state.state.regen.running);
  assert.deepEqual(await pixel(page, await screenOf(page, 55, 15)), [255, 0, 0, 255], 'still there with the new outline');
  assert.notDeepEqual(await pixel(page, await screenOf(page, 15, 15)), [255, 0, 0, 255]);
  assert.equal(find(await docNow(page), 'r1').move.x, 40);

  // Closed: refreshes make nothing; opening makes the outlines once.
  await selectInList(page, 'k1');
  await page.evaluate(() => { window.outlineRuns = 0; VEXA3D.editor2d.refresh(); VEXA3D.editor2d.refresh(); });
  await page.waitForTimeout(600);
  assert.equal(await page.evaluate(() => window.outlineRuns), 0, 'no outlines for a closed editor');
  await selectInList(page, 'c1', ['c1', 'r1']);
  assert.equal(await page.evaluate(() => window.outlineRuns), 1, 'one regeneration on open');
  assert.deepEqual(env.errors, []);
  await page.close();
});
