/* Files the user picks: the open dialog (a file input, which the desktop
   shell turns into its native dialog) and reading a chosen file. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  // Resolves with the chosen files, or an empty list when the dialog is
  // cancelled. The input is clicked, so shell add-ons see a usual picker.
  // `onTransfer`, if given, hears of files that the desktop app's picker
  // is still bringing: {index, name, state: "start" | "progress" | "done" |
  // "failed", received, size}.
  U.chooseFiles = function (accept, multiple, onTransfer) {
    return new Promise(function (resolve) {
      var d = root.document;
      var input = d.createElement('input');
      input.type = 'file';
      if (accept) input.accept = accept;
      input.multiple = !!multiple;
      input.style.display = 'none';
      if (typeof onTransfer === 'function') {
        input.addEventListener('vexa:pick-transfer', function (e) { onTransfer(e.detail); });
      }
      var done = false;
      var finish = function (files) {
        if (done) return;
        done = true;
        input.remove();
        resolve(files);
      };
      input.addEventListener('change', function () { finish(Array.prototype.slice.call(input.files || [])); });
      input.addEventListener('cancel', function () { finish([]); });
      d.body.appendChild(input);
      input.click();
    });
  };

  // Bytes of files that a shell picker made, which it already holds: read
  // from them, the file is not copied back through the browser's file
  // store (slow for files of a few hundred MiB).
  var pickedBytes = typeof root.WeakMap === 'function' ? new root.WeakMap() : null;
  U.keepPickedBytes = function (file, bytes) {
    if (pickedBytes && file && bytes instanceof Uint8Array && bytes.length === file.size) pickedBytes.set(file, bytes);
  };
  function textOf(bytes) {
    // As FileReader: UTF-8 unless a UTF-16 byte-order mark says otherwise.
    var enc = 'utf-8';
    if (bytes[0] === 0xfe && bytes[1] === 0xff) enc = 'utf-16be';
    else if (bytes[0] === 0xff && bytes[1] === 0xfe) enc = 'utf-16le';
    return new root.TextDecoder(enc).decode(bytes);
  }

  // "text" or "dataurl".
  U.readFileAs = function (file, how) {
    var held = pickedBytes && file ? pickedBytes.get(file) : null;
    if (held && typeof root.TextDecoder === 'function') {
      return Promise.resolve().then(function () {
        if (how === 'text') return textOf(held);
        return U.base64Text(held).then(function (text) {
          return 'data:' + (file.type || 'application/octet-stream') + ';base64,' + text;
        });
      });
    }
    return new Promise(function (resolve, reject) {
      var r = new root.FileReader();
      r.onload = function () { resolve(r.result); };
      r.onerror = function () { reject(r.error || new Error('Datei nicht lesbar')); };
      if (how === 'text') r.readAsText(file);
      else r.readAsDataURL(file);
    });
  };

  // A file's bytes: those the shell picker holds, else read from the file.
  U.readFileBytes = function (file) {
    var held = pickedBytes && file ? pickedBytes.get(file) : null;
    if (held) return Promise.resolve(held);
    return new Promise(function (resolve, reject) {
      var r = new root.FileReader();
      r.onload = function () { resolve(new Uint8Array(r.result)); };
      r.onerror = function () { reject(r.error || new Error('Datei nicht lesbar')); };
      r.readAsArrayBuffer(file);
    });
  };

  // The bytes a record's base64 content was made from, kept beside the record (never
  // stored with it) while the content is that same text, so that an import's worker
  // takes them without decoding the text again.
  var contentBytes = typeof root.WeakMap === 'function' ? new root.WeakMap() : null;
  U.keepContentBytes = function (record, bytes) {
    if (contentBytes && record && typeof record.content === 'string' && bytes instanceof Uint8Array) {
      contentBytes.set(record, { text: record.content, bytes: bytes });
    }
  };
  U.contentBytes = function (record) {
    var kept = contentBytes && record ? contentBytes.get(record) : null;
    return kept && kept.text === record.content ? kept.bytes : null;
  };

  // The base64 part of a data URL.
  U.dataUrlBase64 = function (url) {
    var s = String(url);
    var comma = s.indexOf(',');
    return comma >= 0 ? s.slice(comma + 1) : '';
  };

  // Standard base64 of bytes, built in slices so that large files do not
  // overflow the argument list.
  U.bytesToBase64 = function (bytes, slice) {
    var n = slice || 8192;
    var parts = [];
    for (var i = 0; i < bytes.length; i += n) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + n)));
    }
    return root.btoa(parts.join(''));
  };

})(typeof self !== 'undefined' ? self : this);
