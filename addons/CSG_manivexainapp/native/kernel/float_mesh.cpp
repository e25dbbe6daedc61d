// Rounding a finished solid to single floats without leaving collapsed triangles.
#include "kernel/float_mesh.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "kernel/mesh_data.h"
#include "kernel/mesh_topology.h"

namespace kernel {

namespace {

// -0 becomes 0. The float goes through memory: GCC 12 drops the narrowing of a double to
// float and back when it vectorizes a loop over x, y and z.
double ToFloat(double v) {
  volatile float f = static_cast<float>(v);
  return static_cast<double>(f) + 0.0;
}

// Undirected edge (low, high) and which way a triangle runs along it.
struct DirectedEdge {
  uint64_t low, high;
  bool forward;
  bool operator<(const DirectedEdge& o) const {
    return std::tie(low, high, forward) < std::tie(o.low, o.high, o.forward);
  }
};

template <class Index>
Closedness Judge(const std::vector<Index>& tri) {
  Closedness c;
  std::vector<DirectedEdge> edges;
  edges.reserve(tri.size());
  for (size_t t = 0; t + 2 < tri.size(); t += 3) {
    const Index a = tri[t], b = tri[t + 1], d = tri[t + 2];
    if (a == b || b == d || d == a) {
      ++c.collapsedTriangles;
      continue;
    }
    for (auto [p, q] : {std::pair<Index, Index>{a, b}, {b, d}, {d, a}})
      edges.push_back(p < q ? DirectedEdge{p, q, true} : DirectedEdge{q, p, false});
  }
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size();) {
    size_t j = i, forward = 0, backward = 0;
    for (; j < edges.size() && edges[j].low == edges[i].low && edges[j].high == edges[i].high; ++j)
      ++(edges[j].forward ? forward : backward);
    if (forward != backward || forward == 0) ++c.unpairedEdges;
    i = j;
  }
  return c;
}

}  // namespace

Closedness ClosednessByIndex(const std::vector<uint64_t>& triVerts) { return Judge(triVerts); }

Closedness ClosednessByFloatPosition(const MeshGL& mesh) {
  const size_t p = mesh.numProp < 3 ? 3 : mesh.numProp;
  std::map<std::array<float, 3>, uint64_t> ids;
  std::vector<uint64_t> joined(mesh.vertProperties.size() / p);
  for (size_t v = 0; v < joined.size(); ++v) {
    const float* q = &mesh.vertProperties[v * p];
    const std::array<float, 3> key{q[0] + 0.0f, q[1] + 0.0f, q[2] + 0.0f};
    joined[v] = ids.emplace(key, ids.size()).first->second;
  }
  std::vector<uint64_t> tri;
  tri.reserve(mesh.triVerts.size());
  for (uint32_t i : mesh.triVerts) tri.push_back(i < joined.size() ? joined[i] : UINT64_MAX);
  return Judge(tri);
}

Manifold RoundToFloat(const Manifold& solid) {
  if (solid.IsEmpty()) return solid;
  const MeshData& in = *solid.Data();
  MeshData mesh = CopyOf(in);
  for (vec3& v : mesh.verts) {
    v.x = ToFloat(v.x);
    v.y = ToFloat(v.y);
    v.z = ToFloat(v.z);
  }
  CollapseShortEdges(mesh, 0);
  Manifold rounded = MakeManifold(std::move(mesh));
  if (rounded.IsEmpty() || ClosednessByFloatPosition(rounded.GetMeshGL()).Closed()) return rounded;

  // Vertices at one float position without an edge between them (a sliver's far corners):
  // a reader joins them anyway, so they are joined here too, and a vertex where two parts
  // only touch is then split per fan again.
  MeshData welded = CopyOf(*rounded.Data());
  WeldCloseVertices(welded, 0);
  if (welded.tris.empty() || !IsClosedOriented(welded.tris)) return rounded;
  SplitPinchedVertices(welded);
  return MakeManifold(std::move(welded));
}

}  // namespace kernel
