// Solids from caller-supplied meshes: topology is validated, orientation is kept as given.
#include <cmath>
#include <type_traits>

#include "kernel/float_mesh.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"

namespace kernel {

namespace {

// Joins vertices closer than tolerance (and exact duplicates). Returns the representative
// of every vertex, the lowest index of its group. Non-finite vertices are left alone.
std::vector<uint32_t> MergeClose(const std::vector<vec3>& verts, double tolerance) {
  const bool byDistance = tolerance > 0 && std::isfinite(tolerance);
  const double limit = 1e15 * (byDistance ? tolerance : 1.0);  // beyond this a cell index is meaningless
  VertexSets sets(verts.size());
  PointGrid grid(byDistance ? tolerance : 0, verts.size());
  for (uint32_t i = 0; i < verts.size(); ++i) {
    const vec3& v = verts[i];
    // Also false for a coordinate that is not a number.
    if (!(std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit)) continue;
    // Without a tolerance the grid keys on the bits: -0 joins 0 there too.
    const vec3 key = byDistance ? v : vec3{v.x == 0 ? 0 : v.x, v.y == 0 ? 0 : v.y, v.z == 0 ? 0 : v.z};
    grid.Near(key, [&](uint32_t j) {
      const vec3 d = verts[j] - v;
      if (byDistance ? Dot(d, d) <= tolerance * tolerance : verts[j] == v) sets.JoinLow(i, j);
      return false;
    });
    grid.Add(key, i);
  }
  return sets.Roots();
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
    data.verts[i] = {mesh.vertProperties[i * np], mesh.vertProperties[i * np + 1], mesh.vertProperties[i * np + 2]};
  data.numProp = static_cast<int>(np - 3);
  data.tris.resize(mesh.triVerts.size() / 3);
  data.faceProps.reserve(data.tris.size() * data.numProp);
  for (size_t f = 0; f < data.tris.size(); ++f) {
    for (int k = 0; k < 3; ++k) data.tris[f][k] = static_cast<uint32_t>(mesh.triVerts[f * 3 + k]);
    // A face takes the channels of its first corner.
    const size_t v = static_cast<size_t>(mesh.triVerts[f * 3]);
    for (size_t k = 3; k < np; ++k) data.faceProps.push_back(mesh.vertProperties[v * np + k]);
  }

  // As given first; only when that is not closed are coincident (or, with a tolerance,
  // nearby) vertices joined, which also re-links meshes exported with split colours.
  Renumber(data, {});
  if (!IsClosedOriented(data.tris)) {
    Renumber(data, MergeClose(data.verts, static_cast<double>(mesh.tolerance)));
    if (!IsClosedOriented(data.tris)) return fail(Status::NotManifold);
  }
  // Only the vertices the faces use count.
  CompactVertices(data);
  if (!AllFinite(data.verts)) return fail(Status::NonFiniteVertex);
  if (data.tris.empty()) return Manifold();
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
