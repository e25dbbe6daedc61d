'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../helpers/browser');
const { startDocument } = require('../../tools/start-document');

let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

// Markup in every text a document carries; none of it may run or render.
const HOSTILE = {
  vid: 'vidHOSTILE', lastmodify: 1, fileformat: 'vexa3d', name: '</script><img src=x onerror="window.__pwned=1">',
  visible: true,
  objects: [
    { vid: 'h1', type: 'cube', name: '<img src=x onerror="window.__pwned=2">', color: { color: '#ff0000ff' }, size: { x: 10, y: 10, z: 10, offset: 0 } },
    { vid: 'h2', type: 'text', name: '<!-- <script>window.__pwned=3</script>', text: { content: '</SCRIPT><script>window.__pwned=4</script>' } }
  ],
  attachments: [{ vid: 'a1', filetype: 'image/svg+xml', filename: '<svg onload="window.__pwned=5">.svg', content: '' }]
};

async function withDialogs(page) {
  const seen = [];
  page.on('dialog', (d) => { seen.push(d.message()); d.dismiss().catch(() => {}); });
  return seen;
}

test('the page boots in German with its add-ons and the start document of 28 objects', async () => {
  const page = await env.open();
  await page.waitForSelector('#langswitch-item', { state: 'attached' });
  const r = await page.evaluate(() => ({
    addons: Object.fromEntries(Object.entries(VEXA3Daddons).map(([k, v]) => [k, [v.status, v.version]])),
    active: VEXA3Daddons.LANG_switch.activeTag,
    names: VEXA3D.tabs.tab1.file.objects.length,
    attachments: VEXA3D.tabs.tab1.file.attachments.map((a) => a.filetype),
    newLabel: VEXA3D.locale.data.mainMenu.new,
    profile: VEXA3D.locale.data.profile,
    entry: document.querySelector('#langswitch-item').textContent,
    addMenu: VEXA3D.template.getAddMenuItems().slice(0, 3).map((i) => i.menuLabel),
    items: document.querySelectorAll('#elementList .item').length
  }));
  assert.deepEqual(r.addons.LANG_switch, ['ready', '0.4.0']);
  assert.equal(r.active, 'de-de');
  assert.equal(r.names, 28);
  assert.deepEqual(r.attachments, ['image/svg+xml']);
  assert.deepEqual([r.newLabel, r.profile, r.entry], ['Neu', 'brivo', 'Sprache ▶']);
  assert.deepEqual(r.addMenu, ['Würfel', 'Zylinder', 'Ball']);
  assert.equal(r.items, startDocument().objects.length);
  // Without the shell the engine add-on fails to load, as it must, and says so.
  assert.deepEqual(r.addons.CSG_manivexainapp, ['failed', '0.1.5']);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('a start address of another origin is refused and the inline document opens', async () => {
  const page = await env.context.newPage();
  const dialogs = await withDialogs(page);
  await page.goto(env.url + '#url=' + encodeURIComponent('https://example.org/x.lumo') + '&theme=dark');
  await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1);
  const r = await page.evaluate(() => ({ hash: location.hash, vid: VEXA3D.tabs.tab1.file.vid, inline: VEXA3DtemplateJson.vid }));
  assert.deepEqual(dialogs, ['URL nicht erlaubt (nur eigene Domain / lokale Dateien): https://example.org/x.lumo\nFallback auf Template.']);
  assert.equal(r.hash, '#theme=dark');
  assert.equal(r.vid, r.inline);
  await page.close();
});

// The language list shows in the page's generic dropdown, or in a list of
// its own when the page has none.

test('choosing a language in its menu relabels the page and is kept for the next load', async () => {
  const page = await env.open();
  await page.waitForSelector('#langswitch-item', { state: 'attached' });
  await page.click('#menubar .menu-btn');
  await page.click('#langswitch-item');
  const entries = await page.$$eval('#wydropdown .dropdown-entry', (li) => li.map((e) => e.textContent));
  assert.equal(entries.length, 30);
  assert.equal(entries[0], '✓ Default (Deutsch)');
  assert.equal(entries[2], '  English');
  assert.equal(entries[20], '  中文');
  await page.click('#wydropdown .dropdown-entry:nth-child(3)');
  await page.waitForFunction(() => VEXA3Daddons.LANG_switch.activeTag === 'en-en');
  const r = await page.evaluate(() => ({
    entry: document.querySelector('#langswitch-item').textContent,
    labels: VEXA3D.locale.data.mainMenu,
    add: VEXA3D.template.getAddMenuItems().map((i) => i.menuLabel).slice(0, 3),
    names: VEXA3D.tabs.tab1.file.objects.slice(0, 3).map((o) => o.name),
    stored: localStorage.getItem('vexa3d.language')
  }));
  assert.equal(r.entry, 'Language ▶');
  assert.deepEqual([r.labels.new, r.labels.open, r.labels.save], ['New', 'Open', 'Save']);
  assert.deepEqual(r.add, ['Cube', 'Cylinder', 'Ball']);
  assert.deepEqual(r.names, startDocument().objects.slice(0, 3).map((o) => o.name), 'document names stay');
  assert.equal(r.stored, 'en-en');
  await page.reload();
  await page.waitForFunction(() => window.VEXA3Daddons && VEXA3Daddons.LANG_switch.activeTag === 'en-en');
  await page.waitForSelector('#langswitch-item', { state: 'attached' });
  await page.click('#menubar .menu-btn');
  await page.click('#langswitch-item');
  const again = await page.$$eval('#wydropdown .dropdown-entry', (li) => li.map((e) => e.textContent));
  assert.deepEqual([again[0], again[2]], ['  Default (Deutsch)', '✓ English']);
  await page.click('#wydropdown .dropdown-entry:nth-child(1)');
  await page.waitForFunction(() => VEXA3Daddons.LANG_switch.activeTag === 'de-de' && !localStorage.getItem('vexa3d.language'));
  assert.equal(await page.textContent('#langswitch-item'), 'Sprache ▶');
  await page.close();
});

test('every language file loads and switches the page', async () => {
  const page = await env.open();
  const r = await page.evaluate(async () => {
    const out = {};
    const tags = ['de-de', 'en-en', 'fr-fr', 'es-es', 'it-it', 'pt-pt', 'ca-ca', 'gl-gl', 'nl-nl', 'sv-sv', 'da-da', 'no-no',
      'is-is', 'fi-fi', 'el-el', 'ga-ga', 'cy-cy', 'eu-eu', 'lb-lb', 'zh-zh', 'hi-hi', 'ar-ar', 'bn-bn', 'ru-ru', 'ur-ur',
      'id-id', 'ja-ja', 'sw-sw', 'sk-sk'];
    for (const tag of tags) {
      const ok = await VEXA3Daddons.LANG_switch.select(tag);
      out[tag] = [ok, VEXA3DaddonsActive(), VEXA3D.locale.data.mainMenu.save];
    }
    function VEXA3DaddonsActive() { return VEXA3Daddons.LANG_switch.activeTag; }
    return out;
  });
  const saves = new Set();
  for (const [tag, [ok, active, save]] of Object.entries(r)) {
    assert.deepEqual([ok, active], [true, tag], tag);
    saves.add(save);
  }
  assert.ok(saves.size >= 25, 'the save labels are translated');
  await page.close();
});

test('a hostile document opens from the fragment and shows its texts literally', async () => {
  await env.context.route('**/hostile.lumo', (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify(HOSTILE) }));
  const page = await env.context.newPage();
  const dialogs = await withDialogs(page);
  await page.goto(env.url + '#url=hostile.lumo');
  await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1);
  await page.waitForTimeout(100);
  const r = await page.evaluate(() => ({
    pwned: window.__pwned,
    names: [...document.querySelectorAll('#elementList .item-name')].map((e) => e.textContent),
    brand: document.getElementById('appBrand').textContent,
    injected: document.querySelectorAll('#app img, #app script, #app svg[onload]').length
  }));
  assert.deepEqual(dialogs, []);
  assert.equal(r.pwned, undefined);
  // The list shows the newest object on top.
  assert.deepEqual(r.names, HOSTILE.objects.map((o) => o.name).reverse());
  assert.equal(r.brand, HOSTILE.name);
  assert.equal(r.injected, 0);
  await page.close();
});

test('the web copy of a hostile document opens in a page of its own without add-ons', async () => {
  const page = await env.open();
  const copy = await page.evaluate((doc) => VEXA3D.doc.buildWebCopy(VEXA3D_HTML_SOURCE, doc), HOSTILE);
  assert.match(copy, /^<!DOCTYPE html>\n<html/);
  const download = page.waitForEvent('download');
  await page.evaluate(() => { VEXA3D.tabs.tab1.file.name = ''; return VEXA3D.doc.exportHTML(); });
  assert.equal((await download).suggestedFilename(), 'vexa3d.html');

  await env.context.route('**/copy.html', (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: copy }));
  const opened = await env.context.newPage();
  const dialogs = await withDialogs(opened);
  await opened.goto(env.url.replace('index.html', 'copy.html'));
  await opened.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1);
  await opened.waitForTimeout(100);
  const r = await opened.evaluate(() => ({
    doc: VEXA3D.tabs.tab1.file,
    addons: Object.keys(window.VEXA3Daddons || {}),
    locale: VEXA3D.locale.data === VEXA3DlocaleJson,
    pwned: window.__pwned,
    names: [...document.querySelectorAll('#elementList .item-name')].map((e) => e.textContent),
    mode: document.compatMode
  }));
  assert.deepEqual(r.doc, HOSTILE);
  assert.deepEqual(r.addons, []);
  assert.equal(r.locale, true);
  assert.equal(r.pwned, undefined);
  // The list shows the newest object on top.
  assert.deepEqual(r.names, HOSTILE.objects.map((o) => o.name).reverse());
  assert.equal(r.mode, 'CSS1Compat');
  assert.deepEqual(dialogs, []);
  await opened.close();
  await page.close();
});

test('maker uploads: a page reply opens in a frame without scripts; a factory without address only asks for one', async () => {
  let posted = null;
  await env.context.route('**/uploadexternal.php', (route) => {
    posted = route.request();
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><p id="t">Danke</p><script>parent.__pwned = 1; document.title = "ran";</script>' });
  });
  const page = await env.open();
  const dialogs = await withDialogs(page);
  await page.evaluate((url) => VEXA3D.doc.makerExport.uploadToRemote(VEXA3D.tabs.tab1.file,
    { key: 'fdm', target: 'remote', remoteTarget: 'fdm', remoteUrl: url }), env.url.replace('index.html', 'uploadexternal.php'));
  const frame = await page.waitForSelector('.maker-reply iframe');
  assert.equal(await frame.getAttribute('sandbox'), '');
  const inner = await frame.contentFrame();
  await inner.waitForSelector('#t');
  assert.equal(await inner.textContent('#t'), 'Danke');
  assert.equal(await inner.evaluate(() => document.title).catch(() => 'blocked'), '');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(posted.method(), 'POST');
  assert.match(posted.headers()['content-type'], /^multipart\/form-data/);
  assert.deepEqual(dialogs, []);

  // The factory of the start document, reached from its item in the list.
  await page.evaluate(() => {
    const o = VEXA3D.tabs.tab1.file.objects.find((x) => x.type === 'factory');
    const item = document.querySelector('#elementList .item[data-vid="' + o.vid + '"]');
    const button = document.createElement('button');
    item.appendChild(button);
    return VEXA3D.doc.makerExport.dispatch('factory', button);
  });
  assert.deepEqual(dialogs, ['Bitte zuerst die URL im Parameter "sendfile.url" setzen.']);
  await page.close();
});

// A page in the build language, whatever language an earlier test stored.
async function openGerman(hash) {
  const page = await env.open(hash);
  if (await page.evaluate(() => localStorage.getItem('vexa3d.language'))) {
    await page.evaluate(() => localStorage.removeItem('vexa3d.language'));
    await page.reload();
    await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1 && VEXA3Daddons.LANG_switch.activeTag === 'de-de');
  }
  await page.waitForSelector('#langswitch-item', { state: 'attached' });
  page.errorsFrom = env.errors.length;
  return page;
}

// Errors of this page since it opened; workers of closed pages may still report their end.
const newErrors = (page) => env.errors.slice(page.errorsFrom).filter((e) => !/CSG Worker beendet/.test(e));

test('a language switch relabels the items built before it, their actions, tooltips and options', async () => {
  const gen = require('../../tools/locales/generate');
  const de = gen.localeFor('de-de', 'brivo');
  const en = gen.localeFor('en-en', 'brivo');
  const page = await openGerman('#autorotate=0');
  const d = startDocument();
  const turm = page.locator('#elementList .item[data-vid="' + d.objects.find((o) => o.type === 'extrudetwist').vid + '"]');
  await turm.locator('.item-head .item-name').click();
  await turm.locator('.icon-row .icon-btn[data-sub="X"]').click();
  const labels = () => turm.locator('.sub-params[data-sub="size"] .param-label').allTextContents();
  const actions = () => turm.locator('.actions-panel .action-btn').allTextContents();
  const frame = () => page.evaluate(() => ({
    menu: document.querySelector('#menubar .menu-btn').title,
    add: document.querySelector('#menubar .add-btn').title,
    attach: document.getElementById('attachments-count').title,
    options: document.querySelector('#bottombar .settings-btn').title,
    centre: document.querySelector('#opt-autocenter-row').textContent,
    theme: document.getElementById('opt-theme-btn').textContent
  }));
  assert.deepEqual((await labels()).filter((t) => t), ['Verdrehung', 'Schichten']);
  const actionKeys = ['actionDelete', 'actionCopy', 'actionExportStl', 'actionExport3mf', 'actionExportSvg'];
  assert.deepEqual((await actions()).map((t) => t.trim()), actionKeys.map((k) => de.paramLabels[k]));
  assert.deepEqual(await frame(), { menu: 'Menü', add: 'Element hinzufügen', attach: 'Attachment hinzufügen', options: 'Optionen',
    centre: 'Aktives Element zentrieren:An', theme: await page.locator('#opt-theme-btn').textContent() });

  await page.click('#menubar .menu-btn');
  await page.click('#langswitch-item');
  await page.locator('#wydropdown .dropdown-entry', { hasText: 'English' }).click();
  await page.waitForFunction(() => VEXA3Daddons.LANG_switch.activeTag === 'en-en');
  assert.deepEqual((await labels()).filter((t) => t), ['Twist', 'Slices']);
  assert.deepEqual((await actions()).map((t) => t.trim()), actionKeys.map((k) => en.paramLabels[k]));
  // The item stays open on the sub-panel it showed.
  assert.equal(await turm.getAttribute('class'), 'item active');
  assert.equal(await turm.locator('.icon-row .icon-btn.marked').getAttribute('data-sub'), 'X');
  const f = await frame();
  assert.deepEqual([f.menu, f.add, f.attach, f.options, f.centre], ['Menu', 'Add element', 'Add attachment', 'Options', 'Centre active element:On']);
  assert.ok(['Grey', 'Dark', 'Light'].includes(f.theme), f.theme);
  // No German field label is left in any item of the list.
  const german = new Set(Object.keys(de.paramLabels).filter((k) => de.paramLabels[k] !== en.paramLabels[k]).map((k) => de.paramLabels[k]));
  const left = (await page.locator('#elementList .param-label, #elementList .maker-label').allTextContents()).filter((t) => german.has(t));
  assert.deepEqual(left, []);
  assert.deepEqual(newErrors(page), []);
  await page.evaluate(() => localStorage.removeItem('vexa3d.language'));
  await page.close();
});

test('maker buttons show their labels and icons and send when clicked', async () => {
  const page = await openGerman();
  const dialogs = await withDialogs(page);
  const d = startDocument();
  const vidOf = (type) => d.objects.find((o) => o.type === type).vid;
  const item = (type) => page.locator('#elementList .item[data-vid="' + vidOf(type) + '"]');
  const button = (type) => item(type).locator('.maker-btn');
  const shown = async (type) => {
    await item(type).locator('.item-head .item-name').click();
    return [await button(type).locator('.maker-label').textContent(), await button(type).locator('svg').count()];
  };
  assert.deepEqual(await shown('fdm'), ['Bambu-Slice (FDM)', 1]);
  assert.deepEqual(await shown('factory'), ['An Hersteller senden', 1]);
  // Without a configured endpoint the printer button says so.
  await button('fdm').click();
  // The factory asks for its address; with one it sends the document there.
  await button('factory').click();
  await page.waitForFunction(() => true);
  assert.deepEqual(dialogs, ['Kein remoteUrl für fdm konfiguriert.', 'Bitte zuerst die URL im Parameter "sendfile.url" setzen.']);
  let posted = null;
  await page.route('**/maker-inbox', (route) => { posted = route.request(); route.fulfill({ status: 200, body: 'ok' }); });
  await page.evaluate((args) => {
    VEXA3D.tabs.tab1.file.objects.find((o) => o.vid === args.vid).sendfile.url = args.url;
  }, { vid: vidOf('factory'), url: env.url.replace('index.html', 'maker-inbox') });
  await button('factory').click();
  for (let i = 0; i < 100 && dialogs.length < 3; i++) await page.waitForTimeout(20);
  assert.equal(dialogs[2], 'Erfolgreich gesendet.');
  assert.equal(posted.method(), 'POST');
  assert.match(posted.postData(), /name="buttonKey"\r\n\r\nfactory\r\n/);
  // In English the labels follow the language.
  await page.click('#menubar .menu-btn');
  await page.click('#langswitch-item');
  await page.locator('#wydropdown .dropdown-entry', { hasText: 'English' }).click();
  await page.waitForFunction(() => VEXA3Daddons.LANG_switch.activeTag === 'en-en');
  assert.deepEqual(await shown('fdm'), ['Bambu slice (FDM)', 1]);
  assert.deepEqual(await shown('factory'), ['Send to manufacturer', 1]);
  assert.deepEqual(newErrors(page), []);
  await page.evaluate(() => localStorage.removeItem('vexa3d.language'));
  await page.close();
});

test('the reset of all options also forgets the language, wrapped once', async () => {
  const page = await env.open();
  const r = await page.evaluate(async () => {
    await new Promise((res) => {
      const t = setInterval(() => { if (VEXA3D.ui.resetAllOptions._langSwitchWrapped) { clearInterval(t); res(); } }, 20);
    });
    localStorage.setItem('vexa3d.language', 'fr-fr');
    // The frame's own reset runs once under the wrapper.
    let calls = 0;
    const labels = VEXA3D.ui.updateToggleLabels;
    VEXA3D.ui.updateToggleLabels = function () { calls++; return labels.apply(this, arguments); };
    VEXA3D.ui.resetAllOptions();
    VEXA3D.ui.updateToggleLabels = labels;
    return { calls, stored: localStorage.getItem('vexa3d.language') };
  });
  assert.deepEqual(r, { calls: 1, stored: null });
  await page.close();
});
