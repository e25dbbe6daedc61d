// Helpers of the WebAssembly engine back end, loaded by the engine bridge as a module:
// the closure check of meshes before an STL is written, and 3MF packages made from the
// engine's model XML.

function pageRoot() {
  return typeof self !== 'undefined' ? self : globalThis;
}

function packModel(xml) {
  const threemf = pageRoot().VEXA3D && pageRoot().VEXA3D['3mf'];
  if (!threemf || typeof threemf.packModel !== 'function') {
    return Promise.reject(new Error('3MF-Paket nicht verfuegbar'));
  }
  return threemf.packModel(xml);
}

// Welds vertices of equal single-precision position, skips triangles with two equal
// welded corners (degenerate) and counts directed edges: one whose reverse never occurs
// is a boundary edge; one whose reverse occurs while either direction occurs more than
// once is a non-manifold edge.
export function analyzeMeshClosure(mesh) {
  const numProp = Number(mesh.numProp) >= 3 ? Math.floor(Number(mesh.numProp)) : 3;
  const vp = mesh.vertProperties;
  const tv = mesh.triVerts;
  const f32 = new Float32Array(3);
  const ids = new Map();
  const weld = (v) => {
    const s = v * numProp;
    f32[0] = vp[s]; f32[1] = vp[s + 1]; f32[2] = vp[s + 2];
    const key = f32[0] + ',' + f32[1] + ',' + f32[2];
    let id = ids.get(key);
    if (id === undefined) { id = ids.size; ids.set(key, id); }
    return id;
  };
  const edges = new Map();
  let tris = 0;
  let degenerateTris = 0;
  const numTri = Math.floor(tv.length / 3);
  for (let t = 0; t < numTri; t++) {
    const a = weld(tv[3 * t]);
    const b = weld(tv[3 * t + 1]);
    const c = weld(tv[3 * t + 2]);
    tris++;
    if (a === b || b === c || c === a) { degenerateTris++; continue; }
    for (const [p, q] of [[a, b], [b, c], [c, a]]) {
      const k = p + '>' + q;
      edges.set(k, (edges.get(k) || 0) + 1);
    }
  }
  let boundaryEdges = 0;
  let nonManifoldEdges = 0;
  for (const [k, n] of edges) {
    const [p, q] = k.split('>');
    const back = edges.get(q + '>' + p);
    if (back === undefined) boundaryEdges++;
    else if (n > 1 || back > 1) nonManifoldEdges++;
  }
  return { tris, degenerateTris, boundaryEdges, nonManifoldEdges };
}

// The 3MF package of one solid under `name`, with vertex colours when it has them.
// The XML is taken at once: the caller releases the solid as soon as this returns.
export function manifoldTo3MFBlob(Module, solid, name) {
  let xml;
  try {
    xml = Module._vexaModelXML(solid, String(name || 'model'));
  } catch (e) {
    return Promise.reject(e);
  }
  return Promise.resolve().then(() => packModel(xml));
}

// The 3MF package of the listed parts ([vid, name, colour] each), built by the engine
// with its own fresh pipeline.
export function multiObject3MFBlob(Module, jsonStr, parts, name) {
  void name;
  return Promise.resolve().then(() => packModel(Module._vexaMultiObjectXML(jsonStr, parts)));
}
