// Solids from caller-supplied meshes: topology is validated, orientation is kept as given.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>
#include <unordered_map>

#include "kernel/float_mesh.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"

namespace kernel {

namespace {

uint32_t Find(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// Joins vertices closer than tolerance (and exact duplicates). Returns the representative
// of every vertex. Non-finite vertices are left alone.
std::vector<uint32_t> MergeClose(const std::vector<vec3>& verts, double tolerance) {
  const size_t n = verts.size();
  std::vector<uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  const bool byDistance = tolerance > 0 && std::isfinite(tolerance);
  const double cell = byDistance ? tolerance : 1.0;
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      const uint64_t h = static_cast<uint64_t>(k.x) * 73856093u ^ static_cast<uint64_t>(k.y) * 19349663u ^
                         static_cast<uint64_t>(k.z) * 83492791u;
      return std::hash<uint64_t>()(h);
    }
  };
  auto cellOf = [&](const vec3& v) {
    return Key{static_cast<int64_t>(std::floor(v.x / cell)), static_cast<int64_t>(std::floor(v.y / cell)),
               static_cast<int64_t>(std::floor(v.z / cell))};
  };
  const double limit = 1e15 * cell;  // beyond this the cell index is meaningless
  std::unordered_map<Key, std::vector<uint32_t>, KeyHash> grid;
  grid.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const vec3& v = verts[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
    if (std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit) continue;
    const Key c = cellOf(v);
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          if (!byDistance && (dx || dy || dz)) continue;
          auto it = grid.find(Key{c.x + dx, c.y + dy, c.z + dz});
          if (it == grid.end()) continue;
          for (uint32_t j : it->second) {
            const vec3 d = verts[j] - v;
            const bool close = byDistance ? d.x * d.x + d.y * d.y + d.z * d.z <= tolerance * tolerance
                                          : verts[j] == v;
            if (close) {
              uint32_t a = Find(parent, i), b = Find(parent, j);
              if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
          }
        }
    grid[c].push_back(i);
  }
  for (uint32_t i = 0; i < n; ++i) parent[i] = Find(parent, i);
  return parent;
}

std::vector<Tri> DropRepeated(const std::vector<Tri>& tris, std::vector<uint32_t>* kept) {
  std::vector<Tri> out;
  out.reserve(tris.size());
  kept->clear();
  for (uint32_t f = 0; f < tris.size(); ++f) {
    const Tri& t = tris[f];
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) continue;
    out.push_back(t);
    kept->push_back(f);
  }
  return out;
}

template <class Mesh>
Manifold FromMesh(const Mesh& mesh) {
  auto fail = [](Status s) { return Manifold(nullptr, s); };
  const size_t np = mesh.numProp;
  if (np < 3) return fail(Status::MissingPositionProperties);
  if (mesh.vertProperties.size() % np != 0) return fail(Status::PropertiesWrongLength);
  if (mesh.triVerts.size() % 3 != 0) return fail(Status::InvalidConstruction);
  const size_t nv = mesh.vertProperties.size() / np;
  if (nv > UINT32_MAX - 1 || mesh.triVerts.size() / 3 > UINT32_MAX) return fail(Status::ResultTooLarge);
  for (auto i : mesh.triVerts)
    if (static_cast<uint64_t>(i) >= nv) return fail(Status::VertexOutOfBounds);
  if (mesh.triVerts.empty()) return Manifold();

  MeshData data;
  data.verts.resize(nv);
  for (size_t i = 0; i < nv; ++i)
    data.verts[i] = {static_cast<double>(mesh.vertProperties[i * np]),
                     static_cast<double>(mesh.vertProperties[i * np + 1]),
                     static_cast<double>(mesh.vertProperties[i * np + 2])};
  std::vector<Tri> given(mesh.triVerts.size() / 3);
  for (size_t f = 0; f < given.size(); ++f)
    for (int k = 0; k < 3; ++k) given[f][k] = static_cast<uint32_t>(mesh.triVerts[f * 3 + k]);

  // As given first; only when that is not closed are coincident (or, with a tolerance,
  // nearby) vertices joined, which also re-links meshes exported with split colours.
  std::vector<uint32_t> kept;
  std::vector<Tri> tris = DropRepeated(given, &kept);
  if (!IsClosedOriented(tris)) {
    const std::vector<uint32_t> rep = MergeClose(data.verts, static_cast<double>(mesh.tolerance));
    std::vector<Tri> merged = given;
    for (Tri& t : merged)
      for (uint32_t& i : t) i = rep[i];
    tris = DropRepeated(merged, &kept);
    if (!IsClosedOriented(tris)) return fail(Status::NotManifold);
  }
  if (!AllFinite(data.verts)) {
    for (const Tri& t : tris)
      for (uint32_t i : t) {
        const vec3& v = data.verts[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
          return fail(Status::NonFiniteVertex);
      }
  }
  if (tris.empty()) return Manifold();

  data.numProp = static_cast<int>(np - 3);
  if (data.numProp > 0) {
    data.faceProps.reserve(tris.size() * data.numProp);
    for (uint32_t f : kept) {
      const size_t v = static_cast<size_t>(mesh.triVerts[f * 3]);
      for (size_t k = 3; k < np; ++k) data.faceProps.push_back(static_cast<double>(mesh.vertProperties[v * np + k]));
    }
  }
  data.tris = std::move(tris);
  CompactVertices(data);
  if constexpr (std::is_same_v<Mesh, MeshGL>) {
    // A corner the float could not hold lies up to half a step off; a plane through three
    // of them tilts by about a step across the face.
    double far = 0;
    for (const vec3& v : data.verts) far = std::fmax(far, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
    data.precision = 2 * FloatStep(far);
  }
  SplitPinchedVertices(data);
  return MakeManifold(std::move(data));
}

}  // namespace

Manifold::Manifold(const MeshGL& mesh) : Manifold(FromMesh(mesh)) {}
Manifold::Manifold(const MeshGL64& mesh) : Manifold(FromMesh(mesh)) {}

}  // namespace kernel
