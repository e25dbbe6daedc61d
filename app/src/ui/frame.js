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

  function hidden(e) {
    e.style.display = 'none';
    return e;
  }

  var MENU_ICON = '<svg xmlns="http://www.w3.org/2000/svg" width="22" height="22" viewBox="0 0 20 20" fill="none" stroke="currentColor" ' +
    'stroke-width="1.8" stroke-linecap="round" aria-hidden="true"><path d="M3 5h14M3 10h14M3 15h14"/></svg>';

  // Our own icon markup (never document text), or the plain glyph.
  function iconOf(key, glyph) {
    var svg = typeof V.icon === 'function' ? V.icon(key) : '';
    return svg || U.escHtml(glyph || '');
  }

  // Main-menu entries in order: key, locale key, German fallback, icon,
  // command. Commands are looked up when chosen; the import and export
  // entries open their own menus at the entry and leave the main menu open.
  var MAIN_MENU = [
    ['preview', 'mainMenu.preview', 'Preview', 'preview', 'VEXA3D.panel.preview.toggle', true],
    ['rename', 'mainMenu.rename', 'Umbenennen', '✎', 'VEXA3D.ui.toggleRename', true],
    ['new', 'mainMenu.new', 'Neu', 'newfile', 'VEXA3D.menu.newFile', true],
    ['open', 'mainMenu.open', 'Öffnen', 'openfile', 'VEXA3D.menu.openFile', true],
    ['import', 'mainMenu.import', 'Import ▶', 'import', 'VEXA3D.menu.importMenu', false],
    ['save', 'mainMenu.save', 'Speichern', 'savefile', 'VEXA3D.menu.saveAs', true],
    ['export', 'mainMenu.export', 'Export ▶', 'exportfile', 'VEXA3D.menu.exportMenu', false]
  ];
  UI.MAIN_MENU = MAIN_MENU.map(function (m) { return m[0]; });

  function menuEntry(d, m, mainmenu) {
    var li = el(d, 'li', { 'class': 'menu-entry', 'data-menu': m[0], 'data-text-key': m[1], 'data-text-fallback': m[2] });
    var icon = el(d, 'span', { 'class': 'menu-icon' });
    icon.innerHTML = m[3].length === 1 ? U.escHtml(m[3]) : iconOf(m[3], '');
    li.appendChild(icon);
    li.appendChild(el(d, 'span', { 'class': 'menu-label' }, text(m[1], m[2])));
    li.addEventListener('click', function (ev) {
      if (m[5]) hideMainMenu(mainmenu);
      else if (ev && ev.stopPropagation) ev.stopPropagation();
      U.callIfFunction(m[4], li);
    });
    return li;
  }

  // Through the menu commands when they are loaded, so the floating menu
  // forgets its state; a bare frame just hides the element.
  function hideMainMenu(mainmenu) {
    if (V.menu && typeof V.menu.hideMenu === 'function') V.menu.hideMenu('mainmenu');
    else mainmenu.style.display = 'none';
  }

  function text(key, fallback) {
    return V.locale && typeof V.locale.text === 'function' ? V.locale.text(key, fallback) : fallback;
  }

  // A tooltip from the locale; the keys stay on the element for relabelling.
  function titled(node, key, fallback) {
    node.setAttribute('data-title-key', key);
    node.setAttribute('data-title-fallback', fallback);
    node.title = text(key, fallback);
    return node;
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
    var menuBtn = titled(el(d, 'button', { type: 'button', 'class': 'menu-btn' }), 'mainMenu.menuTitle', 'Menü');
    menuBtn.innerHTML = MENU_ICON;
    var mainmenu = hidden(el(d, 'div', { id: 'mainmenu', 'class': 'menu' }));
    // Entries are list items, so add-ons (the language switch) can append theirs.
    var entries = el(d, 'ul', { 'class': 'menu-list' });
    MAIN_MENU.forEach(function (m) { entries.appendChild(menuEntry(d, m, mainmenu)); });
    mainmenu.appendChild(entries);
    // The same toggle as the add menu: Escape and a click outside close it.
    menuBtn.addEventListener('click', function () {
      if (V.menu && typeof V.menu.toggleDropdown === 'function') V.menu.toggleDropdown(menuBtn, 'mainmenu');
      else mainmenu.style.display = mainmenu.style.display === 'none' ? '' : 'none';
    });
    var brand = el(d, 'div', { id: 'appBrand', 'data-key': 'name', 'data-vid': String(file.vid === undefined ? '' : file.vid) },
      String(file.name === undefined || file.name === null ? '' : file.name));
    // Typing and Enter are bound here; the flag keeps the commands from binding them twice.
    brand.setAttribute('data-menu-bound', '1');
    brand.addEventListener('input', function () { U.callIfFunction('VEXA3D.menu.oninput', brand); });
    brand.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter' && brand.isContentEditable) {
        ev.preventDefault();
        UI.toggleRename();
      }
    });
    var addBtn = titled(el(d, 'button', { type: 'button', 'class': 'add-btn' }), 'mainMenu.addTitle', 'Element hinzufügen');
    addBtn.innerHTML = iconOf('add', '+');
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
    var link = el(d, 'div', { 'class': 'panel-links' }, appname);
    link.addEventListener('click', UI.panelLinkClick);
    link.addEventListener('dblclick', UI.panelLinkDblClick);
    right.appendChild(link);
    var spacer = el(d, 'div', { id: 'bottomspacer' });
    var wy = hidden(el(d, 'div', { id: 'wydropdown', 'class': 'dropdown-menu' }));
    wy.addEventListener('click', function () { closeDropdown(); });
    spacer.appendChild(wy);
    right.appendChild(spacer);
    var bottom = el(d, 'div', { id: 'bottombar' });
    var torus = titled(el(d, 'button', { type: 'button', 'class': 'torus-btn' }), 'optMenu.rotationTitle', 'Rotation');
    torus.innerHTML = iconOf('torus', '◎');
    torus.addEventListener('click', function () { U.callIfFunction('VEXA3D.threem.toggleCameraAutoRotate'); });
    bottom.appendChild(torus);
    var themeBtn = el(d, 'button', { type: 'button', id: 'theme-toggle-btn' }, 'LUMO3D');
    themeBtn.addEventListener('click', function () { U.callIfFunction('VEXA3D.ui.toggleTheme'); });
    bottom.appendChild(themeBtn);
    var settings = titled(el(d, 'button', { type: 'button', 'class': 'settings-btn' }), 'optMenu.optionsTitle', 'Optionen');
    settings.innerHTML = iconOf('settings', '⚙');
    settings.addEventListener('click', function () { U.callIfFunction('VEXA3D.ui.toggleOptMenu'); });
    bottom.appendChild(settings);
    var opt = hidden(el(d, 'div', { id: 'opt-dropdown', 'class': 'dropdown-menu' }));
    if (typeof UI.buildOptionsMenu === 'function') UI.buildOptionsMenu(opt);
    bottom.appendChild(opt);
    bottom.appendChild(el(d, 'div', { 'class': 'bottom-foot' }));
    right.appendChild(bottom);

    container.appendChild(left);
    container.appendChild(right);
  };

  function closeDropdown() {
    if (typeof UI.closeDropdown === 'function') UI.closeDropdown();
  }

  // The brand becomes editable with the caret at its end, or stops being so.
  UI.toggleRename = function () {
    var brand = root.document && root.document.getElementById('appBrand');
    if (!brand) return;
    if (brand.isContentEditable) {
      // Without the attribute the brand is plain text again, as before Rename.
      brand.removeAttribute('contenteditable');
      brand.blur();
      return;
    }
    // Plain text only: a pasted name must not bring markup along.
    brand.contentEditable = 'plaintext-only';
    if (brand.contentEditable !== 'plaintext-only') brand.contentEditable = 'true';
    brand.focus();
    var sel = root.getSelection && root.getSelection();
    if (sel) {
      var range = root.document.createRange();
      range.selectNodeContents(brand);
      range.collapse(false);
      sel.removeAllRanges();
      sel.addRange(range);
    }
  };

  // Addresses of the panel link: settings of the build.
  UI.panelLinkUrls = { click: 'https://example.com/lumo3d', dblclick: 'https://example.com/lumo3d/makers' };
  var linkTimer = 0;

  UI.panelLinkClick = function () {
    root.clearTimeout(linkTimer);
    linkTimer = root.setTimeout(function () { root.open(UI.panelLinkUrls.click, '_blank', 'noopener'); }, 500);
  };

  UI.panelLinkDblClick = function () {
    root.clearTimeout(linkTimer);
    root.open(UI.panelLinkUrls.dblclick, '_blank', 'noopener');
  };

  var ACTION_LABELS = [
    ['.action-delete', 'paramLabels.actionDelete', 'DELETE'],
    ['.action-copy', 'paramLabels.actionCopy', 'Copy'],
    ['.action-export[data-format="stl"]', 'paramLabels.actionExportStl', 'Export STL'],
    ['.action-export[data-format="3mf"]', 'paramLabels.actionExport3mf', 'Export 3MF'],
    ['.action-export[data-format="svg"]', 'paramLabels.actionExportSvg', 'Export SVG'],
    ['.action-export[data-format="step"]', 'paramLabels.actionExportStep', 'Export STEP']
  ];
  UI.ACTION_LABELS = ACTION_LABELS;

  // The label goes into the last text that is not blank, so an icon in
  // front of it stays.
  function setLastText(button, value) {
    var nodes = [];
    var walk = root.document.createTreeWalker(button, 4);
    for (var n = walk.nextNode(); n; n = walk.nextNode()) if (n.nodeValue.trim() !== '') nodes.push(n);
    if (nodes.length) nodes[nodes.length - 1].nodeValue = value;
    else button.appendChild(root.document.createTextNode(value));
  }

  UI.refreshLocaleLabels = function () {
    var d = root.document;
    if (!d) return;
    d.querySelectorAll('#mainmenu .menu-entry[data-text-key]').forEach(function (li) {
      var lab = li.querySelector('.menu-label');
      if (lab) lab.textContent = text(li.getAttribute('data-text-key'), li.getAttribute('data-text-fallback'));
    });
    d.querySelectorAll('[data-title-key]').forEach(function (n) {
      n.title = text(n.getAttribute('data-title-key'), n.getAttribute('data-title-fallback'));
    });
    if (typeof UI.relabelOptionsMenu === 'function') UI.relabelOptionsMenu();
    // Items built before the change are built again with the new labels.
    if (V.currentCtx) U.callIfFunction('VEXA3D.panel.relabel', V.currentCtx);
    ACTION_LABELS.forEach(function (a) {
      d.querySelectorAll('#elementList ' + a[0]).forEach(function (b) { setLastText(b, text(a[1], a[2])); });
    });
  };
})(typeof self !== 'undefined' ? self : this);
