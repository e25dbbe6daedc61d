#!/usr/bin/env node
// Assembles the delivered page in app/brivo: index.html with every style,
// library, module and data script inline, plus the add-on folders.
// Usage: node app/tools/build.js [output folder]
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const APP_DIR = path.resolve(__dirname, '..');
const TEMPLATE_ASSIGNMENT = ['window.VEXA3DtemplateJson', ' = '].join('');

// Inline script and style texts must not close their element early nor open
// an HTML comment inside it.
function escapeInline(text) {
  return text.replace(/<\/(script|style)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
}

function readSource(appDir, file) {
  const full = path.join(appDir, file);
  if (!fs.existsSync(full)) {
    throw new Error('page source missing: ' + file + (file.startsWith('node_modules/') ? ' (run npm ci in app/)' : ''));
  }
  return fs.readFileSync(full, 'utf8');
}

// A script part is a source file, or "module#function" for a text made at
// build time (such as the built-in font).
function scriptPart(appDir, file) {
  if (!file.includes('#')) return readSource(appDir, file);
  const [mod, fn] = file.split('#');
  return require(path.join(appDir, mod))[fn](appDir);
}

function scriptText(appDir, entry) {
  return entry.files.map((f) => scriptPart(appDir, f)
    .replace(/^\/\/# sourceMappingURL=.*$/gm, '')
    .replace(/\s+$/, '')).join('\n');
}

// The escaped text must still be a valid classic script.
function scriptTag(id, text) {
  const escaped = escapeInline(text);
  try {
    new vm.Script(escaped, { filename: id });
  } catch (e) {
    throw new Error('script ' + id + ' does not parse: ' + e.message);
  }
  return '<script id="' + id + '">\n' + escaped + '\n</script>';
}

function dataText(appDir, entry) {
  let value;
  if (entry.generate) {
    // Data made at build time by a function of a build module.
    const [file, fn] = entry.generate.split('#');
    const mod = require(path.join(appDir, file));
    value = mod[fn](typeof mod.buildOptions === 'function' ? mod.buildOptions() : undefined);
  } else {
    try {
      value = JSON.parse(readSource(appDir, entry.file));
    } catch (e) {
      throw new Error('page data ' + entry.file + ' is not valid JSON: ' + e.message);
    }
  }
  return 'window.' + entry.global + ' = ' + JSON.stringify(value) + ';';
}

// The whole index.html as text.
function assemble(layout, appDir) {
  const parts = [];
  const ids = new Set();
  const addScript = (id, text, where) => {
    if (ids.has(id)) throw new Error('script id used twice: ' + id);
    ids.add(id);
    // The web copy finds the start document by the first occurrence of its
    // assignment, so nothing before the data script may contain it.
    if (where !== 'data' && text.includes(TEMPLATE_ASSIGNMENT)) {
      throw new Error('script ' + id + ' contains the start-document assignment text');
    }
    parts.push(scriptTag(id, text));
  };

  parts.push('<!DOCTYPE html>');
  parts.push('<html lang="' + layout.lang + '">');
  parts.push('<head>');
  parts.push('<meta charset="utf-8">');
  parts.push('<meta name="viewport" content="width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover">');
  parts.push('<meta name="google" content="notranslate">');
  parts.push('<title>' + layout.title + '</title>');
  // The icon is inline: no request to a server the page does not have.
  const icon = layout.iconFile ? 'data:image/png;base64,' + fs.readFileSync(path.join(appDir, layout.iconFile)).toString('base64') : (layout.icon || 'data:,');
  parts.push('<link rel="icon" type="image/png" href="' + icon + '">');
  for (const s of layout.styles) {
    parts.push('<style id="' + s.id + '">\n' + escapeInline(scriptText(appDir, s)) + '\n</style>');
  }
  for (const lib of layout.libraries) addScript(lib.id, scriptText(appDir, lib));
  for (const mod of layout.modules) addScript(mod.id, scriptText(appDir, mod));
  for (const d of layout.data) addScript(d.id, dataText(appDir, d), 'data');
  parts.push('<!--addon-start-->');
  if (layout.addonVariables) addScript(layout.addonVariables.id, scriptText(appDir, layout.addonVariables));
  for (const a of layout.addons) {
    parts.push('<!-- ' + a.name + ' -->');
    addScript(a.id, scriptText(appDir, a));
  }
  parts.push('<!--addon-end-->');
  addScript(layout.start.id, scriptText(appDir, layout.start));
  parts.push('</head>');
  parts.push('<body translate="no"><div id="app"></div></body>');
  parts.push('</html>');
  return parts.join('\n') + '\n';
}

// Empties dir except the kept relative paths (and the folders leading to them).
function wipe(dir, keep, rel) {
  for (const name of fs.readdirSync(dir)) {
    const r = rel ? rel + '/' + name : name;
    const full = path.join(dir, name);
    if (keep.includes(r)) continue;
    if (keep.some((k) => k.startsWith(r + '/')) && fs.statSync(full).isDirectory()) {
      wipe(full, keep, r);
      continue;
    }
    fs.rmSync(full, { recursive: true, force: true });
  }
}

function build(outDir, layout, appDir) {
  layout = layout || require('./layout');
  appDir = appDir || APP_DIR;
  outDir = outDir || path.join(appDir, 'brivo');
  const html = assemble(layout, appDir);
  fs.mkdirSync(outDir, { recursive: true });
  wipe(outDir, (layout.keep || []).concat(['index.html']), '');
  // Unchanged output keeps its time, so nothing built from it is rebuilt.
  const index = path.join(outDir, 'index.html');
  if (!fs.existsSync(index) || fs.readFileSync(index, 'utf8') !== html) fs.writeFileSync(index, html);
  for (const f of layout.addonFolders || []) {
    fs.cpSync(path.join(appDir, f.from), path.join(outDir, 'addons', f.name), { recursive: true, preserveTimestamps: true });
  }
  for (const g of layout.generators || []) {
    require(path.join(appDir, g))({ appDir, outDir });
  }
  return { outDir, bytes: Buffer.byteLength(html) };
}

module.exports = { assemble, build, escapeInline, scriptPart, wipe, TEMPLATE_ASSIGNMENT };

if (require.main === module) {
  try {
    const r = build(process.argv[2] ? path.resolve(process.argv[2]) : undefined);
    console.log('page built: ' + path.relative(process.cwd(), r.outDir) + '/index.html (' + Math.round(r.bytes / 1024) + ' KiB)');
  } catch (e) {
    console.error('page build failed: ' + e.message);
    process.exit(1);
  }
}
