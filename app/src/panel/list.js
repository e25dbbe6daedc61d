/* The object list: one inspector item per object, newest on top, the
   active item, adding, removing and selecting. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};

  function listOf(ctx) {
    var scope = ctx && ctx.tabnode && ctx.tabnode.querySelector ? ctx.tabnode : root.document;
    return scope ? scope.querySelector('#elementList') : null;
  }

  function openDocument(ctx) {
    var tab = U.getTabFromCtx(ctx);
    return tab ? tab.file : undefined;
  }

  function itemsMarkup(doc, ctx) {
    var parts = [];
    doc.objects.forEach(function (o) {
      if (o && typeof o === 'object') parts.unshift(O.generate(o, ctx));
    });
    return parts.join('');
  }

  function depthOrder(doc) {
    U.callIfFunction('VEXA3D.threem.setDepthOrder', doc.objects.filter(Boolean).map(function (o) { return o.vid; }));
  }

  function build(ctx) {
    var list = listOf(ctx);
    var doc = openDocument(ctx);
    if (!list || !doc || !Array.isArray(doc.objects)) return null;
    O.initNumberCommaNormalization();
    P.installListEvents(list);
    U.callIfFunction('VEXA3D.panel.object.installPickerEvents', list);
    U.callIfFunction('VEXA3D.panel.object.initColorClipboard', list);
    list.innerHTML = itemsMarkup(doc, ctx);
    depthOrder(doc);
    return { list: list, doc: doc };
  }

  P.init = function (ctx) {
    if (!build(ctx)) return;
    U.callIfFunction('VEXA3D.panel.attachments.init', ctx);
    U.callIfFunction('VEXA3D.docnav.renderBar');
  };

  P.refresh = function (ctx) {
    var list = listOf(ctx);
    var active = list && list.querySelector('.item.active');
    var activeVid = active ? active.getAttribute('data-vid') : null;
    var b = build(ctx);
    if (!b) return;
    if (activeVid !== null) {
      b.list.querySelectorAll('.item').forEach(function (i) { if (i.getAttribute('data-vid') === activeVid) i.classList.add('active'); });
    }
    U.callIfFunction('VEXA3D.panel.attachments.refresh', ctx);
    U.callIfFunction('VEXA3D.docnav.renderBar');
    if (root.requestAnimationFrame) root.requestAnimationFrame(function () { U.callIfFunction('VEXA3D.ui.centerActiveInList'); });
  };

  // After a locale change: every item is generated again in place, keeping
  // which items are open, the marked sub-panel and the open name row.
  P.relabel = function (ctx) {
    var list = listOf(ctx);
    var doc = openDocument(ctx);
    if (!list || !doc || !Array.isArray(doc.objects)) return;
    var byVid = {};
    doc.objects.forEach(function (o) { if (o && typeof o === 'object') byVid[o.vid] = o; });
    var scroll = list.closest && list.closest('.right-pane');
    var top = scroll ? scroll.scrollTop : 0;
    Array.prototype.slice.call(list.children).forEach(function (old) {
      if (!old.classList || !old.classList.contains('item')) return;
      var obj = byVid[old.getAttribute('data-vid')];
      if (!obj) return;
      var tmp = list.ownerDocument.createElement('ul');
      tmp.innerHTML = O.generate(obj, ctx);
      var item = tmp.firstChild;
      if (!item) return;
      ['active', 'lastactive'].forEach(function (c) { if (old.classList.contains(c)) item.classList.add(c); });
      var marked = old.querySelector('.icon-row .icon-btn.marked');
      var nameRow = old.querySelector('.name-edit-row');
      list.replaceChild(item, old);
      if (marked) O.openSub(item, marked.getAttribute('data-sub'));
      var newRow = item.querySelector('.name-edit-row');
      if (nameRow && newRow && nameRow.style.display !== 'none') newRow.style.display = '';
    });
    if (scroll) scroll.scrollTop = top;
  };

  function itemByVid(scope, vid) {
    var found = null;
    (scope || root.document).querySelectorAll('#elementList .item').forEach(function (i) {
      if (!found && i.getAttribute('data-vid') === vid) found = i;
    });
    return found;
  }

  // Head click (or a pick elsewhere): the item becomes active.
  O.toggle = function (item) {
    if (!item) return;
    var scope = item.parentElement || root.document;
    scope.querySelectorAll('.item.lastactive').forEach(function (i) { i.classList.remove('lastactive'); });
    scope.querySelectorAll('.item.active').forEach(function (i) {
      if (i === item) return;
      i.classList.remove('active');
      i.classList.add('lastactive');
    });
    item.classList.add('active');
    O.openPrioritySubpanel(item);
    O.onselect(item);
    U.callIfFunction('VEXA3D.ui.centerActiveInList');
  };

  O.setActiveItem = function (vid, options) {
    options = options || {};
    var item = itemByVid(options.root, vid);
    if (!item) return undefined;
    var scope = item.parentElement || root.document;
    scope.querySelectorAll('.item.lastactive').forEach(function (i) { i.classList.remove('lastactive'); });
    scope.querySelectorAll('.item.active').forEach(function (i) {
      if (i === item) return;
      i.classList.remove('active');
      if (options.collapseOthers === false) i.classList.add('lastactive');
    });
    item.classList.add('active');
    return item;
  };

  O.onselect = function (element) {
    var item = element && element.closest ? element.closest('.item') : null;
    if (!item) return;
    var ctx = V.get(item) || V.currentCtx;
    var vid = item.getAttribute('data-vid');
    var rec = { app: ctx.app, tabid: ctx.tabid, apps: ctx.apps, tabs: ctx.tabs, tabnode: ctx.tabnode, vid: vid };
    P.callRoute(ctx, 'editor.selectobject', rec);
    var E2 = V.editor2d;
    if (!E2) return;
    var obj = V.tabfile.getobject(ctx, vid);
    var is2D = obj && typeof V.is2DObjectType === 'function' && V.is2DObjectType(obj.type);
    if (is2D) {
      var doc = openDocument(ctx);
      if (typeof E2.isOpen === 'function' && E2.isOpen()) U.callIfFunction('VEXA3D.editor2d.selectOnly', doc, vid);
      else U.callIfFunction('VEXA3D.editor2d.open', doc, vid);
    } else if (typeof E2.isOpen === 'function' && E2.isOpen()) {
      U.callIfFunction('VEXA3D.editor2d.close');
    }
  };

  P.selectobject = function (rec) {
    var tabnode = null;
    if (rec && rec.tabId !== undefined && root.document) {
      root.document.querySelectorAll('[data-vexa3d-tab]').forEach(function (n) {
        if (!tabnode && n.getAttribute('data-vexa3d-tab') === String(rec.tabId)) tabnode = n;
      });
    }
    var item = itemByVid(tabnode || root.document, rec && rec.vid);
    if (item && !item.classList.contains('active')) O.toggle(item);
  };

  function insertItem(list, ctx, obj) {
    var tmp = list.ownerDocument.createElement('ul');
    tmp.innerHTML = O.generate(obj, ctx);
    var item = tmp.firstChild;
    if (!item) return null;
    list.insertBefore(item, list.firstChild);
    O.setActiveItem(obj.vid, { root: list.parentNode || root.document });
    O.openPrioritySubpanel(item);
    O.onselect(item);
    U.callIfFunction('VEXA3D.ui.centerActiveInList');
    return item;
  }

  O.addObjectToPanel = function (ctx, obj) {
    var list = listOf(ctx);
    if (!list || !obj) return null;
    return insertItem(list, ctx, obj);
  };

  P.addobject = function (element, obj) {
    var ctx = V.get(element) || V.currentCtx;
    return O.addObjectToPanel(ctx, obj);
  };

  P.deleteobject = function (element, vid) {
    var ctx = (element && V.get(element)) || V.currentCtx;
    var list = listOf(ctx);
    if (!list) return;
    list.querySelectorAll('.item').forEach(function (i) { if (i.getAttribute('data-vid') === vid) i.remove(); });
  };
})(typeof self !== 'undefined' ? self : this);
