/* UI_wintitlebar: in the shell an arrow cursor everywhere but in text
   fields; on Windows also a title strip with close, minimise, full screen
   and a drag area. Shares the strip's measures with UI_andtitlebar. */
(function (root) {
  'use strict';
  var entry = root.VEXA3D.addons.register('UI_wintitlebar', '1.0.0');
  var ua = root.navigator.userAgent;

  // The strip spans the page left of the side panel (the panel's width
  // rules of the page frame), 28 px high, above everything.
  var tb = root.VEXA3D_titlebar = {
    place: function (bar) {
      var d = root.document;
      var s = bar.style;
      s.position = 'fixed';
      s.top = '0';
      s.height = '28px';
      s.zIndex = '9998';
      s.display = 'flex';
      s.alignItems = 'center';
      s.font = '12px system-ui, sans-serif';
      s.color = getComputedStyle(d.body || d.documentElement).color || '#e8e8e8';
      function layout() {
        var w = root.innerWidth;
        var h = root.innerHeight;
        var panel;
        if (h > w) panel = 0;
        else if (w <= 1100) panel = Math.min(Math.max(320, 0.40 * w), 430);
        else panel = Math.min(Math.max(320, 0.32 * w), 430);
        var left = d.body && d.body.classList.contains('panel-left');
        s.left = (left ? panel : 0) + 'px';
        s.width = Math.max(w - panel, 0) + 'px';
      }
      layout();
      root.addEventListener('resize', layout);
    },
    iconButton: function (d, cls, title) {
      var b = d.createElement('button');
      b.type = 'button';
      b.className = cls;
      b.title = title;
      var link = d.querySelector('link[rel~="icon"]');
      var href = link && link.getAttribute('href');
      if (href && href !== 'data:,') {
        var img = d.createElement('img');
        img.src = href;
        img.width = 16;
        img.height = 16;
        img.alt = '';
        b.appendChild(img);
      } else {
        b.textContent = '–';
      }
      return b;
    },
    nameButton: function (d, cls, title) {
      var b = d.createElement('button');
      b.type = 'button';
      b.className = cls;
      b.title = title;
      var suffix = root.VEXA3D_buildName;
      b.textContent = 'LUMO3D' + (typeof suffix === 'string' && suffix && suffix !== 'web' ? ' ' + suffix : '');
      return b;
    }
  };

  var W = root.__WEMBRA__;
  if (!W || /Android|iPhone|iPad|iPod|Mobile/i.test(ua)) {
    entry.status = 'inactive';
    return;
  }

  function addCursorStyle() {
    var d = root.document;
    if (d.getElementById('vexa-wintitlebar-cursor')) return;
    var st = d.createElement('style');
    st.id = 'vexa-wintitlebar-cursor';
    st.textContent = '*:not(input):not(textarea):not([contenteditable]):not([contenteditable] *) { cursor: default; }';
    (d.head || d.documentElement).appendChild(st);
  }

  function toggleFullscreen() {
    var d = root.document;
    var ui = root.VEXA3D && root.VEXA3D.ui;
    if (ui && typeof ui.toggleFullscreen === 'function') return ui.toggleFullscreen();
    if (d.fullscreenElement) return d.exitFullscreen && d.exitFullscreen();
    return d.documentElement.requestFullscreen && d.documentElement.requestFullscreen();
  }

  function buildStrip() {
    var d = root.document;
    var win = W.window && W.window.getCurrentWindow ? W.window.getCurrentWindow() : null;
    if (!win || d.getElementById('vexa-wintitlebar')) return;
    var bar = d.createElement('div');
    bar.id = 'vexa-wintitlebar';
    tb.place(bar);
    var close = d.createElement('button');
    close.type = 'button';
    close.className = 'vexa-wt-close';
    close.textContent = '✕';
    close.title = 'Schließen';
    close.style.opacity = '0.5';
    close.addEventListener('mouseenter', function () { close.style.color = '#e81123'; close.style.opacity = '1'; });
    close.addEventListener('mouseleave', function () { close.style.color = ''; close.style.opacity = '0.5'; });
    close.addEventListener('click', function () { win.close(); });
    d.addEventListener('fullscreenchange', function () {
      close.style.display = d.fullscreenElement ? 'none' : '';
    });
    var icon = tb.iconButton(d, 'vexa-wt-icon', 'Minimieren');
    icon.addEventListener('click', function () { win.minimize(); });
    var name = tb.nameButton(d, 'vexa-wt-name', 'Vollbild umschalten');
    name.addEventListener('click', toggleFullscreen);
    var drag = d.createElement('div');
    drag.className = 'vexa-wt-drag';
    drag.style.flex = '1';
    drag.style.alignSelf = 'stretch';
    drag.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      if (e.detail === 2) win.toggleMaximize();
      else win.startDragging();
    });
    [close, icon, name, drag].forEach(function (e) { bar.appendChild(e); });
    d.body.appendChild(bar);
    entry.status = 'active';
  }

  function install() {
    addCursorStyle();
    if (/Windows/i.test(ua)) buildStrip();
    if (entry.status !== 'active') entry.status = 'inactive';
  }

  if (root.document.body) install();
  else root.document.addEventListener('DOMContentLoaded', install);
})(window);
