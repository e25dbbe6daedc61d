// jsQR from its npm package, the second QR reader that the tests check the
// encoder with (the page scans with ZXing-C++), with one table entry
// corrected as it is loaded: jsQR 1.4.0 lists the version-23 alignment
// patterns at 6, 30, 54, 74, 102 where the standard has 78, so it reads no
// version-23 symbol.
'use strict';

const fs = require('fs');
const path = require('path');

const APP_DIR = path.resolve(__dirname, '..');
const JSQR_FILE = 'node_modules/jsqr/dist/jsQR.js';
const WRONG = /(versionNumber: 23,\s*alignmentPatternCenters: )\[6, 30, 54, 74, 102\]/;
const RIGHT = /versionNumber: 23,\s*alignmentPatternCenters: \[6, 30, 54, 78, 102\]/;

// The corrected source text; a release that already has the right entry is
// taken as it is, one with neither form stops the build.
function correctedSource(text) {
  if (RIGHT.test(text)) return text;
  if (!WRONG.test(text)) throw new Error('jsQR: version-23 alignment table not found in ' + JSQR_FILE);
  return text.replace(WRONG, '$1[6, 30, 54, 78, 102]');
}

function jsqrScript(appDir) {
  const full = path.join(appDir || APP_DIR, JSQR_FILE);
  if (!fs.existsSync(full)) throw new Error('test decoder missing: ' + JSQR_FILE + ' (run npm ci in app/)');
  return correctedSource(fs.readFileSync(full, 'utf8'));
}

module.exports = { jsqrScript, correctedSource };
