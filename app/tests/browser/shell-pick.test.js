'use strict';
// A file picked in the desktop app's own dialog shows its attachment row at
// once, and the row follows the bytes as the shell brings them; the bridge
// is a stand-in whose reads the test lets through piece by piece.
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../helpers/browser');
const { STL } = require('../helpers/files');

let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

// Enough of the shell's bridge for the page's picker add-on; every read
// waits in window.__reads until the test answers it.
function standInBridge() {
  window.__reads = [];
  const none = () => Promise.resolve(null);
  const windowOps = { close: none, minimize: none, toggleMaximize: none, startDragging: none, isFullscreen: () => Promise.resolve(false) };
  window.__WEMBRA__ = {
    core: { invoke: (cmd) => (cmd === 'vexa_take_opened_file' ? none() : Promise.reject('nicht im Test: ' + cmd)) },
    event: { listen: () => Promise.resolve(() => {}) },
    dialog: { open: () => Promise.resolve('/home/kind/Teile/gross.stl'), save: none },
    fs: {
      BaseDirectory: { Download: 'Download' },
      readFile: (path, options) => new Promise((resolve, reject) => window.__reads.push({ path, options, resolve, reject })),
      writeFile: () => Promise.reject('nicht im Test')
    },
    path: { BaseDirectory: { Download: 'Download' }, cacheDir: () => Promise.resolve('/tmp') },
    window: { getCurrentWindow: () => windowOps }
  };
}

async function shellPage() {
  const page = await env.context.newPage();
  await page.addInitScript(standInBridge);
  await page.goto(env.url + '#autorotate=0&theme=light');
  await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1 && VEXA3Daddons.UI_wembrasave.status === 'active');
  await page.evaluate(() => VEXA3D.menu.newFile());
  return page;
}
const rows = (page) => page.locator('#attachments-list > *').allTextContents();

test('a picked file has its row before its bytes have come, with the share that has come', async () => {
  const page = await shellPage();
  await page.evaluate(() => { VEXA3D.panel.attachments.add(); });
  await page.waitForFunction(() => window.__reads.length === 1);
  assert.equal(await page.evaluate(() => window.__reads[0].path), '/home/kind/Teile/gross.stl');
  // Picked: the name is known, the size not yet.
  assert.deepEqual(await rows(page), ['gross.stlÜbertragen …']);
  await page.evaluate(() => window.__reads[0].options.onProgress(0, 50 * 1048576));
  assert.deepEqual(await rows(page), ['gross.stlÜbertragen 0 %']);
  await page.evaluate(() => window.__reads[0].options.onProgress(37 * 524288, 50 * 1048576));
  assert.deepEqual(await rows(page), ['gross.stlÜbertragen 37 %']);
  // The bytes are there: the stored row takes over from the transfer row.
  await page.evaluate((text) => window.__reads[0].resolve(new TextEncoder().encode(text)), STL);
  await page.waitForFunction(() => VEXA3D.tabs.tab1.file.attachments.length === 1);
  await page.waitForFunction(() => !document.querySelector('#attachments-list .attachment-pending'));
  const stored = await rows(page);
  assert.equal(stored.length, 1);
  assert.match(stored[0], /^gross\.stl.*×$/);
  assert.doesNotMatch(stored[0], /Übertragen|Einlesen/);
  assert.equal(await page.evaluate(() => atob(VEXA3D.tabs.tab1.file.attachments[0].content)), STL);
  await page.close();
});

test('a pick whose read fails takes its row away and says why', async () => {
  const page = await shellPage();
  const alerts = [];
  page.on('dialog', (d) => { alerts.push(d.message()); d.dismiss(); });
  await page.evaluate(() => { VEXA3D.panel.attachments.add(); });
  await page.waitForFunction(() => window.__reads.length === 1);
  await page.evaluate(() => window.__reads[0].options.onProgress(0, 700 * 1048576));
  assert.deepEqual(await rows(page), ['gross.stlÜbertragen 0 %']);
  await page.evaluate(() => window.__reads[0].reject('Datei nicht lesbar (/home/kind/Teile/gross.stl): Datei zu groß'));
  await page.waitForFunction(() => !document.querySelector('#attachments-list .attachment-pending'));
  assert.deepEqual(await rows(page), ['.']);
  assert.deepEqual(alerts, ['Datei nicht geöffnet: Datei nicht lesbar (/home/kind/Teile/gross.stl): Datei zu groß']);
  await page.close();
});
