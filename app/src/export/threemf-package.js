/* The 3MF package: every 3MF file of the page is this ZIP of three parts,
   whichever writer made the model XML. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var T = V['3mf'] = V['3mf'] || {};

  T.CONTENT_TYPES_XML =
    '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">\n' +
    '  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>\n' +
    '  <Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>\n' +
    '</Types>\n';

  T.RELS_XML =
    '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\n' +
    '  <Relationship Target="/3D/3dmodel.model" Id="rel-1" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>\n' +
    '</Relationships>\n';

  // Promise of the package blob of one model XML text.
  T.packModel = function (modelXml) {
    var JSZip = root.JSZip;
    if (typeof JSZip !== 'function') {
      return Promise.reject(new Error('JSZip nicht verfuegbar (im Browser via VEXA3D.html geladen).'));
    }
    if (typeof modelXml !== 'string' || modelXml === '') {
      return Promise.reject(new Error('No triangles to export'));
    }
    // Exactly three entries: no folder entries for "_rels/" and "3D/".
    var zip = new JSZip();
    var flat = { createFolders: false };
    zip.file('[Content_Types].xml', T.CONTENT_TYPES_XML, flat);
    zip.file('_rels/.rels', T.RELS_XML, flat);
    zip.file('3D/3dmodel.model', modelXml, flat);
    return zip.generateAsync({ type: 'blob', compression: 'DEFLATE', compressionOptions: { level: 9 } });
  };
})(typeof self !== 'undefined' ? self : this);
