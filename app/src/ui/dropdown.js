/* The one generic dropdown of the page (`wydropdown`): a flat list of
   entries or rows of entries, placed below its anchor. Labels are text. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var UI = V.ui = V.ui || {};

  var open = null;

  function entryOf(item) {
    if (item && typeof item === 'object') {
      var lab = item.key !== undefined ? item.key : item.text;
      return { label: lab === undefined || lab === null ? '' : String(lab), action: item.value !== undefined ? item.value : item.action };
    }
    var t = item === undefined || item === null ? '' : String(item);
    return { label: t, action: t };
  }

  function run(action, label) {
    if (typeof action === 'function') action(label);
    else if (typeof action === 'string' && action !== '') U.callIfFunction(action, label);
  }

  UI.closeDropdown = function () {
    if (open) open.close();
  };

  UI.isDropdownOpen = function () { return !!open; };

  UI.dropdown = function (anchor, items) {
    var d = root.document;
    var menu = d && d.getElementById('wydropdown');
    if (!menu || !anchor) return;
    if (open) {
      open.close();
      return;
    }
    items = Array.isArray(items) ? items : [];
    var rows = items.length && items.every(Array.isArray) ? items : [items];
    menu.textContent = '';
    rows.forEach(function (row) {
      var ul = d.createElement('ul');
      ul.className = 'dropdown-list';
      row.forEach(function (item) {
        var e = entryOf(item);
        var li = d.createElement('li');
        li.className = 'dropdown-entry';
        li.textContent = e.label;
        li.addEventListener('click', function (ev) {
          if (ev && ev.stopPropagation) ev.stopPropagation();
          UI.closeDropdown();
          run(e.action, e.label);
        });
        ul.appendChild(li);
      });
      menu.appendChild(ul);
    });
    menu.style.maxHeight = '500px';
    menu.style.overflowY = 'auto';
    open = U.openFloatingMenu(menu, anchor, { placement: 'below-start', onClose: function () { open = null; } });
  };

  // Add-ons extend a menu of the page this way: the dropdown that owner[name] opens next
  // ends its first row with the entry that entryFor returns (given the menu's arguments;
  // nothing for no entry). A flat list is left alone; a failing entryFor logs failText
  // and leaves the menu as it was. The page's own dropdown is back in place afterwards.
  UI.extendMenu = function (owner, name, entryFor, failText) {
    var previous = owner[name];
    owner[name] = function () {
      var args = arguments;
      var dropdown = UI.dropdown;
      UI.dropdown = function (anchor, items) {
        UI.dropdown = dropdown;
        var shown = items;
        try {
          var rows = Array.isArray(items) && items.length && items.every(Array.isArray);
          var entry = rows ? entryFor.apply(null, args) : null;
          if (entry) {
            shown = items.slice();
            shown[0] = items[0].concat([entry]);
          }
        } catch (e) {
          root.console.error(failText, e);
          shown = items;
        }
        return dropdown.call(this, anchor, shown);
      };
      try {
        return previous.apply(this, arguments);
      } finally {
        if (UI.dropdown !== dropdown) UI.dropdown = dropdown;
      }
    };
  };
})(typeof self !== 'undefined' ? self : this);
