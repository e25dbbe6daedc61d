/* Language switch: loads the locale file of the chosen language and the
   build's feature profile, remembers the choice and offers the language
   menu in the main menu. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var entry = V.addons.register('LANG_switch', '0.4.0', { activeTag: null });

  var DEFAULT_TAGS = ['de-de', 'en-en', 'fr-fr', 'es-es', 'it-it', 'pt-pt', 'ca-ca', 'gl-gl', 'nl-nl',
    'sv-sv', 'da-da', 'no-no', 'is-is', 'fi-fi', 'el-el', 'ga-ga', 'cy-cy', 'eu-eu', 'lb-lb', 'zh-zh',
    'hi-hi', 'ar-ar', 'bn-bn', 'ru-ru', 'ur-ur', 'id-id', 'ja-ja', 'sw-sw', 'sk-sk'];
  var DEFAULT_NAMES = {
    'de-de': 'Deutsch', 'en-en': 'English', 'fr-fr': 'Français', 'es-es': 'Español', 'it-it': 'Italiano',
    'pt-pt': 'Português', 'ca-ca': 'Català', 'gl-gl': 'Galego', 'nl-nl': 'Nederlands', 'sv-sv': 'Svenska',
    'da-da': 'Dansk', 'no-no': 'Norsk', 'is-is': 'Íslenska', 'fi-fi': 'Suomi', 'el-el': 'Ελληνικά',
    'ga-ga': 'Gaeilge', 'cy-cy': 'Cymraeg', 'eu-eu': 'Euskara', 'lb-lb': 'Lëtzebuergesch', 'zh-zh': '中文',
    'hi-hi': 'हिन्दी', 'ar-ar': 'العربية', 'bn-bn': 'বাংলা', 'ru-ru': 'Русский', 'ur-ur': 'اردو',
    'id-id': 'Bahasa Indonesia', 'ja-ja': '日本語', 'sw-sw': 'Kiswahili', 'sk-sk': 'Slovenčina'
  };
  var POLL_MS = 50;
  var POLL_LIMIT = 600;

  function tags() {
    var t = root.VEXA3D_supportedLocaleTags;
    return Array.isArray(t) ? t.map(String) : DEFAULT_TAGS;
  }
  function names() {
    var n = root.VEXA3D_localeDisplayNames;
    return n && typeof n === 'object' ? n : DEFAULT_NAMES;
  }
  function nameOf(tag) {
    var n = names();
    return Object.prototype.hasOwnProperty.call(n, tag) ? String(n[tag]) : tag;
  }
  function storageKey() { return root.VEXA3D_langStorageKey || 'vexa3d.language'; }
  function folder() { return root.VEXA3D_langSwitchPath || 'addons/LANG_switch'; }
  function profile() { return root.VEXA3D_defaultLocaleProfile || '3d-full'; }
  function supported(tag) { return typeof tag === 'string' && tags().indexOf(tag) >= 0; }

  function fileUrl(tag) {
    return folder() + '/' + tag + '/locale.' + profile() + '.json';
  }

  // Storage can be missing or refuse (private mode, file pages): the
  // language then lasts for this page only.
  function storage() {
    try { return root.localStorage || null; } catch (e) { return null; }
  }
  function storedTag() {
    var s = storage();
    var tag = null;
    try { tag = s ? s.getItem(storageKey()) : null; } catch (e) { tag = null; }
    return supported(tag) ? tag : null;
  }
  function store(tag) {
    var s = storage();
    try { if (s) s.setItem(storageKey(), tag); } catch (e) { /* kept for this page only */ }
  }
  function unstore() {
    var s = storage();
    try { if (s) s.removeItem(storageKey()); } catch (e) { /* nothing stored */ }
  }

  // The supported tag for a list of browser languages, or null.
  function matchLanguages(list, supportedTags) {
    var ok = function (t) { return supportedTags.indexOf(t) >= 0; };
    var candidates = [];
    (list || []).forEach(function (l) {
      if (typeof l !== 'string' || l === '') return;
      var low = l.toLowerCase();
      var cut = low.indexOf('-');
      [low, cut > 0 ? low.slice(0, cut) : null].forEach(function (c) {
        if (c && candidates.indexOf(c) < 0) candidates.push(c);
      });
    });
    for (var i = 0; i < candidates.length; i++) {
      var c = candidates[i];
      if (ok(c)) return c;
      if ((c === 'nb' || c === 'nn') && ok('no-no')) return 'no-no';
      if (c.indexOf('-') < 0 && ok(c + '-' + c)) return c + '-' + c;
    }
    return null;
  }

  function browserTag() {
    var nav = root.navigator || {};
    var list = Array.isArray(nav.languages) && nav.languages.length ? nav.languages : [nav.language];
    return matchLanguages(list, tags());
  }

  function isLocaleData(data) {
    return !!data && typeof data === 'object' && !Array.isArray(data);
  }

  function fetchLocale(url) {
    return U.fetchJson(url).then(function (data) {
      if (!isLocaleData(data)) throw new Error('keine Locale-Daten');
      return data;
    });
  }

  function useInline() {
    if (root.VEXA3DlocaleJson) V.locale.data = root.VEXA3DlocaleJson;
    entry.activeTag = null;
  }

  // The loader that takes the place of VEXA3D.locale.load.
  function load(callback) {
    var finish = function () {
      updateLabel();
      if (typeof callback === 'function') callback();
    };
    var fromHash = V.hash && V.hash.get ? V.hash.get('locale') : null;
    var address = fromHash ? U.sanitizeResourceUrl(fromHash) : null;
    if (address) {
      fetchLocale(address).then(function (data) {
        V.locale.data = data;
        entry.activeTag = null;
      }, useInline).then(finish);
      return;
    }
    var order = [];
    [storedTag(), browserTag(), supported('en-en') ? 'en-en' : null].forEach(function (t) {
      if (t && order.indexOf(t) < 0) order.push(t);
    });
    var step = function (i) {
      if (i >= order.length) {
        useInline();
        finish();
        return;
      }
      fetchLocale(fileUrl(order[i])).then(function (data) {
        V.locale.data = data;
        entry.activeTag = order[i];
        finish();
      }, function () { step(i + 1); });
    };
    step(0);
  }

  function labelText() {
    var tag = entry.activeTag || storedTag() || browserTag() || '';
    return tag.indexOf('de') === 0 ? 'Sprache ▶' : 'Language ▶';
  }

  function updateLabel() {
    var d = root.document;
    var item = d && d.getElementById('langswitch-item');
    var label = item && item.querySelector('.langswitch-label');
    if (label) label.textContent = labelText();
  }

  // Texts, menus and the entry's label after a change of the locale data.
  function relabel() {
    U.callIfFunction('VEXA3D.ui.refreshLocaleLabels');
    if (V.currentCtx) U.callIfFunction('VEXA3D.menu.init', V.currentCtx);
    updateLabel();
  }

  function select(tag) {
    if (!supported(tag)) return Promise.resolve(false);
    return fetchLocale(fileUrl(tag)).then(function (data) {
      V.locale.data = data;
      entry.activeTag = tag;
      store(tag);
      relabel();
      return true;
    }, function (e) {
      root.console.warn('[LANG_switch] could not load "' + tag + '": ' + U.errorText(e));
      return false;
    });
  }

  function reset() {
    unstore();
    entry.activeTag = null;
    return new Promise(function (resolve) {
      load(function () {
        relabel();
        resolve(true);
      });
    });
  }

  // A plain list below the anchor for pages without the frame's dropdown.
  function plainDropdown(anchor, items) {
    var d = anchor.ownerDocument;
    var menu = d.createElement('ul');
    menu.className = 'langswitch-menu';
    var api = null;
    items.forEach(function (it) {
      var li = d.createElement('li');
      li.textContent = it.key;
      li.addEventListener('click', function () {
        if (api) api.close();
        it.value();
      });
      menu.appendChild(li);
    });
    d.body.appendChild(menu);
    api = U.openFloatingMenu ? U.openFloatingMenu(menu, anchor, { placement: 'below-start', onClose: function () { menu.remove(); } }) : null;
  }

  function openMenu(element) {
    var stored = storedTag();
    var browser = browserTag();
    var items = [{
      key: (stored ? '  ' : '✓ ') + 'Default' + (browser ? ' (' + nameOf(browser) + ')' : ''),
      value: function () { reset(); }
    }];
    tags().forEach(function (tag) {
      items.push({ key: (tag === stored ? '✓ ' : '  ') + nameOf(tag), value: function () { select(tag); } });
    });
    var dropdown = U.resolvePath('VEXA3D.ui.dropdown');
    if (typeof dropdown === 'function') dropdown.call(V.ui, element, items);
    else plainDropdown(element, items);
    return items;
  }

  var GLOBE = '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20" fill="none" stroke="currentColor" stroke-width="1.4">' +
    '<circle cx="10" cy="10" r="8"/><ellipse cx="10" cy="10" rx="3.6" ry="8"/><path d="M2 10h16M3.5 5.5h13M3.5 14.5h13"/></svg>';

  function addMenuEntry() {
    var d = root.document;
    var list = d && d.querySelector('#mainmenu ul');
    if (!list) return false;
    if (d.getElementById('langswitch-item')) return true;
    var li = d.createElement('li');
    li.id = 'langswitch-item';
    var icon = d.createElement('span');
    icon.className = 'langswitch-icon';
    var svg = typeof V.icon === 'function' && V.icon('globe') ? V.icon('globe') : GLOBE;
    icon.innerHTML = svg; // our own icon markup, no document text
    var label = d.createElement('span');
    label.className = 'langswitch-label';
    label.textContent = labelText();
    li.appendChild(icon);
    li.appendChild(label);
    li.addEventListener('click', function (ev) {
      if (ev && ev.stopPropagation) ev.stopPropagation();
      openMenu(li);
    });
    list.appendChild(li);
    return true;
  }

  // The options menu's reset of all settings also forgets the language.
  function wrapResetAll() {
    var ui = V.ui;
    if (!ui || typeof ui.resetAllOptions !== 'function') return false;
    if (ui.resetAllOptions._langSwitchWrapped) return true;
    var original = ui.resetAllOptions;
    var wrapped = function () {
      unstore();
      return original.apply(this, arguments);
    };
    wrapped._langSwitchWrapped = true;
    ui.resetAllOptions = wrapped;
    return true;
  }

  function poll(fn) {
    if (fn()) return;
    var failed = 0;
    var timer = root.setInterval(function () {
      if (fn() || ++failed > POLL_LIMIT) root.clearInterval(timer);
    }, POLL_MS);
  }

  function install() {
    V.locale = V.locale || {};
    V.locale.load = load;
    entry.status = 'ready';
  }

  entry.openMenu = openMenu;
  entry.reset = reset;
  entry.select = select;
  entry.matchLanguages = matchLanguages;
  entry.browserTag = browserTag;
  entry.fileUrl = fileUrl;

  if (V.locale && typeof V.locale.load === 'function' && V.hash && typeof V.hash.get === 'function') {
    install();
  } else {
    var checks = 0;
    var waiter = root.setInterval(function () {
      var ready = V.locale && typeof V.locale.load === 'function' && V.hash && typeof V.hash.get === 'function';
      if (ready || ++checks > POLL_LIMIT) {
        root.clearInterval(waiter);
        install();
      }
    }, POLL_MS);
  }
  if (root.document) {
    poll(addMenuEntry);
    poll(wrapResetAll);
  }
})(typeof self !== 'undefined' ? self : this);
