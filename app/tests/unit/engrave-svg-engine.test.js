'use strict';
// What the page sends for an svg object reaches the engine as it is: the
// engine's WebAssembly build extrudes the rings of the request preparation
// to the area of the page's own outline.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { setup } = require('../helpers/engine-bridge');
const { filesOf, runFile } = require('../helpers/vm-loader');
const { octiconSample } = require('../helpers/svg-oracle');

const ENGINE_DIR = path.join(process.env.BRIVO_PAGE_DIR || path.resolve(__dirname, '../../brivo'), 'addons/CSG_manivexainapp/js');
const skip = fs.existsSync(path.join(ENGINE_DIR, 'manivexa.wasm')) ? false : 'WebAssembly engine not built (' + ENGINE_DIR + ')';

const DRAWINGS = [
  ['open subpath, hole first', '<path d="M2 2V8H8V2 M0 0H10V10H0Z"/>'],
  ['packed arc flags', '<path d="M0 5a5 5 0 1010 0a5 5 0 10-10 0z"/>'],
  ['even-odd blades', '<path fill-rule="evenodd" d="M0 0H6V6H0Z M3 3H9V9H3Z"/>'],
  ['past the frame', '<circle cx="0" cy="0" r="6"/>']
];

test('the engine extrudes the rings the page sends to the page\'s area', { skip }, async () => {
  const env = setup({});
  for (const id of ['polygon-clipping', 'svgpath', 'opentype', 'engrave', 'vexa-csg']) {
    for (const f of filesOf(id)) runFile(env.ctx, f);
  }
  const { default: Manivexa } = await import(pathToFileURL(path.join(ENGINE_DIR, 'manivexa.js')).href);
  const engine = await Manivexa({ wasmBinary: fs.readFileSync(path.join(ENGINE_DIR, 'manivexa.wasm')) });
  if (typeof engine.setup === 'function') engine.setup();
  const pipeline = new engine.VexaPipeline();
  const drawings = DRAWINGS.map(([name, body]) => [name, '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">' + body + '</svg>'])
    .concat(octiconSample(12).map((f) => [f.name, f.text]));
  try {
    for (const [name, text] of drawings) {
      const doc = {
        objects: [{ vid: 's', type: 'svg', svgVid: 'a', size: { x: 40, y: 40, z: 2 } }],
        attachments: [{ vid: 'a', filetype: 'image/svg+xml', filename: 's.svg', content: Buffer.from(text).toString('base64') }]
      };
      const page = env.V.engrave.svgToCAG(doc.objects[0], doc, env.M.prepare.numberReader(doc)).area();
      const sent = env.M.prepare.prepareDocument(doc);
      assert.ok(Array.isArray(sent.objects[0]._polygons) && sent.objects[0]._polygons.length > 0, name);
      const solid = pipeline.build(JSON.stringify(sent), 's');
      const area = solid.volume() / 2;
      solid.delete();
      assert.ok(page > 0 && Math.abs(area - page) <= 1e-3 * page, name + ': engine ' + area + ', page ' + page);
    }
  } finally {
    pipeline.delete();
  }
});
