// Copies the WebAssembly builds' files into the page when those builds exist: the engine
// (manivexa.js, manivexa.wasm, from build/wasm) into its add-on folder, and the STL
// reduction's mesh module (meshfix-core.js, meshfix-core.wasm, from build/meshfix) beside
// its worker. Without them the page is built all the same: it then builds with its own
// evaluator and leaves large STL imports as they are. VEXA_WASM_DIR and VEXA_MESHFIX_DIR
// name other build folders.
'use strict';

const fs = require('fs');
const path = require('path');

const SETS = [
  { env: 'VEXA_WASM_DIR', build: 'wasm', files: ['manivexa.js', 'manivexa.wasm'], to: ['CSG_manivexainapp', 'js'] },
  { env: 'VEXA_MESHFIX_DIR', build: 'meshfix', files: ['meshfix-core.js', 'meshfix-core.wasm'],
    to: ['import_STLminify', 'vendor', 'meshfix-wasm'] }
];

function copySet(set, appDir, outDir) {
  const from = process.env[set.env] || path.join(appDir, '..', 'build', set.build);
  if (!set.files.every((f) => fs.existsSync(path.join(from, f)))) return [];
  const to = path.join(outDir, 'addons', ...set.to);
  fs.mkdirSync(to, { recursive: true });
  for (const f of set.files) {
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
  return set.files;
}

module.exports = function copyWasmFiles({ appDir, outDir }) {
  return SETS.flatMap((set) => copySet(set, appDir, outDir));
};
