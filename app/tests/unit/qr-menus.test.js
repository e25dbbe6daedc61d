'use strict';
// The QR add-ons' entries in the export and import menus: when they are
// offered, and that the menus' dropdown is the page's own again afterwards.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createContext, runFile } = require('../helpers/vm-loader');

function page({ width = 1280, height = 800, exportItems = [[{ text: 'STL' }, { text: '3MF' }]] } = {}) {
  const logged = [];
  const ctx = createContext({
    innerWidth: width,
    innerHeight: height,
    alert: () => {},
    console: { error: (...a) => logged.push(a.map(String).join(' ')), log() {}, warn() {} }
  });
  ctx.window = ctx;
  ctx.ZXingWASM = { readBarcodes: async () => [], prepareZXingModule: async () => ({}) };
  runFile(ctx, 'src/core/addons.js');
  runFile(ctx, 'src/ui/dropdown.js');
  const V = ctx.VEXA3D;
  const shown = [];
  const dropdown = (anchor, items) => { shown.push(items); };
  V.ui.dropdown = dropdown;
  V.doc = {};
  V.tabs = { tab1: { file: { vid: 'vidA', name: 'A', objects: [] } } };
  V.docnav = { getRootFile: () => V.tabs.tab1.file };
  V.menu = {
    hideMenu() {},
    exportMenu: (el) => (exportItems ? V.ui.dropdown(el, exportItems) : null),
    importMenu: (el) => V.ui.dropdown(el, [[{ text: 'STL' }], [{ text: 'other row' }]])
  };
  ['src/ui/overlay.js', 'src/addons/EXPORT_qrcode/encoder.js', 'src/addons/EXPORT_qrcode/display.js', 'src/addons/scan_qr.js'].forEach((f) => runFile(ctx, f));
  const labels = () => shown.pop().map((row) => (Array.isArray(row) ? row.map((e) => e.text) : row.text));
  return { ctx, V, dropdown, logged, labels };
}

test('the export entry: a design that fits, on a screen large enough', () => {
  const huge = { vid: 'v', name: 'x'.repeat(3000), objects: [] };
  const cases = [
    ['a small design', {}, (V) => V, true],
    ['no design', {}, (V) => { V.tabs.tab1.file = null; }, false],
    ['more than 2952 bytes', {}, (V) => { V.tabs.tab1.file = huge; }, false],
    // 14 bytes: version 1, (21 + 8) x 3 = 87 px and the margin of 48.
    ['a 21 x 21 code in 134 px', { width: 200, height: 134 }, (V) => { V.tabs.tab1.file = { objects: [] }; }, false],
    ['a 21 x 21 code in 135 px', { width: 135, height: 400 }, (V) => { V.tabs.tab1.file = { objects: [] }; }, true],
    ['the root design while a nested one is open', {}, (V) => { V.docnav.getRootFile = () => huge; }, false]
  ];
  for (const [name, size, change, offered] of cases) {
    const p = page(size);
    change(p.V);
    p.V.menu.exportMenu({});
    assert.deepEqual(p.labels(), [offered ? ['STL', '3MF', 'QR-Code'] : ['STL', '3MF']], name);
    assert.equal(p.V.ui.dropdown, p.dropdown, name + ': the dropdown is the page\'s own again');
    assert.equal(p.ctx.VEXA3Daddons.EXPORT_qrcode.status, 'ready');
  }
});

test('the scan entry follows the camera check and goes into the first row', () => {
  for (const [hasCamera, want] of [[true, [['STL', 'QR-Code scannen'], ['other row']]], [false, [['STL'], ['other row']]], [null, [['STL'], ['other row']]]]) {
    const p = page();
    p.ctx.VEXA3Daddons.scan_qr.hasCamera = hasCamera;
    p.V.menu.importMenu({});
    assert.deepEqual(p.labels(), want, String(hasCamera));
    assert.equal(p.V.ui.dropdown, p.dropdown);
  }
  // The entry scans for the element that opened the menu.
  const p = page();
  p.ctx.VEXA3Daddons.scan_qr.hasCamera = true;
  const element = { id: 'import' };
  const scanned = [];
  p.V.menu.importQR = (el) => scanned.push(el);
  const shown = [];
  p.V.ui.dropdown = (anchor, items) => shown.push(items);
  p.V.menu.importMenu(element);
  shown[0][0][1].value();
  assert.deepEqual(scanned, [element]);
});

test('a failing check leaves the menu as it was, and a menu without rows is left alone', () => {
  const p = page();
  p.V.docnav.getRootFile = () => { throw new Error('kaputt'); };
  p.V.menu.exportMenu({});
  assert.deepEqual(p.labels(), [['STL', '3MF']]);
  assert.deepEqual(p.logged, ['[EXPORT_qrcode] Menue-Check fehlgeschlagen: Error: kaputt']);
  assert.equal(p.V.ui.dropdown, p.dropdown);
  // A flat list of entries gets nothing appended.
  const flat = page({ exportItems: [{ text: 'STL' }] });
  flat.V.menu.exportMenu({});
  assert.deepEqual(flat.labels(), ['STL']);
  // A menu that opens no dropdown does not leave the hook behind.
  const q = page({ exportItems: null });
  q.V.menu.exportMenu({});
  assert.equal(q.V.ui.dropdown, q.dropdown);
});

test('the scan add-on keeps the reader to itself; without the core it says so', () => {
  const p = page();
  assert.equal(p.ctx.ZXingWASM, undefined);
  assert.equal(typeof p.ctx.VEXA3Daddons.scan_qr.decode, 'function');
  // Outside a secure context there is no camera.
  return new Promise((r) => setImmediate(r)).then(() => {
    assert.deepEqual([p.ctx.VEXA3Daddons.scan_qr.status, p.ctx.VEXA3Daddons.scan_qr.hasCamera], ['ready', false]);
    const bare = createContext({ console: { error: (...a) => bare.logged.push(a.join(' ')) } });
    bare.logged = [];
    bare.window = bare;
    runFile(bare, 'src/core/addons.js');
    runFile(bare, 'src/addons/scan_qr.js');
    assert.equal(bare.VEXA3Daddons.scan_qr.status, 'no-core');
    assert.deepEqual(bare.logged, ['[scan_qr] VEXA3D-Core nicht gefunden.']);
    return bare.VEXA3Daddons.scan_qr.decode(new Uint8ClampedArray(4), 1, 1);
  }).then((found) => {
    assert.equal(found, null);
  });
});
