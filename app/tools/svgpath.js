// The SVG path-data parser that the page's SVG reader uses, svgpath from its
// npm package. The package is CommonJS in several files, so the build joins
// them into one classic script that sets the global `svgpath`, as the page
// and the evaluator worker load their other libraries. Math is bound once,
// as for Clipper (tools/clipper-lib.js).
'use strict';

const fs = require('fs');
const path = require('path');

const APP_DIR = path.resolve(__dirname, '..');
const PACKAGE = 'node_modules/svgpath';
const MAIN = 'lib/svgpath.js';
const REQUIRE = /require\(\s*'\.\/([A-Za-z0-9_]+)'\s*\)/g;

// The package's files that MAIN needs, by module name, each once.
function modulesOf(dir) {
  const found = new Map();
  const visit = (rel) => {
    const name = path.basename(rel, '.js');
    if (found.has(name)) return;
    const full = path.join(dir, rel);
    if (!fs.existsSync(full)) throw new Error('page source missing: ' + PACKAGE + '/' + rel + ' (run npm ci in app/)');
    const text = fs.readFileSync(full, 'utf8');
    found.set(name, text);
    for (const m of text.matchAll(REQUIRE)) visit(path.join(path.dirname(rel), m[1] + '.js'));
  };
  visit(MAIN);
  return found;
}

function svgpathScript(appDir) {
  const dir = path.join(appDir || APP_DIR, PACKAGE);
  const mods = modulesOf(dir);
  const table = [...mods].map(([name, text]) =>
    '  ' + JSON.stringify(name) + ': function (module, exports, require) {\n' + text.replace(/\s+$/, '') + '\n  }').join(',\n');
  return [
    '/* svgpath ' + JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')).version +
      ' (MIT), its CommonJS files joined for a classic script. */',
    '(function (root) {',
    '  var Math = root.Math;',
    '  var sources = {',
    table,
    '  };',
    '  var done = {};',
    '  function load(name) {',
    '    if (done[name]) return done[name].exports;',
    '    var module = done[name] = { exports: {} };',
    '    sources[name](module, module.exports, function (p) { return load(p.replace(/^.*\\//, "")); });',
    '    return module.exports;',
    '  }',
    '  root.svgpath = load(' + JSON.stringify(path.basename(MAIN, '.js')) + ');',
    '})(typeof self !== "undefined" ? self : this);'
  ].join('\n');
}

module.exports = { svgpathScript };
