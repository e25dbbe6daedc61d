// The start document of the page: src/data/start-document.lumo, in which a
// production object may stand as {vid, fromTemplate: {type, variant}, ...};
// it is filled from the catalogue template of the build language, and the
// members given beside `fromTemplate` win.
'use strict';

const fs = require('fs');
const path = require('path');
const locales = require('./locales/generate');

const SOURCE = path.join(__dirname, '../src/data/start-document.lumo');
const TEMPLATE_ONLY = ['variant', 'menuLabel'];

function startDocument() {
  const doc = JSON.parse(fs.readFileSync(SOURCE, 'utf8'));
  const defaults = locales.localeFor(locales.BUILD_LANGUAGE, '3d-full').defaults;
  doc.objects = doc.objects.map((o) => {
    if (!o.fromTemplate) return o;
    const { type, variant } = o.fromTemplate;
    const tpl = defaults.find((t) => t.type === type && (variant ? t.variant === variant : true));
    if (!tpl) throw new Error('start document: no template for ' + type + ' ' + (variant || ''));
    const out = {};
    for (const [k, v] of Object.entries(tpl)) {
      if (TEMPLATE_ONLY.includes(k)) continue;
      out[k] = Object.prototype.hasOwnProperty.call(o, k) ? o[k] : JSON.parse(JSON.stringify(v));
    }
    out.lastmodify = doc.lastmodify;
    return out;
  });
  return doc;
}

module.exports = { startDocument };
