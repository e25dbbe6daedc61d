'use strict';
// The 3D view, the inspector and the object list, driven as a user would,
// with a stand-in generator that turns each object into a box.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');
const { untranslated } = require('../helpers/untranslated');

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
  // The theme is pinned: the tint checked below is the light one.
  const page = await openWithStandin('#a=1&theme=light');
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
  assert.equal(open.button, 'Grobes STL herunterladen');
  assert.deepEqual(open.shown, ['_preview_']);
  assert.equal(open.hash, '#a=1&theme=light&preview');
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
  assert.deepEqual(closed, { list: '', preview: false, hidden: [], hash: '#a=1&theme=light&rendermode=standard', active: false });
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
      hexes: [...document.querySelectorAll('#elementList .colorinput .ci-hex')].map((c) => c.value),
      sliderStyles: [...document.querySelectorAll('.colorinput [style]')].map((c) => c.getAttribute('style')).filter((t) => /url|onmouse|;b/.test(t)),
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
  // Colour widgets keep an unreadable colour as text and paint black.
  assert.deepEqual(r.hexes, ['#fff" onmouseover="window.__pwned=3', '#12345g']);
  assert.deepEqual(r.sliderStyles, []);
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

test('each input kind writes its value type into the document', async () => {
  const page = await openWithStandin();
  await page.evaluate(() => {
    const doc = VEXA3D.tabs.tab1.file;
    doc.objects.push({ vid: 'vidK', type: 'mirror', name: 'Spiegel', visible: true, color: { color: '#ff0000ff' },
      move: { x: 0, y: 0, z: 0 }, mirror: { axis: 'y', keep: true, mode: '|a|*b|c', note: 'x', depth: { value: 3, min: 1 } },
      size: { x: 4, y: 4, z: 4 } });
    VEXA3D.panel.refresh(VEXA3D.get(document.getElementById('app')));
  });
  const it = item(page, 'vidK');
  await it.locator('.item-head .item-name').click();
  await it.locator('.icon-row .icon-btn[data-sub="mirror"]').click();
  const sub = it.locator('.sub-params[data-sub="mirror"]');
  await sub.locator('.axis-pill', { hasText: 'Z' }).click();
  await sub.locator('input[data-key="mirror.keep"]').uncheck({ force: true });
  await sub.locator('select[data-key="mirror.mode"]').selectOption({ label: 'c' });
  await sub.locator('input[data-key="mirror.note"]').fill('12.50');
  // A member record with a value is edited at its value; its bounds stay.
  await sub.locator('input[data-key="mirror.depth.value"]').fill('5');
  const stored = await page.evaluate(() => VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === 'vidK').mirror);
  assert.deepEqual(stored, { axis: 'z', keep: false, mode: '|a|b|*c', note: '12.50', depth: { value: 5, min: 1 } });
  // A label double click turns a number into an expression; nothing is written yet.
  await it.locator('.icon-row .icon-btn[data-sub="size"]').click();
  await it.locator('.param-row[data-row-key="size.y"] .param-label').dblclick();
  const expr = await page.evaluate(() => ({
    editor: !!document.querySelector('.item[data-vid="vidK"] .param-row[data-row-key="size.y"] .expression-edit-div'),
    value: document.querySelector('.item[data-vid="vidK"] input[data-key="size.y"]').getAttribute('data-value'),
    stored: VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === 'vidK').size.y
  }));
  assert.deepEqual(expr, { editor: true, value: '= 4', stored: 4 });
  // The step buttons leave an expression alone.
  await it.locator('.item-head .item-name').click();
  await page.evaluate(() => VEXA3D.ui.incrementInput(document.querySelector('.item[data-vid="vidK"] input[data-key="size.y"]'), 10));
  assert.equal(await page.evaluate(() => VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === 'vidK').size.y), 4);
  await page.close();
});

test('held step buttons repeat: +45 at once, then 10 every 250 ms from 750 ms', async () => {
  const page = await openWithStandin();
  await item(page, ZYLINDER).locator('.item-head .item-name').click();
  await item(page, ZYLINDER).locator('.icon-row .icon-btn[data-sub="rotate"]').click();
  // Timers of this page move only when the test moves them.
  await page.evaluate(() => {
    let now = 0;
    let id = 0;
    const timers = new Map();
    window.setTimeout = (fn, ms) => { timers.set(++id, { fn, at: now + ms }); return id; };
    window.setInterval = (fn, ms) => { timers.set(++id, { fn, at: now + ms, every: ms }); return id; };
    window.clearTimeout = window.clearInterval = (t) => timers.delete(t);
    window.__advance = (ms) => {
      const end = now + ms;
      for (;;) {
        let next = null;
        for (const [k, t] of timers) if (t.at <= end && (!next || t.at < next[1].at)) next = [k, t];
        if (!next) break;
        now = next[1].at;
        if (next[1].every) next[1].at += next[1].every; else timers.delete(next[0]);
        next[1].fn();
      }
      now = end;
    };
  });
  const btn = item(page, ZYLINDER).locator('.param-row[data-row-key="rotate.x"] .step-btn', { hasText: '+45' });
  const value = () => page.evaluate((v) => VEXA3D.tabs.tab1.file.objects.find((x) => x.vid === v).rotate.x, ZYLINDER);
  await btn.dispatchEvent('pointerdown', { button: 0, bubbles: true });
  const seen = [await value()];
  for (const ms of [749, 1, 250, 250]) {
    await page.evaluate((t) => window.__advance(t), ms);
    seen.push(await value());
  }
  await btn.dispatchEvent('pointerup', { button: 0, bubbles: true });
  await page.evaluate(() => window.__advance(1000));
  seen.push(await value());
  assert.deepEqual(seen, [45, 45, 55, 65, 75, 75]);
  await page.close();
});

test('mesh records with vertex colours and groups, themes and render modes', async () => {
  const page = await env.open('#rendermode=wireframe&grid=0');
  const r = await page.evaluate(async () => {
    await new Promise((res) => { const t = () => (VEXA3D.viewMaterials.stored.matcap !== null && VEXA3D.viewMaterials.stored.matcaplight !== null ? res() : setTimeout(t, 20)); t(); });
    const doc = VEXA3D.tabs.tab1.file;
    const vid = doc.objects[6].vid;
    const g = new THREE.BoxGeometry(2, 2, 2);
    const n = g.attributes.position.count;
    const colors = new Float32Array(n * 3);
    for (let i = 0; i < n; i++) colors.set([1, 0, 0], i * 3);
    g.setAttribute('color', new THREE.BufferAttribute(colors, 3));
    g.addGroup(0, 18, 0);
    g.addGroup(18, 18, 1);
    const mats = [new THREE.MeshBasicMaterial({ opacity: 1 }), new THREE.MeshBasicMaterial({ opacity: 0.5, transparent: true })];
    VEXA3D.threem.addCSGObject(vid, { colorMesh: new THREE.Mesh(g, mats) });
    const m = VEXA3D.threem.getObject(vid);
    const kinds = () => m.material.map((x) => x.type);
    const out = { mode: VEXA3D.threem.getRenderMode(), wire: kinds(), base: m.userData.originalColor.toString(16),
      groups: m.userData.originalGroupOpacities, transparent: m.material.map((x) => x.transparent) };
    VEXA3D.threem.setThemeColors('dark');
    out.darkRed = Math.round(m.geometry.attributes.color.getX(0) * 1e5) / 1e5;
    VEXA3D.threem.setThemeColors('gray');
    out.grayRed = Math.round(m.geometry.attributes.color.getX(0) * 1e5) / 1e5;
    const modes = {};
    for (const mode of ['matcapauto', 'matcap', 'matcaplight', 'standard', 'bogus']) {
      VEXA3D.threem.setRenderMode(mode);
      modes[mode] = [...new Set(kinds())].join();
    }
    VEXA3D.threem.selectObject(vid);
    out.emissive = m.material[0].emissive.getHex();
    VEXA3D.threem.setRenderMode('standard');
    out.emissiveAfterRebuild = m.material[0].emissive.getHex();
    // A record without a mesh empties the object.
    VEXA3D.threem.addCSGObject(vid, {});
    out.gone = !VEXA3D.threem.getObject(vid);
    // Unknown vids are not shown.
    VEXA3D.threem.addCSGObject('vidNOPE', { colorMesh: new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1)) });
    out.unknown = !!VEXA3D.threem.getObject('vidNOPE');
    out.grid = VEXA3D.threem.isGridVisible();
    out.hash = location.hash;
    return Object.assign(out, { modes });
  });
  assert.equal(r.mode, 'wireframe');
  assert.deepEqual(r.wire, ['MeshBasicMaterial', 'MeshBasicMaterial']);
  assert.equal(r.base, 'ff0000');
  assert.deepEqual(r.groups, [1, 0.5]);
  assert.deepEqual(r.transparent, [false, true]);
  // 0.75 + 42 / 255, then from the untinted copy 0.5 + 100.5 / 255.
  assert.equal(r.darkRed, Math.round((0.75 + 42 / 255) * 1e5) / 1e5);
  assert.equal(r.grayRed, Math.round((0.5 + 100.5 / 255) * 1e5) / 1e5);
  assert.deepEqual(r.modes, { matcapauto: 'MeshMatcapMaterial', matcap: 'MeshMatcapMaterial', matcaplight: 'MeshMatcapMaterial',
    standard: 'MeshStandardMaterial', bogus: 'MeshStandardMaterial' });
  assert.equal(r.emissive, 0x333333);
  assert.equal(r.emissiveAfterRebuild, 0);
  assert.equal(r.gone, true);
  assert.equal(r.unknown, false);
  assert.equal(r.grid, false);
  assert.match(r.hash, /rendermode=standard/);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('the preview flag of the URL opens preview mode with the menu hidden; a text that only contains it does not', async () => {
  const cases = [['#preview', true], ['#a=1&preview', true], ['#note=mypreview', false], ['#url=preview.lumo', false]];
  for (const [hash, want] of cases) {
    const page = await env.open(hash);
    const r = await page.evaluate(() => ({
      active: VEXA3D.panel.preview.isActive,
      list: document.getElementById('preview-list').style.display !== 'none',
      buttons: [...document.querySelectorAll('#menubar button')].filter((b) => b.style.display !== 'none').length
    }));
    assert.deepEqual(r, want ? { active: true, list: true, buttons: 0 } : { active: false, list: false, buttons: 2 }, hash);
    await page.close();
  }
});

// Labels and tooltips made from keys ("Font Size", "FontVid") are English or
// raw wherever the page is not: each must come from the locale.
test('every object of the design catalogue and the preview show their labels in the page\'s language', async () => {
  // The thread's fields are in its size group; the maker's in its own groups.
  for (const [lang, textLabels, button, others] of [
    ['de-de', ['Inhalt', 'Schriftgröße', 'Zeilenhöhe', 'Zeichenabstand', 'Ausrichtung'], 'Grobes STL herunterladen', ['Steigung', 'Innengewinde', 'Steuernummer']],
    ['en-en', ['Content', 'Font size', 'Line height', 'Letter spacing', 'Alignment'], 'Download low-detail STL', ['Pitch', 'Internal thread', 'Tax ID']],
    ['ja-ja', ['内容', '文字サイズ', '行の高さ', '文字間隔', '配置'], '簡易STLをダウンロード', ['ピッチ', 'めねじ', '税番号']]
  ]) {
    const page = await env.context.newPage();
    await page.addInitScript((l) => { localStorage.setItem('vexa3d.language', l); }, lang);
    await page.goto(env.url + '#autorotate=0');
    await page.waitForFunction((l) => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1 && VEXA3Daddons.LANG_switch.activeTag === l, lang);
    const all = await page.evaluate(() => [...new Set(VEXA3D.locale.data.defaults.map((o) => o.type))]);
    assert.ok(all.length >= 30 && all.includes('text') && all.includes('radialArray'), all.join(' '));
    assert.deepEqual(await untranslated(page, all), [], lang);
    const shown = await page.evaluate(() => {
      const item = document.querySelector('#elementList .item[data-type="text"]');
      return {
        labels: ['content', 'fontSize', 'lineHeight', 'letterSpacing', 'align'].map((k) => item.querySelector('label[data-key="text.' + k + '"]').textContent),
        font: item.querySelector('.icon-btn[data-sub="fontVid"]').title,
        others: [
          document.querySelector('#elementList .item[data-type="thread"] label[data-key="size.screw"]').textContent,
          document.querySelector('#elementList .item[data-type="thread"] select[data-key="size.internal"]').options[1].textContent,
          document.querySelector('#elementList .item[data-type="factory"] label[data-key="manufactory.taxId"]').textContent
        ]
      };
    });
    assert.deepEqual(shown.labels, textLabels, lang);
    assert.notEqual(shown.font, 'FontVid', lang);
    assert.deepEqual(shown.others, others, lang);
    await page.evaluate(() => VEXA3D.panel.preview.toggle());
    assert.equal(await page.locator('.preview-download-btn').textContent(), button, lang);
    await page.close();
  }
});

// A page in German whatever language an earlier test left chosen.
async function openGermanWithStandin(hash) {
  const page = await env.context.newPage();
  await page.addInitScript(() => { localStorage.setItem('vexa3d.language', 'de-de'); });
  await page.goto(env.url + (hash || ''));
  await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1 && VEXA3Daddons.LANG_switch.activeTag === 'de-de');
  await page.addScriptTag({ content: STANDIN });
  await page.evaluate(() => VEXA3D.standinFirstBuild());
  return page;
}

test('an expression that cannot be read stays in its field, is built on, and the field says why', async () => {
  const page = await openGermanWithStandin('#autorotate=0');
  const it = item(page, ZYLINDER);
  await it.locator('.item-head .item-name').click();
  await it.locator('.icon-row .icon-btn[data-sub="size"]').click();
  const row = it.locator('.param-row[data-row-key="size.diameter"]');
  await row.locator('.param-label').dblclick();
  const editor = row.locator('.expression-edit-div');
  await editor.click();
  await page.keyboard.press('Control+A');
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  await page.keyboard.type('=abc+');
  const state = () => page.evaluate((vid) => {
    const ed = document.querySelector('.item[data-vid="' + vid + '"] .param-row[data-row-key="size.diameter"] .expression-edit-div');
    return {
      stored: VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === vid).size.diameter,
      text: ed.textContent, marked: ed.classList.contains('expression-unreadable'),
      edge: getComputedStyle(ed).borderTopColor, title: ed.getAttribute('title')
    };
  }, ZYLINDER);
  assert.deepEqual(await state(), {
    stored: '=abc+', text: '=abc+', marked: true, edge: 'rgb(208, 48, 47)',
    title: 'Ausdruck nicht lesbar: „abc“ ist weder eine Zahl noch ein Parameter.'
  });
  assert.ok(await page.evaluate((vid) => VEXA3D.async.requests.some((r) => r.vid === vid), ZYLINDER), 'the cylinder is built on');
  // Drawn again from the document, the field keeps its mark.
  await page.evaluate(() => VEXA3D.panel.refresh(VEXA3D.currentCtx));
  assert.equal(await page.locator(`#elementList .item[data-vid="${ZYLINDER}"] .param-row[data-row-key="size.diameter"] .expression-edit-div.expression-unreadable`).count(), 1);
  // Once it can be read, the mark goes.
  const again = item(page, ZYLINDER).locator('.param-row[data-row-key="size.diameter"] .expression-edit-div');
  if (!(await again.isVisible())) await item(page, ZYLINDER).locator('.icon-row .icon-btn[data-sub="size"]').click();
  await again.dblclick();
  await again.focus();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('=25');
  const fixed = await state();
  assert.deepEqual([fixed.stored, fixed.marked, fixed.title], ['=25', false, null]);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('choosing a thread norm puts its diameter and pitch in the fields and the document', async () => {
  const page = await openGermanWithStandin('#autorotate=0');
  const thread = (await page.evaluate(() => VEXA3D.tabs.tab1.file.objects.find((o) => o.type === 'thread'))).vid;
  const it = item(page, thread);
  await it.locator('.item-head .item-name').click();
  if (!(await it.locator('select[data-key="size.standard"]').isVisible())) await it.locator('.icon-row .icon-btn[data-sub="size"]').click();
  const read = () => page.evaluate((vid) => {
    const o = VEXA3D.tabs.tab1.file.objects.find((x) => x.vid === vid);
    const field = (k) => document.querySelector(`#elementList .item[data-vid="${vid}"] input[data-key="${k}"]`).value;
    return { stored: [o.size.diameter, o.size.screw], shown: [field('size.diameter'), field('size.screw')] };
  }, thread);
  // [norm, diameter, pitch]; "Eigene Maße" keeps what the fields hold.
  for (const [norm, d, p] of [['M10', 10, 1.5], ['M3', 3, 0.5], ['Eigene Maße', 3, 0.5]]) {
    await it.locator('select[data-key="size.standard"]').selectOption({ label: norm });
    assert.deepEqual(await read(), { stored: [d, p], shown: [String(d), String(p)] }, norm);
  }
  assert.deepEqual(env.errors, []);
  await page.close();
});
