// Zero-length edges joined for readers that join corners by index (kernel/float_mesh.h).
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
  DropParts(m, [](double volume6, double area2) { return !(std::fabs(volume6 / 6) > 1e-9 * std::pow(area2 / 2, 1.5)); },
            true);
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
