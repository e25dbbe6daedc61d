'use strict';
// The 3D view, the inspector and the object list, driven as a user would,
// with a stand-in generator that turns each object into a box.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');

const STANDIN = fs.readFileSync(path.join(__dirname, '../helpers/standin-engine.js'), 'utf8');
const SHOT_DIR = path.resolve(__dirname, '../../../build');
const VID = (n) => 'vid17657928000' + String(n).padStart(2, '0') + '_brivo00' + String(n).padStart(2, '0');
const ZYLINDER = VID(7);
const SCHACHTEL = VID(6);
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

async function openWithStandin(hash) {
  const page = await env.open(hash);
  await page.addScriptTag({ content: STANDIN });
  await page.evaluate(() => VEXA3D.standinFirstBuild());
  return page;
}

// World box of an object's mesh, in model millimetres (x, y, z).
function modelBox(page, vid) {
  return page.evaluate((v) => {
    const m = VEXA3D.threem.getObject(v);
    if (!m) return null;
    const b = new THREE.Box3().setFromObject(m);
    const r = (n) => Math.round(n * 1000) / 1000 + 0;
    // Scene z is model x, scene x model y, scene y model z.
    return { min: [r(b.min.z), r(b.min.x), r(b.min.y)], max: [r(b.max.z), r(b.max.x), r(b.max.y)] };
  }, vid);
}

function item(page, vid) { return page.locator('#elementList .item[data-vid="' + vid + '"]'); }

test('after the first build the view shows the visible objects, newest item on top', async () => {
  const page = await openWithStandin('#autorotate=0');
  const r = await page.evaluate(() => ({
    meshes: Object.keys(VEXA3D.threem.getObjectMap()).sort(),
    order: [...document.querySelectorAll('#elementList > .item')].map((i) => i.getAttribute('data-vid')),
    rotation: (() => { const m = VEXA3D.threem.getObject(VEXA3D.tabs.tab1.file.objects[6].vid); return [m.rotation.x, m.rotation.y, m.rotation.z, m.rotation.order]; })(),
    canvas: !!document.querySelector('#three-container canvas'),
    ids: ['menubar', 'appBrand', 'elementList', 'attachments-panel', 'preview-list', 'bottombar', 'theme-toggle-btn', 'wydropdown']
      .filter((id) => !document.getElementById(id))
  }));
  const doc = JSON.parse(fs.readFileSync(path.join(__dirname, '../../src/data/start-document.lumo'), 'utf8'));
  const shown = doc.objects.filter((o) => o.visible !== false && o.type !== 'parameter').map((o) => o.vid).sort();
  assert.deepEqual(r.meshes, shown);
  assert.deepEqual(r.order, doc.objects.map((o) => o.vid).reverse());
  assert.deepEqual(r.rotation, [-Math.PI / 2, 0, -Math.PI / 2, 'XYZ']);
  assert.equal(r.canvas, true);
  assert.deepEqual(r.ids, []);
  // The cylinder stands at move (70, 0, 0) with diameter 20 and height 30.
  assert.deepEqual(await modelBox(page, ZYLINDER), { min: [70, 0, 0], max: [90, 20, 30] });
  // Let the camera fit, then keep a picture for people to look at.
  await page.waitForFunction(() => !VEXA3D.threem.getCamera().position.equals(new THREE.Vector3(-60, 100, -50)));
  await page.waitForTimeout(1700);
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SHOT_DIR, 'page-first-build.png') });
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('changing a size in the inspector rebuilds the solid', async () => {
  const page = await openWithStandin();
  await item(page, ZYLINDER).locator('.item-head .item-name').click();
  const cyl = item(page, ZYLINDER);
  assert.equal(await cyl.getAttribute('class'), 'item active');
  // The size sub-panel opens first.
  const field = cyl.locator('.sub-params[data-sub="size"] input[data-key="size.diameter"]');
  assert.equal(await field.isVisible(), true);
  await field.fill('30');
  assert.deepEqual(await modelBox(page, ZYLINDER), { min: [70, 0, 0], max: [100, 30, 30] });
  await cyl.locator('.param-row[data-row-key="size.height"] .step-btn', { hasText: '+10' }).click();
  assert.deepEqual(await modelBox(page, ZYLINDER), { min: [70, 0, 0], max: [100, 30, 40] });
  const r = await page.evaluate((v) => {
    const o = VEXA3D.tabs.tab1.file.objects.find((x) => x.vid === v);
    return { size: o.size, res: VEXA3D.async.requests.filter((q) => q.vid === v).map((q) => q.resolution) };
  }, ZYLINDER);
  assert.deepEqual(r.size, { diameter: 30, height: 40, tapering: 0, segments: 0 });
  assert.ok(r.res.every((x) => x === 32));
  await page.close();
});

test('number texts on the way to a number are not written; commas are points', async () => {
  const page = await openWithStandin();
  await item(page, ZYLINDER).locator('.item-head .item-name').click();
  const field = item(page, ZYLINDER).locator('input[data-key="size.diameter"]');
  const stored = () => page.evaluate((v) => VEXA3D.tabs.tab1.file.objects.find((x) => x.vid === v).size.diameter, ZYLINDER);
  const cases = [['', 20], ['-', 20], ['.', 20], ['1.', 20], ['-.', 20], ['2e', 20], ['12,5', 12.5], ['1.234,5', 1234.5], ['-3', -3]];
  for (const [text, want] of cases) {
    await page.evaluate((v) => { VEXA3D.tabs.tab1.file.objects.find((x) => x.vid === v).size.diameter = 20; }, ZYLINDER);
    await field.fill(text);
    assert.equal(await stored(), want, 'typed ' + JSON.stringify(text));
  }
  // Typed commas become points in the field itself.
  await field.fill('');
  await field.pressSequentially('7,5');
  assert.equal(await field.inputValue(), '7.5');
  assert.equal(await stored(), 7.5);
  await page.close();
});

test('a parameter edit rebuilds every object that uses it, hidden users through their dependants', async () => {
  const page = await openWithStandin();
  const before = await modelBox(page, SCHACHTEL);
  await item(page, VID(1)).locator('.item-head .item-name').click();
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  const field = item(page, VID(1)).locator('input[data-key="value.value"]');
  await field.fill('80');
  const r = await page.evaluate(() => VEXA3D.async.requests.map((q) => q.vid));
  // The box that uses Breite is hidden: only its visible dependant, the
  // Schachtel; through Innen (re-fired) the hollow and again the Schachtel.
  assert.ok(!r.includes(VID(1)), 'a parameter has no solid');
  assert.ok(r.includes(SCHACHTEL));
  assert.ok(r.includes(VID(3)), 'Innen re-fired');
  assert.ok(r.includes(VID(5)), 'the hollow using Innen');
  assert.ok(!r.includes(ZYLINDER));
  const after = await modelBox(page, SCHACHTEL);
  assert.equal(before.max[0], 60);
  assert.equal(after.max[0], 80);
  await page.close();
});

test('the list adds and removes objects; a removed selection is cleared', async () => {
  const page = await openWithStandin();
  const r = await page.evaluate(() => {
    const app = document.getElementById('app');
    const ctx = VEXA3D.get(app);
    const obj = { vid: 'vidNEW_1', type: 'cube', name: 'Würfel neu', visible: true, color: { color: '#ff0000ff' },
      move: { x: 0, y: 0, z: 100 }, rotate: { x: 0, y: 0, z: 0 }, size: { x: 5, y: 5, z: 5 } };
    VEXA3D.tabfile.addobject(ctx, obj);
    VEXA3D.panel.object.addObjectToPanel(ctx, obj);
    VEXA3D.editor.addobject(Object.assign({}, ctx, { object: obj }));
    const top = document.querySelector('#elementList > .item');
    const added = {
      top: top.getAttribute('data-vid'), cls: top.className,
      open: [...top.querySelectorAll('.sub-params')].filter((p) => p.style.display !== 'none').map((p) => p.dataset.sub),
      mesh: !!VEXA3D.threem.getObject('vidNEW_1'), selected: VEXA3D.threem.getSelected()
    };
    VEXA3D.tabs.tab1.file.objects.pop();
    VEXA3D.editor.deleteobject(Object.assign({}, ctx, { vid: 'vidNEW_1' }));
    VEXA3D.panel.deleteobject(app, 'vidNEW_1');
    // A late mesh of the deleted object is dropped.
    VEXA3D.tabs.tab1.file.objects.push(obj);
    VEXA3D.async.requestView(VEXA3D.tabs.tab1.file, 'vidNEW_1', 32);
    VEXA3D.tabs.tab1.file.objects.pop();
    return {
      added,
      item: !!document.querySelector('#elementList .item[data-vid="vidNEW_1"]'),
      mesh: !!VEXA3D.threem.getObject('vidNEW_1'), selected: VEXA3D.threem.getSelected()
    };
  });
  assert.deepEqual(r.added, { top: 'vidNEW_1', cls: 'item active', open: ['size'], mesh: true, selected: 'vidNEW_1' });
  assert.deepEqual({ item: r.item, mesh: r.mesh, selected: r.selected }, { item: false, mesh: false, selected: null });
  await page.close();
});

test('visibility: the eye hides the mesh and requests nothing; on again requests the object only', async () => {
  const page = await openWithStandin();
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  await item(page, ZYLINDER).locator('.vis-icon').click();
  const off = await page.evaluate((v) => ({ shown: VEXA3D.threem.getObject(v).visible, req: VEXA3D.async.requests.length,
    stored: VEXA3D.tabs.tab1.file.objects.find((x) => x.vid === v).visible }), ZYLINDER);
  assert.deepEqual(off, { shown: false, req: 0, stored: false });
  await item(page, ZYLINDER).locator('.vis-icon').click();
  const on = await page.evaluate((v) => ({ shown: VEXA3D.threem.getObject(v).visible, req: VEXA3D.async.requests.map((q) => q.vid) }), ZYLINDER);
  assert.deepEqual(on, { shown: true, req: [ZYLINDER] });
  await page.close();
});

test('preview mode opens and closes, keeps its colour and holds back late meshes', async () => {
  const page = await openWithStandin('#a=1');
  await page.locator('#menubar .menu-btn').click();
  await page.locator('#mainmenu .menu-entry[data-menu="preview"]').click();
  const open = await page.evaluate(() => {
    const map = VEXA3D.threem.getObjectMap();
    return {
      list: document.getElementById('elementList').style.display,
      entries: [...document.querySelectorAll('.preview-item')].map((e) => [e.querySelector('.preview-name').textContent, e.querySelector('input').type]),
      range: [document.querySelector('.preview-item input[type=range]').min, document.querySelector('.preview-item input[type=range]').max],
      button: document.querySelector('.preview-download-btn').textContent,
      shown: Object.keys(map).filter((v) => map[v].visible),
      hash: location.hash
    };
  });
  assert.deepEqual(open.entries, [['Breite', 'range'], ['Wand', 'text']]);
  assert.deepEqual(open.range, ['20', '120']);
  assert.equal(open.list, 'none');
  assert.equal(open.button, 'Download low STL');
  assert.deepEqual(open.shown, ['_preview_']);
  assert.equal(open.hash, '#a=1&preview');
  const during = await page.evaluate((v) => {
    const colorOf = () => VEXA3D.threem.getObject('_preview_').material.color.getHexString();
    const first = colorOf();
    VEXA3D.threem.setThemeColors('dark');
    VEXA3D.threem.setRenderMode('standard');
    const afterTheme = colorOf();
    const vc = VEXA3D.threem.getObject('_preview_').material.vertexColors;
    // A build that arrives late while the preview is shown.
    VEXA3D.async.requestView(VEXA3D.tabs.tab1.file, v, 32);
    const late = VEXA3D.threem.getObject(v).visible;
    const slider = document.querySelector('.preview-item input[type=range]');
    slider.value = '100';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    return new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(() => res({
      first, afterTheme, vc, late,
      copy: VEXA3D.panel.preview.previewFile.objects[0].value.value,
      doc: VEXA3D.tabs.tab1.file.objects[0].value.value,
      all: VEXA3D.async.requests.filter((q) => q.vid === '_all_').length
    }))));
  }, ZYLINDER);
  // #ffa500 tinted for light, then for dark.
  assert.equal(during.first, 'f2af34');
  assert.equal(during.afterTheme, 'e9a72d');
  assert.equal(during.vc, false);
  assert.equal(during.late, false);
  assert.deepEqual([during.copy, during.doc], [100, 60]);
  assert.ok(during.all >= 2);
  await page.locator('#menubar .menu-btn').click();
  await page.locator('#mainmenu .menu-entry[data-menu="preview"]').click();
  const closed = await page.evaluate(() => {
    const map = VEXA3D.threem.getObjectMap();
    return {
      list: document.getElementById('elementList').style.display,
      preview: !!map._preview_, hidden: Object.keys(map).filter((v) => !map[v].visible),
      hash: location.hash, active: VEXA3D.panel.preview.isActive
    };
  });
  // The render mode set meanwhile stays; the flag, written as "preview=" by the hash settings, goes.
  assert.deepEqual(closed, { list: '', preview: false, hidden: [], hash: '#a=1&rendermode=standard', active: false });
  await page.close();
});

test('a hostile document shows its texts literally and runs nothing', async () => {
  const page = await env.open();
  await page.addScriptTag({ content: STANDIN });
  const r = await page.evaluate(() => {
    const evil = '"><img src=x onerror="window.__pwned=1">';
    const doc = VEXA3D.tabs.tab1.file;
    doc.objects = [
      { vid: 'vidP"><b>', type: 'parameter', name: evil, visible: true, color: { color: 'red;background:url(x)' },
        value: { value: evil, min: 0, max: 0 }, info: { icon: evil, inputstyle: evil, isimportant: 3 } },
      { vid: 'vidC', type: 'cube', name: '<script>window.__pwned=2</script>', visible: true,
        color: { color: '#fff" onmouseover="window.__pwned=3', bgcolor: '#12345g' },
        size: { x: 10, y: '|*<img src=x onerror="window.__pwned=4">|b', z: evil },
        move: { x: 0, y: 0, z: 0 }, list: [evil, '<img src=x onerror=window.__pwned=5>'] }
    ];
    VEXA3D.panel.init(VEXA3D.get(document.getElementById('app')));
    document.querySelectorAll('#elementList .item').forEach((i) => VEXA3D.panel.object.toggle(i));
    document.querySelectorAll('.sub-params').forEach((p) => { p.style.display = ''; });
    VEXA3D.panel.preview.toggle();
    const box = document.createElement('div');
    box.innerHTML = VEXA3D.replace.forinput(doc, [evil]);
    document.body.appendChild(box);
    return new Promise((res) => setTimeout(() => res({
      pwned: window.__pwned,
      imgs: document.querySelectorAll('#app img, #app script, body > div > img').length,
      names: [...document.querySelectorAll('#elementList .item-name')].map((e) => e.textContent),
      value: document.querySelector('input[data-key="value.value"]').value,
      option: document.querySelector('select[data-key="size.y"] option').textContent,
      chips: [...document.querySelectorAll('.color-chip')].map((c) => c.style.backgroundColor),
      swatches: [...document.querySelectorAll('.color-swatch')].map((c) => c.getAttribute('style')),
      list: [...document.querySelectorAll('[data-sub="list"] input')].map((i) => i.value),
      previewName: document.querySelector('.preview-name').textContent,
      array: box.textContent
    }), 100));
  });
  const evil = '"><img src=x onerror="window.__pwned=1">';
  assert.equal(r.pwned, undefined);
  assert.equal(r.imgs, 0);
  assert.deepEqual(r.names, ['<script>window.__pwned=2</script>', evil]);
  assert.equal(r.value, evil);
  assert.equal(r.option, '<img src=x onerror="window.__pwned=4">');
  assert.deepEqual(r.chips, ['', '']);
  assert.deepEqual(r.swatches, [null, null]);
  assert.deepEqual(r.list, [evil, '<img src=x onerror=window.__pwned=5>']);
  assert.equal(r.previewName, evil);
  assert.equal(r.array, evil);
  await page.close();
});

test('coplanar faces: the later object wins, a selected earlier one comes to the front', async () => {
  const page = await env.open();
  await page.addScriptTag({ content: STANDIN });
  const r = await page.evaluate(() => {
    const doc = VEXA3D.tabs.tab1.file;
    const sq = (vid, z) => ({ vid, type: 'cube', name: vid, visible: true, color: { color: '#00ff00ff' }, move: { x: 0, y: 0, z }, size: { x: 10, y: 10, z: 0.0001 } });
    doc.objects = [sq('vidA', 0), sq('vidB', 0), sq('vidFar', 50)];
    VEXA3D.threem.clear();
    VEXA3D.threem.setDepthOrder(['vidA', 'vidB', 'vidFar']);
    doc.objects.forEach((o) => VEXA3D.async.requestView(doc, o.vid, 32));
    const units = () => ['vidA', 'vidB', 'vidFar'].map((v) => VEXA3D.threem.getObject(v).material.polygonOffsetUnits);
    const plain = units();
    VEXA3D.threem.setObjectPriority('vidA');
    const prio = units();
    VEXA3D.threem.selectObject('vidA');
    VEXA3D.threem.removeObject('vidA');
    return { plain, prio, order: VEXA3D.threem.getObject('vidB').renderOrder, selected: VEXA3D.threem.getSelected() };
  });
  assert.deepEqual(r.plain, [0, -8, 0]);
  assert.deepEqual(r.prio, [-24, -8, 0]);
  assert.equal(r.selected, null);
  await page.close();
});
