// Affine maps, vertex warps and property channels of solids.
#include <cmath>
#include <utility>

#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "booleans/placements.h"
#include "walls/walled_boolean.h"

namespace kernel {

void KeepConvexVerdict(MeshData& m) {
  // Two faces of a convex solid can only come to cross when rounding moves a corner by
  // about the height of a face above its longest edge. Rounding moves a corner by less than
  // 1e-15 of its largest coordinate; the verdict (clean) is kept while every height is
  // above 1e-9 of that, and otherwise found by the check as for any mesh.
  m.checked = Verdict::Unknown;
  if (!m.convex) return;
  double hi = 0;
  for (const vec3& v : m.verts) hi = std::fmax(hi, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
  if (!(hi > 0 && hi <= 1e8)) return;
  for (const auto& t : m.tris) {
    const vec3 a = m.verts[t[0]], b = m.verts[t[1]], c = m.verts[t[2]];
    const vec3 u = b - a, w = c - a, e = c - b;
    const vec3 n = Cross(u, w);
    const double area2 = Length(n);
    const double longest = std::sqrt(std::fmax(Dot(u, u), std::fmax(Dot(w, w), Dot(e, e))));
    if (!(area2 >= 1e-9 * hi * longest)) return;
  }
  m.checked = Verdict::Clean;
}

namespace {

// The copy of `d` under the map `t`, its vertices moved by `move` (the map, or for a shift the
// exact sum) and its pieces by `piece`.
template <class Move, class Piece>
Manifold Mapped(const std::shared_ptr<const MeshData>& d, const mat3x4& t, Move move, Piece piece) {
  MeshData m = CopyOf(*d);
  // The copy remembers what it is a copy of, so that copies of copies can be compared.
  m.placements = MapPlacements(d, t);
  m.walled = MapWalled(d->walled, t);
  for (vec3& p : m.verts) p = move(p);
  m.roundedCrossing = d->roundedCrossing;
  m.exact = MappedExactForm(d, t);
  // The corners are known as well as before, to a length the map stretches.
  double stretch = 0;
  for (int j = 0; j < 3; ++j) stretch = std::fmax(stretch, std::hypot(t.m[0][j], t.m[1][j], t.m[2][j]));
  m.precision = d->precision * stretch;
  for (const Manifold& p : d->pieces) m.pieces.push_back(piece(p));
  // A reflection turns the surface inside out; reverse the triangles to stay outward.
  if (Determinant(t) < 0)
    for (auto& tri : m.tris) std::swap(tri[1], tri[2]);
  // An affine map keeps a convex solid convex.
  m.convex = d->convex;
  KeepConvexVerdict(m);
  return MakeManifold(std::move(m));
}

}  // namespace

Manifold Manifold::Transform(const mat3x4& t) const {
  if (IsEmpty()) return Manifold();
  for (const auto& row : t.m)
    for (double v : row)
      if (!std::isfinite(v)) return Manifold();
  const double det = Determinant(t);
  // A flattening map leaves no volume behind.
  if (det == 0 || !std::isfinite(det)) return Manifold();
  const auto& r = t.m;
  return Mapped(data_, t, [&](vec3 p) {
    return vec3{r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z + r[0][3],
                r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z + r[1][3],
                r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z + r[2][3]};
  }, [&](const Manifold& piece) { return piece.Transform(t); });
}

Manifold Manifold::Translate(vec3 v) const {
  if (IsEmpty()) return Manifold();
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return Manifold();
  mat3x4 t;
  t.m[0][3] = v.x, t.m[1][3] = v.y, t.m[2][3] = v.z;
  return Mapped(data_, t, [&](vec3 p) { return p + v; }, [&](const Manifold& piece) { return piece.Translate(v); });
}

Manifold Manifold::Rotate(double xDeg, double yDeg, double zDeg) const {
  mat3x4 rx, ry, rz;
  const double cx = cosd(xDeg), sx = sind(xDeg), cy = cosd(yDeg), sy = sind(yDeg),
               cz = cosd(zDeg), sz = sind(zDeg);
  rx.m[1][1] = cx, rx.m[1][2] = -sx, rx.m[2][1] = sx, rx.m[2][2] = cx;
  ry.m[0][0] = cy, ry.m[0][2] = sy, ry.m[2][0] = -sy, ry.m[2][2] = cy;
  rz.m[0][0] = cz, rz.m[0][1] = -sz, rz.m[1][0] = sz, rz.m[1][1] = cz;
  return Transform(Compose(rz, Compose(ry, rx)));
}

Manifold Manifold::Scale(vec3 s) const {
  mat3x4 t;
  t.m[0][0] = s.x, t.m[1][1] = s.y, t.m[2][2] = s.z;
  return Transform(t);
}

Manifold Manifold::Mirror(vec3 n) const {
  const double len = Length(n);
  if (!(len > 0) || !std::isfinite(len)) return Manifold();
  n = n * (1 / len);
  const double v[3] = {n.x, n.y, n.z};
  mat3x4 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = (i == j ? 1.0 : 0.0) - 2 * v[i] * v[j];
  return Transform(t);
}

Manifold Manifold::Warp(const std::function<void(vec3&)>& f) const {
  if (IsEmpty() || !f) return *this;
  MeshData m = CopyOf(*data_);
  for (vec3& p : m.verts) f(p);
  return MakeManifold(std::move(m));
}

Manifold Manifold::SetProperties(int numProp, const PropertyFn& f) const {
  if (IsEmpty()) return Manifold();
  if (numProp < 0) numProp = 0;
  // New channels: the copies of the bases no longer look like these faces.
  MeshData m = CopyOf(*data_);
  m.checked = data_->checked;  // the same doubles
  m.roundedCrossing = data_->roundedCrossing;
  m.convex = data_->convex;
  const int oldNp = data_->numProp;
  m.numProp = numProp;
  m.faceProps.assign(m.tris.size() * numProp, 0.0);
  if (f && numProp > 0) {
    for (size_t i = 0; i < m.tris.size(); ++i) {
      const auto& t = m.tris[i];
      const vec3 c = (m.verts[t[0]] + m.verts[t[1]] + m.verts[t[2]]) * (1.0 / 3.0);
      const double* old = oldNp > 0 ? &data_->faceProps[i * oldNp] : nullptr;
      f(&m.faceProps[i * numProp], c, old);
    }
  }
  m.walled = PaintWalled(data_->walled, numProp, f);
  for (const Manifold& piece : data_->pieces) m.pieces.push_back(piece.SetProperties(numProp, f));
  return MakeManifold(std::move(m));
}

}  // namespace kernel
