/* UI_hidelinks: the side panel's footer links are not shown, also when the
   page adds them later. */
(function (root) {
  'use strict';
  var entry = root.VEXA3D.addons.register('UI_hidelinks', '1.0.0');

  function removeIn(node) {
    if (!node || node.nodeType !== 1) return;
    if (node.classList && node.classList.contains('panel-links')) {
      node.remove();
      return;
    }
    var found = node.querySelectorAll ? node.querySelectorAll('.panel-links') : [];
    Array.prototype.forEach.call(found, function (e) { e.remove(); });
  }

  function install() {
    var d = root.document;
    removeIn(d.documentElement);
    new MutationObserver(function (records) {
      records.forEach(function (r) { Array.prototype.forEach.call(r.addedNodes, removeIn); });
    }).observe(d.body || d.documentElement, { childList: true, subtree: true });
    entry.status = 'active';
  }

  if (root.document.body) install();
  else root.document.addEventListener('DOMContentLoaded', install);
})(window);
