// Prints how long the STL reduction's mesh worker takes for a sphere of about 1 M
// triangles reduced to 100 k (the page's settings), step by step, and the WebAssembly
// memory it ends with, and what the repair's check for crossing faces costs on the reduced
// mesh. Figures only; nothing is asserted.
//   node tests/bench/stl-reduction.js [octahedron subdivisions, default 354 = 1002528 triangles]
'use strict';

const { NodeMeshWorker, client, binaryStl, sphere, skip } = require('../helpers/meshfix');

async function main() {
  if (skip) {
    console.log('stl-reduction: ' + skip);
    return;
  }
  const n = Number(process.argv[2]) || 354;
  const s = sphere(n, 20);
  const stl = binaryStl(s.positions, s.faces);
  const worker = new NodeMeshWorker();
  const call = client(worker);
  const steps = [
    ['init', { coreUrl: 'meshfix-core.js', wasmUrl: 'meshfix-core.wasm' }],
    ['analyze', { format: 'stl' }, stl.buffer.slice(stl.byteOffset, stl.byteOffset + stl.byteLength)],
    ['decimate', { targetFaces: 100000, aspectRatio: 0.1, normalDeviation: 15, hausdorffError: 0.1 }],
    ['repair', { weldEpsilon: 1e-6, minArea: 1e-10, maxHoleEdges: 100 }],
    ['exportMesh', { format: 'stl' }]
  ];
  const times = [];
  let total = 0;
  let faces = 0;
  let exported = null;
  for (const [method, params, buffer] of steps) {
    const t0 = process.hrtime.bigint();
    const answer = await call(method, params, buffer);
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    if (answer.error) throw new Error(method + ': ' + answer.error.message);
    if (method !== 'init') total += ms;
    if (answer.result && answer.result.facesAfter !== undefined) faces = answer.result.facesAfter;
    if (method === 'exportMesh') exported = new Uint8Array(answer.result.buffer);
    times.push(method + ' ' + (ms / 1000).toFixed(2) + ' s');
  }
  const heap = worker.scope.core.HEAP8.length / 1048576;
  console.log('stl-reduction: ' + s.faces.length + ' -> ' + faces + ' triangles in ' + (total / 1000).toFixed(2) +
    ' s (' + times.join(', ') + '), WebAssembly memory ' + heap.toFixed(0) + ' MiB of 1024');
  const core = worker.scope.core;
  if (typeof core.MeshAnalyzer.prototype.checkCrossing === 'function') {
    const analyzer = new core.MeshAnalyzer();
    core.FS.writeFile('/tmp/reduced.stl', exported);
    analyzer.loadMesh('/tmp/reduced.stl');
    const t0 = process.hrtime.bigint();
    const crossing = JSON.parse(analyzer.checkCrossing());
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    analyzer.delete();
    core.FS.unlink('/tmp/reduced.stl');
    console.log('stl-reduction: crossing check of the ' + faces + ' triangles ' + (ms / 1000).toFixed(2) + ' s (' +
      crossing.crossingFaces + ' crossing faces)');
  }
}

main().catch((e) => {
  console.error('stl-reduction failed: ' + e.message);
  process.exit(1);
});
