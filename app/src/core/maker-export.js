/* Maker uploads: the buttons of the locale data send the document of a
   production object to the maker's endpoint or to the address the object
   holds. Replies never run inside the application page. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var D = V.doc = V.doc || {};
  var M = D.makerExport = D.makerExport || {};

  function say(text) {
    if (typeof root.alert === 'function') root.alert(text);
    else root.console.warn(text);
  }

  M.getConfig = function () {
    var d = V.locale && V.locale.data;
    return d && Array.isArray(d.makerButtons) ? d.makerButtons : [];
  };

  M.getButtonsForType = function (type) {
    return M.getConfig().filter(function (b) { return b && Array.isArray(b.types) && b.types.indexOf(type) >= 0; });
  };

  M.getButtonDef = function (key) {
    var list = M.getConfig();
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].key === key) return list[i];
    return undefined;
  };

  M.resolveFieldPath = function (object, path) {
    if (typeof path !== 'string' || path === '') return undefined;
    var cur = object;
    var parts = path.split('.');
    for (var i = 0; i < parts.length; i++) {
      if (cur === null || cur === undefined || typeof cur !== 'object') return undefined;
      if (U.isUnsafeKey(parts[i]) || !Object.prototype.hasOwnProperty.call(cur, parts[i])) return undefined;
      cur = cur[parts[i]];
    }
    return cur;
  };

  // Only web addresses are upload targets: an address taken from a document
  // or a locale file must not reach the page's own scheme or local files.
  M.webAddress = function (text) {
    try {
      var url = new URL(String(text).trim(), root.location ? root.location.href : undefined);
      return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
    } catch (e) {
      return null;
    }
  };

  function documentFile(doc) {
    var name = (doc && doc.name ? String(doc.name) : 'lumo3d') + '.lumo';
    return { blob: new root.Blob([JSON.stringify(doc, null, 2)], { type: 'application/json' }), name: name };
  }

  function looksLikePage(text) {
    return /<(html|!doctype)/i.test(text);
  }

  // An HTML reply shown in a frame without any script rights: it can neither
  // run code nor reach the page, its document or the shell bridge.
  M.showReplyPage = function (html) {
    var d = root.document;
    var box = d.createElement('div');
    box.className = 'maker-reply';
    box.setAttribute('style', 'position:fixed;inset:5%;z-index:10000;background:#fff;border:2px solid #888;display:flex;flex-direction:column');
    var close = d.createElement('button');
    close.type = 'button';
    close.textContent = '✕';
    close.addEventListener('click', function () { box.remove(); });
    var frame = d.createElement('iframe');
    frame.setAttribute('sandbox', '');
    frame.setAttribute('referrerpolicy', 'no-referrer');
    frame.setAttribute('style', 'flex:1;border:0;width:100%');
    frame.srcdoc = html;
    box.appendChild(close);
    box.appendChild(frame);
    d.body.appendChild(box);
    return frame;
  };

  // Opens an address outside the application page.
  M.openOutside = function (url) {
    if (!M.webAddress(url)) return;
    var opened = U.callIfFunction('VEXA3D.shell.openExternal', url);
    if (opened === null && typeof root.open === 'function') root.open(url, '_blank', 'noopener,noreferrer');
  };

  M.uploadToRemote = function (doc, button) {
    var key = button && button.key;
    if (!button || !button.remoteUrl) {
      say('Kein remoteUrl für ' + key + ' konfiguriert.');
      return Promise.resolve(false);
    }
    var url = M.webAddress(button.remoteUrl);
    if (!url) {
      say('Upload-Fehler: ungültige Adresse ' + button.remoteUrl);
      return Promise.resolve(false);
    }
    var f = documentFile(doc);
    var form = new root.FormData();
    form.append('file', f.blob, f.name);
    form.append('target', button.remoteTarget || key);
    form.append('buttonKey', key);
    return root.fetch(url, { method: 'POST', body: form, credentials: 'omit' }).then(function (res) {
      if (!res.ok) throw new Error('HTTP ' + res.status);
      return res.text();
    }).then(function (text) {
      if (looksLikePage(text)) M.showReplyPage(text);
      else say('Server-Antwort: ' + (text ? text.slice(0, 200) : '(leer)'));
      return true;
    }).catch(function (e) {
      say('Upload-Fehler: ' + U.errorText(e));
      return false;
    });
  };

  M.uploadToParamUrl = function (object, doc, button) {
    var field = (button && button.urlField) || 'sendfile.url';
    var raw = M.resolveFieldPath(object, field);
    var address;
    try {
      var solved = V.parameter.solveAllObjects(doc);
      var mine = (solved.objects || []).filter(function (o) { return o && o.vid === object.vid; })[0];
      address = M.resolveFieldPath(mine, field);
    } catch (e) {
      root.console.warn('makerExport: solving failed, using raw obj');
      address = raw;
    }
    if (address === undefined || address === null || address === '') address = raw;
    if (address === undefined || address === null || String(address).trim() === '') {
      say('Bitte zuerst die URL im Parameter "' + field + '" setzen.');
      return Promise.resolve(false);
    }
    var url = M.webAddress(address);
    if (!url) {
      say('Sende-Fehler: ungültige Adresse ' + address);
      return Promise.resolve(false);
    }
    var f = documentFile(doc);
    var form = new root.FormData();
    form.append('file', f.blob, f.name);
    form.append('vid', String(object.vid));
    form.append('buttonKey', String(button && button.key));
    return root.fetch(url, { method: 'POST', body: form }).then(function (res) {
      if (res.redirected) {
        M.openOutside(res.url);
        return true;
      }
      if (!res.ok) throw new Error('HTTP ' + res.status);
      say('Erfolgreich gesendet.');
      return true;
    }).catch(function (e) {
      say('Sende-Fehler: ' + U.errorText(e));
      return false;
    });
  };

  M.handlers = {
    fdm: function (o, doc, b) { return M.uploadToRemote(doc, b); },
    fraese: function (o, doc, b) { return M.uploadToRemote(doc, b); },
    cncLathe: function (o, doc, b) { return M.uploadToRemote(doc, b); },
    factory: function (o, doc, b) { return M.uploadToParamUrl(o, doc, b); }
  };

  M.dispatch = function (key, element) {
    var handler = Object.prototype.hasOwnProperty.call(M.handlers, key) ? M.handlers[key] : null;
    if (!handler) {
      root.console.warn('VEXA3D.doc.makerExport: no handler for key', key);
      return null;
    }
    var item = element && typeof element.closest === 'function' ? element.closest('.item') : null;
    if (!item) return null;
    var vid = item.getAttribute('data-vid') || item.getAttribute('vid');
    if (!vid) return null;
    var ctx = V.get(element);
    var doc = ctx ? V.tabfile.getTab(ctx) : null;
    var objects = doc && Array.isArray(doc.objects) ? doc.objects : null;
    if (!objects) return null;
    var object = objects.filter(function (o) { return o && o.vid === vid; })[0];
    if (!object) return null;
    try {
      return handler(object, doc, M.getButtonDef(key) || { key: key });
    } catch (e) {
      root.console.error('makerExport handler error:', e);
      say('Fehler: ' + U.errorText(e));
      return null;
    }
  };
})(typeof self !== 'undefined' ? self : this);
