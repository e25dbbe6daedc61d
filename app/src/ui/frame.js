/* The frame of the page: the left pane with the 3D view, the right pane
   with the menu strip, object list, attachments, preview and the bottom
   bar. The element ids are the ones the rest of the page relies on. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var UI = V.ui = V.ui || {};

  function el(d, tag, attrs, text) {
    var e = d.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function label(section, key, fallback) {
    var d = V.locale && V.locale.data;
    var s = d && d[section];
    var v = s && Object.prototype.hasOwnProperty.call(s, key) ? s[key] : undefined;
    return typeof v === 'string' ? v : fallback;
  }

  function hidden(e) {
    e.style.display = 'none';
    return e;
  }

  // Builds the template into the container; document texts go in as text.
  UI.init = function (container, app, file, mode) {
    var d = container.ownerDocument;
    var appname = app && typeof app.appname === 'string' ? app.appname : 'LUMO3D';
    file = file || {};
    container.textContent = '';
    container.classList.add('app');

    var left = el(d, 'div', { 'class': 'left-pane' });
    if (/^[A-Za-z0-9_-]+$/.test(appname)) left.classList.add(appname + 'app');
    var card = el(d, 'div', { 'class': 'view-card' });
    card.appendChild(el(d, 'div', { id: 'three-container' }));
    left.appendChild(card);

    var right = el(d, 'div', { 'class': 'right-pane scroll' });
    if (mode === 'viewer') right.style.display = 'none';

    var strip = el(d, 'div', { 'class': 'menu-strip' });
    strip.appendChild(el(d, 'div', { id: 'menuback' }));
    var bar = el(d, 'div', { id: 'menubar' });
    var menuBtn = el(d, 'button', { type: 'button', 'class': 'menu-btn', title: 'Menü' }, '☰');
    var mainmenu = hidden(el(d, 'div', { id: 'mainmenu', 'class': 'menu' }));
    // Entries are list items, so add-ons (the language switch) can append theirs.
    var entries = el(d, 'ul', { 'class': 'menu-list' });
    var preview = el(d, 'li', { 'class': 'menu-entry', 'data-menu': 'preview' }, label('mainMenu', 'preview', 'preview'));
    preview.addEventListener('click', function () {
      mainmenu.style.display = 'none';
      U.callIfFunction('VEXA3D.panel.preview.toggle');
    });
    entries.appendChild(preview);
    mainmenu.appendChild(entries);
    menuBtn.addEventListener('click', function () {
      mainmenu.style.display = mainmenu.style.display === 'none' ? '' : 'none';
    });
    var brand = el(d, 'div', { id: 'appBrand', 'data-key': 'name', 'data-vid': String(file.vid === undefined ? '' : file.vid) },
      String(file.name === undefined || file.name === null ? '' : file.name));
    var addBtn = el(d, 'button', { type: 'button', 'class': 'add-btn', title: 'Element hinzufügen' }, '+');
    var addmenu = hidden(el(d, 'div', { id: 'addmenu', 'class': 'menu' }));
    addmenu.appendChild(el(d, 'div', { id: 'addmenu-items' }));
    bar.appendChild(menuBtn);
    bar.appendChild(mainmenu);
    bar.appendChild(brand);
    bar.appendChild(addBtn);
    bar.appendChild(addmenu);
    strip.appendChild(bar);
    right.appendChild(strip);

    right.appendChild(hidden(el(d, 'div', { id: 'export' })));
    right.appendChild(hidden(el(d, 'div', { id: 'docnav-bar' })));
    right.appendChild(el(d, 'ul', { id: 'elementList' }));
    var att = el(d, 'div', { id: 'attachments-panel' });
    var attHead = el(d, 'div', { 'class': 'attachments-head' });
    attHead.appendChild(el(d, 'span', { id: 'attachments-count' }));
    att.appendChild(attHead);
    att.appendChild(el(d, 'div', { id: 'attachments-list' }));
    right.appendChild(att);
    var pp = hidden(el(d, 'div', { id: 'preview-panel' }));
    pp.appendChild(hidden(el(d, 'div', { id: 'preview-list' })));
    right.appendChild(pp);
    var pcs = hidden(el(d, 'div', { id: 'pagecolorsetter' }));
    pcs.appendChild(el(d, 'div', { 'class': 'panel-head' }, 'UI Color Setter'));
    pcs.appendChild(el(d, 'div', { id: 'pagecolorsetter-list' }));
    right.appendChild(pcs);
    right.appendChild(el(d, 'div', { 'class': 'panel-link' }));
    var spacer = el(d, 'div', { id: 'bottomspacer' });
    spacer.appendChild(hidden(el(d, 'div', { id: 'wydropdown' })));
    right.appendChild(spacer);
    var bottom = el(d, 'div', { id: 'bottombar' });
    var torus = el(d, 'button', { type: 'button', 'class': 'torus-btn', title: 'Rotation' }, '◎');
    torus.addEventListener('click', function () { U.callIfFunction('VEXA3D.threem.toggleCameraAutoRotate'); });
    bottom.appendChild(torus);
    bottom.appendChild(el(d, 'button', { type: 'button', id: 'theme-toggle-btn' }, appname));
    bottom.appendChild(el(d, 'button', { type: 'button', 'class': 'settings-btn', title: 'Optionen' }, '⚙'));
    bottom.appendChild(hidden(el(d, 'div', { id: 'opt-dropdown' })));
    right.appendChild(bottom);

    container.appendChild(left);
    container.appendChild(right);
  };
})(typeof self !== 'undefined' ? self : this);
