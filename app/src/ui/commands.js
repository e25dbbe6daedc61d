/* The commands of the main menu and the add menu: add an object of the
   catalogue, new design, open, include another design, save, import a file
   as attachment, the export menu, and the document name typed into the
   brand. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var UI = V.ui = V.ui || {};
  var M = V.menu = V.menu || {};

  function d() { return root.document; }
  function byId(id) { return d() ? d().getElementById(id) : null; }

  function text(key, fallback) {
    return V.locale && typeof V.locale.text === 'function' ? V.locale.text(key, fallback) : fallback;
  }

  function contextOf(el) { return (el && el.nodeType === 1 && V.get(el)) || V.currentCtx; }

  function openDocument(ctx) {
    var tab = U.getTabFromCtx(ctx);
    return tab ? tab.file : undefined;
  }

  function setDocument(ctx, doc) {
    var tabs = typeof ctx.tabs === 'string' ? U.resolvePath(ctx.tabs) : ctx.tabs;
    if (!tabs || U.isUnsafeKey(ctx.tabid)) return false;
    tabs[ctx.tabid] = { file: doc };
    return true;
  }

  function icon(key) {
    var svg = typeof V.icon === 'function' ? V.icon(key) : '';
    return typeof svg === 'string' ? svg : '';
  }

  // --- Menus -----------------------------------------------------------

  var floating = {};
  var busy = {};

  function isShown(menu) {
    return menu.style.display !== 'none' && root.getComputedStyle(menu).display !== 'none';
  }

  M.hideMenu = function (id) {
    if (floating[id]) floating[id].close();
    var menu = byId(id);
    if (menu) menu.style.display = 'none';
  };

  // One toggle per menu per event, whatever else listens to the button.
  M.toggleDropdown = function (btn, id) {
    var menu = byId(id);
    if (!menu || !btn || busy[id]) return;
    busy[id] = true;
    root.setTimeout(function () { busy[id] = false; }, 0);
    if (floating[id] || isShown(menu)) {
      M.hideMenu(id);
      return;
    }
    floating[id] = U.openFloatingMenu(menu, btn, {
      placement: id === 'addmenu' ? 'below-end' : 'below-start',
      onClose: function () { floating[id] = null; }
    });
    if (id === 'addmenu') {
      M._category = null;
      M.showCategory('3d-basis');
    }
  };

  M.showCategory = function (key) {
    var holder = byId('addmenu-items');
    if (!holder || (key === M._category && key !== null)) return;
    var lists = holder.querySelectorAll('.addmenu-submenu');
    var target = null;
    lists.forEach(function (l) { if (!target && l.getAttribute('data-category') === key) target = l; });
    // A profile without the category opens on its first one.
    if (!target) target = lists[0] || null;
    if (!target) return;
    var shown = target.getAttribute('data-category');
    if (shown === M._category) return;
    lists.forEach(function (l) { l.style.display = 'none'; });
    holder.querySelectorAll('.addmenu-cat').forEach(function (c) {
      c.classList.toggle('active', c.getAttribute('data-category') === shown);
    });
    target.style.display = '';
    M._category = shown;
  };

  function el(tag, cls, label) {
    var e = d().createElement(tag);
    if (cls) e.className = cls;
    if (label !== undefined) e.textContent = label;
    return e;
  }

  function buildAddMenu(holder) {
    holder.textContent = '';
    var add = V.locale && V.locale.data && V.locale.data.addMenu;
    var cats = add && Array.isArray(add.categories) ? add.categories.filter(function (c) { return c && typeof c.key === 'string'; }) : [];
    if (cats.length === 0) {
      holder.appendChild(el('div', 'addmenu-empty', 'Keine Elemente verfügbar'));
      return;
    }
    var items = V.template && typeof V.template.getAddMenuItems === 'function' ? V.template.getAddMenuItems() : [];
    var byType = {};
    items.forEach(function (it) {
      if (!it || typeof it.type !== 'string') return;
      (byType['#' + it.type] = byType['#' + it.type] || []).push(it);
    });
    var left = el('div', 'addmenu-cats');
    var right = el('div', 'addmenu-lists');
    cats.forEach(function (c) {
      var cat = el('div', 'addmenu-cat', c.label === undefined || c.label === null ? c.key : String(c.label));
      cat.setAttribute('data-category', c.key);
      cat.addEventListener('mouseenter', function () { M.showCategory(c.key); });
      cat.addEventListener('click', function () { M.showCategory(c.key); });
      left.appendChild(cat);
      var list = el('div', 'addmenu-submenu');
      list.setAttribute('data-category', c.key);
      list.style.display = 'none';
      var types = add.types && Array.isArray(add.types[c.key]) ? add.types[c.key] : [];
      types.forEach(function (type) {
        (byType['#' + type] || []).forEach(function (it) {
          var entry = el('div', 'addmenu-entry');
          entry.setAttribute('data-type', it.type);
          if (it.variant) entry.setAttribute('data-variant', it.variant);
          var ic = el('span', 'addmenu-icon');
          // The catalogue icon is the page's own markup.
          if (it.icon) ic.innerHTML = it.icon;
          entry.appendChild(ic);
          entry.appendChild(el('span', 'addmenu-label', String(it.menuLabel)));
          entry.addEventListener('click', function () { M.addObject(entry, it.type, it.variant); });
          list.appendChild(entry);
        });
      });
      right.appendChild(list);
    });
    holder.appendChild(left);
    holder.appendChild(right);
  }

  // Entries of the main menu after "preview", unless the frame has them.
  var MAIN_ENTRIES = [
    { key: 'rename', fallback: 'Umbenennen', glyph: '✎', run: function () { M.hideMenu('mainmenu'); U.callIfFunction('VEXA3D.ui.toggleRename'); } },
    { key: 'new', fallback: 'Neu', icon: 'newfile', run: function () { M.newFile(); } },
    { key: 'open', fallback: 'Öffnen', icon: 'openfile', run: function () { M.openFile(); } },
    { key: 'import', fallback: 'Import ▶', icon: 'import', run: function (li) { M.importMenu(li); } },
    { key: 'save', fallback: 'Speichern', icon: 'savefile', run: function () { M.saveAs(); } },
    { key: 'export', fallback: 'Export ▶', icon: 'exportfile', run: function (li) { M.exportMenu(li); } }
  ];

  function mountMainMenu() {
    var list = d().querySelector('#mainmenu ul');
    if (!list) return;
    var prev = list.querySelector('[data-menu="preview"]');
    MAIN_ENTRIES.forEach(function (m) {
      var li = list.querySelector('[data-menu="' + m.key + '"]');
      if (!li) {
        li = el('li', 'menu-entry');
        li.setAttribute('data-menu', m.key);
        li.setAttribute('data-menu-commands', '1');
        var ic = el('span', 'menu-icon');
        var svg = m.icon ? icon(m.icon) : '';
        if (svg) ic.innerHTML = svg;
        else ic.textContent = m.glyph || '';
        li.appendChild(ic);
        li.appendChild(el('span', 'menu-label'));
        li.addEventListener('click', function (e) {
          e.stopPropagation();
          m.run(li);
        });
        list.insertBefore(li, prev ? prev.nextSibling : list.firstChild);
      }
      if (li.getAttribute('data-menu-commands') === '1') {
        li.querySelector('.menu-label').textContent = text('mainMenu.' + m.key, m.fallback);
      }
      prev = li;
    });
  }

  function bindOnce(node, flag, fn) {
    if (!node || node.getAttribute(flag) === '1') return;
    node.setAttribute(flag, '1');
    fn(node);
  }

  M.init = function (ctx) {
    M._category = null;
    var holder = byId('addmenu-items');
    if (holder) buildAddMenu(holder);
    mountMainMenu();
    bindOnce(d().querySelector('#menubar .add-btn'), 'data-menu-bound', function (btn) {
      btn.addEventListener('click', function () { M.toggleDropdown(btn, 'addmenu'); });
    });
    bindOnce(byId('appBrand'), 'data-menu-bound', function (brand) {
      brand.addEventListener('input', function () { M.oninput(brand); });
      // Enter ends the rename instead of breaking the name into lines.
      brand.addEventListener('keydown', function (e) {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        if (brand.isContentEditable) U.callIfFunction('VEXA3D.ui.toggleRename');
      });
    });
  };

  // --- Commands --------------------------------------------------------

  M.addObject = function (element, type, variant) {
    var ctx = contextOf(element);
    var doc = openDocument(ctx);
    if (!doc || !V.doc || typeof V.doc.addObject !== 'function') return null;
    var obj = V.doc.addObject(doc, type, variant, false);
    if (!obj) return null;
    delete obj.variant;
    delete obj.menuLabel;
    V.tabfile.addobject(ctx, obj);
    U.callIfFunction('VEXA3D.panel.object.addObjectToPanel', ctx, obj);
    U.callIfFunction('VEXA3D.panel.object.refreshAllPickers', ctx);
    M.hideMenu('addmenu');
    var rec = { app: ctx.app, tabid: ctx.tabid, apps: ctx.apps, tabs: ctx.tabs, tabnode: ctx.tabnode, object: obj };
    if (V.panel && typeof V.panel.callRoute === 'function') V.panel.callRoute(ctx, 'editor.addobject', rec);
    return obj;
  };

  function showBrand(doc, title) {
    var brand = byId('appBrand');
    if (!brand) return;
    brand.setAttribute('data-vid', doc.vid === undefined || doc.vid === null ? '' : String(doc.vid));
    brand.textContent = title === undefined || title === null ? '' : String(title);
  }

  // Replaces the open document (the embedded-design stack is left).
  M.showDocument = function (ctx, doc) {
    U.callIfFunction('VEXA3D.docnav.reset');
    if (!setDocument(ctx, doc)) return;
    // The new design shows in the 3D view, not under the old one's 2D editor.
    U.callIfFunction('VEXA3D.editor2d.close');
    showBrand(doc, doc.name);
    var list = byId('elementList');
    if (list) list.textContent = '';
    U.callIfFunction('VEXA3D.threem.clear');
    U.callIfFunction('VEXA3D.csg.generateAll', doc);
    U.callIfFunction('VEXA3D.panel.init', ctx);
  };

  M.newFile = function () {
    var ctx = V.currentCtx;
    if (!ctx || !V.doc) return null;
    var doc = V.doc.createNew();
    doc.vid = U.generateVid();
    M.showDocument(ctx, doc);
    U.callIfFunction('VEXA3D.panel.attachments.render', ctx);
    M.hideMenu('mainmenu');
    return doc;
  };

  // The chosen design file parsed and cleaned; anything that is not a
  // design is refused, so the open document is never replaced by it.
  function readDesign(file) {
    return U.readFileAs(file, 'text').then(function (t) {
      return U.sanitizeFile(U.readDesignText(t, file.name));
    });
  }

  M.openFile = function () {
    M.hideMenu('mainmenu');
    var ctx = V.currentCtx;
    return U.chooseFiles('.lumo,.json', false).then(function (files) {
      if (!files[0] || !ctx) return null;
      return readDesign(files[0]).then(function (doc) {
        M.showDocument(ctx, doc);
        return doc;
      });
    }).then(null, function (e) {
      root.console.error('Failed to open file:', e);
      root.alert('Fehler beim Öffnen der Datei: ' + U.errorText(e));
      return null;
    });
  };

  M._remapImportVids = function (targetObjects, included) { return V.doc._remapImportVids(targetObjects, included); };
  M._mergeImportAttachments = function (target, design) { return V.doc._mergeImportAttachments(target, design); };

  // Include: the objects and attachments of another design join the one
  // being edited; clashing vids are renumbered.
  M.importFile = function () {
    M.hideMenu('mainmenu');
    var ctx = V.currentCtx;
    return U.chooseFiles('.lumo,.json', false).then(function (files) {
      if (!files[0] || !ctx) return null;
      return readDesign(files[0]).then(function (design) {
        var target = openDocument(ctx);
        if (!target) return null;
        var added = V.doc.includeDocument(target, design);
        U.callIfFunction('VEXA3D.threem.clear');
        U.callIfFunction('VEXA3D.csg.generateAll', target);
        U.callIfFunction('VEXA3D.panel.refresh', ctx);
        return added;
      });
    }).then(null, function (e) {
      root.console.error('Failed to import file:', e);
      root.alert('Fehler beim Importieren der Datei: ' + U.errorText(e));
      return null;
    });
  };

  // Saves the whole design, also while an embedded one is being edited.
  M.saveAs = function () {
    M.hideMenu('mainmenu');
    var doc = V.docnav && typeof V.docnav.getRootFile === 'function' ? V.docnav.getRootFile() : null;
    if (!doc) return null;
    var name = (doc.name ? String(doc.name) : 'lumo3d') + '.lumo';
    V.doc.download(new root.Blob([JSON.stringify(doc, null, 2)], { type: 'application/json' }), name);
    return name;
  };

  var IMPORT_ACCEPT = { stl: '.stl,.sla', lumo: '.lumo,.vexa', svg: '.svg' };

  M.importAs = function (element, kind) {
    var ctx = contextOf(element);
    var accept = Object.prototype.hasOwnProperty.call(IMPORT_ACCEPT, kind) ? IMPORT_ACCEPT[kind] : '.stl,.sla';
    M.hideMenu('mainmenu');
    var A = V.panel && V.panel.attachments;
    var transfer = A && typeof A.transfers === 'function' ? A.transfers(ctx) : { update: null, end: function () {} };
    return U.chooseFiles(accept, false, transfer.update).then(function (files) {
      if (!files[0]) return null;
      return U.callIfFunction('VEXA3D.panel.attachments.addFileFromDrop', files[0], ctx);
    }).then(function (r) {
      transfer.end();
      return r;
    }, function (e) {
      transfer.end();
      root.console.error('[menu] Import fehlgeschlagen:', e);
      return null;
    });
  };

  M.importMenu = function (element) {
    return UI.dropdown(element, [[
      { text: 'STL', value: function () { M.importAs(element, 'stl'); } },
      { text: 'LUMO', value: function () { M.importAs(element, 'lumo'); } },
      { text: 'SVG', value: function () { M.importAs(element, 'svg'); } },
      { text: text('mainMenu.importMerge', 'LUMO inkludieren'), value: function () { M.importFile(); } }
    ]]);
  };

  // Choosing an export closes the main menu before the work starts.
  M.exportMenu = function (element) {
    var run = function (fn) { return function () { M.hideMenu('mainmenu'); fn(); }; };
    return UI.dropdown(element, [[
      { text: 'STL', value: run(function () { V.doc.exportSTL(); }) },
      { text: '3MF', value: run(function () { V.doc.export3MF(); }) },
      { text: 'HTML', value: run(function () { V.doc.exportHTML(); }) }
    ]]);
  };

  // The brand's text: the document name, or a typed write to the object
  // the brand names.
  M.oninput = function (element) {
    var ctx = contextOf(element);
    var doc = openDocument(ctx);
    if (!doc || !element) return;
    var key = element.getAttribute('data-key');
    var vid = element.getAttribute('data-vid');
    var value = element.textContent;
    var docVid = doc.vid === undefined || doc.vid === null ? '' : String(doc.vid);
    if (key === 'name' && vid === docVid) {
      doc.name = value;
      doc.lastmodify = Date.now();
    } else if (key) {
      V.tabfile.updateobject(ctx, vid, key, value);
    }
  };
})(typeof self !== 'undefined' ? self : this);
