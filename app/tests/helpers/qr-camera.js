// A camera for the scan made from a canvas: the page's own encoder draws a
// design's QR code turned by some degrees into a frame of the camera's size,
// and getUserMedia hands out the canvas's stream. No blur and no noise: a
// real camera can only do worse.
'use strict';

const { design } = require('./files');

// Installs the canvas camera in the page (once per page).
function installCamera(page) {
  return page.evaluate(() => {
    const canvas = document.createElement('canvas');
    window.__qrCamera = { canvas, paint: null };
    // The picture is painted again and again, as a camera sends frames.
    setInterval(() => { if (window.__qrCamera.paint) window.__qrCamera.paint(); }, 100);
    // A stream of its own for every scan, so no frame of an earlier code is
    // left in it.
    navigator.mediaDevices.getUserMedia = async () => canvas.captureStream(10);
  });
}

// Shows the code of `text` in a width x height frame: the code with its
// quiet zone of 4 modules spans `fill` of the frame height, turned `degrees`
// about the frame's centre.
function showCode(page, text, { width, height, degrees = 10, fill = 0.9 }) {
  return page.evaluate(({ text, width, height, degrees, fill }) => {
    const symbol = VEXA3Daddons.EXPORT_qrcode.qr.encode(new TextEncoder().encode(text));
    const cam = window.__qrCamera;
    cam.canvas.width = width;
    cam.canvas.height = height;
    const g = cam.canvas.getContext('2d');
    const u = fill * height / (symbol.size + 8);
    const dark = new Path2D();
    for (let r = 0; r < symbol.size; r++) {
      for (let c = 0; c < symbol.size; c++) if (symbol.modules[r][c]) dark.rect(c, r, 1, 1);
    }
    cam.paint = () => {
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.fillStyle = '#ffffff';
      g.fillRect(0, 0, width, height);
      g.translate(width / 2, height / 2);
      g.rotate(degrees * Math.PI / 180);
      g.scale(u, u);
      g.translate(-symbol.size / 2, -symbol.size / 2);
      g.fillStyle = '#000000';
      g.fill(dark);
    };
    cam.paint();
    return symbol.version;
  }, { text, width, height, degrees, fill });
}

// A design whose compact JSON text, as the page keeps it once opened, fills
// version `version` to its last byte: the small design of the tests where
// it fits, else one without objects; null for versions too small for any.
async function designOfVersion(page, version) {
  return page.evaluate(({ base, version }) => {
    const qr = VEXA3Daddons.EXPORT_qrcode.qr;
    const text = (d) => JSON.stringify(VEXA3D.utils.sanitizeFile(JSON.parse(JSON.stringify(d))));
    const bytes = (s) => new TextEncoder().encode(s).length;
    const vid = 'vidScan' + version + '_' + Date.now().toString(36);
    const bare = { vid, name: '', objects: [] };
    let d = Object.assign({}, base, { vid });
    if (bytes(text(d)) > qr.byteCapacity(version)) d = bare;
    if (bytes(text(d)) > qr.byteCapacity(version)) return null;
    for (let i = 0; bytes(text(d)) < qr.byteCapacity(version); i++) d.name += String.fromCharCode(97 + (i * 7 + version) % 26);
    return JSON.parse(text(d));
  }, { base: design(''), version });
}

// Scans with the page's own scan: true when the design opened within `ms`.
// The scan overlay is closed either way.
async function scanOpens(page, doc, ms) {
  await page.evaluate(() => VEXA3D.menu.importQR(null));
  const opened = await page.waitForFunction((vid) => VEXA3D.tabs.tab1.file.vid === vid, doc.vid, { timeout: ms })
    .then(() => true, () => false);
  await page.evaluate(() => {
    const layer = document.getElementById('qrscanOverlay');
    if (layer) layer.click();
  });
  return opened;
}

// Whether the page's scan reads the code shown, counted in frames rather
// than time: once the video runs, `frames` frames are read one after the
// other (a read that is still going is waited for), then the result is
// looked at. The scan overlay is closed either way.
async function scanReads(page, doc, frames) {
  return page.evaluate(async ({ vid, frames }) => {
    const pause = (ms) => new Promise((r) => setTimeout(r, ms));
    const scan = VEXA3D.menu.importQR(null);
    for (let waited = 0; !scan.video.videoWidth && waited < 20000; waited += 50) await pause(50);
    for (let i = 0; i < frames && VEXA3D.tabs.tab1.file.vid !== vid; i++) {
      while (scan.reading) await pause(10);
      scan.sample();
      while (scan.reading) await pause(10);
    }
    const read = VEXA3D.tabs.tab1.file.vid === vid;
    const layer = document.getElementById('qrscanOverlay');
    if (layer) layer.click();
    return read;
  }, { vid: doc.vid, frames });
}

module.exports = { installCamera, showCode, designOfVersion, scanOpens, scanReads };
