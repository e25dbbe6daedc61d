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

// Relative paths of the files under dir.
function filesUnder(dir, rel, out) {
  out = out || [];
  for (const e of fs.readdirSync(path.join(dir, rel || ''), { withFileTypes: true })) {
    const r = rel ? rel + '/' + e.name : e.name;
    if (e.isDirectory()) filesUnder(dir, r, out);
    else out.push(r);
  }
  return out;
}

function sameContent(a, b) {
  const sa = fs.statSync(a);
  const sb = fs.statSync(b, { throwIfNoEntry: false });
  return !!sb && sb.isFile() && sa.size === sb.size && fs.readFileSync(a).equals(fs.readFileSync(b));
}

// Moves the staged page into dir file by file, replacing only files whose
// content changed, and removes what the build no longer makes (except the
// kept paths). Unchanged files keep their times, so nothing built from the
// page is rebuilt.
function syncInto(stage, dir, keep) {
  const made = new Set(filesUnder(stage));
  for (const rel of made) {
    const from = path.join(stage, rel);
    const to = path.join(dir, rel);
    if (sameContent(from, to)) continue;
    const there = fs.statSync(to, { throwIfNoEntry: false });
    if (there && !there.isFile()) fs.rmSync(to, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(to), { recursive: true });
    fs.renameSync(from, to);
  }
  const kept = (r) => keep.some((k) => r === k || r.startsWith(k + '/'));
  const leadsToKept = (r) => keep.some((k) => k.startsWith(r + '/'));
  const madeDirs = new Set();
  for (const rel of made) {
    for (let i = rel.indexOf('/'); i >= 0; i = rel.indexOf('/', i + 1)) madeDirs.add(rel.slice(0, i));
  }
  (function prune(rel) {
    for (const e of fs.readdirSync(path.join(dir, rel || ''), { withFileTypes: true })) {
      const r = rel ? rel + '/' + e.name : e.name;
      if (kept(r) || made.has(r)) continue;
      if (e.isDirectory() && (madeDirs.has(r) || leadsToKept(r))) {
        prune(r);
        continue;
      }
      fs.rmSync(path.join(dir, r), { recursive: true, force: true });
    }
  })('');
}

function build(outDir, layout, appDir) {
  layout = layout || require('./layout');
  appDir = appDir || APP_DIR;
  outDir = outDir || path.join(appDir, 'brivo');
  const html = assemble(layout, appDir);
  fs.mkdirSync(outDir, { recursive: true });
  // Everything is made in a staging folder beside the page first (so that
  // moving a file in is a rename), then synced into it.
  const stage = fs.mkdtempSync(path.join(path.dirname(outDir), '.' + path.basename(outDir) + '-build-'));
  try {
    fs.writeFileSync(path.join(stage, 'index.html'), html);
    for (const f of layout.addonFolders || []) {
      fs.cpSync(path.join(appDir, f.from), path.join(stage, 'addons', f.name), { recursive: true, preserveTimestamps: true });
    }
    for (const g of layout.generators || []) {
      require(path.join(appDir, g))({ appDir, outDir: stage });
    }
    syncInto(stage, outDir, layout.keep || []);
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
  return { outDir, bytes: Buffer.byteLength(html) };
}

module.exports = { assemble, build, escapeInline, scriptPart, syncInto, TEMPLATE_ASSIGNMENT };

if (require.main === module) {
  try {
    const r = build(process.argv[2] ? path.resolve(process.argv[2]) : undefined);
    console.log('page built: ' + path.relative(process.cwd(), r.outDir) + '/index.html (' + Math.round(r.bytes / 1024) + ' KiB)');
  } catch (e) {
    console.error('page build failed: ' + e.message);
    process.exit(1);
  }
}
