'use strict';
// The main menu and the add menu: add, new, open, include, save, import,
// export and renaming through the brand.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');
const { STL, design } = require('../helpers/files');
const { openStandinPage, menu } = require('../helpers/standin-page');

const SHOT_DIR = path.resolve(__dirname, '../../../build');
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

const open = () => openStandinPage(env);
const doc = (page) => page.evaluate(() => VEXA3D.tabs.tab1.file);
async function choose(page, click, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), click()]);
  await chooser.setFiles(file);
}
async function dropdownEntry(page, key, label) {
  await menu(page, key);
  return page.locator('#wydropdown .dropdown-entry', { hasText: new RegExp('^' + label + '$') });
}
const lumo = (name, value) => ({ name, mimeType: 'application/json', buffer: Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)) });

test('the add menu lists the categories and adds an object on top, active and built', async () => {
  const page = await open();
  await page.locator('#menubar .add-btn').click();
  const cats = page.locator('#addmenu .addmenu-cat');
  assert.deepEqual(await cats.allTextContents(), ['3D Basis', 'Ändern', 'CNC', 'Gravieren', 'Einfügen', 'Fertigung']);
  assert.equal(await page.locator('#addmenu .addmenu-cat.active').getAttribute('data-category'), '3d-basis');
  assert.deepEqual(await page.locator('#addmenu .addmenu-submenu:visible .addmenu-label').allTextContents(),
    ['Würfel', 'Zylinder', 'Ball', 'Dreieck', 'Kegel', 'Donut']);
  await page.locator('#addmenu .addmenu-cat[data-category="makers"]').hover();
  const makers = page.locator('#addmenu .addmenu-submenu[data-category="makers"] .addmenu-entry');
  assert.equal(await makers.count(), 7, 'three slicer variants, three printers, the factory');
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  await makers.nth(1).click();
  assert.equal(await page.locator('#addmenu').isVisible(), false);
  const d = await doc(page);
  const added = d.objects[d.objects.length - 1];
  assert.deepEqual([added.type, added.name, 'variant' in added, 'menuLabel' in added, d.objects.length], ['slicer', added.name, false, false, 29]);
  assert.match(added.name, / 29$/);
  const top = page.locator('#elementList > .item').first();
  assert.deepEqual([await top.getAttribute('data-vid'), await top.getAttribute('class')], [added.vid, 'item active']);
  assert.deepEqual(await page.evaluate(() => VEXA3D.async.requests.map((r) => r.vid + '@' + r.resolution)), [added.vid + '@32']);
  // Escape closes the menu again.
  await page.locator('#menubar .add-btn').click();
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#addmenu').isVisible(), false);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('save downloads the whole design; open replaces it, and refuses what is no design', async () => {
  const page = await open();
  await page.evaluate(() => { VEXA3D.tabs.tab1.file.name = ''; });
  const [saved] = await Promise.all([page.waitForEvent('download'), menu(page, 'save')]);
  assert.equal(saved.suggestedFilename(), 'lumo3d.lumo');
  const text = fs.readFileSync(await saved.path(), 'utf8');
  assert.equal(text, JSON.stringify(await doc(page), null, 2));
  const before = await doc(page);
  for (const bad of [lumo('kaputt.lumo', '{"objects": ['), lumo('leer.json', '{}'), lumo('null.lumo', 'null')]) {
    await choose(page, () => menu(page, 'open'), bad);
  }
  for (let i = 0; i < 100 && page.alerts.length < 3; i++) await page.waitForTimeout(20);
  assert.equal(page.alerts.length, 3);
  assert.match(page.alerts[0], /^Fehler beim Öffnen der Datei: /);
  assert.deepEqual(page.alerts.slice(1), ['Fehler beim Öffnen der Datei: „leer.json“ ist keine gültige LUMO-Datei (keine Objektliste).',
    'Fehler beim Öffnen der Datei: „null.lumo“ ist keine gültige LUMO-Datei (keine Objektliste).']);
  assert.deepEqual(await doc(page), before);
  const opened = design('Geöffnet');
  opened.objects[1].name = '<b>Klotz</b>';
  await choose(page, () => menu(page, 'open'), lumo('g.lumo', opened));
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.name === 'Geöffnet');
  assert.equal(await page.locator('#appBrand').textContent(), 'Geöffnet');
  assert.equal(await page.locator('#appBrand').getAttribute('data-vid'), 'vidInner');
  assert.deepEqual(await page.locator('#elementList .item-name').allTextContents(), ['<b>Klotz</b>', 'Breite']);
  assert.equal(await page.locator('#mainmenu').isVisible(), false);
  // Saving while a nested design is edited saves the outer design.
  await page.evaluate((inner) => {
    const d = VEXA3D.tabs.tab1.file;
    d.attachments.push({ vid: 'vidN', filetype: 'vexa', filename: 'n.lumo', content: inner });
    VEXA3D.docnav.enter(document.getElementById('appBrand'), 'vidN');
  }, design('Innen'));
  const [outer] = await Promise.all([page.waitForEvent('download'), menu(page, 'save')]);
  assert.equal(outer.suggestedFilename(), 'Geöffnet.lumo');
  assert.equal(JSON.parse(fs.readFileSync(await outer.path(), 'utf8')).attachments[0].content.name, 'Innen');
  assert.deepEqual(env.errors.filter((e) => !e.startsWith('console: Failed to open file:')), []);
  env.errors.length = 0;
  await page.close();
});

test('open says in German where a file of text stops being a design, and reads a design saved with a byte-order mark', async () => {
  const page = await open();
  const before = await doc(page);
  await choose(page, () => menu(page, 'open'), lumo('Brief.lumo', 'Das ist mein Brief an Oma.\n'));
  await choose(page, () => menu(page, 'open'), lumo('halb.lumo', '{\n  "objects": [\n    {"vid": "a",}\n  ]\n}'));
  for (let i = 0; i < 100 && page.alerts.length < 2; i++) await page.waitForTimeout(20);
  assert.deepEqual(page.alerts, [
    'Fehler beim Öffnen der Datei: „Brief.lumo“ ist keine LUMO-Datei: ab Zeile 1, Spalte 1 ist der Text kein Entwurf.',
    'Fehler beim Öffnen der Datei: „halb.lumo“ ist keine LUMO-Datei: ab Zeile 3, Spalte 17 ist der Text kein Entwurf.'
  ]);
  assert.deepEqual(await doc(page), before, 'the open design stays');
  const withMark = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(JSON.stringify(design('Mit Marke')))]);
  await choose(page, () => menu(page, 'open'), { name: 'windows.lumo', mimeType: 'application/json', buffer: withMark });
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.name === 'Mit Marke');
  assert.deepEqual(await page.locator('#elementList .item-name').allTextContents(), ['Klotz', 'Breite']);
  assert.equal(page.alerts.length, 2);
  assert.deepEqual(env.errors.filter((e) => !e.startsWith('console: Failed to open file:')), []);
  env.errors.length = 0;
  await page.close();
});

// What covers the screen: the 2D editor or the 3D view, and whether the view draws.
const screenState = (page) => page.evaluate(() => ({
  editor: VEXA3D.editor2d.isOpen(),
  canvas: getComputedStyle(document.getElementById('editor2d-canvas')).display,
  view: getComputedStyle(document.getElementById('three-container')).display
}));
const SHOWS_3D = { editor: false, canvas: 'none', view: 'block' };

test('after open and new the 3D view shows the new design, also when a text had the 2D editor open', async () => {
  // The stand-in generator: the built-in one, busy with the start document, may leave
  // the editor's outlines unanswered for long on a loaded machine.
  const page = await open();
  const startText = (await page.evaluate(() => VEXA3D.tabs.tab1.file.objects.find((o) => o.type === 'text'))).vid;
  // A text of the design on screen is selected first: of the start design, then of the opened one.
  for (const [step, text] of [['open', startText], ['new', 'vidSchrift']]) {
    await page.locator(`#elementList .item[data-vid="${text}"] .item-name`).click();
    await page.waitForFunction(() => VEXA3D.editor2d.isOpen());
    if (step === 'open') {
      const opened = design('Geöffnet');
      opened.objects.push({ vid: 'vidSchrift', type: 'text', name: 'Schrift', visible: true, color: { color: '#ff0000ff' },
        move: { x: 0, y: 0, z: 0, rotate: 0 }, text: { content: 'Hi', fontSize: 10 } });
      await choose(page, () => menu(page, 'open'), lumo('g.lumo', opened));
      await page.waitForFunction(() => VEXA3D.tabs.tab1.file.name === 'Geöffnet');
    } else {
      await menu(page, 'new');
      await page.waitForFunction(() => VEXA3D.tabs.tab1.file.objects.length === 0);
    }
    assert.deepEqual(await screenState(page), SHOWS_3D, step);
    // The view draws again: a frame renders after the change.
    await page.evaluate(() => {
      const r = VEXA3D.threem.getRenderer();
      const draw = r.render;
      window.__frames = 0;
      r.render = function (...a) { window.__frames++; return draw.apply(this, a); };
    });
    await page.waitForFunction(() => window.__frames > 0, null, { timeout: 30000 });
  }
  assert.deepEqual(page.alerts, []);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('an opened design whose first mesh comes after 2 s is fitted once it has come', async () => {
  const page = await env.open('#autorotate=0&theme=light');
  // Every mesh reaches the view 2 s late, as from a slow engine.
  await page.evaluate(() => {
    const view = VEXA3D.threem;
    const add = view.addCSGObject;
    view.addCSGObject = function (...args) { setTimeout(() => add.apply(view, args), 2000); };
  });
  const far = design('Weit');
  far.objects[1].move = { x: 400, y: 300, z: 0 };
  far.objects[1].size = { x: 20, y: 20, z: 20 };
  await choose(page, () => menu(page, 'open'), lumo('weit.lumo', far));
  await page.waitForFunction(() => VEXA3D.threem.getObject('vidKlotz'), null, { timeout: 20000 });
  // The flight takes 1.5 s after the quiet time: the view then looks at the cube.
  await page.waitForFunction(() => {
    const mesh = VEXA3D.threem.getObject('vidKlotz');
    const center = new THREE.Box3().setFromObject(mesh).getCenter(new THREE.Vector3());
    return VEXA3D.threem.getControls().target.distanceTo(center) < 0.5;
  }, null, { timeout: 20000 });
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('include renumbers a copy of the open design; import as LUMO embeds it instead', async () => {
  const page = await open();
  const first = await doc(page);
  await choose(page, async () => (await dropdownEntry(page, 'import', 'LUMO inkludieren')).click(), lumo('kopie.lumo', first));
  await page.waitForFunction((n) => VEXA3D.tabs.tab1.file.objects.length === 2 * n, first.objects.length);
  const d = await doc(page);
  const vids = d.objects.map((o) => o.vid);
  assert.equal(new Set(vids).size, vids.length, 'every vid once');
  const copies = d.objects.slice(first.objects.length);
  const copyVids = new Set(copies.map((o) => o.vid));
  for (const o of copies) {
    for (const ref of o.baseObjects || []) assert.ok(copyVids.has(ref), o.name + ' refers to a copy');
  }
  assert.equal(d.attachments.length, 2 * first.attachments.length);
  assert.deepEqual([d.name, d.vid], [first.name, first.vid]);
  assert.equal(await page.locator('#elementList > .item').count(), d.objects.length);

  await choose(page, async () => (await dropdownEntry(page, 'import', 'LUMO')).click(), lumo('haus.lumo', design('Haus')));
  await page.waitForFunction((n) => VEXA3D.tabs.tab1.file.objects.length === n + 1, d.objects.length);
  const e = await doc(page);
  const inc = e.objects[e.objects.length - 1];
  assert.deepEqual([inc.type, inc.attachmentVid], ['includepart', e.attachments[e.attachments.length - 1].vid]);
  assert.equal(await page.locator('#elementList > .item.active').getAttribute('data-vid'), inc.vid);

  await choose(page, async () => (await dropdownEntry(page, 'import', 'STL')).click(), { name: 'teil.stl', mimeType: 'model/stl', buffer: Buffer.from(STL) });
  await page.waitForFunction((n) => VEXA3D.tabs.tab1.file.objects.length === n + 2, d.objects.length);
  assert.equal((await doc(page)).objects.pop().type, 'polygons');
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('new starts an empty design; the brand renames it; the export menu offers the whole design', async () => {
  const page = await open();
  await menu(page, 'new');
  let d = await doc(page);
  assert.deepEqual([d.name, d.objects, d.attachments], ['Neues Projekt', [], []]);
  assert.match(d.vid, /^vid\d+_[0-9a-z]+$/);
  assert.deepEqual([await page.locator('#appBrand').textContent(), await page.locator('#appBrand').getAttribute('data-vid')], ['Neues Projekt', d.vid]);
  assert.deepEqual(await page.locator('#attachments-list > *').allTextContents(), ['.']);
  assert.equal(await page.locator('#elementList > .item').count(), 0);
  await menu(page, 'rename');
  await page.keyboard.press('End');
  await page.keyboard.type(' <i>2</i>');
  await page.keyboard.press('Enter');
  d = await doc(page);
  assert.equal(d.name, 'Neues Projekt <i>2</i>');
  assert.equal(await page.locator('#appBrand i').count(), 0);
  assert.equal(await page.locator('#appBrand').getAttribute('contenteditable'), null);
  const entries = await dropdownEntry(page, 'export', 'HTML');
  // The QR add-on adds its entry: the empty design fits in a code.
  assert.deepEqual(await page.locator('#wydropdown .dropdown-entry').allTextContents(), ['STL', '3MF', 'HTML', 'QR-Code']);
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SHOT_DIR, 'page-export-menu.png') });
  const [copy] = await Promise.all([page.waitForEvent('download'), entries.click()]);
  // The browser replaces the characters a file name may not hold.
  assert.match(copy.suggestedFilename(), /^Neues Projekt .+\.html$/);
  await menu(page, 'export');
  await page.evaluate(() => { VEXA3D.async.requests.length = 0; });
  await page.locator('#wydropdown .dropdown-entry', { hasText: '3MF' }).click();
  assert.deepEqual(await page.evaluate(() => VEXA3D.async.requests), [{ vid: '_all_', aim: '3mf', resolution: 64 }]);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('the main menu closes on Escape, a click outside, a chosen language or export, and its button', async () => {
  const page = await open();
  const btn = page.locator('#menubar .menu-btn');
  const shown = () => page.locator('#mainmenu').isVisible();
  const ways = [
    ['Escape', () => page.keyboard.press('Escape')],
    ['a click outside, in the view', () => page.mouse.click(300, 120)],
    ['the button again', () => btn.click()],
    ['a language', async () => {
      await page.locator('#langswitch-item').click();
      assert.equal(await shown(), true, 'the language list opens beside the menu');
      await page.locator('#wydropdown .dropdown-entry', { hasText: 'English' }).click();
    }],
    ['an export', async () => {
      await page.locator('#mainmenu .menu-entry[data-menu="export"]').click();
      await Promise.all([page.waitForEvent('download'), page.locator('#wydropdown .dropdown-entry', { hasText: 'HTML' }).click()]);
    }]
  ];
  for (const [how, close] of ways) {
    await btn.click();
    assert.equal(await shown(), true, 'open before ' + how);
    await close();
    // The menu closes on the page's next turn; a busy page may take a while.
    await page.locator('#mainmenu').waitFor({ state: 'hidden', timeout: 5000 }).catch(() => {});
    assert.equal(await shown(), false, 'closed by ' + how);
    assert.equal(await page.locator('#wydropdown').isVisible(), false, 'no list left open by ' + how);
  }
  // Opened once more, the menu holds the English texts.
  await btn.click();
  assert.equal(await page.locator('#mainmenu .menu-entry[data-menu="open"] .menu-label').textContent(), 'Open');
  assert.deepEqual(env.errors, []);
  await page.evaluate(() => localStorage.removeItem('vexa3d.language'));
  await page.close();
});

test('without an engine the page writes the 3MF of the whole design itself', async () => {
  const JSZip = require('jszip');
  const page = await env.open('#autorotate=0&theme=light');
  await page.evaluate(() => {
    VEXA3D.menu.showDocument(VEXA3D.currentCtx, {
      vid: 'vid3mf', name: 'Würfel & "Co"', visible: true, lastmodify: 1, attachments: [],
      objects: [{ vid: 'c1', type: 'cube', name: 'c', visible: true, color: { color: '#ff0000ff' }, move: { x: 0, y: 0, z: 0 },
        rotate: { x: 0, y: 0, z: 0 }, size: { x: 10, y: 10, z: 10, offset: 0 } }]
    });
  });
  await menu(page, 'export');
  const [file] = await Promise.all([page.waitForEvent('download'),
    page.locator('#wydropdown .dropdown-entry', { hasText: '3MF' }).click()]);
  assert.match(file.suggestedFilename(), /^Würfel & .Co.\.3mf$/);
  const zip = await JSZip.loadAsync(fs.readFileSync(await file.path()));
  assert.deepEqual(Object.keys(zip.files), ['[Content_Types].xml', '_rels/.rels', '3D/3dmodel.model']);
  const model = await zip.file('3D/3dmodel.model').async('string');
  // Its triangles carry the colour, so the object names it as its default too.
  assert.match(model, /<object id="2" name="Würfel &amp; &quot;Co&quot;" type="model" pid="1" pindex="0">/);
  assert.match(model, /<m:color color="#ff0000ff"\/>/);
  assert.equal((model.match(/<triangle /g) || []).length, 12);
  assert.deepEqual(env.errors, []);
  await page.close();
});
