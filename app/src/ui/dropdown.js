/* The generic dropdown (#wydropdown) and renaming through the brand, for a
   frame that does not bring its own. Entry labels are shown as text. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var UI = V.ui = V.ui || {};

  var open = null;

  function labelOf(entry) {
    if (typeof entry === 'string') return entry;
    if (!entry || typeof entry !== 'object') return '';
    var l = entry.key !== undefined ? entry.key : entry.text;
    return l === undefined || l === null ? '' : String(l);
  }

  function run(entry) {
    var act = entry && typeof entry === 'object' ? (entry.value !== undefined ? entry.value : entry.action) : null;
    if (typeof act === 'function') act(entry);
  }

  if (typeof UI.dropdown !== 'function') {
    UI.dropdown = function (anchor, items) {
      var d = root.document;
      var menu = d && d.getElementById('wydropdown');
      if (!menu || !anchor) return null;
      if (open) {
        open.close();
        return null;
      }
      var list = Array.isArray(items) ? items : [];
      var rows = list.length && list.every(Array.isArray) ? list : [list];
      menu.textContent = '';
      menu.classList.add('wydropdown');
      rows.forEach(function (row) {
        var ul = d.createElement('ul');
        ul.className = 'wydropdown-row';
        row.forEach(function (entry) {
          var li = d.createElement('li');
          li.className = 'wydropdown-entry';
          li.textContent = labelOf(entry);
          li.addEventListener('click', function (e) {
            e.stopPropagation();
            if (open) open.close();
            run(entry);
          });
          ul.appendChild(li);
        });
        menu.appendChild(ul);
      });
      if (menu.getAttribute('data-bound') !== '1') {
        menu.setAttribute('data-bound', '1');
        menu.addEventListener('click', function () { if (open) open.close(); });
      }
      menu.style.maxHeight = '500px';
      menu.style.overflowY = 'auto';
      open = U.openFloatingMenu(menu, anchor, { placement: 'below-start', onClose: function () { open = null; } });
      return open;
    };
  }

  // The brand becomes editable with the caret at its end, or stops being so.
  if (typeof UI.toggleRename !== 'function') {
    UI.toggleRename = function () {
      var d = root.document;
      var brand = d && d.getElementById('appBrand');
      if (!brand) return;
      if (brand.getAttribute('contenteditable') === 'plaintext-only' || brand.isContentEditable) {
        brand.removeAttribute('contenteditable');
        brand.blur();
        return;
      }
      // Plain text only: pasted markup stays text.
      brand.setAttribute('contenteditable', 'plaintext-only');
      if (!brand.isContentEditable) brand.setAttribute('contenteditable', 'true');
      brand.focus();
      var sel = root.getSelection && root.getSelection();
      if (sel) {
        var range = d.createRange();
        range.selectNodeContents(brand);
        range.collapse(false);
        sel.removeAllRanges();
        sel.addRange(range);
      }
    };
  }
})(typeof self !== 'undefined' ? self : this);
