// The engine's reading of a mesh the module writes: the module's result is only worth
// storing when the engine makes a solid of it, so it is judged by the engine's own rules.
#include <cmath>
#include <unordered_map>

#include "mesh.h"

namespace meshfix {

namespace {

struct GridKey {
  int32_t x, y, z;
  bool operator==(const GridKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct GridKeyHash {
  size_t operator()(const GridKey& k) const {
    return static_cast<size_t>((int64_t(k.x) * 73856093) ^ (int64_t(k.y) * 19349663) ^ (int64_t(k.z) * 83492791));
  }
};

// The coordinate as written (a 32-bit float), on the grid of 0.00001, halves away from zero;
// false when it has no cell (not finite, or beyond +-21474.83647), which the engine refuses.
bool Cell(double v, int32_t* cell) {
  const double scaled = std::round(static_cast<double>(static_cast<float>(v)) * 100000.0);
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) return false;
  *cell = static_cast<int32_t>(scaled);
  return true;
}

}  // namespace

Json CheckEngineSolid(const TriangleList& mesh, const StlSkips& skips) {
  std::unordered_map<GridKey, uint32_t, GridKeyHash> table;
  table.reserve(mesh.points.size());
  std::vector<uint32_t> id(mesh.points.size());
  size_t outOfRange = 0;
  for (size_t i = 0; i < mesh.points.size(); ++i) {
    const auto& p = mesh.points[i];
    GridKey key{0, 0, 0};
    if (!Cell(p[0], &key.x) || !Cell(p[1], &key.y) || !Cell(p[2], &key.z)) ++outOfRange;
    id[i] = table.emplace(key, static_cast<uint32_t>(table.size())).first->second;
  }
  size_t collapsed = skips.degenerate;
  std::unordered_map<uint64_t, uint32_t> directed;
  directed.reserve(mesh.faces.size() * 3);
  for (const auto& f : mesh.faces) {
    const uint32_t a = id[f[0]], b = id[f[1]], c = id[f[2]];
    if (a == b || b == c || a == c) {
      ++collapsed;
      continue;
    }
    const uint32_t v[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) ++directed[uint64_t(v[k]) << 32 | v[(k + 1) % 3]];
  }
  // An edge of four faces, two each way, is where closed shells touch or repeat: the engine
  // splits the mesh into them there. Open is an edge used more often one way than the other.
  size_t repeated = 0, unpaired = 0;
  for (const auto& [edge, count] : directed) {
    if (count > 1) ++repeated;
    const auto back = directed.find(edge << 32 | edge >> 32);
    if (count > (back == directed.end() ? 0 : back->second)) ++unpaired;
  }
  Json r;
  r["numVert"] = table.size();
  r["numTri"] = mesh.faces.size() + skips.degenerate + skips.nonFinite;
  r["nonFiniteTriangles"] = skips.nonFinite;
  r["collapsedTriangles"] = collapsed;
  r["repeatedEdges"] = repeated;
  r["unpairedEdges"] = unpaired;
  r["outOfRangeVertices"] = outOfRange;
  // The library's status numbers: 1 NonFiniteVertex, 2 NotManifold.
  int status = 0;
  if (skips.nonFinite > 0) status = 1;
  else if (mesh.faces.empty() || collapsed > 0 || unpaired > 0 || outOfRange > 0) status = 2;
  r["status"] = status;
  r["statusName"] = status == 0 ? "NoError" : status == 1 ? "NonFiniteVertex" : "NotManifold";
  r["solid"] = status == 0;
  return r;
}

}  // namespace meshfix
