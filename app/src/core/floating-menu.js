/* A menu element shown as a floating box next to its anchor, kept inside
   the viewport while the page scrolls or resizes. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  function scrollingAncestors(el) {
    var out = [];
    for (var p = el.parentElement; p; p = p.parentElement) {
      var st = root.getComputedStyle(p);
      var oy = st.overflowY, ox = st.overflowX;
      var scrolls = /(auto|scroll)/.test(oy + ' ' + ox);
      if (scrolls && (p.scrollHeight > p.clientHeight || p.scrollWidth > p.clientWidth)) out.push(p);
    }
    return out;
  }

  U.openFloatingMenu = function (menu, anchor, options) {
    if (!menu || !anchor) return null;
    var opts = options || {};
    var placement = opts.placement || 'below-start';
    var pad = opts.pad === undefined ? 6 : opts.pad;
    var offset = opts.offset === undefined ? 4 : opts.offset;
    var closeOnOutside = opts.closeOnOutside !== false;
    var below = placement.indexOf('below') === 0;
    var align = placement === 'below-end' || placement === 'above-end' ? 'end'
      : placement === 'below-center' || placement === 'above-center' ? 'center' : 'start';
    var doc = menu.ownerDocument;
    var closed = false;
    var frame = 0;
    var ancestors = scrollingAncestors(anchor);

    var s = menu.style;
    s.position = 'fixed';
    s.transform = 'none';
    s.right = 'auto';
    s.bottom = 'auto';
    if (s.display === 'none' || s.display === '') s.display = 'block';

    function position() {
      frame = 0;
      if (closed) return;
      if (!doc.contains(menu) || !doc.contains(anchor) || root.getComputedStyle(menu).display === 'none') {
        api.close();
        return;
      }
      var vw = root.innerWidth, vh = root.innerHeight;
      var a = anchor.getBoundingClientRect();
      var maxW = vw - 2 * pad;
      if (menu.offsetWidth > maxW) { s.width = maxW + 'px'; s.maxWidth = maxW + 'px'; }
      var w = menu.offsetWidth, h = menu.offsetHeight;
      var left = align === 'end' ? a.right - w : align === 'center' ? a.left + (a.width - w) / 2 : a.left;
      left = Math.max(pad, Math.min(left, vw - pad - w));
      var top = below ? a.bottom + offset : a.top - offset - h;
      if (below && top + h > vh - pad) {
        var above = a.top - offset - h;
        top = above >= pad ? above : Math.max(pad, vh - pad - h);
      }
      top = Math.max(pad, top);
      s.left = left + 'px';
      s.top = top + 'px';
    }

    function request() {
      if (!frame && !closed) frame = root.requestAnimationFrame(position);
    }

    function onKey(ev) { if (ev.key === 'Escape') api.close(); }

    function onClick(ev) {
      var target = ev.target;
      root.setTimeout(function () {
        if (closed) return;
        if (root.getComputedStyle(menu).display === 'none') { api.close(); return; }
        if (closeOnOutside && !menu.contains(target) && !anchor.contains(target)) api.close();
      }, 0);
    }

    var api = {
      reposition: request,
      close: function () {
        if (closed) return;
        closed = true;
        if (frame) root.cancelAnimationFrame(frame);
        root.removeEventListener('scroll', request, true);
        root.removeEventListener('resize', request, true);
        ancestors.forEach(function (el) { el.removeEventListener('scroll', request); });
        doc.removeEventListener('keydown', onKey, true);
        doc.removeEventListener('click', onClick, true);
        s.display = 'none';
        if (typeof opts.onClose === 'function') {
          try { opts.onClose(); } catch (e) { root.console.error('[openFloatingMenu] onClose failed:', e); }
        }
      }
    };

    root.addEventListener('scroll', request, true);
    root.addEventListener('resize', request, true);
    ancestors.forEach(function (el) { el.addEventListener('scroll', request); });
    doc.addEventListener('keydown', onKey, true);
    // Added at once: a capture listener added while the opening click is
    // dispatched does not see that click, and a busy page thread runs input
    // before timers, so a listener added later could miss the next click.
    doc.addEventListener('click', onClick, true);
    position();
    return api;
  };
})(typeof self !== 'undefined' ? self : this);
