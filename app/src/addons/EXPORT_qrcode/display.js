/* EXPORT_qrcode, the export: the whole design as one QR code shown over
   the window (VEXA3D.doc.exportQR), and its entry in the export menu when
   the design fits and the screen is large enough for it. */
(function (root) {
  'use strict';
  var V = root.VEXA3D;
  var entry = V.addons.register('EXPORT_qrcode', '0.1.0');
  var qr = entry.qr;

  var QUIET_ZONE = 4;
  var MIN_MODULE_PX = 3;
  var WINDOW_MARGIN_PX = 48;
  var CORNER_RADIUS = 0.3;
  // The largest code offered: the page's own scan reads it from a 1280 x 720
  // camera frame that holds it at 90 % of the frame height, turned 10 degrees
  // (the fake-camera browser test holds this).
  var MAX_VERSION = 40;

  if (!V.doc) {
    root.console.error('[EXPORT_qrcode] VEXA3D-Core nicht gefunden.');
    return;
  }

  function rootDocument() {
    var doc = V.docnav && typeof V.docnav.getRootFile === 'function' ? V.docnav.getRootFile() : null;
    if (!doc && V.tabs && V.tabs.tab1) doc = V.tabs.tab1.file;
    return doc || null;
  }

  // The compact JSON text as UTF-8 bytes.
  function payload(doc) {
    return new root.TextEncoder().encode(JSON.stringify(doc));
  }

  function shortSide() {
    return Math.min(root.innerWidth, root.innerHeight);
  }

  function fitsScreen(size) {
    return (size + 2 * QUIET_ZONE) * MIN_MODULE_PX <= shortSide() - WINDOW_MARGIN_PX;
  }

  function offered() {
    var doc = rootDocument();
    if (!doc) return false;
    var version = qr.versionForBytes(payload(doc).length);
    return version > 0 && version <= MAX_VERSION && fitsScreen(4 * version + 17);
  }

  // How much of each pixel of a k x k corner square is dark when the corner
  // is rounded with radius rd (device pixels), the corner at (0, 0): 4 x 4
  // samples a pixel.
  function cornerCoverage(rd, k) {
    var out = new Float32Array(k * k);
    for (var y = 0; y < k; y++) {
      for (var x = 0; x < k; x++) {
        var dark = 0;
        for (var sy = 0; sy < 4; sy++) {
          for (var sx = 0; sx < 4; sx++) {
            var px = x + (sx + 0.5) / 4;
            var py = y + (sy + 0.5) / 4;
            var dx = rd - px;
            var dy = rd - py;
            if (px >= rd || py >= rd || dx * dx + dy * dy <= rd * rd) dark++;
          }
        }
        out[y * k + x] = dark / 16;
      }
    }
    return out;
  }

  // The code written pixel by pixel: every dark run of a row one rectangle,
  // and a corner rounded only where both modules beside it are light, so
  // joined modules and the finder patterns stay whole. Module edges sit on
  // whole device pixels. A path of thousands of rounded squares takes
  // seconds to fill in some browsers; this takes milliseconds.
  function drawModules(g, symbol, u, ratio, width) {
    var m = symbol.modules;
    var n = symbol.size;
    var image = g.createImageData(width, width);
    var px = new Uint32Array(image.data.buffer);
    px.fill(0xffffffff);
    var edges = new Int32Array(n + 1);
    for (var i = 0; i <= n; i++) edges[i] = Math.min(width, Math.round((QUIET_ZONE + i) * u * ratio));
    // Opaque black in either byte order.
    var BLACK = new Uint32Array(new Uint8ClampedArray([0, 0, 0, 255]).buffer)[0];
    var light = function (row, col) { return row < 0 || col < 0 || row >= n || col >= n || !m[row][col]; };
    var corners = [];
    for (var row = 0; row < n; row++) {
      for (var col = 0; col < n; col++) {
        if (!m[row][col]) continue;
        var first = col;
        while (col + 1 < n && m[row][col + 1]) col++;
        for (var y = edges[row]; y < edges[row + 1]; y++) px.fill(BLACK, y * width + edges[first], y * width + edges[col + 1]);
        // A run's left end has a light module before it, its right end one
        // after it.
        if (light(row - 1, first)) corners.push(first, row, 0, 0);
        if (light(row + 1, first)) corners.push(first, row, 0, 1);
        if (light(row - 1, col)) corners.push(col, row, 1, 0);
        if (light(row + 1, col)) corners.push(col, row, 1, 1);
      }
    }
    var rd = Math.min(CORNER_RADIUS, 0.5) * u * ratio;
    var k = Math.ceil(rd);
    var cover = k > 0 ? cornerCoverage(rd, k) : null;
    var bytes = image.data;
    for (var c = 0; cover && c < corners.length; c += 4) {
      var x0 = corners[c + 2] ? edges[corners[c] + 1] - 1 : edges[corners[c]];
      var y0 = corners[c + 3] ? edges[corners[c + 1] + 1] - 1 : edges[corners[c + 1]];
      var stepX = corners[c + 2] ? -1 : 1;
      var stepY = corners[c + 3] ? -1 : 1;
      for (var cy = 0; cy < k; cy++) {
        for (var cx = 0; cx < k; cx++) {
          var grey = Math.round(255 * (1 - cover[cy * k + cx]));
          var at = ((y0 + stepY * cy) * width + x0 + stepX * cx) * 4;
          bytes[at] = bytes[at + 1] = bytes[at + 2] = grey;
        }
      }
    }
    g.putImageData(image, 0, 0);
  }

  function drawSymbol(symbol) {
    var d = root.document;
    var u = Math.max(MIN_MODULE_PX, Math.floor((shortSide() - WINDOW_MARGIN_PX) / (symbol.size + 2 * QUIET_ZONE)));
    var side = u * (symbol.size + 2 * QUIET_ZONE);
    var ratio = root.devicePixelRatio || 1;
    var canvas = d.createElement('canvas');
    canvas.width = Math.round(side * ratio);
    canvas.height = Math.round(side * ratio);
    canvas.style.width = side + 'px';
    canvas.style.height = side + 'px';
    // Written once from memory: a canvas kept in memory takes the pixels
    // without an upload to the graphics card.
    drawModules(canvas.getContext('2d', { willReadFrequently: true }), symbol, u, ratio, canvas.width);
    return canvas;
  }

  function showOverlay(canvas, name) {
    var d = root.document;
    var overlay = V.ui.windowOverlay('qrcodeOverlay', 'background:#ffffff;display:flex;flex-direction:column;' +
      'align-items:center;justify-content:center;font-family:sans-serif;');
    var label = d.createElement('div');
    label.style.cssText = 'margin-top:14px;font-size:13px;color:#333333;user-select:none;-webkit-user-select:none;';
    label.textContent = name;
    overlay.element.appendChild(canvas);
    overlay.element.appendChild(label);
    return overlay.element;
  }

  V.doc.exportQR = function () {
    var doc = rootDocument();
    if (!doc) {
      root.alert('Kein aktives Dokument.');
      return null;
    }
    var bytes = payload(doc);
    var symbol = bytes.length <= qr.byteCapacity(MAX_VERSION) ? qr.encode(bytes) : null;
    if (!symbol) {
      root.alert('Projekt ist zu gross fuer einen QR-Code (max. ' + qr.byteCapacity(MAX_VERSION) + ' Bytes).');
      return null;
    }
    if (V.menu && typeof V.menu.hideMenu === 'function') V.menu.hideMenu('mainmenu');
    return showOverlay(drawSymbol(symbol), doc.name ? String(doc.name) : 'lumo3d');
  };

  // The export menu's first row gets the entry while the design fits; a failed
  // check leaves the menu as it is.
  if (V.menu && typeof V.menu.exportMenu === 'function' && V.ui && typeof V.ui.extendMenu === 'function') {
    V.ui.extendMenu(V.menu, 'exportMenu', function () {
      return offered() ? { text: 'QR-Code', value: function () { V.doc.exportQR(); } } : null;
    }, '[EXPORT_qrcode] Menue-Check fehlgeschlagen:');
  }
  entry.status = 'ready';
})(window);
