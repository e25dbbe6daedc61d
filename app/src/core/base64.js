/* Standard base64 for every part of the page, its workers and the STL reduction's mesh
   worker (which loads this file on its own): text, or the bytes of its characters, to the
   bytes it stands for, and bytes to base64 as the bytes of its characters. Plain loops
   over typed arrays: no atob, no DOM. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  var ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var VALUE = new Int16Array(256).fill(-1);
  var CODE = new Uint8Array(64);
  for (var i = 0; i < 64; i++) {
    VALUE[ALPHABET.charCodeAt(i)] = i;
    CODE[i] = ALPHABET.charCodeAt(i);
  }

  function skipped(ch) { return ch === 61 || ch === 10 || ch === 13 || ch === 32 || ch === 9 || ch === 12; }

  // Padding and white space are passed over; any other character outside the alphabet
  // makes the text unreadable.
  U.base64ToBytes = function (text) {
    var isText = typeof text === 'string';
    if (!isText && !(text instanceof Uint8Array)) throw new Error('base64: kein Text');
    var out = new Uint8Array(Math.floor(text.length * 3 / 4) + 3);
    var n = 0;
    var acc = 0;
    var bits = 0;
    for (var k = 0; k < text.length; k++) {
      var ch = isText ? text.charCodeAt(k) : text[k];
      var v = ch < 256 ? VALUE[ch] : -1;
      if (v < 0) {
        if (skipped(ch)) continue;
        throw new Error('base64: ungueltiges Zeichen an Stelle ' + k);
      }
      acc = (acc << 6 | v) & 0xffffff;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out[n++] = (acc >> bits) & 0xff;
      }
    }
    return out.slice(0, n);
  };

  // Bytes to base64 with padding, as the bytes of its characters (a text of many
  // megabytes is made from them in slices, or not at all).
  U.base64Bytes = function (bytes) {
    var len = bytes.length;
    var out = new Uint8Array(4 * Math.ceil(len / 3));
    var o = 0;
    var k = 0;
    for (; k + 2 < len; k += 3) {
      var t = bytes[k] << 16 | bytes[k + 1] << 8 | bytes[k + 2];
      out[o++] = CODE[t >> 18];
      out[o++] = CODE[t >> 12 & 63];
      out[o++] = CODE[t >> 6 & 63];
      out[o++] = CODE[t & 63];
    }
    if (k < len) {
      var rest = bytes[k] << 16 | (k + 1 < len ? bytes[k + 1] << 8 : 0);
      out[o++] = CODE[rest >> 18];
      out[o++] = CODE[rest >> 12 & 63];
      out[o++] = k + 1 < len ? CODE[rest >> 6 & 63] : 61;
      out[o++] = 61;
    }
    return out;
  };

  // Text of ASCII bytes (the bytes of base64 characters), and base64 text of bytes, in
  // slices, one task each, so that a file of many megabytes never holds up the page's
  // drawing. Where the browser encodes base64 itself, it does.
  var SLICE = 3 << 20;  // a multiple of 3: only the last slice of bytes is padded

  function later(fn) { root.setTimeout(fn, 0); }

  // ASCII reads the same in UTF-8, whose decoders are the fastest.
  function ascii(decoder, bytes) {
    if (decoder) return decoder.decode(bytes);
    var parts = [];
    for (var i = 0; i < bytes.length; i += 32768) parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)));
    return parts.join('');
  }

  function inSlices(bytes, convert) {
    return new Promise(function (resolve, reject) {
      var decoder = typeof root.TextDecoder === 'function' ? new root.TextDecoder('utf-8') : null;
      var parts = [];
      var at = 0;
      (function step() {
        try {
          var end = Math.min(bytes.length, at + SLICE);
          parts.push(convert(decoder, bytes.subarray(at, end)));
          at = end;
        } catch (e) {
          reject(e);
          return;
        }
        if (at < bytes.length) later(step);
        else resolve(parts.join(''));
      })();
    });
  }

  U.asciiText = function (bytes) {
    return inSlices(bytes, ascii);
  };

  function encodeSlice(decoder, bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    return ascii(decoder, U.base64Bytes(bytes));
  }

  // Bytes to base64 text with padding.
  U.base64Text = function (bytes) {
    return inSlices(bytes, encodeSlice);
  };
})(typeof self !== 'undefined' ? self : this);
