// Copies the engine's WebAssembly files (manivexa.js, manivexa.wasm) from the
// WebAssembly build folder into the page's engine add-on folder when that
// build exists; without it the page is built all the same and builds with
// its own evaluator. VEXA_WASM_DIR names another build folder.
'use strict';

const fs = require('fs');
const path = require('path');

const FILES = ['manivexa.js', 'manivexa.wasm'];

function wasmDir(appDir) {
  return process.env.VEXA_WASM_DIR || path.join(appDir, '..', 'build', 'wasm');
}

module.exports = function copyWasmFiles({ appDir, outDir }) {
  const from = wasmDir(appDir);
  if (!FILES.every((f) => fs.existsSync(path.join(from, f)))) return [];
  const to = path.join(outDir, 'addons', 'CSG_manivexainapp', 'js');
  fs.mkdirSync(to, { recursive: true });
  for (const f of FILES) {
    const src = path.join(from, f);
    const dst = path.join(to, f);
    const s = fs.statSync(src);
    // Times survive the copy only to about a millisecond.
    if (fs.existsSync(dst)) {
      const d = fs.statSync(dst);
      if (d.size === s.size && Math.abs(d.mtimeMs - s.mtimeMs) < 1) continue;
    }
    fs.copyFileSync(src, dst);
    fs.utimesSync(dst, s.atime, s.mtime);
  }
  return FILES;
};
