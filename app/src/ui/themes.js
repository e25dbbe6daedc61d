/* The three themes of the page: light, gray and dark. The body class holds
   the theme; the 3D view and an open 2D editor follow it. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var UI = V.ui = V.ui || {};

  var THEMES = ['light', 'gray', 'dark'];
  var NEXT = { light: 'gray', gray: 'dark', dark: 'light' };
  // What the theme button of the options menu offers: the next theme.
  var NEXT_LABEL = { light: ['designGray', 'Grau'], gray: ['designDark', 'Dunkel'], dark: ['designLight', 'Hell'] };

  UI.THEMES = THEMES;

  // 9 to 16 gray, 6 to 8 and 17 to 19 light, else dark; `date` for tests.
  UI.getDefaultTheme = function (date) {
    var h = (date && typeof date.getHours === 'function' ? date : new Date()).getHours();
    if (h >= 9 && h <= 16) return 'gray';
    if ((h >= 6 && h <= 8) || (h >= 17 && h <= 19)) return 'light';
    return 'dark';
  };

  UI.getTheme = function () {
    var body = root.document && root.document.body;
    if (!body) return 'light';
    if (body.classList.contains('gray-mode')) return 'gray';
    if (body.classList.contains('dark-mode')) return 'dark';
    return 'light';
  };

  UI.applyTheme = function (theme) {
    if (THEMES.indexOf(theme) < 0) theme = 'light';
    var body = root.document && root.document.body;
    if (body) {
      body.classList.toggle('dark-mode', theme === 'dark');
      body.classList.toggle('gray-mode', theme === 'gray');
    }
    U.callIfFunction('VEXA3D.threem.setThemeColors', theme);
    var E2 = V.editor2d;
    if (E2 && typeof E2.isOpen === 'function' && E2.isOpen()) U.callIfFunction('VEXA3D.editor2d.redraw');
  };

  function text(key, fallback) {
    return V.locale && typeof V.locale.text === 'function' ? V.locale.text(key, fallback) : fallback;
  }

  UI.updateToggleLabels = function () {
    var d = root.document;
    if (!d) return;
    var toggle = d.getElementById('theme-toggle-btn');
    if (toggle) toggle.textContent = 'LUMO3D';
    var opt = d.getElementById('opt-theme-btn');
    if (opt) {
      var l = NEXT_LABEL[UI.getTheme()];
      opt.textContent = text('optMenu.' + l[0], l[1]);
    }
  };

  var listening = false;

  UI.initTheme = function () {
    var wanted = V.hash && V.hash.get ? V.hash.get('theme') : null;
    UI.applyTheme(THEMES.indexOf(wanted) >= 0 ? wanted : UI.getDefaultTheme());
    UI.updateToggleLabels();
    if (!listening && root.document) {
      listening = true;
      root.document.addEventListener('fullscreenchange', function () { UI.updateToggleLabels(); });
    }
  };

  UI.toggleTheme = function () {
    var next = NEXT[UI.getTheme()];
    UI.applyTheme(next);
    if (V.hash) V.hash.set('theme', next);
    UI.updateToggleLabels();
  };
})(typeof self !== 'undefined' ? self : this);
