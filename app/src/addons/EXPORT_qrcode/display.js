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
  var OVERLAY_Z = '100000';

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
    return version > 0 && fitsScreen(4 * version + 17);
  }

  function roundedSquare(g, x, y, u) {
    var r = Math.min(CORNER_RADIUS * u, u / 2);
    g.moveTo(x + r, y);
    g.arcTo(x + u, y, x + u, y + u, r);
    g.arcTo(x + u, y + u, x, y + u, r);
    g.arcTo(x, y + u, x, y, r);
    g.arcTo(x, y, x + u, y, r);
    g.closePath();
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
    var g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, side, side);
    g.fillStyle = '#000000';
    g.beginPath();
    for (var row = 0; row < symbol.size; row++) {
      for (var col = 0; col < symbol.size; col++) {
        if (symbol.modules[row][col]) roundedSquare(g, (QUIET_ZONE + col) * u, (QUIET_ZONE + row) * u, u);
      }
    }
    g.fill();
    return canvas;
  }

  function showOverlay(canvas, name) {
    var d = root.document;
    var overlay = d.createElement('div');
    overlay.id = 'qrcodeOverlay';
    overlay.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;background:#ffffff;z-index:' + OVERLAY_Z +
      ';display:flex;flex-direction:column;align-items:center;justify-content:center;cursor:pointer;font-family:sans-serif;';
    var label = d.createElement('div');
    label.style.cssText = 'margin-top:14px;font-size:13px;color:#333333;user-select:none;-webkit-user-select:none;';
    label.textContent = name;
    overlay.appendChild(canvas);
    overlay.appendChild(label);
    var closed = false;
    function close() {
      if (closed) return;
      closed = true;
      root.removeEventListener('keydown', onKey, true);
      if (overlay.parentNode) overlay.parentNode.removeChild(overlay);
    }
    function onKey(e) {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      close();
    }
    overlay.addEventListener('click', close);
    root.addEventListener('keydown', onKey, true);
    d.body.appendChild(overlay);
    return overlay;
  }

  V.doc.exportQR = function () {
    var doc = rootDocument();
    if (!doc) {
      root.alert('Kein aktives Dokument.');
      return null;
    }
    var symbol = qr.encode(payload(doc));
    if (!symbol) {
      root.alert('Projekt ist zu gross fuer einen QR-Code (max. 2953 Bytes).');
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
