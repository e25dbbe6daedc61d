#!/usr/bin/env node
// Prints which QR versions (from the smallest that holds a design) the
// page's own scan reads from a camera frame (640 x 480 and 1280 x 720) that
// holds a design's code at 90 % of the frame height, turned 10 degrees: a
// version counts as read when one of three frames the scan takes opens the
// design. BRIVO_PAGE_DIR names another
// build of the page for a before-and-after. Asserts nothing.
'use strict';

const { start } = require('../helpers/browser');
const { openStandinPage } = require('../helpers/standin-page');
const { installCamera, showCode, designOfVersion, scanReads } = require('../helpers/qr-camera');

const SIZES = [[640, 480], [1280, 720]];
const FRAMES = 3;

(async () => {
  const env = await start();
  try {
    const page = await openStandinPage(env);
    await page.waitForFunction(() => VEXA3Daddons.scan_qr.status === 'ready');
    await installCamera(page);
    for (const [width, height] of SIZES) {
      const read = [];
      const missed = [];
      let first = 0;
      for (let v = 1; v <= 40; v++) {
        const doc = await designOfVersion(page, v);
        if (!doc) continue;
        first = first || v;
        if ((await showCode(page, JSON.stringify(doc), { width, height })) !== v) throw new Error('no design of version ' + v);
        if (await scanReads(page, doc, FRAMES)) read.push(v);
        else missed.push(v);
      }
      console.log('QR camera ' + width + ' x ' + height + ', 90 % of the height, turned 10 degrees: read ' + read.length +
        ' of versions ' + first + ' to 40; missed: ' + (missed.join(' ') || 'none'));
    }
    await page.close();
  } finally {
    await env.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
