// Clipper's JavaScript port (npm clipper-lib) as a classic script for the
// page, the evaluator worker and node test contexts. The library reads
// `navigator` as it loads, which a test context lacks: it gets a plain one.
// Math is bound once: in a node vm context every read of a global costs
// a hundred times a local one, and the library reads Math in its loops.
'use strict';

const fs = require('fs');
const path = require('path');

const APP_DIR = path.resolve(__dirname, '..');
const PACKAGE = 'node_modules/clipper-lib';

function clipperScript(appDir) {
  const dir = path.join(appDir || APP_DIR, PACKAGE);
  const file = path.join(dir, 'clipper.js');
  if (!fs.existsSync(file)) throw new Error('page source missing: ' + PACKAGE + '/clipper.js (run npm ci in app/)');
  const version = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')).version;
  return [
    '/* clipper-lib ' + version + ' (Boost Software License), with a navigator where none is. */',
    '(function () {',
    '  var navigator = (typeof self !== "undefined" && self.navigator) || { userAgent: "", appName: "Netscape" };',
    '  var Math = (typeof self !== "undefined" && self.Math) || this.Math;',
    fs.readFileSync(file, 'utf8').replace(/\s+$/, ''),
    '})();'
  ].join('\n');
}

module.exports = { clipperScript };
