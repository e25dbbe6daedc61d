/* Editing an embedded design in place: a stack of outer documents and the
   bar that leads back up. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  function doc() { return root.document; }

  function rebuildScreen(ctx, file, title) {
    var d = doc();
    var brand = d && d.getElementById('appBrand');
    if (brand) {
      brand.setAttribute('data-vid', file && file.vid !== undefined ? String(file.vid) : '');
      brand.textContent = title === undefined || title === null ? '' : String(title);
    }
    U.callIfFunction('VEXA3D.csg.generateAll', file);
    U.callIfFunction('VEXA3D.panel.init', ctx);
    N.renderBar();
    var scroll = ctx && ctx.tabnode && ctx.tabnode.querySelector ? ctx.tabnode.querySelector('.scroll') : null;
    if (scroll) scroll.scrollTop = 0;
  }

  // Replacing the open document is replacing the tab's record.
  function setTabFile(ctx, file) {
    var tabs = ctx && (typeof ctx.tabs === 'string' ? U.resolvePath(ctx.tabs) : ctx.tabs);
    if (!tabs || U.isUnsafeKey(ctx.tabid)) return;
    tabs[ctx.tabid] = { file: file };
  }

  var N = V.docnav = V.docnav || {};
  N.stack = N.stack || [];

  N.getRootFile = function () {
    if (N.stack.length > 0) return N.stack[0].file;
    var tab = V.tabs && V.tabs.tab1;
    return tab && tab.file ? tab.file : null;
  };

  N.getDepth = function () { return N.stack.length; };

  N.enter = function (element, attachmentVid) {
    var ctx = V.get(element) || V.currentCtx;
    var tab = U.getTabFromCtx(ctx);
    var outer = tab && tab.file;
    if (!ctx || !outer) return;
    var list = Array.isArray(outer.attachments) ? outer.attachments : [];
    var att = null;
    for (var i = 0; i < list.length; i++) {
      if (list[i] && list[i].vid === attachmentVid && list[i].filetype === 'vexa') { att = list[i]; break; }
    }
    if (!att || !att.content || typeof att.content !== 'object' || !Array.isArray(att.content.objects)) {
      root.alert('Dieses Attachment kann nicht bearbeitet werden (kein gültiges .lumo).');
      return;
    }
    N.stack.push({ file: outer, attachmentVid: attachmentVid, filename: att.filename || 'Unnamed' });
    var inner = att.content;
    if (!Array.isArray(inner.attachments)) inner.attachments = [];
    // The attachment's own object, not a copy: edits land in the outer document.
    setTabFile(ctx, inner);
    rebuildScreen(ctx, inner, att.filename || inner.name);
  };

  N.back = function (element) {
    if (N.stack.length === 0) return;
    var frame = N.stack.pop();
    var ctx = V.get(element) || V.currentCtx;
    setTabFile(ctx, frame.file);
    rebuildScreen(ctx, frame.file, frame.file && frame.file.name);
  };

  N.reset = function () {
    N.stack.length = 0;
    N.renderBar();
  };

  N.renderBar = function () {
    var d = doc();
    var bar = d && d.getElementById('docnav-bar');
    if (!bar) return;
    bar.textContent = '';
    if (N.stack.length === 0) {
      bar.style.display = 'none';
      return;
    }
    var top = N.stack[N.stack.length - 1];
    var name = top.file && top.file.name ? top.file.name : top.filename;
    var btn = d.createElement('button');
    btn.type = 'button';
    btn.className = 'docnav-back-btn';
    btn.textContent = '← ' + (name === undefined || name === null ? '' : String(name));
    btn.addEventListener('click', function () { N.back(btn); });
    bar.appendChild(btn);
    bar.style.display = '';
  };
})(typeof self !== 'undefined' ? self : this);
