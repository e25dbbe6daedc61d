/* The editor of the page's ten colour tokens. Overrides sit on the root
   element and in the URL fragment; the body's theme values win over them in
   the gray and dark themes. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  var PC = V.pagecolorsetter = V.pagecolorsetter || {};

  PC.vars = [
    ['--ui-bg-left', '#fff'], ['--ui-bg-right', '#fff'], ['--ui-border', '#d2d2d7'], ['--ui-accent', '#0071e3'],
    ['--text-color', '#1d1d1f'], ['--bg-body', '#ffffff'], ['--element-bg', '#f7fafc'], ['--input-bg', '#ffffff'],
    ['--icon-bg', '#6bcdef'], ['--icon-bg-sub', '#e3f4fa']
  ].map(function (v) { return { name: v[0], value: v[1] }; });

  function known(name) {
    return PC.vars.some(function (v) { return v.name === name; });
  }

  // Only colour texts reach the page's variables: a value from the fragment
  // could otherwise make the page fetch from elsewhere (url(...)).
  PC.isColorValue = function (value) {
    return typeof value === 'string' && /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(value.trim());
  };

  // The fragment's pairs for the ten variables, as { "--name": value }.
  PC.parseHash = function (hashText) {
    var out = {};
    String(hashText || '').replace(/^#/, '').split('&').forEach(function (pair) {
      if (!pair) return;
      var i = pair.indexOf('=');
      var k = i < 0 ? pair : pair.slice(0, i);
      var v = i < 0 ? '' : pair.slice(i + 1);
      try {
        k = decodeURIComponent(k.replace(/\+/g, ' '));
        v = decodeURIComponent(v.replace(/\+/g, ' '));
      } catch (e) {
        return;
      }
      if (known('--' + k)) out['--' + k] = v;
    });
    return out;
  };

  PC.updateVar = function (name, value) {
    var el = root.document && root.document.documentElement;
    if (!el || !known(name) || !PC.isColorValue(value)) return false;
    el.style.setProperty(name, value.trim());
    return true;
  };

  PC.init = function () {
    var hash = root.location && typeof root.location.hash === 'string' ? root.location.hash : '';
    var pairs = PC.parseHash(hash);
    Object.keys(pairs).forEach(function (name) {
      if (!PC.updateVar(name, pairs[name]) && root.console) root.console.warn('[pagecolorsetter] colour refused: ' + name);
    });
    PC.generate();
  };

  function fallbackWidget(key, hex) {
    var esc = U.escHtml;
    return '<input type="text" class="color-hex" autocomplete="off" spellcheck="false" data-key="' + esc(key) +
      '" data-vid="pagecolorsetter" value="' + esc(hex) + '">';
  }

  PC.generate = function () {
    var list = root.document && root.document.getElementById('pagecolorsetter-list');
    if (!list) return;
    var CI = V.colorinput;
    list.innerHTML = PC.vars.map(function (v) {
      var label = v.name.replace(/^--/, '').replace(/-/g, ' ');
      var widget = CI && typeof CI.generate === 'function' ? CI.generate(v.name, v.value, label, 'pagecolorsetter', PC.onchange) : fallbackWidget(v.name, v.value);
      return '<div class="pcs-row"><span class="pcs-label">' + U.escHtml(label) + '</span>' + widget + '</div>';
    }).join('');
    if (!list.hasAttribute('data-pcs-events')) {
      list.setAttribute('data-pcs-events', '1');
      // The plain text field (used without the colour widget) reports here.
      list.addEventListener('change', function (ev) {
        var t = ev.target;
        if (t && t.classList && t.classList.contains('color-hex')) PC.onchange(t);
      });
    }
  };

  PC.onchange = function (field) {
    if (!field || typeof field.getAttribute !== 'function') return;
    var name = field.getAttribute('data-key');
    if (PC.updateVar(name, String(field.value))) PC.updateHash();
  };

  PC.updateHash = function () {
    var el = root.document && root.document.documentElement;
    if (!el || !V.hash) return;
    var style = root.getComputedStyle(el);
    PC.vars.forEach(function (v) {
      var value = style.getPropertyValue(v.name).trim();
      if (value) V.hash.set(v.name.replace(/^--/, ''), value);
    });
  };
})(typeof self !== 'undefined' ? self : this);
