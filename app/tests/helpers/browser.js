// Serves the built page on 127.0.0.1 and drives Debian's chromium headless.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

// BRIVO_PAGE_DIR: another build of the page, for a benchmark's before and after.
const PAGE_DIR = process.env.BRIVO_PAGE_DIR || path.resolve(__dirname, '../../brivo');
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.json': 'application/json',
  '.wasm': 'application/wasm', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png'
};

// The engine's WebAssembly files, which a test server serves only when asked.
const ENGINE_FILE = /^\/addons\/CSG_manivexainapp\/js\/manivexa\.(js|wasm)$/;

function serve(root, options) {
  const withEngine = !!(options && options.engine);
  const contextOptions = Object.assign({}, options || {});
  delete contextOptions.engine;
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    if (!withEngine && ENGINE_FILE.test(rel)) {
      res.writeHead(404).end('not found');
      return;
    }
    const file = path.join(root, rel);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Starts the server and a browser; `messages` collects console errors and
// page errors of every page opened. Pages come without the engine's
// WebAssembly files, so without a shell they build with the built-in
// evaluator, unless options.engine is set; the other options add to the
// browser context's options (a touch screen, a narrow window); extraArgs
// adds browser flags (a fake camera).
async function start(options) {
  if (!fs.existsSync(path.join(PAGE_DIR, 'index.html'))) throw new Error('page not built: run node tools/build.js');
  const withEngine = !!(options && options.engine);
  const contextOptions = Object.assign({}, options || {});
  const extraArgs = contextOptions.extraArgs || [];
  delete contextOptions.engine;
  delete contextOptions.extraArgs;
  const server = await serve(PAGE_DIR, { engine: withEngine });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brivo-profile-'));
  const context = await chromium.launchPersistentContext(profile, Object.assign({
    executablePath: CHROMIUM,
    headless: true,
    locale: 'de-DE',
    viewport: { width: 1280, height: 800 },
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'].concat(extraArgs)
  }, contextOptions));
  if (!withEngine) await context.addInitScript(closeMissingEngineBanner);
  const errors = [];
  context.on('page', (page) => watch(page, errors, withEngine));
  const url = 'http://127.0.0.1:' + server.address().port + '/index.html';
  return {
    url,
    errors,
    context,
    async open(hash) {
      const page = await context.newPage();
      await page.goto(url + (hash || ''));
      await page.waitForFunction(() => window.VEXA3D && VEXA3D.tabs && VEXA3D.tabs.tab1);
      return page;
    },
    async stop() {
      await context.close();
      await new Promise((r) => server.close(r));
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
}

// Without the desktop shell and the engine's files the engine add-on cannot
// load and says so on the console, as it must: these lines are expected in
// every page test served without the engine.
const EXPECTED_WITHOUT_SHELL = '[CSG_manivexainapp] konnte nicht geladen werden:';
const EXPECTED_WITHOUT_ENGINE = [
  /^\[CSG_manivexainapp\] Failed to fetch dynamically imported module: .*\/manivexa\.js\?v=/,
  /^Failed to load resource: the server responded with a status of 404/
];

// Runs in every page served without the engine: closes the banner that says
// the engine could not be loaded, as a user would, so it covers nothing that
// a test clicks. Every other banner stays.
function closeMissingEngineBanner() {
  const expected = /^CSG_manivexa: Failed to fetch dynamically imported module: .*\/manivexa\.js\?v=/;
  new MutationObserver((records) => {
    for (const r of records) {
      for (const node of r.addedNodes) {
        if (node.nodeType === 1 && node.getAttribute('role') === 'alert' && expected.test(node.textContent)) node.remove();
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

function watch(page, errors, withEngine) {
  page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    if (msg.text().startsWith(EXPECTED_WITHOUT_SHELL)) return;
    if (!withEngine && EXPECTED_WITHOUT_ENGINE.some((re) => re.test(msg.text()))) return;
    errors.push('console: ' + msg.text());
  });
  page.on('pageerror', (err) => errors.push('page error: ' + err.message));
}

module.exports = { start, PAGE_DIR };
