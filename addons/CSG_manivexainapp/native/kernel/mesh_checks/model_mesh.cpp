#include "kernel/model_mesh.h"

#include <cmath>
#include <vector>

#include "kernel/float_mesh.h"
#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"

namespace kernel {

namespace {

// Drops the parts of `m` (joined by edges) that enclose nothing: a sliver folded flat that
// the joins cut off from the rest. A part's volume against its area: a flat fold has none.
void DropFlatParts(MeshData& m) {
  VertexSets sets(m.verts.size());
  for (const Tri& t : m.tris) sets.Join(t[0], t[1]), sets.Join(t[1], t[2]);
  const std::vector<uint32_t> root = sets.Roots();
  std::vector<double> volume(m.verts.size(), 0), area(m.verts.size(), 0);
  for (const Tri& t : m.tris) {
    const vec3 a = m.verts[t[0]], b = m.verts[t[1]] - a, c = m.verts[t[2]] - a;
    const vec3 n = Cross(b, c);
    volume[root[t[0]]] += Dot(a, n) / 6;
    area[root[t[0]]] += std::sqrt(Dot(n, n)) / 2;
  }
  auto flat = [&](uint32_t r) { return !(std::fabs(volume[r]) > 1e-9 * std::pow(area[r], 1.5)); };
  size_t kept = 0;
  for (const Tri& t : m.tris) kept += !flat(root[t[0]]);
  if (kept == m.tris.size() || kept == 0) return;
  std::vector<Tri> tris;
  std::vector<double> props;
  for (size_t f = 0; f < m.tris.size(); ++f) {
    if (flat(root[m.tris[f][0]])) continue;
    tris.push_back(m.tris[f]);
    props.insert(props.end(), m.faceProps.begin() + f * m.numProp, m.faceProps.begin() + (f + 1) * m.numProp);
  }
  m.tris = std::move(tris);
  m.faceProps = std::move(props);
  CompactVertices(m);
}

}  // namespace

Manifold CollapseZeroLengthEdges(const Manifold& solid) {
  if (solid.IsEmpty()) return solid;
  const MeshData& in = *solid.Data();
  bool any = false;
  for (const Tri& t : in.tris)
    for (int k = 0; k < 3 && !any; ++k) any = in.verts[t[k]] == in.verts[t[(k + 1) % 3]];
  if (!any) return solid;
  MeshData m = CopyOf(in);
  CollapseShortEdges(m, 0);
  if (m.tris.empty()) return solid;
  if (IsClosedOriented(m.tris)) {
    // A vertex the joins made the meeting point of two fans gets a copy per fan.
    SplitPinchedVertices(m);
    DropFlatParts(m);
    return MakeManifold(std::move(m));
  }
  DropFlatParts(m);
  // Sheets that lay a strip of zero width apart now share an edge, used twice each way, as
  // where parts meet at exactly one edge: closed by index all the same.
  std::vector<uint64_t> corners;
  corners.reserve(m.tris.size() * 3);
  for (const Tri& t : m.tris) corners.insert(corners.end(), t.begin(), t.end());
  if (!ClosednessByIndex(corners).Closed()) return solid;
  return MakeManifold(std::move(m));
}

}  // namespace kernel
