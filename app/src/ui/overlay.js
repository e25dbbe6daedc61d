/* A layer over the whole window that a click or the Escape key closes, once.
   The key is caught before other handlers and not passed on. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var UI = V.ui = V.ui || {};

  // Shows a fixed layer with the given id and extra style; onClose runs once
  // when it goes, whichever way it is closed.
  UI.windowOverlay = function (id, style, onClose) {
    var d = root.document;
    var element = d.createElement('div');
    element.id = id;
    element.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;z-index:100000;cursor:pointer;' + style;
    var closed = false;
    function onKey(e) {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      overlay.close();
    }
    var overlay = {
      element: element,
      close: function () {
        if (closed) return;
        closed = true;
        root.removeEventListener('keydown', onKey, true);
        if (element.parentNode) element.parentNode.removeChild(element);
        if (typeof onClose === 'function') onClose();
      },
      isClosed: function () { return closed; }
    };
    element.addEventListener('click', function () { overlay.close(); });
    root.addEventListener('keydown', onKey, true);
    d.body.appendChild(element);
    return overlay;
  };
})(typeof self !== 'undefined' ? self : this);
