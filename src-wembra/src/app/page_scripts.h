// The scripts the shell puts into every page.
#pragma once

#include <string>

#include "lib/page_messages.h"


namespace vexa3d {

// window.__WEMBRA__, injected at document start into the top frame only.
// Calls go to the shell as JSON text with the window's call token, which
// stays inside this closure, and come back as an envelope, so a rejection is
// a plain string. Events that arrive before anyone listens wait for the
// first listener. "@CALL_TOKEN@" is replaced by the token as a JSON string.
inline constexpr const char* kBridgeScript = R"JS(
(function () {
  'use strict';
  if (window.__WEMBRA__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vexa3d;
  if (!handler) return;
  var token = @CALL_TOKEN@;
  // Taken now, so that nothing the page or a frame replaces later sees it.
  var post = handler.postMessage.bind(handler);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var fetchUrl = window.fetch.bind(window);
  // The shell refuses longer messages unread; one that is longer in
  // characters is longer in bytes too, so it is refused here, unsent.
  var MESSAGE_LIMIT = @MESSAGE_LIMIT@;
  var MiB = 1048576;
  // Large writes go in parts of this many bytes, far below the limit.
  var WRITE_PART = 8 * MiB;

  function invoke(cmd, args) {
    var text;
    try {
      // Written by hand around the token: stringify would hand the whole
      // message to a toJSON that a page script put on Object.prototype.
      var argsText = args === undefined ? '{}' : stringify(args);
      if (typeof argsText !== 'string') throw 'kein JSON-Wert';
      text = '{"cmd":' + stringify(String(cmd)) + ',"args":' + argsText + ',"token":"' + token + '"}';
    } catch (e) {
      return Promise.reject('Argumente nicht als JSON darstellbar: ' + e);
    }
    if (text.length > MESSAGE_LIMIT) {
      return Promise.reject('Nachricht zu groß: ' + Math.ceil(text.length / MiB) + ' MiB (' + text.length +
                            ' Zeichen), höchstens ' + Math.floor(MESSAGE_LIMIT / MiB) + ' MiB');
    }
    return post(text).then(function (reply) {
      var envelope = parse(reply);
      if (envelope.ok) return envelope.value;
      throw String(envelope.error);
    });
  }

  function toBase64(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 32768) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)));
    }
    return btoa(parts.join(''));
  }
  function asBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (typeof data === 'string') return new TextEncoder().encode(data);
    throw 'writeFile erwartet Bytes';
  }

  // A picked file: the shell checks the grant and the bound, then serves
  // the bytes once at an unguessable address of the page's own origin, so
  // they come as they are, in pieces, with no base64 or JSON on the way.
  function readByAddress(path, onProgress) {
    function tell(at, size) {
      if (!onProgress) return;
      try { onProgress(at, size); } catch (e) { console.error(e); }
    }
    return invoke('plugin:fs|read_file_url', { path: path }).then(function (got) {
      var failed = 'Datei nicht lesbar (' + pathInMessage(path) + '): ';
      // Read into one buffer of the announced size: the pieces are
      // copied as they come, so the bytes are held once.
      var bytes = new Uint8Array(got.size);
      var at = 0;
      tell(0, got.size);
      return fetchUrl(got.url, { cache: 'no-store', credentials: 'omit' }).then(function (response) {
        if (!response.ok) throw 'Abruf abgewiesen (' + response.status + ')';
        var reader = response.body.getReader();
        function next() {
          return reader.read().then(function (piece) {
            if (piece.done) return;
            if (at + piece.value.length > bytes.length) throw 'mehr Bytes als angekündigt';
            bytes.set(piece.value, at);
            at += piece.value.length;
            tell(at, bytes.length);
            return next();
          });
        }
        return next();
      }).then(function () {
        if (at !== bytes.length) throw 'beim Lesen verändert';
        return bytes;
      }, function (e) {
        throw failed + String(e);
      });
    });
  }
  // Each address holds an open file in the shell until it is fetched, and a
  // window may hold only a bounded number: many files picked at once are
  // read a few at a time.
  var reading = 0;
  var turns = [];
  function nextTurn() {
    while (reading < 4 && turns.length) turns.shift()();
  }
  function inTurn(job) {
    return new Promise(function (resolve, reject) {
      turns.push(function () {
        reading++;
        var done = function () { reading--; nextTurn(); };
        var p;
        try { p = Promise.resolve(job()); } catch (e) { p = Promise.reject(e); }
        p.then(done, done);
        p.then(resolve, reject);
      });
      nextTurn();
    });
  }
  // As the shell shows a path in a message: a long one keeps its beginning
  // and its end.
  function pathInMessage(path) {
    var chars = Array.from(String(path));
    if (chars.length <= 160) return String(path);
    return chars.slice(0, 63).join('') + '\u2026' + chars.slice(chars.length - 96).join('');
  }

  var listeners = new Map();  // event name -> Map(id -> handler)
  var waiting = new Map();    // event name -> payloads nobody listened to yet
  var nextId = 1;
  function call(name, id, fn, payload) {
    try { fn({ event: name, id: id, payload: payload }); } catch (e) { console.error(e); }
  }

  var BaseDirectory = Object.freeze({ Download: 'Download' });
  var bridge = {
    core: { invoke: invoke },
    event: {
      listen: function (name, fn) {
        var id = nextId++;
        if (!listeners.has(name)) listeners.set(name, new Map());
        listeners.get(name).set(id, fn);
        var queued = waiting.get(name);
        if (queued) {
          waiting.delete(name);
          queued.forEach(function (p) { setTimeout(function () { call(name, id, fn, p); }, 0); });
        }
        return Promise.resolve(function unlisten() {
          var m = listeners.get(name);
          if (m) m.delete(id);
        });
      }
    },
    dialog: {
      open: function (options) { return invoke('plugin:dialog|open', { options: options || {} }); },
      save: function (options) { return invoke('plugin:dialog|save', { options: options || {} }); }
    },
    fs: {
      BaseDirectory: BaseDirectory,
      // options.onProgress(received, size), if given, hears of the size
      // as soon as it is known and of every piece that has come.
      readFile: function (path, options) {
        var onProgress = options && typeof options.onProgress === 'function' ? options.onProgress : null;
        return inTurn(function () { return readByAddress(path, onProgress); });
      },
      writeFile: function (path, data, options) {
        var bytes;
        try { bytes = asBytes(data); } catch (e) { return Promise.reject(String(e)); }
        var baseDir = options && options.baseDir ? String(options.baseDir) : '';
        if (bytes.length <= WRITE_PART) {
          return invoke('plugin:fs|write_file', { path: path, data: toBase64(bytes), baseDir: baseDir });
        }
        // In parts, one after the other; the shell writes the file whole
        // once the last part has come.
        function from(offset) {
          var end = Math.min(offset + WRITE_PART, bytes.length);
          return invoke('plugin:fs|write_file_part', {
            path: path, baseDir: baseDir, offset: offset, last: end === bytes.length,
            data: toBase64(bytes.subarray(offset, end))
          }).then(function (answer) { return end === bytes.length ? answer : from(end); });
        }
        return from(0);
      }
    },
    updater: {
      check: function () { return invoke('plugin:updater|check', {}); }
    },
    path: {
      BaseDirectory: BaseDirectory,
      cacheDir: function () { return invoke('plugin:path|cache_dir', {}); }
    },
    window: {
      getCurrentWindow: function () {
        function op(name) { return function () { return invoke('plugin:window|' + name, {}); }; }
        return {
          close: op('close'),
          minimize: op('minimize'),
          toggleMaximize: op('toggle_maximize'),
          startDragging: op('start_dragging'),
          isFullscreen: op('is_fullscreen')
        };
      }
    }
  };
  // The shell's way in: deliver an event to the listeners, or keep it.
  Object.defineProperty(bridge, '__deliver', {
    value: function (name, payload) {
      var m = listeners.get(name);
      if (m && m.size) {
        m.forEach(function (fn, id) { call(name, id, fn, payload); });
      } else {
        if (!waiting.has(name)) waiting.set(name, []);
        waiting.get(name).push(payload);
      }
      return true;
    }
  });
  Object.defineProperty(window, '__WEMBRA__', { value: Object.freeze(bridge), configurable: false });
})();
)JS";

// The bridge for one window, with its call token (hex, so safe as written).
inline std::string bridge_script(const std::string& token) {
  std::string script = kBridgeScript;
  const std::string mark = "@CALL_TOKEN@";
  script.replace(script.find(mark), mark.size(), "'" + token + "'");
  const std::string limit = "@MESSAGE_LIMIT@";
  script.replace(script.find(limit), limit.size(), std::to_string(kMessageSizeLimit));
  return script;
}

// Where the bridge and the camera gate are put: documents of the app's own
// origin only, so that a blob: or data: document shown as the top frame
// gets neither.
inline const char* const kOwnPageOnly[] = {"vexa3d://localhost/*", nullptr};

// Evaluated at every load event: no context menu, no reload keys, and the
// page's full-screen calls routed to the window. Safe to run more than once.
inline constexpr const char* kStartScript = R"JS(
(function () {
  var win, fs = false;
  document.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'F5' || ((e.key === 'r' || e.key === 'R') && (e.metaKey || e.ctrlKey))) {
      e.preventDefault();
    }
  });
  if (!window.__WEMBRA__) return;
  if (/Android|iPhone|iPad|iPod/i.test(navigator.userAgent)) return;
  win = window.__WEMBRA__.window.getCurrentWindow();
  fs = false;
  function set(v) {
    if (v !== fs) {
      fs = v;
      document.dispatchEvent(new Event('fullscreenchange'));
    }
  }
  try {
    Object.defineProperty(document, 'fullscreenElement', {
      configurable: true,
      get: function () { return fs ? document.documentElement : null; }
    });
  } catch (e) {}
  var invoke = window.__WEMBRA__.core.invoke;
  document.documentElement.requestFullscreen = function () {
    return invoke('set_app_fullscreen', { enable: true }).then(function () { set(true); });
  };
  document.exitFullscreen = function () {
    return invoke('set_app_fullscreen', { enable: false }).then(function () { set(false); });
  };
  win.isFullscreen().then(function (v) { fs = v; }, function () {});
})();
)JS";

}  // namespace vexa3d
