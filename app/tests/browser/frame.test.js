'use strict';
// The page frame as a user meets it: menus, themes, the options menu and
// the view settings it keeps in the fragment, the colour setter, loading a
// design or a locale from an address, and the generic dropdown.
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../helpers/browser');

let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

async function withDialogs(page) {
  const seen = [];
  page.on('dialog', (d) => { seen.push(d.message()); d.dismiss().catch(() => {}); });
  return seen;
}

const hashOf = (page) => page.evaluate(() => Object.fromEntries(new URLSearchParams(location.hash.slice(1))));

test('the main menu and the options menu hold their entries in order, with their texts', async () => {
  const page = await env.open('#autorotate=0');
  await page.waitForSelector('#langswitch-item', { state: 'attached' });
  const r = await page.evaluate(() => ({
    main: [...document.querySelectorAll('#mainmenu ul > li')].map((li) => [li.getAttribute('data-menu') || li.id, li.querySelector('.menu-label, .langswitch-label').textContent]),
    icons: [...document.querySelectorAll('#mainmenu .menu-entry .menu-icon')].map((i) => i.querySelector('svg') ? 'svg' : i.textContent),
    rows: [...document.querySelectorAll('#opt-dropdown > .opt-row')].map((r) => r.id),
    hiddenRows: [...document.querySelectorAll('#opt-dropdown > .opt-row')].filter((r) => r.style.display === 'none').map((r) => r.id),
    speed: document.getElementById('opt-camera-rotate-speed').value,
    speeds: [...document.querySelectorAll('#opt-camera-rotate-speed option')].map((o) => o.value),
    modes: [...document.querySelectorAll('#opt-render-mode option')].map((o) => o.value + '=' + o.textContent),
    rotate: document.getElementById('opt-camera-rotate-btn').textContent,
    links: document.querySelectorAll('.panel-links').length,
    viewport: document.querySelector('meta[name=viewport]').content,
    translate: document.body.getAttribute('translate')
  }));
  assert.deepEqual(r.main, [['preview', 'Vorschau'], ['rename', 'Umbenennen'], ['new', 'Neu'], ['open', 'Öffnen'],
    ['import', 'Import ▶'], ['save', 'Speichern'], ['export', 'Export ▶'], ['langswitch-item', 'Sprache ▶']]);
  assert.deepEqual(r.icons, ['svg', '✎', 'svg', 'svg', 'svg', 'svg', 'svg']);
  assert.deepEqual(r.rows, ['opt-reset-row', 'opt-url-row', 'opt-locale-url-row', 'opt-pagecolorsetter-row', 'opt-light-rotation-row',
    'opt-object-order-row', 'opt-autocenter-row', 'opt-render-mode-row', 'opt-camera-rotate-speed-row', 'opt-camera-rotate-row',
    'opt-theme-row', 'opt-grid-row', 'opt-fullscreen-row']);
  assert.deepEqual(r.hiddenRows, ['opt-light-rotation-row', 'opt-object-order-row']);
  assert.equal(r.speed, '6');
  assert.deepEqual(r.speeds, ['3', '6', '10']);
  assert.deepEqual(r.modes, ['matcapauto=MatCap Auto', 'matcap=MatCap', 'matcaplight=MatCap Light', 'standard=Einfach', 'wireframe=Drahtgitter']);
  assert.equal(r.rotate, 'Start');
  assert.equal(r.links, 0, 'the panel link is hidden by its add-on');
  assert.match(r.viewport, /maximum-scale=1/);
  assert.match(r.viewport, /user-scalable=no/);
  assert.equal(r.translate, 'no');

  // The options menu opens above its button and closes on Escape.
  await page.click('#bottombar .settings-btn');
  const placed = await page.evaluate(() => {
    const m = document.getElementById('opt-dropdown').getBoundingClientRect();
    const b = document.querySelector('#bottombar .settings-btn').getBoundingClientRect();
    return { shown: getComputedStyle(document.getElementById('opt-dropdown')).display !== 'none', above: m.bottom <= b.top, width: m.width };
  });
  assert.deepEqual([placed.shown, placed.above, placed.width >= 260], [true, true, true]);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('opt-dropdown')).display), 'none');
  await page.close();
});

test('the theme button walks light, gray and dark; the fragment follows and a wrong theme is ignored', async () => {
  const page = await env.open('#theme=gray&grid=0');
  const seen = [];
  const look = () => page.evaluate(() => ({
    body: document.body.className, view: VEXA3D.threem.getTheme(), next: document.getElementById('opt-theme-btn').textContent,
    hash: new URLSearchParams(location.hash.slice(1)).get('theme')
  }));
  seen.push(await look());
  for (let i = 0; i < 3; i++) {
    await page.click('#theme-toggle-btn');
    seen.push(await look());
  }
  assert.deepEqual(seen, [
    { body: 'gray-mode', view: 'gray', next: 'Dunkel', hash: 'gray' },
    { body: 'dark-mode', view: 'dark', next: 'Hell', hash: 'dark' },
    { body: '', view: 'light', next: 'Grau', hash: 'light' },
    { body: 'gray-mode', view: 'gray', next: 'Dunkel', hash: 'gray' }
  ]);
  assert.equal((await hashOf(page)).grid, '0', 'other keys stay');
  const blue = await env.open('#theme=blue');
  assert.equal(await blue.evaluate(() => VEXA3D.ui.getTheme() === VEXA3D.ui.getDefaultTheme()), true);
  await blue.close();
  await page.close();
});

test('settings from the fragment are applied at start, and Reset empties the fragment', async () => {
  const page = await env.open('#theme=dark&pagecolorsetter=1&autocenterActive=0&order=oldest&rendermode=wireframe&rotationspeed=3&grid=0');
  const r = await page.evaluate(() => ({
    panel: document.getElementById('pagecolorsetter').style.display,
    pcsBtn: document.getElementById('opt-pagecolorsetter-btn').textContent,
    center: [VEXA3D.ui.autoCenterActive, document.getElementById('opt-autocenter-btn').textContent],
    order: [VEXA3D.ui.objectOrder, document.getElementById('opt-object-order').value],
    mode: [VEXA3D.threem.getRenderMode(), document.getElementById('opt-render-mode').value],
    speed: document.getElementById('opt-camera-rotate-speed').value,
    grid: VEXA3D.threem.isGridVisible(),
    rows: document.querySelectorAll('#pagecolorsetter-list .pcs-row').length
  }));
  assert.deepEqual(r, { panel: '', pcsBtn: 'An', center: [false, 'Aus'], order: ['oldest', 'oldest'], mode: ['wireframe', 'wireframe'],
    speed: '3', grid: false, rows: 10 });

  await page.click('#bottombar .settings-btn');
  await page.selectOption('#opt-render-mode', 'standard');
  assert.equal((await hashOf(page)).rendermode, 'standard');
  await page.click('#opt-reset-btn');
  const after = await page.evaluate(() => ({
    hash: location.hash, mode: VEXA3D.threem.getRenderMode(), turning: VEXA3D.threem.isCameraAutoRotating(),
    rotate: document.getElementById('opt-camera-rotate-btn').textContent, grid: VEXA3D.threem.isGridVisible(),
    panel: document.getElementById('pagecolorsetter').style.display, pcsBtn: document.getElementById('opt-pagecolorsetter-btn').textContent,
    theme: VEXA3D.ui.getTheme() === VEXA3D.ui.getDefaultTheme(), fields: ['opt-render-mode', 'opt-camera-rotate-speed'].map((id) => document.getElementById(id).value),
    center: VEXA3D.ui.autoCenterActive
  }));
  assert.deepEqual(after, { hash: '', mode: 'matcapauto', turning: false, rotate: 'Start', grid: true, panel: 'none', pcsBtn: 'Aus',
    theme: true, fields: ['matcapauto', '6'], center: false });

  // The reset row is hidden while the preview is shown.
  const hidden = await page.evaluate(() => {
    VEXA3D.panel.preview.isActive = true;
    VEXA3D.ui.updateResetRowVisibility();
    const h = document.getElementById('opt-reset-row').style.display;
    VEXA3D.panel.preview.isActive = false;
    VEXA3D.ui.updateResetRowVisibility();
    return [h, document.getElementById('opt-reset-row').style.display];
  });
  assert.deepEqual(hidden, ['none', '']);
  await page.close();
});

test('the colour setter writes all ten colours and keeps the other keys; only hex colours are taken', async () => {
  const page = await env.open('#theme=light&grid=0&icon-bg=%23ff0000&ui-accent=url(https%3A%2F%2Fexample.org%2Fa.png)');
  const start = await page.evaluate(() => ({
    iconBg: document.documentElement.style.getPropertyValue('--icon-bg'),
    accent: document.documentElement.style.getPropertyValue('--ui-accent')
  }));
  assert.deepEqual(start, { iconBg: '#ff0000', accent: '' });
  await page.click('#bottombar .settings-btn');
  await page.click('#opt-pagecolorsetter-btn');
  assert.equal((await hashOf(page)).pagecolorsetter, '1');
  // The colour widget reports its value by a click on its hex field.
  await page.locator('#pagecolorsetter-list [data-key="--ui-border"]').evaluate((f) => {
    f.value = '#123456';
    f.click();
  });
  const h = await hashOf(page);
  assert.equal(h.theme, 'light');
  assert.equal(h.grid, '0');
  assert.equal(h['ui-border'], '#123456');
  assert.equal(h['icon-bg'], '#ff0000');
  for (const k of ['ui-bg-left', 'ui-bg-right', 'ui-border', 'ui-accent', 'text-color', 'bg-body', 'element-bg', 'input-bg', 'icon-bg', 'icon-bg-sub']) {
    assert.ok(h[k], k);
  }
  assert.equal(h['ui-accent'], '#0071e3');
  // Dragging a slider of the widget writes its colour straight through.
  const written = await page.locator('#pagecolorsetter-list .colorinput:has([data-key="--text-color"])').evaluate((w) => {
    const light = w.querySelector('.ci-light');
    light.value = '40';
    light.dispatchEvent(new Event('input', { bubbles: true }));
    return w.querySelector('[data-key="--text-color"]').value;
  });
  assert.notEqual(written, '#1d1d1f');
  assert.equal((await hashOf(page))['text-color'], written);
  await page.close();
});

test('a design or a locale from an address: other origins, non-designs and failures alert and change nothing', async () => {
  const page = await env.open('#autorotate=0');
  const dialogs = await withDialogs(page);
  const doc = { vid: 'vidfromurl', name: '<img src=x onerror="window.__pwned=1">Plan', visible: true, lastmodify: 1, attachments: [],
    objects: [{ vid: 'vidcube', type: 'cube', name: 'Würfel', visible: true, move: { x: 0, y: 0, z: 0 }, size: { x: 10, y: 10, z: 10 } }] };
  await page.route('**/designs/*', (route) => {
    const name = route.request().url().split('/').pop();
    if (name === 'good.lumo') return route.fulfill({ body: JSON.stringify(doc), contentType: 'application/json' });
    if (name === 'empty.lumo') return route.fulfill({ body: '{}', contentType: 'application/json' });
    if (name === 'de.json') return route.fulfill({ body: JSON.stringify({ mainMenu: { new: 'Frisch' } }), contentType: 'application/json' });
    return route.fulfill({ status: 404, body: 'no' });
  });
  const vidBefore = await page.evaluate(() => VEXA3D.tabs.tab1.file.vid);
  const results = await page.evaluate(async () => [
    await VEXA3D.ui.loadVexaFromUrl('https://example.org/designs/good.lumo'),
    await VEXA3D.ui.loadVexaFromUrl('designs/empty.lumo'),
    await VEXA3D.ui.loadVexaFromUrl('designs/missing.lumo'),
    await VEXA3D.ui.loadVexaFromUrl('   '),
    VEXA3D.tabs.tab1.file.vid
  ]);
  assert.deepEqual(results, [false, false, false, false, vidBefore]);
  assert.deepEqual(dialogs, [
    'URL nicht erlaubt (nur eigene Domain / lokale Dateien): https://example.org/designs/good.lumo',
    'Fehler beim Laden: keine gültige LUMO-Datei (keine Objektliste)',
    'Fehler beim Laden: HTTP 404'
  ]);

  // Typed into the options menu and confirmed with Enter.
  await page.click('#bottombar .settings-btn');
  await page.fill('#opt-load-url', 'designs/good.lumo');
  await page.press('#opt-load-url', 'Enter');
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.vid === 'vidfromurl');
  const r = await page.evaluate(() => ({
    brand: document.getElementById('appBrand').textContent, brandVid: document.getElementById('appBrand').getAttribute('data-vid'),
    items: [...document.querySelectorAll('#elementList .item')].map((i) => i.getAttribute('data-vid')),
    url: new URLSearchParams(location.hash.slice(1)).get('url'), pwned: window.__pwned
  }));
  assert.deepEqual(r, { brand: doc.name, brandVid: 'vidfromurl', items: ['vidcube'], url: 'designs/good.lumo', pwned: undefined });

  const loc = await page.evaluate(async () => [await VEXA3D.ui.loadLocaleFromUrl('designs/de.json'),
    document.querySelector('#mainmenu .menu-entry[data-menu="new"]').textContent,
    document.querySelector('#mainmenu .menu-entry[data-menu="open"]').textContent,
    new URLSearchParams(location.hash.slice(1)).get('locale')]);
  assert.deepEqual(loc, [true, 'Frisch', 'Öffnen', 'designs/de.json']);
  await page.evaluate(() => VEXA3D.ui.loadLocaleFromUrl('designs/nothing.json'));
  assert.equal(dialogs[dialogs.length - 1], 'Fehler beim Laden der Locale: HTTP 404');
  await page.close();
});

test('the generic dropdown shows rows of entries as text, runs the chosen one and closes', async () => {
  const page = await env.open('#autorotate=0');
  const r = await page.evaluate(async () => {
    const chosen = [];
    const anchor = document.getElementById('appBrand');
    const tick = () => new Promise((res) => setTimeout(res, 0));
    VEXA3D.ui.dropdown(anchor, [[{ key: '<b>fett</b>', value: () => chosen.push('a') }, { text: 'B', action: () => chosen.push('b') }], ['Text']]);
    await tick();
    const menu = document.getElementById('wydropdown');
    const lists = [...menu.querySelectorAll('ul')].map((u) => [...u.children].map((li) => li.textContent));
    const bold = menu.querySelectorAll('b').length;
    menu.querySelectorAll('li')[1].click();
    const closed = getComputedStyle(menu).display;
    VEXA3D.ui.dropdown(anchor, ['x']);
    await tick();
    VEXA3D.ui.dropdown(anchor, ['x']);
    return { lists, bold, chosen, closed, again: getComputedStyle(menu).display };
  });
  assert.deepEqual(r, { lists: [['<b>fett</b>', 'B'], ['Text']], bold: 0, chosen: ['b'], closed: 'none', again: 'none' });
  await page.close();
});

test('Rename makes the title editable as plain text and ends with Enter', async () => {
  const page = await env.open('#autorotate=0');
  await page.click('#menubar .menu-btn');
  await page.click('#mainmenu .menu-entry[data-menu="rename"]');
  const editing = await page.evaluate(() => [document.getElementById('appBrand').isContentEditable, document.getElementById('mainmenu').style.display]);
  assert.deepEqual(editing, [true, 'none']);
  await page.keyboard.type(' 2');
  await page.keyboard.press('Enter');
  const r = await page.evaluate(() => [document.getElementById('appBrand').isContentEditable, document.getElementById('appBrand').textContent]);
  assert.equal(r[0], false);
  assert.match(r[1], / 2$/);
  await page.close();
});

test('the full-screen button enters and leaves full screen and the view keeps its container size', async () => {
  const page = await env.open('#autorotate=0');
  await page.click('#bottombar .settings-btn');
  await page.click('#opt-fullscreen-btn');
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
  await page.click('#opt-fullscreen-btn');
  await page.waitForFunction(() => document.fullscreenElement === null);
  // The view takes its container's size again after the change.
  await page.waitForFunction(() => {
    const c = document.getElementById('three-container');
    const canvas = VEXA3D.threem.getRenderer().domElement;
    return Math.abs(canvas.clientWidth - c.clientWidth) < 2 && Math.abs(canvas.clientHeight - c.clientHeight) < 2;
  });
  await page.close();
});
