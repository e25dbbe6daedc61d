// The built-in font of text objects: Orbitron Black (SIL Open Font License),
// taken from its npm package at page build time and embedded as base64.
'use strict';

const fs = require('fs');
const path = require('path');

const APP_DIR = path.resolve(__dirname, '..');
const FONT_FILE = 'node_modules/@fontsource/orbitron/files/orbitron-latin-900-normal.woff';
const LICENCE_FILE = 'node_modules/@fontsource/orbitron/LICENSE';

function fontBase64(appDir) {
  const full = path.join(appDir || APP_DIR, FONT_FILE);
  if (!fs.existsSync(full)) throw new Error('built-in font missing: ' + FONT_FILE + ' (run npm ci in app/)');
  return fs.readFileSync(full).toString('base64');
}

// The font's licence travels with every copy of it.
function licenceComment(appDir) {
  const full = path.join(appDir || APP_DIR, LICENCE_FILE);
  if (!fs.existsSync(full)) throw new Error('font licence missing: ' + LICENCE_FILE + ' (run npm ci in app/)');
  return '/* The built-in font: Orbitron Black.\n' + fs.readFileSync(full, 'utf8').replace(/\*\//g, '* /').trim() + '\n*/\n';
}

// The page script that puts the font into VEXA3D.engrave; it loads before
// the engraving files, which keep what it set.
function fontScript(appDir) {
  return licenceComment(appDir) + '(function (root) {\n' +
    '  \'use strict\';\n' +
    '  var V = root.VEXA3D = root.VEXA3D || {};\n' +
    '  var E = V.engrave = V.engrave || {};\n' +
    '  E.defaultFontBase64 = ' + JSON.stringify(fontBase64(appDir)) + ';\n' +
    '})(typeof self !== \'undefined\' ? self : this);\n';
}

module.exports = { FONT_FILE, fontBase64, fontScript };
