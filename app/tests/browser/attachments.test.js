'use strict';
// The attachments panel: the add button, dropped files, the PNG grey grid,
// downloads and the protected delete; what a text's font cannot give, said
// on its row and on the text.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');
const { png, STL, design } = require('../helpers/files');
const { makeFont } = require('../helpers/fonts');

const STANDIN = fs.readFileSync(path.join(__dirname, '../helpers/standin-engine.js'), 'utf8');
const SHOT_DIR = path.resolve(__dirname, '../../../build');
let env;

test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

async function fresh() {
  const page = await env.open('#autorotate=0&theme=light');
  await page.addScriptTag({ content: STANDIN });
  await page.evaluate(() => VEXA3D.menu.newFile());
  return page;
}
const doc = (page) => page.evaluate(() => VEXA3D.tabs.tab1.file);
const names = (page) => page.locator('#attachments-list > *').allTextContents();
// Each row's download button holds the icon table's download image.
const downloadIcons = (page) => page.$$eval('#attachments-list .attachment-item',
  (rows) => rows.map((r) => {
    const b = r.querySelector('.attachment-download');
    const icon = document.createElement('template');
    icon.innerHTML = VEXA3D.icon('download');
    return !!b && icon.innerHTML !== '' && b.innerHTML === icon.innerHTML;
  }));

async function addThroughButton(page, file) {
  const count = (await doc(page)).attachments.length;
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('#attachments-count').click()]);
  await chooser.setFiles(file);
  return count;
}

test('the add button stores files as attachments only; PNGs get their grey grid', async () => {
  const page = await fresh();
  assert.deepEqual(await names(page), ['.']);
  await addThroughButton(page, { name: 'hoehe.png', mimeType: 'image/png', buffer: png(2, 1, [[255, 255, 255, 255], [0, 0, 0, 0]]) });
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.attachments.length === 1);
  await addThroughButton(page, { name: 'rot.png', mimeType: 'image/png', buffer: png(1, 1, [[255, 0, 0, 255]]) });
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.attachments.length === 2);
  await addThroughButton(page, { name: 'alt.SLA', mimeType: 'application/sla', buffer: Buffer.from(STL) });
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.attachments.length === 3);
  // A design through the add button is ignored: designs come by dropping or importing.
  await addThroughButton(page, { name: 'teil.lumo', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(design('T'))) });
  const d = await doc(page);
  const grey = d.attachments.slice(0, 2).map((a) => [a.grayWidth, a.grayHeight, Array.from(Buffer.from(a.grayBase64, 'base64'))]);
  assert.deepEqual(grey, [[2, 1, [255, 255]], [1, 1, [76]]]);
  assert.deepEqual(d.attachments.map((a) => a.filetype), ['image/png', 'image/png', 'application/sla']);
  assert.equal(Buffer.from(d.attachments[2].content, 'base64').toString(), STL);
  assert.equal(new Set(d.attachments.map((a) => a.vid)).size, 3);
  assert.deepEqual(d.objects, []);
  assert.deepEqual(await names(page), ['hoehe.png×', 'rot.png×', 'alt.SLA×']);
  assert.deepEqual(await downloadIcons(page), [true, true, true]);
  assert.deepEqual(env.errors, []);
  await page.close();
});

// Drops the files on the app as a file manager would.
function drop(page, files, target) {
  return page.evaluate(({ files, target }) => {
    const dt = new DataTransfer();
    for (const f of files) dt.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name, { type: f.type || '' }));
    const at = document.querySelector(target);
    const header = document.getElementById('attachments-count').parentElement;
    at.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true, cancelable: true }));
    const hover = header.classList.contains('drop-hover');
    at.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    return { hover, after: header.classList.contains('drop-hover') };
  }, { files: files.map((f) => ({ name: f.name, type: f.type, b64: Buffer.from(f.data).toString('base64') })), target });
}

test('dropped files become attachments and the objects that use them, in the order dropped', async () => {
  const page = await fresh();
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>';
  const hover = await drop(page, [
    { name: 'teil.sla', data: STL },
    { name: 'kaputt.lumo', data: '42' },
    { name: 'haus.lumo', data: JSON.stringify(design('Haus')) },
    { name: 'notiz.txt', data: 'x' },
    { name: 'stern.svg', data: svg, type: 'image/svg+xml' },
    { name: 'schrift.otf', data: 'OTTO' }
  ], '#three-container');
  assert.deepEqual(hover, { hover: true, after: false });
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.attachments.length === 4 && VEXA3D.tabs.tab1.file.objects.length === 3);
  const d = await doc(page);
  assert.deepEqual(d.attachments.map((a) => [a.filename, a.filetype]),
    [['teil.sla', 'model/stl'], ['haus.lumo', 'vexa'], ['stern.svg', 'image/svg+xml'], ['schrift.otf', 'font/otf']]);
  assert.equal(d.attachments[1].content.name, 'Haus');
  const [poly, inc, svgObj] = d.objects;
  // A single triangle encloses nothing: the engine builds no solid of it, and its object says so.
  assert.deepEqual([poly.type, poly.name, poly.attachmentVids],
    ['polygons', 'teil.sla (Kein geschlossener Körper (3 offene Kanten), wird nicht gebaut)', [d.attachments[0].vid]]);
  assert.deepEqual([inc.type, inc.name, inc.attachmentVid], ['includepart', 'haus.lumo', d.attachments[1].vid]);
  assert.deepEqual([svgObj.type, svgObj.name, svgObj.svgVid], ['svg', 'stern.svg', d.attachments[2].vid]);
  for (const o of d.objects) {
    assert.match(o.color.color, /^#[0-9a-f]{6}ff$/);
    assert.ok(!('variant' in o) && !('menuLabel' in o));
  }
  // The views of the new objects were asked for.
  const asked = await page.evaluate(() => VEXA3D.async.requests.map((r) => r.vid + '@' + r.resolution));
  assert.deepEqual(d.objects.map((o) => asked.includes(o.vid + '@32')), [true, true, true]);
  // The embedded design's object is selected at once; the name of a nested design opens it.
  assert.equal(await page.locator('#elementList > .item.active').getAttribute('data-vid'), inc.vid);
  const nested = page.locator('#attachments-list .attachment-name.is-vexa');
  assert.equal(await nested.getAttribute('title'), 'Bearbeiten');
  await nested.click();
  assert.equal(await page.locator('#appBrand').textContent(), 'haus.lumo');
  assert.equal(await page.evaluate(() => VEXA3D.tabs.tab1.file.name), 'Haus');
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('downloads give the stored bytes; three quick clicks on × delete, two do not', async () => {
  const page = await fresh();
  await page.evaluate((stl) => {
    const d = VEXA3D.tabs.tab1.file;
    d.attachments = [
      { vid: 'vid1', filetype: 'model/stl', filename: 'a.stl', content: btoa(stl) },
      { vid: 'vid2', filetype: 'vexa', filename: 'b.lumo', content: { name: 'B', objects: [] } },
      { vid: 'vid3', filetype: 'image/png', filename: 'c.png', content: 'AAAA' }
    ];
    VEXA3D.panel.attachments.render(VEXA3D.currentCtx);
  }, STL);
  const get = async (i) => {
    const [dl] = await Promise.all([page.waitForEvent('download'), page.locator('#attachments-list .attachment-download').nth(i).click()]);
    return [dl.suggestedFilename(), fs.readFileSync(await dl.path(), 'utf8')];
  };
  assert.deepEqual(await get(0), ['a.stl', STL]);
  assert.deepEqual(await get(1), ['b.lumo', JSON.stringify({ name: 'B', objects: [] }, null, 2)]);
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await page.locator('#attachments-panel').screenshot({ path: path.join(SHOT_DIR, 'page-attachments.png') });
  // The page's clock stands still, so only the time given here passes.
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 60000);
  const click = async (i) => {
    const b = await page.locator('#attachments-list .attachment-delete').nth(i).boundingBox();
    await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  };
  const left = async () => (await doc(page)).attachments.map((a) => a.vid);
  await click(2);
  await click(2);
  assert.match(await page.locator('#attachments-list .attachment-delete').nth(2).getAttribute('class'), /delete-armed/);
  await page.clock.runFor(1100);
  await click(2);
  assert.deepEqual(await left(), ['vid1', 'vid2', 'vid3'], 'a pause of more than a second starts the count again');
  await click(0);
  await page.clock.runFor(900);
  await click(0);
  await page.clock.runFor(900);
  await click(0);
  assert.deepEqual(await left(), ['vid2', 'vid3']);
  // Held for a second, the mark deletes at once.
  const b = await page.locator('#attachments-list .attachment-delete').nth(1).boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.mouse.down();
  await page.clock.runFor(1000);
  await page.mouse.up();
  assert.deepEqual(await left(), ['vid2']);
  assert.deepEqual(await names(page), ['b.lumo×']);
  assert.deepEqual(await downloadIcons(page), [true]);
  assert.deepEqual(env.errors, []);
  await page.close();
});

test('a held delete mark deletes its own attachment when the list was shown again meanwhile', async () => {
  const page = await fresh();
  await page.evaluate(() => {
    VEXA3D.tabs.tab1.file.attachments = ['vid1', 'vid2', 'vid3'].map((vid) => ({ vid, filetype: 'image/png', filename: vid + '.png', content: 'AAAA' }));
    VEXA3D.panel.attachments.render(VEXA3D.currentCtx);
  });
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 60000);
  const b = await page.locator('#attachments-list .attachment-delete').nth(1).boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.mouse.down();
  // While the mark of vid2 is held, the first attachment goes and the list is shown again.
  await page.evaluate(() => {
    VEXA3D.tabs.tab1.file.attachments.shift();
    VEXA3D.panel.attachments.render(VEXA3D.currentCtx);
  });
  await page.clock.runFor(1000);
  await page.mouse.up();
  assert.deepEqual((await doc(page)).attachments.map((a) => a.vid), ['vid3']);
  assert.deepEqual(await names(page), ['vid3.png×']);
  await page.close();
});

// A text object from the catalogue, shown open in the list.
async function addText(page, content) {
  await page.evaluate((content) => {
    const tpl = VEXA3D.locale.data.defaults.find((o) => o.type === 'text');
    const obj = Object.assign(JSON.parse(JSON.stringify(tpl)), { vid: 'vidText1' });
    obj.text.content = content;
    const ctx = VEXA3D.get(document.getElementById('app'));
    VEXA3D.tabfile.addobject(ctx, obj);
    VEXA3D.panel.object.addObjectToPanel(ctx, obj);
  }, content);
  await page.locator('#elementList .item[data-vid="vidText1"] .item-head .item-name').click();
}

// The font chosen in the text's picker after uploading it there.
async function chooseFont(page, name, bytes) {
  const item = page.locator('#elementList .item[data-vid="vidText1"]');
  await item.locator('.icon-row .icon-btn[data-sub="fontVid"]').click();
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), item.locator('.attachment-upload').click()]);
  await chooser.setFiles({ name, mimeType: 'font/ttf', buffer: bytes });
  await page.waitForFunction((name) => VEXA3D.tabs.tab1.file.objects.some((o) => o.vid === 'vidText1' &&
    VEXA3D.tabs.tab1.file.attachments.some((a) => a.vid === o.fontVid && a.filename === name)), name);
}

const shown = (page) => page.evaluate(() => ({
  rows: Array.from(document.querySelectorAll('#attachments-list .attachment-item'), (r) =>
    [r.querySelector('.attachment-name').textContent, (r.querySelector('.attachment-problem') || {}).textContent || '']),
  item: (() => {
    const line = document.querySelector('#elementList .item[data-vid="vidText1"] .item-notes');
    return line && !line.hidden ? line.textContent : '';
  })()
}));

test('a font that cannot be read is said on its row and on the text; missing letters on the text', async () => {
  const errorsBefore = env.errors.length;
  const page = await fresh();
  await addText(page, 'XO');
  assert.equal((await shown(page)).item, '', 'the built-in font has X and O');
  const probe = makeFont();
  await chooseFont(page, 'kaputt.ttf', probe.subarray(0, probe.length >> 1));
  const unreadable = 'Schrift nicht lesbar, die eingebaute Schrift steht dafür';
  assert.deepEqual(await shown(page), { rows: [['kaputt.ttf', unreadable]], item: unreadable });
  await page.screenshot({ path: path.join(SHOT_DIR, 'attachments-font-unreadable.png') });

  await chooseFont(page, 'probe.ttf', probe);
  let now = await shown(page);
  assert.deepEqual(now.rows, [['kaputt.ttf', unreadable], ['probe.ttf', '']]);
  assert.equal(now.item, '', 'the drawn font has X and O');
  // An edit of the text says what the font lacks, and takes it back.
  const item = page.locator('#elementList .item[data-vid="vidText1"]');
  await item.locator('.icon-row .icon-btn[data-sub="text"]').click();
  const field = item.locator('textarea[data-key="text.content"]');
  await field.fill('XZO');
  await field.dispatchEvent('change');
  await page.waitForFunction(() => !document.querySelector('#elementList .item[data-vid="vidText1"] .item-notes').hidden);
  now = await shown(page);
  assert.equal(now.item, 'Zeichen fehlen in der Schrift: Z');
  await field.fill('OX');
  await field.dispatchEvent('change');
  await page.waitForFunction(() => document.querySelector('#elementList .item[data-vid="vidText1"] .item-notes').hidden);
  // The console says why the file was not read; nothing else went wrong.
  assert.deepEqual(env.errors.slice(errorsBefore).filter((e) => !e.startsWith('console: engrave: Font-Parse-Fehler, nutze Standard-Font')), []);
  await page.close();
});

test('an SVG row says in words that the file\'s text and images are not drawn', async () => {
  const errorsBefore = env.errors.length;
  const page = await fresh();
  const svg = (body) => '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="5" height="5"/>' + body + '</svg>';
  await drop(page, [
    { name: 'schild.svg', data: svg('<text x="1" y="9">Hallo</text><image href="a.png" width="4" height="4"/>'), type: 'image/svg+xml' },
    { name: 'stern.svg', data: svg(''), type: 'image/svg+xml' }
  ], '#three-container');
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.attachments.length === 2);
  const notes = await page.$$eval('#attachments-list .attachment-item', (rows) =>
    rows.map((r) => (r.querySelector('.attachment-problem') || {}).textContent || ''));
  assert.deepEqual(notes, ['Text der Datei wird nicht gezeichnet · Bilder der Datei werden nicht gezeichnet', '']);
  if (process.env.SHOT) await page.locator('#attachments-list').screenshot({ path: process.env.SHOT });
  assert.deepEqual(env.errors.slice(errorsBefore), []);
  await page.close();
});
