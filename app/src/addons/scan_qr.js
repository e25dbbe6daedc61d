/* scan_qr: reads a design from a QR code held into the camera and opens it
   in place of the open one (VEXA3D.menu.importQR), with its entry in the
   import menu when the device has a camera. */
(function (root) {
  'use strict';
  var V = root.VEXA3D;
  // The reader (ZXing-C++ in WebAssembly) stays private to this add-on.
  var zxing = root.ZXingWASM && typeof root.ZXingWASM.readBarcodes === 'function' ? root.ZXingWASM : null;
  try {
    delete root.ZXingWASM;
  } catch (e) {
    root.ZXingWASM = undefined;
  }

  var SAMPLE_MS = 150;
  // Frames are read whole up to this side: a version-40 code held at 90 % of
  // a 720-pixel frame has 3.5 pixels a module, none to spare. Larger frames
  // are reduced to it; the reader tries reduced copies by itself too.
  var MAX_FRAME_PX = 1920;
  var WASM_FILE = 'addons/scan_qr/zxing_reader.wasm';
  var HINT = 'QR-Code in die Kamera halten - klicken oder ESC bricht ab';
  var READER_OPTIONS = { formats: ['QRCode'], tryHarder: true, tryInvert: false, maxNumberOfSymbols: 1, textMode: 'Plain' };

  // The WebAssembly file is fetched from the page's own files (never from
  // elsewhere) when the first scan starts, once.
  var ready = null;
  function reader() {
    if (!ready) {
      ready = root.fetch(WASM_FILE).then(function (res) {
        if (!res.ok) throw new Error(WASM_FILE + ': ' + res.status);
        return res.arrayBuffer();
      }).then(function (binary) {
        return zxing.prepareZXingModule({ overrides: { wasmBinary: binary }, fireImmediately: true });
      });
      // A later scan tries again.
      ready.catch(function () { ready = null; });
    }
    return ready;
  }

  function ReaderMissing(cause) {
    this.name = 'ReaderMissing';
    this.message = cause && cause.message !== undefined ? String(cause.message) : String(cause);
  }

  // The first QR code in the RGBA pixels: its text, its bytes and its
  // version, or null.
  function decode(data, width, height) {
    if (!zxing) return Promise.resolve(null);
    return reader().then(null, function (e) { throw new ReaderMissing(e); }).then(function () {
      var image = { data: data, width: width, height: height, colorSpace: 'srgb' };
      return zxing.readBarcodes(image, READER_OPTIONS);
    }).then(function (found) {
      var r = found && found.find(function (x) { return x.isValid; });
      return r ? { data: r.text, binaryData: r.bytes, version: Number(r.version), hasECI: r.hasECI } : null;
    });
  }

  var entry = V.addons.register('scan_qr', '0.1.0', {
    hasCamera: null,
    decode: decode
  });

  if (!V.menu || !V.doc) {
    root.console.error('[scan_qr] VEXA3D-Core nicht gefunden.');
    entry.status = 'no-core';
    return;
  }
  var M = V.menu;
  var U = V.utils;

  function mediaDevices() {
    var nav = root.navigator;
    return nav && nav.mediaDevices && typeof nav.mediaDevices.getUserMedia === 'function' ? nav.mediaDevices : null;
  }

  // True unless the device plainly has no camera; a listing that shows
  // nothing (no permission yet) counts as a camera.
  function detectCamera() {
    try {
      if (!root.isSecureContext) return Promise.resolve(false);
      var md = mediaDevices();
      if (!md) return Promise.resolve(false);
      if (typeof md.enumerateDevices !== 'function') return Promise.resolve(true);
      return md.enumerateDevices().then(function (list) {
        list = list || [];
        return list.length === 0 || Array.prototype.some.call(list, function (d) { return d && d.kind === 'videoinput'; });
      }, function () { return true; });
    } catch (e) {
      return Promise.resolve(false);
    }
  }

  function contextOf(element) {
    return (element && element.nodeType === 1 && V.get(element)) || V.currentCtx;
  }

  function refuse(text) {
    root.alert('Der gescannte QR-Code enthaelt kein gueltiges Projekt (' + text + ').');
    return null;
  }

  // The scanned text replaces the open design, as an opened file does;
  // what is not a design leaves the open one as it is.
  function openText(text, element) {
    var doc;
    try {
      doc = JSON.parse(text);
    } catch (e) {
      return refuse('JSON-Fehler: ' + e.message);
    }
    if (!U.isDesignDocument(doc)) return refuse('keine Objektliste');
    try {
      doc = U.sanitizeFile(doc);
      M.showDocument(contextOf(element), doc);
      return doc;
    } catch (e) {
      root.console.error('[scan_qr] Oeffnen fehlgeschlagen:', e);
      root.alert('Fehler beim Oeffnen des gescannten Projekts: ' + U.errorText(e));
      return null;
    }
  }

  function cameraError(e) {
    var name = e && e.name;
    if (name === 'NotAllowedError' || name === 'PermissionDeniedError' || name === 'SecurityError') return 'Kamerazugriff verweigert';
    return 'Kamera nicht verfuegbar (' + (name || 'Fehler') + ')';
  }

  function Scan(element) {
    var d = root.document;
    var self = this;
    this.element = element;
    this.closed = false;
    this.stream = null;
    this.timer = null;
    this.reading = false;
    this.canvas = d.createElement('canvas');
    this.layer = V.ui.windowOverlay('qrscanOverlay', 'background:#000000;', function () {
      self.closed = true;
      self.stopSampling();
      self.release();
    });
    this.overlay = this.layer.element;
    this.video = d.createElement('video');
    this.video.setAttribute('playsinline', '');
    this.video.setAttribute('autoplay', '');
    this.video.playsInline = true;
    this.video.muted = true;
    this.video.style.cssText = 'width:100%;height:100%;object-fit:cover;display:block;';
    this.hint = d.createElement('div');
    this.hint.className = 'qrscan-hint';
    this.hint.style.cssText = 'position:absolute;left:50%;bottom:24px;transform:translateX(-50%);padding:8px 14px;' +
      'border-radius:8px;background:rgba(0,0,0,0.6);color:#ffffff;font:13px sans-serif;pointer-events:none;max-width:90%;text-align:center;';
    this.hint.textContent = HINT;
    this.overlay.appendChild(this.video);
    this.overlay.appendChild(this.hint);
  }

  Scan.prototype.release = function () {
    if (this.stream) this.stream.getTracks().forEach(function (t) { t.stop(); });
    this.stream = null;
  };

  // Sampling stops, the camera is given back, the key listener and the
  // layer go.
  Scan.prototype.close = function () {
    this.layer.close();
  };

  Scan.prototype.start = function () {
    var self = this;
    var md = mediaDevices();
    return Promise.resolve().then(function () {
      return md.getUserMedia({ video: { facingMode: 'environment' }, audio: false });
    }).then(function (stream) {
      self.stream = stream;
      // Closed while the camera was asked: give it back at once.
      if (self.closed) return self.release();
      self.video.srcObject = stream;
      var playing = self.video.play();
      if (playing && typeof playing.catch === 'function') playing.catch(function () {});
      self.timer = root.setInterval(function () { self.sample(); }, SAMPLE_MS);
    }, function (e) {
      if (self.closed) return;
      self.hint.textContent = cameraError(e) + ' - klicken zum Schliessen.';
      self.video.style.display = 'none';
      self.release();
    });
  };

  // One frame at a time: a frame is not taken while the last one is read.
  Scan.prototype.sample = function () {
    if (this.closed || this.reading) return;
    var self = this;
    try {
      var w = this.video.videoWidth;
      var h = this.video.videoHeight;
      if (!w || !h) return;
      var k = Math.min(1, MAX_FRAME_PX / Math.max(w, h));
      var cw = Math.max(1, Math.round(w * k));
      var ch = Math.max(1, Math.round(h * k));
      if (this.canvas.width !== cw || this.canvas.height !== ch) {
        this.canvas.width = cw;
        this.canvas.height = ch;
      }
      var g = this.canvas.getContext('2d', { willReadFrequently: true });
      g.drawImage(this.video, 0, 0, cw, ch);
      var pixels = g.getImageData(0, 0, cw, ch).data;
    } catch (e) {
      // A frame that cannot be read now is tried again with the next one.
      return;
    }
    this.reading = true;
    entry.decode(pixels, cw, ch).then(function (found) {
      self.reading = false;
      if (self.closed || !found || !found.data) return;
      self.close();
      openText(found.data, self.element);
    }, function (e) {
      self.reading = false;
      // A frame the reader refuses is tried again with the next one; a
      // reader that could not be loaded reads no later frame either.
      if (self.closed || !(e instanceof ReaderMissing)) return;
      root.console.error('[scan_qr] QR-Leser nicht geladen:', e.message);
      self.stopSampling();
      self.hint.textContent = 'QR-Leser nicht verfuegbar (' + e.message + ') - klicken zum Schliessen.';
    });
  };

  Scan.prototype.stopSampling = function () {
    if (this.timer !== null) root.clearInterval(this.timer);
    this.timer = null;
  };

  M.importQR = function (element) {
    if (typeof M.hideMenu === 'function') M.hideMenu('mainmenu');
    if (!mediaDevices() || !zxing) {
      root.alert('Kamera wird in diesem Kontext nicht unterstuetzt.');
      return null;
    }
    var scan = new Scan(element);
    // The reader loads while the camera starts; a failure shows with the
    // first frame.
    reader().catch(function () {});
    scan.start();
    return scan;
  };

  // The import menu's first row gets the scan entry once a camera was found.
  if (typeof M.importMenu === 'function' && V.ui && typeof V.ui.extendMenu === 'function') {
    V.ui.extendMenu(M, 'importMenu', function (element) {
      return entry.hasCamera === true ? { text: 'QR-Code scannen', value: function () { M.importQR(element); } } : null;
    }, '[scan_qr] Menue-Patch fehlgeschlagen:');
  }
  detectCamera().then(function (has) {
    entry.hasCamera = has;
    entry.status = 'ready';
  });
})(window);
