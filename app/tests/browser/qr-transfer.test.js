'use strict';
// A design shown as a QR code and read back through a camera: the picture
// on the screen becomes the camera's video (Chromium's fake capture from a
// file), and the scan opens the same design in another page.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { start } = require('../helpers/browser');
const { design } = require('../helpers/files');
const { createContext, runFile } = require('../helpers/vm-loader');
// Box stand-ins for the builds: the scan, not the evaluator, is tested.
const { openStandinPage, menu } = require('../helpers/standin-page');
const { installCamera, showCode, designOfVersion, scanOpens } = require('../helpers/qr-camera');

const SHOT_DIR = path.resolve(__dirname, '../../../build');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brivo-qr-'));
const CAMERA_FILE = path.join(work, 'camera.y4m');

const qrContext = createContext();
['src/core/addons.js', 'src/addons/EXPORT_qrcode/encoder.js'].forEach((f) => runFile(qrContext, f));
const qr = qrContext.VEXA3Daddons.EXPORT_qrcode.qr;

let exporter;
let scanner;

test.before(async () => {
  // The camera file must exist when the browser starts; each scan reopens it.
  writeCamera(rgbaOfText('-'));
  exporter = await start();
  scanner = await start({ extraArgs: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    '--use-file-for-fake-video-capture=' + CAMERA_FILE] });
});
test.after(async () => {
  if (exporter) await exporter.stop();
  if (scanner) await scanner.stop();
  fs.rmSync(work, { recursive: true, force: true });
});

// One still frame as an uncompressed 4:2:0 video: grey levels, no colour.
function writeCamera({ width, height, data }) {
  const w = width + (width % 2);
  const h = height + (height % 2);
  const luma = Buffer.alloc(w * h, 255);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      luma[y * w + x] = Math.round(0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2]);
    }
  }
  const chroma = Buffer.alloc((w / 2) * (h / 2) * 2, 128);
  fs.writeFileSync(CAMERA_FILE, Buffer.concat([
    Buffer.from('YUV4MPEG2 W' + w + ' H' + h + ' F10:1 Ip A1:1 C420jpeg\nFRAME\n'), luma, chroma]));
}

// A QR code of the text drawn by the encoder alone, 6 pixels a module.
function rgbaOfText(text) {
  const s = qr.encode(Buffer.from(text, 'utf8'));
  const u = 6;
  const side = (s.size + 8) * u;
  const data = new Uint8Array(side * side * 4).fill(255);
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      const r = Math.floor(y / u) - 4;
      const c = Math.floor(x / u) - 4;
      if (r >= 0 && c >= 0 && r < s.size && c < s.size && s.modules[r][c]) data.fill(0, (y * side + x) * 4, (y * side + x) * 4 + 3);
    }
  }
  return { width: side, height: side, data };
}

async function menuEntries(page, key) {
  await menu(page, key);
  const labels = await page.locator('#wydropdown .dropdown-entry').allTextContents();
  return labels;
}

async function pick(page, label) {
  await page.locator('#wydropdown .dropdown-entry', { hasText: new RegExp('^' + label + '$') }).click();
}

// The pixels of a PNG, read back through an image in the page.
async function pngPixels(page, png) {
  const r = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const bytes = g.getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, b64: btoa(s) };
  }, png.toString('base64'));
  return { width: r.width, height: r.height, data: Buffer.from(r.b64, 'base64') };
}

async function scan(page) {
  const entries = await menuEntries(page, 'import');
  assert.ok(entries.includes('QR-Code scannen'), 'the scan entry is offered: ' + entries.join(', '));
  await pick(page, 'QR-Code scannen');
}

// A design whose compact JSON text has exactly `bytes` bytes.
function designOfBytes(name, bytes) {
  const d = design(name);
  d.name = name + 'x'.repeat(bytes - Buffer.byteLength(JSON.stringify(d)));
  assert.equal(Buffer.byteLength(JSON.stringify(d)), bytes);
  return d;
}

// The code on the screen is photographed (the canvas's screenshot becomes the
// camera's video) and scanned in the other browser.
async function transfer(sent, wantName) {
  const page = await openStandinPage(exporter);
  await page.evaluate((d) => VEXA3D.menu.showDocument(VEXA3D.currentCtx, VEXA3D.utils.sanitizeFile(d)), sent);
  const shown = await page.evaluate(() => VEXA3D.tabs.tab1.file);
  assert.ok((await menuEntries(page, 'export')).includes('QR-Code'));
  await pick(page, 'QR-Code');
  const overlay = page.locator('#qrcodeOverlay');
  assert.equal(await page.locator('#mainmenu').isVisible(), false);
  assert.equal(await overlay.locator('div').textContent(), wantName);
  // Module size: the largest that leaves 48 px in the 1280 x 800 window.
  const bytes = Buffer.byteLength(JSON.stringify(shown));
  const size = 4 * qr.versionForBytes(bytes) + 17;
  const u = Math.floor((800 - 48) / (size + 8));
  const box = await overlay.locator('canvas').boundingBox();
  assert.deepEqual([box.width, box.height], [u * (size + 8), u * (size + 8)]);
  const png = await overlay.locator('canvas').screenshot({ path: path.join(SHOT_DIR, 'qr-export-' + bytes + '.png') });
  writeCamera(await pngPixels(page, png));
  await overlay.click();
  assert.equal(await overlay.count(), 0, 'a click closes the code');

  const other = await openStandinPage(scanner);
  await other.waitForFunction(() => VEXA3Daddons.scan_qr.status === 'ready');
  assert.deepEqual(await other.evaluate(() => [VEXA3Daddons.scan_qr.hasCamera, typeof window.ZXingWASM]), [true, 'undefined']);
  await scan(other);
  await other.waitForFunction((vid) => VEXA3D.tabs.tab1.file.vid === vid, shown.vid, { timeout: 20000 });
  assert.deepEqual(await other.evaluate(() => VEXA3D.tabs.tab1.file), shown);
  assert.equal(await other.locator('#qrscanOverlay').count(), 0, 'the scan closes on success');
  assert.equal(await other.locator('#appBrand').textContent(), shown.name);
  assert.deepEqual(await other.locator('#elementList .item-name').allTextContents(), ['Klotz', 'Breite']);
  assert.deepEqual(other.alerts, []);
  assert.deepEqual(exporter.errors.concat(scanner.errors), []);
  await page.close();
  await other.close();
  return { bytes, version: qr.versionForBytes(bytes) };
}

test('a design shown as a QR code opens from the camera picture in another page', async () => {
  await transfer(design('Würfel für Jörg'), 'Würfel für Jörg');
});

test('a design of 1050 bytes (version 23) opens from the camera picture', async () => {
  const sent = designOfBytes('Zahnrad', 1050);
  // Opening the design adds its missing fields: still within version 23.
  const { bytes, version } = await transfer(sent, sent.name);
  assert.ok(bytes >= 1050 && bytes <= qr.byteCapacity(23), bytes + ' bytes');
  assert.equal(version, 23);
});

// The code held into a camera at 90 % of the frame height, turned 10
// degrees, from versions the page reads on a phone up to the largest that
// the export offers.
test('codes up to the largest offered open from turned camera frames of 640 x 480 and 1280 x 720', async () => {
  const page = await openStandinPage(scanner);
  await page.waitForFunction(() => VEXA3Daddons.scan_qr.status === 'ready');
  await installCamera(page);
  // The largest offered: a design that fills version 40 gets the export entry.
  const largest = await designOfVersion(page, 40);
  await page.evaluate((d) => { VEXA3D.tabs.tab1.file = d; }, largest);
  assert.ok((await menuEntries(page, 'export')).includes('QR-Code'), 'a design of version 40 is offered');
  await page.keyboard.press('Escape');
  const missed = [];
  for (const [width, height] of [[640, 480], [1280, 720]]) {
    for (const version of [10, 20, 30, 40]) {
      const doc = version === 40 ? largest : await designOfVersion(page, version);
      assert.equal(await showCode(page, JSON.stringify(doc), { width, height, degrees: 10 }), version);
      // The first scan also loads the reader; a loaded machine is slow.
      if (!(await scanOpens(page, doc, 20000))) missed.push('version ' + version + ' at ' + width + ' x ' + height);
      else assert.equal(await page.evaluate(() => VEXA3D.tabs.tab1.file.name), doc.name);
    }
  }
  assert.deepEqual(missed, []);
  assert.deepEqual(page.alerts, []);
  await page.close();
});

test('a reader that cannot load says so in the scan and reads no frame', async () => {
  const page = await openStandinPage(scanner);
  await page.waitForFunction(() => VEXA3Daddons.scan_qr.status === 'ready');
  await page.route('**/addons/scan_qr/zxing_reader.wasm', (r) => r.fulfill({ status: 404, body: 'not found' }));
  await installCamera(page);
  const doc = await designOfVersion(page, 5);
  await showCode(page, JSON.stringify(doc), { width: 640, height: 480 });
  await page.evaluate(() => VEXA3D.menu.importQR(null));
  const hint = page.locator('#qrscanOverlay .qrscan-hint');
  await page.waitForFunction(() => /Schliessen/.test(document.querySelector('#qrscanOverlay .qrscan-hint').textContent), null, { timeout: 20000 });
  assert.equal(await hint.textContent(), 'QR-Leser nicht verfuegbar (addons/scan_qr/zxing_reader.wasm: 404) - klicken zum Schliessen.');
  assert.notEqual(await page.evaluate(() => VEXA3D.tabs.tab1.file.vid), doc.vid);
  await page.locator('#qrscanOverlay').click();
  // The failure is on the console, as it must be; nothing else.
  const i = scanner.errors.findIndex((e) => e.includes('[scan_qr] QR-Leser nicht geladen:'));
  assert.ok(i >= 0, scanner.errors.join('\n'));
  scanner.errors.splice(i, 1);
  await page.close();
});

test('the code as drawn reads back with the page\'s decode in every version, at pixel ratios 1 and 2', async () => {
  const page = await openStandinPage(exporter);
  // A small window: 3 to 18 pixels a module, the 3 of the smallest screens
  // that offer version 40 included.
  await page.setViewportSize({ width: 600, height: 600 });
  // Full symbols: each document fills its version to the last byte (the
  // drawing, not the document, is under test).
  const designs = [];
  for (let v = 1; v <= 40; v++) {
    let name = '';
    for (let i = 0; name.length < qr.byteCapacity(v) - '{"name":""}'.length; i++) name += String.fromCharCode(97 + (i * 7 + v) % 26);
    designs.push({ name });
  }
  const missed = await page.evaluate(async (list) => {
    const out = [];
    for (const ratio of [1, 2]) {
      Object.defineProperty(window, 'devicePixelRatio', { value: ratio, configurable: true });
      for (let i = 0; i < list.length; i++) {
        const d = list[i];
        VEXA3D.tabs.tab1.file = d;
        const overlay = VEXA3D.doc.exportQR();
        const canvas = overlay.querySelector('canvas');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const found = await VEXA3Daddons.scan_qr.decode(pixels, canvas.width, canvas.height);
        if (!found || found.data !== JSON.stringify(d) || canvas.width !== ratio * parseInt(canvas.style.width, 10)) {
          out.push('version ' + (i + 1) + ' at ratio ' + ratio);
        }
        overlay.click();
      }
    }
    return out;
  }, designs);
  assert.deepEqual(missed, []);
  assert.deepEqual(page.alerts, []);
  await page.close();
});

test('a QR code that holds no design is refused and the open design stays', async () => {
  const page = await openStandinPage(scanner);
  await page.waitForFunction(() => VEXA3Daddons.scan_qr.status === 'ready');
  const before = await page.evaluate(() => VEXA3D.tabs.tab1.file);
  const cases = [
    ['Hallo Welt', /^Der gescannte QR-Code enthaelt kein gueltiges Projekt \(JSON-Fehler: .+\)\.$/],
    ['{"name":"keine Objekte"}', /^Der gescannte QR-Code enthaelt kein gueltiges Projekt \(keine Objektliste\)\.$/]
  ];
  for (const [text, alert] of cases) {
    writeCamera(rgbaOfText(text));
    page.alerts.length = 0;
    await scan(page);
    await page.waitForFunction(() => !document.getElementById('qrscanOverlay'), null, { timeout: 20000 });
    assert.equal(page.alerts.length, 1, text);
    assert.match(page.alerts[0], alert, text);
    assert.deepEqual(await page.evaluate(() => VEXA3D.tabs.tab1.file), before, text);
  }
  await page.close();
});

test('the scan closes by click or Escape and gives the camera back', async () => {
  // A camera that sees no code.
  writeCamera({ width: 64, height: 48, data: new Uint8Array(64 * 48 * 4).fill(200) });
  const page = await openStandinPage(scanner);
  await page.waitForFunction(() => VEXA3Daddons.scan_qr.status === 'ready');
  // Escape before the camera answers: the stream that arrives is stopped.
  const early = await page.evaluate(async () => {
    const md = navigator.mediaDevices;
    const real = md.getUserMedia.bind(md);
    let stream = null;
    let release;
    const gate = new Promise((r) => { release = r; });
    md.getUserMedia = async (c) => { await gate; stream = await real(c); return stream; };
    VEXA3D.menu.importQR(null);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    const gone = !document.getElementById('qrscanOverlay');
    release();
    // The camera answers in its own time on a loaded machine.
    for (let waited = 0; !stream && waited < 10000; waited += 50) await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => setTimeout(r, 100));
    md.getUserMedia = real;
    return { gone, ended: stream.getTracks().map((t) => t.readyState) };
  });
  assert.deepEqual(early, { gone: true, ended: ['ended'] });
  // A click closes a running scan; its tracks end.
  await scan(page);
  await page.waitForFunction(() => {
    const v = document.querySelector('#qrscanOverlay video');
    return v && v.srcObject && v.videoWidth > 0;
  });
  await page.evaluate(() => { window.qrTracks = document.querySelector('#qrscanOverlay video').srcObject.getTracks(); });
  assert.equal(await page.locator('#qrscanOverlay .qrscan-hint').textContent(), 'QR-Code in die Kamera halten - klicken oder ESC bricht ab');
  await page.locator('#qrscanOverlay').click();
  assert.deepEqual(await page.evaluate(() => [!!document.getElementById('qrscanOverlay'), qrTracks.map((t) => t.readyState)]), [false, ['ended']]);
  assert.deepEqual(page.alerts, []);
  await page.close();
});

test('the export entry needs a design that fits and a screen large enough for it', async () => {
  const page = await openStandinPage(exporter);
  // A design of exactly 2952 bytes, the most that version 40 holds.
  const big = design('');
  big.name = 'x'.repeat(2952 - Buffer.byteLength(JSON.stringify(big)));
  const cases = [
    [big, 600, false],
    [big, 603, true],
    [Object.assign({}, big, { name: big.name + 'y' }), 1000, false]
  ];
  for (const [d, side, offered] of cases) {
    await page.setViewportSize({ width: side + 200, height: side });
    await page.evaluate((doc) => { VEXA3D.tabs.tab1.file = doc; }, d);
    assert.equal((await menuEntries(page, 'export')).includes('QR-Code'), offered, side + ' px, ' + Buffer.byteLength(JSON.stringify(d)) + ' bytes');
    await page.keyboard.press('Escape');
  }
  // Called directly with the design that does not fit: the alert, no overlay.
  page.alerts.length = 0;
  await page.evaluate(() => VEXA3D.doc.exportQR());
  assert.deepEqual(page.alerts, ['Projekt ist zu gross fuer einen QR-Code (max. 2952 Bytes).']);
  assert.equal(await page.locator('#qrcodeOverlay').count(), 0);
  // Escape closes the code and no other handler sees it.
  await page.evaluate((doc) => { VEXA3D.tabs.tab1.file = doc; }, big);
  await page.evaluate(() => {
    window.qrKeys = 0;
    document.addEventListener('keydown', () => { window.qrKeys++; });
    VEXA3D.doc.exportQR();
  });
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => [!!document.getElementById('qrcodeOverlay'), window.qrKeys]), [false, 0]);
  await page.close();
});
