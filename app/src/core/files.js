/* Files the user picks: the open dialog (a file input, which the desktop
   shell turns into its native dialog) and reading a chosen file. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  // Resolves with the chosen files, or an empty list when the dialog is
  // cancelled. The input is clicked, so shell add-ons see a usual picker.
  U.chooseFiles = function (accept, multiple) {
    return new Promise(function (resolve) {
      var d = root.document;
      var input = d.createElement('input');
      input.type = 'file';
      if (accept) input.accept = accept;
      input.multiple = !!multiple;
      input.style.display = 'none';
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

  // "text" or "dataurl".
  U.readFileAs = function (file, how) {
    return new Promise(function (resolve, reject) {
      var r = new root.FileReader();
      r.onload = function () { resolve(r.result); };
      r.onerror = function () { reject(r.error || new Error('Datei nicht lesbar')); };
      if (how === 'text') r.readAsText(file);
      else r.readAsDataURL(file);
    });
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
