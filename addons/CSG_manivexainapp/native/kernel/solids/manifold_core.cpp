// The Manifold value itself: identity, counts, export and measures.
#include <iterator>
#include <map>
#include <vector>

#include "kernel/manifold.h"
#include "solids/mesh_data.h"

namespace kernel {

const char* StatusName(Status s) {
  // In the order of their numbers.
  static const char* const kNames[] = {
      "NoError", "NonFiniteVertex", "NotManifold", "VertexOutOfBounds", "PropertiesWrongLength",
      "MissingPositionProperties", "MergeVectorsDifferentLengths", "MergeIndexOutOfBounds", "TransformWrongLength",
      "RunIndexWrongLength", "FaceIDWrongLength", "InvalidConstruction", "ResultTooLarge", "InvalidTangents",
      "Cancelled"};
  // A negative value would wrap to a huge index, so this one bound check covers both ends: 14
  // gives "Cancelled", 15 gives "Unknown".
  const auto i = static_cast<size_t>(s);
  return i < std::size(kNames) ? kNames[i] : "Unknown";
}

Manifold::Manifold() = default;

Manifold::Manifold(std::shared_ptr<const MeshData> data, Status status)
    : data_(std::move(data)), status_(status) {
  // Data without triangles is dropped even if it holds vertices, so an empty solid has null data_
  // whatever built it. The status is kept.
  if (data_ && data_->tris.empty()) data_.reset();
}

Manifold MakeManifold(MeshData&& mesh) {
  if (mesh.tris.empty()) return Manifold();
  return Manifold(std::make_shared<const MeshData>(std::move(mesh)));
}

bool Manifold::IsEmpty() const { return !data_ || data_->tris.empty(); }
Status Manifold::GetStatus() const { return status_; }
// Counts the vertices of the export, which can exceed the stored ones where properties split them.
// Each call builds a whole export, so keep it out of loops.
size_t Manifold::NumVert() const { return IsEmpty() ? 0 : GetMeshGL64().NumVert(); }
size_t Manifold::NumTri() const { return IsEmpty() ? 0 : data_->tris.size(); }
int Manifold::NumProp() const { return IsEmpty() ? 0 : data_->numProp; }

namespace {

// Vertices are split only where the property channels of the faces around them differ.
template <class Real, class Index>
MeshGLOf<Real, Index> Export(const MeshData* d) {
  MeshGLOf<Real, Index> out;
  if (!d || d->tris.empty()) return out;
  const int np = d->numProp;
  out.numProp = 3 + np;
  out.triVerts.reserve(d->tris.size() * 3);
  auto position = [&](const vec3& v) {
    for (double c : {v.x, v.y, v.z}) out.vertProperties.push_back(static_cast<Real>(c));
  };
  // With no properties nothing needs splitting: vertices keep their order and triangle indices
  // carry over unchanged.
  if (np == 0) {
    out.vertProperties.reserve(d->verts.size() * 3);
    for (const vec3& v : d->verts) position(v);
    for (const auto& t : d->tris)
      for (uint32_t i : t) out.triVerts.push_back(static_cast<Index>(i));
    return out;
  }
  // Keyed by stored vertex and exact property values. A cube with 8 vertices and different
  // properties on each of its six sides exports 24, since three sides meet at every corner.
  std::map<std::pair<uint32_t, std::vector<double>>, Index> seen;
  for (size_t f = 0; f < d->tris.size(); ++f) {
    // faceProps holds one row of np values per triangle, shared by its three corners.
    std::vector<double> props(d->faceProps.begin() + f * np, d->faceProps.begin() + (f + 1) * np);
    for (uint32_t vi : d->tris[f]) {
      const auto [it, fresh] = seen.try_emplace({vi, props}, static_cast<Index>(out.NumVert()));
      if (fresh) {
        position(d->verts[vi]);
        for (double p : props) out.vertProperties.push_back(static_cast<Real>(p));
      }
      out.triVerts.push_back(it->second);
    }
  }
  return out;
}

}  // namespace

MeshGL Manifold::GetMeshGL() const { return Export<float, uint32_t>(data_.get()); }
MeshGL64 Manifold::GetMeshGL64() const { return Export<double, uint64_t>(data_.get()); }

double SignedVolume(const MeshData& d) {
  if (d.tris.empty()) return 0;
  // Sum of signed tetrahedra against a point of the mesh keeps the rounding small.
  const vec3 o = d.verts[d.tris[0][0]];
  double sum = 0;
  for (const auto& t : d.tris) {
    const vec3 a = d.verts[t[0]] - o, b = d.verts[t[1]] - o, c = d.verts[t[2]] - o;
    // Adds a · (b × c), six times the tetrahedron's signed volume, hence the division at the end.
    // It is positive for outward-facing triangles; turning every triangle over flips the sign.
    sum += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
  }
  return sum / 6.0;
}

double Manifold::Volume() const { return IsEmpty() ? 0 : SignedVolume(*data_); }

Box Manifold::BoundingBox() const {
  Box box;
  if (IsEmpty()) return box;
  // Goes through the triangles rather than the vertex list, so a vertex that no triangle uses
  // cannot widen the box.
  for (const auto& t : data_->tris)
    for (uint32_t i : t) box.Union(data_->verts[i]);
  return box;
}

}  // namespace kernel
