'use strict';
// A text's font that cannot be read, or lacks letters, is said in words on
// the font's attachment row and on the text object.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');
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
  const page = await fresh();
  await addText(page, 'XO');
  assert.equal((await shown(page)).item, '', 'the built-in font has X and O');
  const probe = makeFont();
  await chooseFont(page, 'kaputt.ttf', probe.subarray(0, probe.length >> 1));
  const unreadable = 'Schrift nicht lesbar, die eingebaute Schrift steht dafür';
  assert.deepEqual(await shown(page), { rows: [['kaputt.ttf', unreadable]], item: unreadable });
  await page.screenshot({ path: path.join(SHOT_DIR, 'font-notes-unreadable.png') });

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
});
