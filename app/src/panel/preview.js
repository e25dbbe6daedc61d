/* Preview mode: a reduced view that shows only the design's important
   parameters and rebuilds the whole design, as one mesh, from a private
   copy of the document while they change. The open document is never
   changed here. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};
  var esc = function (v) { return U.escHtml(v); };
  var DEFAULT_COLOR = '#3498db';

  var PV = P.preview = P.preview || {};
  PV.isActive = false;
  PV.previewFile = null;
  PV.originalVisibilities = {};
  PV.mostImportantColor = DEFAULT_COLOR;
  PV.autoOpenFromUrl = false;
  var scheduled = false;

  function byId(id) { return root.document.getElementById(id); }

  function importance(p) {
    var n = Number(p && p.info && p.info.isimportant);
    return Number.isFinite(n) ? n : 0;
  }

  PV.importantParameters = function (doc) {
    var list = doc && Array.isArray(doc.objects) ? doc.objects : [];
    return list.filter(function (o) { return o && o.type === 'parameter' && importance(o) > 0; })
      .map(function (o, i) { return { o: o, i: i }; })
      .sort(function (a, b) { return importance(b.o) - importance(a.o) || a.i - b.i; })
      .map(function (e) { return e.o; });
  };

  // Range of a slider: its bounds, or value +-10 when both are 0.
  PV.sliderRange = function (value, min, max) {
    var lo = Number(min);
    var hi = Number(max);
    if (!Number.isFinite(lo)) lo = 0;
    if (!Number.isFinite(hi)) hi = 0;
    if (lo === 0 && hi === 0) return { min: value - 10, max: value + 10 };
    return { min: lo, max: hi };
  };

  function numeric(v) {
    var n = Number(v);
    return Number.isFinite(n) ? n : 0;
  }

  PV.generate = function (ctx) {
    var tab = U.getTabFromCtx(ctx);
    var doc = tab && tab.file;
    return PV.importantParameters(doc).map(function (p) {
      var info = p.info || {};
      var rec = p.value && typeof p.value === 'object' ? p.value : {};
      var raw = rec.value === undefined ? 0 : rec.value;
      var value = typeof raw === 'string' && raw.charAt(0) === '=' && V.parameter ? V.parameter(doc, raw) : raw;
      var style = info.inputstyle || 'number';
      var a = ' data-vid="' + esc(p.vid) + '" data-key="value.value"';
      var input;
      if (style === 'slider') {
        var r = PV.sliderRange(numeric(value), rec.min, rec.max);
        input = '<input type="range" class="preview-input" min="' + r.min + '" max="' + r.max + '" step="0.1" value="' + esc(numeric(value)) + '"' + a + '>';
      } else if (style === 'text') {
        input = '<input type="text" class="preview-input" value="' + esc(value) + '"' + a + '>';
      } else {
        var desktop = !V.ui || typeof V.ui.isdestop !== 'function' || V.ui.isdestop();
        input = '<span class="steps-left"><button type="button" class="step-btn step-fine" data-step="0.1">+0.1</button>' +
          '<button type="button" class="step-btn step-fine" data-step="-0.1">-0.1</button></span>' +
          '<input type="text" class="preview-input number-input" inputmode="none"' + (desktop ? '' : ' readonly') +
          ' value="' + esc(value) + '" data-value="' + esc(value) + '"' + a + '>' +
          '<span class="steps-right"><button type="button" class="step-btn step-fine" data-step="1">+</button>' +
          '<button type="button" class="step-btn step-fine" data-step="-1">-</button></span>';
      }
      var icon = info.icon ? O.icon(String(info.icon)) : '';
      return '<div class="preview-item" data-vid="' + esc(p.vid) + '">' +
        (icon ? '<span class="preview-icon">' + icon + '</span>' : '') +
        '<span class="preview-name">' + esc(p.name) + '</span>' +
        '<div class="preview-control">' + input + '</div></div>';
    }).join('');
  };

  function installEvents(list) {
    if (list.getAttribute('data-events') === '1') return;
    list.setAttribute('data-events', '1');
    list.addEventListener('input', function (e) {
      if (e.target.classList.contains('preview-input')) PV.onSliderChange(e.target);
    });
    list.addEventListener('click', function (e) {
      if (e.target.closest('.preview-download-btn')) PV.downloadPreviewFile();
      var step = e.target.closest('.step-btn');
      if (step && e.detail === 0) V.ui.incrementInput(step.closest('.preview-control').querySelector('input'), Number(step.getAttribute('data-step')));
    });
    list.addEventListener('pointerdown', function (e) {
      var step = e.target.closest('.step-btn');
      if (step && e.button === 0) V.ui.startContinuousIncrement(step, step.closest('.preview-control').querySelector('input'), Number(step.getAttribute('data-step')));
    });
    ['pointerup', 'pointerleave', 'pointercancel'].forEach(function (type) {
      list.addEventListener(type, function (e) {
        var step = e.target.closest && e.target.closest('.step-btn');
        if (step) V.ui.stopContinuousIncrement(step);
      }, type === 'pointerleave');
    });
  }

  function show(id, on) {
    var el = byId(id);
    if (el) el.style.display = on ? '' : 'none';
  }

  // Start-up reads the fragment key "preview" the same way.
  function hashHasPreview() {
    return V.start.hashRequestsPreview(root.location.hash);
  }

  PV.toggle = function () {
    var list = byId('preview-list');
    if (!list) return;
    var app = root.document.querySelector('[data-vexa3d-tab]');
    var ctx = app ? V.get(app) : V.currentCtx;
    if (list.style.display === 'none') {
      show('elementList', false);
      show('attachments-panel', false);
      list.innerHTML = PV.generate(ctx) + '<button type="button" class="preview-download-btn">' +
        esc(O.getParamLabel('previewDownload', 'Grobes STL herunterladen')) + '</button>';
      installEvents(list);
      list.style.display = '';
      show('preview-panel', true);
      PV.enter(ctx);
      if (!hashHasPreview()) {
        var h = String(root.location.hash || '').replace(/^#/, '');
        var next = h ? h + '&preview' : 'preview';
        root.history.replaceState(root.history.state, '', String(root.location.href).split('#')[0] + '#' + next);
      }
    } else {
      show('elementList', true);
      show('attachments-panel', true);
      PV.exit();
      list.style.display = 'none';
      show('preview-panel', false);
    }
  };

  PV.enter = function (ctx) {
    var tab = U.getTabFromCtx(ctx);
    var doc = tab && tab.file;
    var map = V.threem && V.threem.getObjectMap ? V.threem.getObjectMap() : {};
    PV.originalVisibilities = {};
    // The meshes are hidden by the view once the preview mesh arrives: until
    // then the design stays on screen.
    Object.keys(map).forEach(function (vid) {
      PV.originalVisibilities[vid] = map[vid].visible;
    });
    PV.previewFile = doc ? U.cp(doc) : null;
    var top = PV.importantParameters(doc)[0];
    var c = top && top.color && top.color.color;
    PV.mostImportantColor = typeof c === 'string' && /^#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$/.test(c) ? c : DEFAULT_COLOR;
    PV.isActive = true;
    PV.generatePreview();
    U.callIfFunction('VEXA3D.ui.updateResetRowVisibility');
    U.callIfFunction('VEXA3D.threem.updateMoveUi');
  };

  // Whether a preview build of `file` still belongs to the preview on screen:
  // a reply for a preview that has ended, or for an earlier one, is dropped.
  PV.ownsFile = function (file) {
    return PV.isActive && !!file && file === PV.previewFile;
  };

  PV.exit = function () {
    if (!PV.isActive) return;
    U.callIfFunction('VEXA3D.async.viewQueue.forget', '_all_');
    U.callIfFunction('VEXA3D.threem.removeObject', '_preview_');
    var map = V.threem && V.threem.getObjectMap ? V.threem.getObjectMap() : {};
    Object.keys(PV.originalVisibilities).forEach(function (vid) {
      if (map[vid]) map[vid].visible = PV.originalVisibilities[vid];
    });
    PV.originalVisibilities = {};
    PV.previewFile = null;
    PV.isActive = false;
    U.callIfFunction('VEXA3D.ui.updateResetRowVisibility');
    U.callIfFunction('VEXA3D.threem.updateMoveUi');
    // The hash settings write a flag as "preview=", which goes as well.
    var h = String(root.location.hash || '');
    if (h.indexOf('preview') >= 0) {
      var rest = h.replace(/^#/, '').split('&').filter(function (p) { return !/^#?preview(=.*)?$/.test(p); }).join('&');
      root.history.replaceState(root.history.state, '', String(root.location.href).split('#')[0] + (rest ? '#' + rest : ''));
    }
  };

  PV.generatePreview = function () {
    scheduled = false;
    if (!PV.previewFile) return;
    U.callIfFunction('VEXA3D.async.requestView', PV.previewFile, '_all_', 32);
  };

  PV.onSliderChange = function (input) {
    if (!PV.isActive || !PV.previewFile || !input) return;
    var entry = input.closest ? input.closest('.preview-item') : null;
    var vid = input.getAttribute('data-vid') || (entry && entry.getAttribute('data-vid'));
    var n = Number(O.normalizeNumberText ? O.normalizeNumberText(input.value) : input.value);
    // A text that is no number keeps the value the copy had.
    if (!Number.isFinite(n)) return;
    var p = null;
    PV.previewFile.objects.forEach(function (o) { if (o && o.vid === vid && o.type === 'parameter') p = o; });
    if (!p) return;
    if (!p.value || typeof p.value !== 'object') p.value = {};
    p.value.value = n;
    if (scheduled) return;
    scheduled = true;
    root.requestAnimationFrame(PV.generatePreview);
  };

  PV.downloadPreviewFile = function () {
    if (!PV.previewFile) return;
    U.callIfFunction('VEXA3D.async.generate', PV.previewFile, '_all_', 'download!preview', 32);
  };

  // Start-up with the preview flag: the menu bar's buttons are hidden and
  // the mode cannot be left from the page.
  PV.openFromUrl = function () {
    if (!PV.autoOpenFromUrl) return;
    var bar = byId('menubar');
    if (bar) bar.querySelectorAll('button').forEach(function (b) { b.style.display = 'none'; });
    PV.toggle();
    PV.autoOpenFromUrl = false;
  };
})(typeof self !== 'undefined' ? self : this);
