// Runs page scripts in a node vm context the way the evaluator worker runs
// them: classic scripts on `self`, no DOM.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const layout = require('../../tools/layout');
const { scriptPart } = require('../../tools/build');

const APP_DIR = path.resolve(__dirname, '../..');

function allScripts() {
  return [].concat(layout.libraries, layout.modules, layout.addonVariables ? [layout.addonVariables] : [],
    layout.addons, [layout.start]);
}

function filesOf(id) {
  const entry = allScripts().find((s) => s.id === id);
  if (!entry) throw new Error('no page script with id ' + id);
  return entry.files;
}

// A fresh context. `globals` adds members such as a fake location.
function createContext(globals) {
  const ctx = Object.assign({
    console, URL, URLSearchParams, TextEncoder, TextDecoder,
    setTimeout, clearTimeout, queueMicrotask
  }, globals || {});
  ctx.self = ctx;
  return vm.createContext(ctx);
}

// A file, or "module#function" for a script text made at build time.
function runFile(ctx, file) {
  const full = path.join(APP_DIR, file.split('#')[0]);
  const text = file.includes('#') ? scriptPart(APP_DIR, file) : fs.readFileSync(full, 'utf8');
  new vm.Script(text, { filename: full }).runInContext(ctx);
  return ctx;
}

// Loads the scripts of the given page ids, in the given order.
function load(ids, globals) {
  const ctx = createContext(globals);
  for (const id of ids) for (const f of filesOf(id)) runFile(ctx, f);
  return ctx;
}

// The document-level modules that most tests need.
function loadCore(globals) {
  return load(['vexa-utils', 'parameter', 'vexa-store', 'vexa-hash'], globals);
}

function fixture(name) {
  return JSON.parse(fs.readFileSync(path.join(__dirname, '../fixtures', name), 'utf8'));
}

// Copies a value out of the vm context into this realm, so that
// deepStrictEqual compares plain values.
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

module.exports = { APP_DIR, createContext, runFile, load, loadCore, filesOf, fixture, plain };
