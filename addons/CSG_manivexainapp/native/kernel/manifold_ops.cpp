// Affine maps, vertex warps and property channels of solids.
#include <cmath>
#include <utility>

#include "kernel/manifold.h"
#include "kernel/mesh_data.h"
#include "kernel/placements.h"

namespace kernel {

// Moves, reshapes and recolours solids by copying the shared mesh data, editing the copy and
// handing it to MakeManifold, so the source solid is left as it was. Rotate, Scale and Mirror only
// build a matrix and leave the checks and the vertex work to Transform, while Translate, Warp and
// SetProperties edit their own copy.
Manifold Manifold::Transform(const mat3x4& t) const {
  if (IsEmpty()) return Manifold();
  for (const auto& row : t.m)
    for (double v : row)
      if (!std::isfinite(v)) return Manifold();
  const double det = Determinant(t);
  // A flattening map leaves no volume behind.
  if (det == 0 || !std::isfinite(det)) return Manifold();
  MeshData m(*data_, ExactCopy::Drop);
  // The copy remembers what it is a copy of, so that copies of copies can be compared.
  m.placements = MapPlacements(data_, t);
  // The braced value is built whole before it is assigned, so all three rows read the old p.
  for (vec3& p : m.verts) {
    const auto& r = t.m;
    p = {r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z + r[0][3],
         r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z + r[1][3],
         r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z + r[2][3]};
  }
  // A reflection turns the surface inside out; reverse the triangles to stay outward.
  if (det < 0)
    for (auto& tri : m.tris) std::swap(tri[1], tri[2]);
  return MakeManifold(std::move(m));
}

Manifold Manifold::Translate(vec3 v) const {
  if (IsEmpty()) return Manifold();
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return Manifold();
  MeshData m(*data_, ExactCopy::Drop);
  mat3x4 t;
  t.m[0][3] = v.x, t.m[1][3] = v.y, t.m[2][3] = v.z;
  m.placements = MapPlacements(data_, t);
  // A shift cannot reflect, so the triangles keep their order.
  for (vec3& p : m.verts) p = p + v;
  return MakeManifold(std::move(m));
}

Manifold Manifold::Rotate(double xDeg, double yDeg, double zDeg) const {
  mat3x4 rx, ry, rz;
  const double cx = cosd(xDeg), sx = sind(xDeg), cy = cosd(yDeg), sy = sind(yDeg),
               cz = cosd(zDeg), sz = sind(zDeg);
  rx.m[1][1] = cx, rx.m[1][2] = -sx, rx.m[2][1] = sx, rx.m[2][2] = cx;
  ry.m[0][0] = cy, ry.m[0][2] = sy, ry.m[2][0] = -sy, ry.m[2][2] = cy;
  rz.m[0][0] = cz, rz.m[0][1] = -sz, rz.m[1][0] = sz, rz.m[1][1] = cz;
  // Quarter turns have entries of exactly 0, 1 and -1, as cosd and sind are exact there.
  return Transform(Compose(rz, Compose(ry, rx)));
}

// A zero factor ends as an empty solid; (-1, 1, 1) reflects, and Transform reverses the triangles.
Manifold Manifold::Scale(vec3 s) const {
  mat3x4 t;
  t.m[0][0] = s.x, t.m[1][1] = s.y, t.m[2][2] = s.z;
  return Transform(t);
}

Manifold Manifold::Mirror(vec3 n) const {
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Written as a negation so that a NaN length is refused along with zero.
  if (!(len > 0) || !std::isfinite(len)) return Manifold();
  n = n * (1 / len);
  const double v[3] = {n.x, n.y, n.z};
  mat3x4 t;
  // I - 2vvᵀ for the unit normal: n = (0, 0, 2) becomes (0, 0, 1) and gives diag(1, 1, -1).
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = (i == j ? 1.0 : 0.0) - 2 * v[i] * v[j];
  return Transform(t);
}

// Runs f once per vertex, so faces sharing a corner stay joined. Unlike Transform, nothing here
// reverses triangles when f reflects.
Manifold Manifold::Warp(const std::function<void(vec3&)>& f) const {
  if (IsEmpty() || !f) return *this;
  MeshData m(*data_, ExactCopy::Drop);
  for (vec3& p : m.verts) f(p);
  return MakeManifold(std::move(m));
}

Manifold Manifold::SetProperties(int numProp, const PropertyFn& f) const {
  if (IsEmpty()) return Manifold();
  if (numProp < 0) numProp = 0;
  // New channels: the copies of the bases no longer look like these faces.
  MeshData m(*data_, ExactCopy::Drop);
  const int oldNp = data_->numProp;
  m.numProp = numProp;
  m.faceProps.assign(m.tris.size() * numProp, 0.0);
  if (f && numProp > 0) {
    for (size_t i = 0; i < m.tris.size(); ++i) {
      const auto& t = m.tris[i];
      const vec3 c = (m.verts[t[0]] + m.verts[t[1]] + m.verts[t[2]]) * (1.0 / 3.0);
      // Read from the source, since the copy's channels are already resized: for triangle 2, going
      // from 3 channels to 4, old values start at 6 and new ones at 8.
      const double* old = oldNp > 0 ? &data_->faceProps[i * oldNp] : nullptr;
      f(&m.faceProps[i * numProp], c, old);
    }
  }
  return MakeManifold(std::move(m));
}

}  // namespace kernel
