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
@RELAY_CLIENT@
  var token = @CALL_TOKEN@;
  var post = relayPost;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var fetchUrl = window.fetch.bind(window);
  // The shell refuses longer messages unread; one that is longer in
  // characters is longer in bytes too, so it is refused here, unsent.
  var MESSAGE_LIMIT = @MESSAGE_LIMIT@;
  var MiB = 1048576;
  var PIECE = @PIECE_UNITS@;
  var IN_FLIGHT = @PIECES_IN_FLIGHT@;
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
    return send(text).then(function (reply) {
      var envelope = parse(reply);
      if (envelope.ok && envelope.inPieces) return replyInPieces(envelope.inPieces).then(parse);
      return envelope;
    }).then(function (envelope) {
      if (envelope.ok) return envelope.value;
      throw String(envelope.error);
    });
  }

  // A long call goes in pieces, none cut inside a character: each one
  // holds the shell for a moment only. A few go at once, in order; the
  // answer to the last piece is the call's, and a piece refused refuses it.
  var calls = 0;
  function send(text) {
    if (text.length <= PIECE) return post(text);
    var call = ++calls;
    return new Promise(function (resolve, reject) {
      var at = 0;
      var open = 0;
      var over = false;
      function finish(settle, value) {
        if (over) return;
        over = true;
        settle(value);
      }
      function more() {
        while (!over && open < IN_FLIGHT && at < text.length) {
          var end = Math.min(at + PIECE, text.length);
          var c = text.charCodeAt(end - 1);
          if (end < text.length && c >= 0xD800 && c <= 0xDBFF) end--;
          var last = end === text.length;
          var head = '{"piece":' + call + ',"last":' + last + ',"token":"' + token + '"}\n';
          var sent = post(head + text.slice(at, end));
          at = end;
          open++;
          sent.then(last ? function (reply) { finish(resolve, reply); } : function (reply) {
            open--;
            var envelope;
            try { envelope = parse(reply); } catch (e) { return finish(reject, 'Antwort nicht lesbar: ' + e); }
            if (!envelope.ok) return finish(resolve, reply);
            more();
          }, function (e) { finish(reject, e); });
        }
      }
      more();
    });
  }

  // What an address serves once, read in pieces into `bytes` from `offset`
  // on: `size` bytes, as announced.
  function fetchInto(url, bytes, offset, size, onPiece) {
    var at = 0;
    return fetchUrl(url, { cache: 'no-store', credentials: 'omit' }).then(function (response) {
      if (!response.ok) throw 'Abruf abgewiesen (' + response.status + ')';
      var reader = response.body.getReader();
      function next() {
        return reader.read().then(function (piece) {
          if (piece.done) return;
          if (at + piece.value.length > size) throw 'mehr Bytes als angekündigt';
          bytes.set(piece.value, offset + at);
          at += piece.value.length;
          if (onPiece) onPiece(at, size);
          return next();
        });
      }
      return next();
    }).then(function () {
      if (at !== size) throw 'beim Lesen verändert';
    });
  }
  function fetchBytes(url, size, onPiece) {
    var bytes = new Uint8Array(size);
    return fetchInto(url, bytes, 0, size, onPiece).then(function () { return bytes; });
  }
  // A long answer waits in the shell, and comes as text in pieces of a few
  // MiB, asked for a few at a time: each holds the shell only for a moment.
  function replyInPieces(where) {
    var reply = Number(where.reply);
    var count = Number(where.pieces);
    var asked = 0;
    if (!(count >= 0 && count <= 0xFFFFFF && count % 1 === 0)) return Promise.reject('Antwort nicht abrufbar: ungültige Ankündigung');
    var pieces = new Array(count);
    return new Promise(function (resolve, reject) {
      var open = 0;
      var over = false;
      function fail(e) {
        if (over) return;
        over = true;
        reject('Antwort nicht abrufbar: ' + String(e));
      }
      function ask(index) {
        post('{"replyPiece":' + reply + ',"index":' + index + ',"token":"' + token + '"}').then(function (text) {
          open--;
          if (over) return;
          if (typeof text !== 'string') return fail('Stück ' + index + ' ist kein Text');
          pieces[index] = text;
          if (open === 0 && asked === count) {
            over = true;
            // Joined by hand: a page script may have replaced join.
            var whole = '';
            for (var i = 0; i < count; i++) whole += pieces[i];
            pieces = null;
            return resolve(whole);
          }
          more();
        }, fail);
      }
      function more() {
        while (!over && open < IN_FLIGHT && asked < count) {
          open++;
          ask(asked++);
        }
        if (!over && count === 0) {
          over = true;
          resolve('');
        }
      }
      more();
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
      tell(0, got.size);
      return fetchBytes(got.url, got.size, tell).then(null, function (e) {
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

// The shell's message handlers live in a script world of their own, which
// only this relay uses, in the top frame of the app's page: no frame and no
// page script can post to them, and a frame never makes the shell copy its
// messages. The page's side (the bridge, the camera gate) hands its text to
// the relay as an event on the top document, which frames of other origins
// cannot reach, and hears the answer the same way.
inline constexpr const char* kBridgeWorld = "vexa3d-bridge";
// The listener takes an event only if its text is a string, its id a number and its `to` an own
// key of `names`, so an inherited name such as 'toString' picks no handler; other events get no
// answer. The answer repeats `to` and `id`, by which the sender finds its promise. `failed` is
// null on success and otherwise text, for an Error its message alone. Events are not queued, so
// this script must be listening before the first relayPost, or that call's promise stays pending.
inline constexpr const char* kRelayScript = R"JS(
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers) return;
  var names = { bridge: 'vexa3d', camera: 'vexa3dCamera' };
  var doc = document;
  doc.addEventListener('vexa3d-send', function (e) {
    var d = e.detail;
    if (!d || typeof d.text !== 'string' || typeof d.id !== 'number' || !Object.prototype.hasOwnProperty.call(names, d.to)) return;
    var answer = function (reply, failed) {
      doc.dispatchEvent(new CustomEvent('vexa3d-answer', { detail: { to: d.to, id: d.id, reply: reply, failed: failed } }));
    };
    handlers[names[d.to]].postMessage(d.text).then(function (reply) { answer(reply, null); },
      function (err) { answer(null, err instanceof Error ? String(err.message) : String(err)); });
  });
})();
)JS";

// The page's side of the relay, put into the bridge's and the gate's own
// closure: relayPost(text) answers with what the shell's handler `relayTo`
// answered.
inline constexpr const char* kRelayClient = R"JS(
  var relayTo = '@RELAY_TO@';
  var relayDoc = document;
  var relaySend = EventTarget.prototype.dispatchEvent;
  var RelayEvent = CustomEvent;
  var relayWaiting = new Map();
  var relayNext = 1;
  relayDoc.addEventListener('vexa3d-answer', function (e) {
    var d = e.detail;
    if (!d || d.to !== relayTo) return;
    var p = relayWaiting.get(d.id);
    if (!p) return;
    relayWaiting.delete(d.id);
    if (d.failed === null || d.failed === undefined) p.resolve(d.reply);
    else p.reject(d.failed);
  });
  function relayPost(text) {
    return new Promise(function (resolve, reject) {
      var id = relayNext++;
      relayWaiting.set(id, { resolve: resolve, reject: reject });
      relaySend.call(relayDoc, new RelayEvent('vexa3d-send', { detail: { to: relayTo, id: id, text: text } }));
    });
  }
)JS";

// `to` is "bridge" or "camera".
inline std::string with_relay_client(std::string script, const std::string& to) {
  // The client is a fragment, not a script that runs alone: its variables and relayPost become
  // locals of the function it is put into. It takes document, dispatchEvent and CustomEvent into
  // variables as it starts, so a page script that replaces CustomEvent later does not change what
  // relayPost sends with.
  std::string client = kRelayClient;
  // The mark stands inside single quotes in the client, so the name is put in bare: bridge makes
  // the line var relayTo = 'bridge'. The name must be a key of `names` in the relay script, since
  // an unknown one is dropped there unanswered and the call would never settle.
  const std::string to_mark = "@RELAY_TO@";
  // Both clients number their calls from 1 on the same document, so the bridge and the camera gate
  // can each be waiting for an answer with id 1. The name set here tells them apart: a client
  // passes over an answer whose `to` is not its own. It removes an entry from relayWaiting before
  // settling the promise, so a second answer with the same id finds nothing.
  client.replace(client.find(to_mark), to_mark.size(), to);
  // The script must hold this mark: without it find gives npos, and replace throws
  // std::out_of_range. The same goes for the marks that bridge_script fills in. Only the first
  // occurrence is replaced, so a mark may stand just once.
  const std::string mark = "@RELAY_CLIENT@";
  // The place of the mark matters. In the bridge it comes after the test for an existing
  // window.__WEMBRA__, so a second run adds no second answer listener. relayPost is hoisted, but
  // the variables it uses are set only when these lines run, so calls must come after them.
  script.replace(script.find(mark), mark.size(), client);
  return script;
}

// The bridge for one window, with its call token (hex, so safe as written).
inline std::string bridge_script(const std::string& token) {
  // The client goes in first, then the bridge's own four values. Their order does not matter,
  // since no inserted text contains another mark: the token is hex and the other three are decimal
  // numbers.
  std::string script = with_relay_client(kBridgeScript, "bridge");
  // The token becomes a JavaScript string literal here, and the script then pastes it between
  // double quotes into the JSON that invoke, send and replyInPieces write by hand. Neither place
  // escapes it, so a token with a quote or a backslash would break the script or its messages.
  const std::string mark = "@CALL_TOKEN@";
  script.replace(script.find(mark), mark.size(), "'" + token + "'");
  // invoke measures the finished message, with command, arguments and token, before it is cut, so
  // sending in pieces does not raise the limit. It counts UTF-16 units, and 'ü' is one unit but
  // two bytes in UTF-8: 10 units with three such letters are 13 bytes. A message that passes here
  // can therefore still be too long in bytes for the shell.
  const std::string limit = "@MESSAGE_LIMIT@";
  // The refusal text rounds the message's size up to whole MiB and the limit down, so the size
  // shown is above the limit shown: with a limit of 2097152, a text of 2097153 units is reported
  // as 3 MiB against at most 2 MiB.
  script.replace(script.find(limit), limit.size(), std::to_string(kMessageSizeLimit));
  // A text of at most this many UTF-16 units is posted whole, a longer one in slices, each behind
  // a one-line JSON head. With a value of 4, ten plain units go as 4, 4 and 2, and the slice that
  // reaches the end is marked last. If the units at index 3 and 4 form a surrogate pair, the first
  // slice stops before it, and they go as 3, 4 and 3.
  const std::string piece = "@PIECE_UNITS@";
  // The value must be at least 2. With 1, a surrogate pair at the start of a slice would move the
  // slice's end back onto its beginning, and send would post empty slices without getting further.
  // The head comes on top, so a posted piece can be somewhat longer than this number.
  script.replace(script.find(piece), piece.size(), std::to_string(kMessagePieceUnits));
  // One bound serves both directions, the slices of a long call and the pieces of a long reply. It
  // must be at least 1: the loops in send and replyInPieces post only while fewer than this many
  // are open, so with 0 a long call would post nothing and never settle.
  const std::string in_flight = "@PIECES_IN_FLIGHT@";
  // With 2 in flight and a call of three slices, two are posted at once and the third when one of
  // them is answered with ok. A reply's pieces may come back in another order: each is stored
  // under its index, and the text is joined only when all are asked for and none is open.
  script.replace(script.find(in_flight), in_flight.size(), std::to_string(kMessagePiecesInFlight));
  // No mark may be left by now. One that stayed would be a syntax error in the page and keep the
  // whole bridge from running; without window.__WEMBRA__ the start script stops after its
  // context-menu and key handlers, and full-screen calls are not routed to the window.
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
