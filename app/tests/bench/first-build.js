#!/usr/bin/env node
// Prints how long the start document's first build through the engine tool
// takes in headless Chromium (from navigation start to the last mesh handed
// to the view), with the stand-in shell bridge. Asserts nothing.
'use strict';

const fs = require('fs');
const { start } = require('../helpers/browser');
const { TOOL, openWithTool } = require('../helpers/engine-standin');

const RUNS = Number(process.env.RUNS || 3);

(async () => {
  if (!fs.existsSync(TOOL)) {
    console.log('first build: engine tool not built (' + TOOL + '), skipped');
    return;
  }
  const env = await start();
  try {
    for (let i = 0; i < RUNS; i++) {
      const page = await openWithTool(env);
      const shown = await page.evaluate(() => window.VEXA3DtemplateJson.objects
        .filter((o) => o.visible !== false && o.type !== 'parameter').map((o) => o.vid));
      await page.waitForFunction((vids) => vids.every((v) => window.__views.some((e) => e.vid === v)), shown, { timeout: 120000 });
      const views = await page.evaluate(() => window.__views);
      const loaded = await page.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventStart);
      const last = Math.max(...views.map((v) => v.at));
      const meshes = views.filter((v) => v.mesh).length;
      console.log('first build of the start document through manivexa-cli: ' + shown.length + ' objects (' + meshes +
        ' with a mesh) in ' + Math.round(last) + ' ms after navigation start, ' + Math.round(last - loaded) +
        ' ms after the page was parsed (run ' + (i + 1) + ' of ' + RUNS + ')');
      await page.close();
    }
  } finally {
    await env.stop();
  }
})().catch((e) => {
  console.error('first build benchmark failed: ' + e.message);
  process.exit(1);
});
