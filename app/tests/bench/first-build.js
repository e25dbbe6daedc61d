#!/usr/bin/env node
// Prints how long the start document's first build through the engine tool
// takes in headless Chromium (from navigation start to the last mesh handed
// to the view), with the stand-in shell bridge. Asserts nothing.
'use strict';

const fs = require('fs');
const path = require('path');
const { start } = require('../helpers/browser');
const { TOOL, openWithTool } = require('../helpers/engine-standin');

const RUNS = Number(process.env.RUNS || 3);

(async () => {
  if (!fs.existsSync(TOOL)) {
    console.log('first build: engine tool not built (' + TOOL + '), skipped');
    return;
  }
  const startDoc = JSON.parse(fs.readFileSync(path.join(__dirname, '../../src/data/start-document.lumo'), 'utf8'));
  const shown = startDoc.objects.filter((o) => o.visible !== false && o.type !== 'parameter').map((o) => o.vid);
  const env = await start();
  try {
    for (let i = 0; i < RUNS; i++) {
      const page = await openWithTool(env);
      await page.waitForFunction((vids) => vids.every((v) => window.__views.some((e) => e.vid === v)), shown, { timeout: 120000 });
      const views = await page.evaluate(() => window.__views);
      const last = Math.max(...views.map((v) => v.at));
      const meshes = views.filter((v) => v.mesh).length;
      console.log('first build of the start document through manivexa-cli: ' + shown.length + ' objects (' + meshes +
        ' with a mesh) in ' + Math.round(last) + ' ms after navigation start (run ' + (i + 1) + ' of ' + RUNS + ')');
      await page.close();
    }
  } finally {
    await env.stop();
  }
})().catch((e) => {
  console.error('first build benchmark failed: ' + e.message);
  process.exit(1);
});
