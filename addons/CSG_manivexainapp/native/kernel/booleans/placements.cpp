// Placed copies of shared base solids: composition, equality and the copies' doubles.
#include "booleans/placements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <map>
#include <set>

#include "mesh_checks/mesh_topology.h"

namespace kernel {

// Works out which placed copies of shared base solids are the same, so that unions need not repeat
// them. A solid's data is expanded into base-and-map pairs, maps are multiplied without touching a
// mesh, and equal pairs are found by index. Those indices then decide whether one solid is already
// held by others and which copies a union still needs. The indices refer to positions in the list
// they were computed from, so that list must keep its order. SameFaces stands apart and compares
// real triangles.
mat3x4 Compose(const mat3x4& a, const mat3x4& b) {
  mat3x4 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      // The implied bottom row of b is 0 0 0 1, so a's move enters only the last column. With a
      // scaling by 2 and moving by 5, and b moving by 3, the result moves by 5 + 2 * 3 = 11.
      double s = j == 3 ? a.m[i][3] : 0;
      for (int k = 0; k < 3; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// Expands along the first row of the linear part; the move has no influence. A negative value
// means the map mirrors.
double Determinant(const mat3x4& t) {
  const auto& m = t.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

std::vector<Placement> PlacementsOf(const std::shared_ptr<const MeshData>& d) {
  if (!d) return {};
  if (!d->placements.empty()) return d->placements;
  return {Placement{d, mat3x4{}}};
}

std::vector<Placement> PlacementsOf(const std::vector<Manifold>& solids) {
  std::vector<Placement> all;
  for (const Manifold& m : solids) {
    const std::vector<Placement> ps = PlacementsOf(m.Data());
    all.insert(all.end(), ps.begin(), ps.end());
  }
  return all;
}

std::vector<Placement> MapPlacements(const std::shared_ptr<const MeshData>& d, const mat3x4& t) {
  std::vector<Placement> out = PlacementsOf(d);
  if (out.size() > kMaxPlacements) return {};
  // t goes on the left because it acts after the map the copy already has.
  for (Placement& p : out) p.map = Compose(t, p.map);
  return out;
}

namespace {

// The comparisons are negated so that a NaN entry makes the maps unequal.
bool SameMap(const mat3x4& a, const mat3x4& b) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= 1e-9)) return false;
    const double move = std::fmax(std::fabs(a.m[i][3]), std::fabs(b.m[i][3]));
    if (!(std::fabs(a.m[i][3] - b.m[i][3]) <= 1e-9 * std::fmax(1.0, move))) return false;
  }
  return true;
}

}  // namespace

std::vector<size_t> FirstEqual(const std::vector<Placement>& ps) {
  // Candidates share a base and lie in the cell of a coarse grid of moves or a neighbouring
  // one, so maps equal within the tolerance always meet.
  std::map<const MeshData*, PointGrid> moves;
  std::vector<size_t> first(ps.size());
  for (size_t i = 0; i < ps.size(); ++i) {
    const auto& m = ps[i].map.m;
    const vec3 move{m[0][3], m[1][3], m[2][3]};
    PointGrid& grid = moves.try_emplace(ps[i].base.get(), 1e-6).first->second;
    first[i] = i;
    grid.Near(move, [&](uint32_t j) {
      if (SameMap(ps[j].map, ps[i].map)) first[i] = j;
      return first[i] != i;
    });
    // Only first copies enter the grid, so a result always names an entry that is its own first,
    // and first[i] <= i.
    if (first[i] == i) grid.Add(move, static_cast<uint32_t>(i));
  }
  return first;
}

// False means only that the copies don't prove containment; the shape may still lie inside.
bool CopiesAmong(const Manifold& part, const std::vector<Manifold>& among) {
  if (part.IsEmpty()) return true;
  for (const Manifold& m : among)
    if (m.Data() == part.Data()) return true;
  std::vector<Placement> all = PlacementsOf(among);
  const size_t known = all.size();
  const std::vector<Placement> own = PlacementsOf(part.Data());
  all.insert(all.end(), own.begin(), own.end());
  const std::vector<size_t> first = FirstEqual(all);
  // The copies of among fill the indices below known, so a first index at or above it has no match
  // there.
  for (size_t i = known; i < all.size(); ++i)
    if (first[i] >= known) return false;
  return true;
}

bool Manifold::HeldByCopiesIn(const std::vector<Manifold>& among) const {
  return GetBooleanMode() != BooleanMode::General && CopiesAmong(*this, among);
}

// Vertex numbering and triangle order don't matter, but winding does. The tolerance covers
// positions only; channels must match exactly.
bool Manifold::SameFaces(const Manifold& other, double tol) const {
  if (NumTri() != other.NumTri() || NumProp() != other.NumProp()) return false;
  if (IsEmpty()) return true;
  const MeshData &a = *data_, &b = *other.data_;
  // Each vertex of b as the first of b's vertices at its place: the one every match names.
  PointGrid grid(tol);
  auto find = [&](const vec3& p) -> int64_t {
    int64_t found = -1;
    grid.Near(p, [&](uint32_t j) {
      const vec3 d = b.verts[j] - p;
      if (std::fabs(d.x) <= tol && std::fabs(d.y) <= tol && std::fabs(d.z) <= tol) found = j;
      return found >= 0;
    });
    return found;
  };
  std::vector<uint32_t> canonB(b.verts.size());
  for (uint32_t j = 0; j < b.verts.size(); ++j) {
    const int64_t k = find(b.verts[j]);
    canonB[j] = k >= 0 ? static_cast<uint32_t>(k) : j;
    if (k < 0) grid.Add(b.verts[j], j);
  }
  // Faces as corner triples, turned to start at their smallest corner, with their channels.
  using Face = std::pair<std::array<uint32_t, 3>, std::vector<double>>;
  // Rotation keeps the winding: (5,2,7) becomes (2,7,5), while its reverse (5,7,2) becomes
  // (2,5,7).
  auto face = [](std::array<uint32_t, 3> t, const MeshData& m, size_t f) {
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return Face{t, {m.faceProps.begin() + f * m.numProp, m.faceProps.begin() + (f + 1) * m.numProp}};
  };
  std::set<Face> faces;
  for (size_t f = 0; f < b.tris.size(); ++f) {
    const Tri& t = b.tris[f];
    faces.insert(face({canonB[t[0]], canonB[t[1]], canonB[t[2]]}, b, f));
  }
  // The set can't count repeated faces, so a b that has any is reported as different.
  if (faces.size() != b.tris.size()) return false;
  for (size_t f = 0; f < a.tris.size(); ++f) {
    std::array<uint32_t, 3> t;
    for (int k = 0; k < 3; ++k) {
      const int64_t j = find(a.verts[a.tris[f][k]]);
      if (j < 0) return false;
      t[k] = static_cast<uint32_t>(j);
    }
    if (!faces.count(face(t, a, f))) return false;
  }
  return true;
}

// With pieces {A,D} and {A,B,C}, the second goes first and stays whole; A is then held, so the
// first shrinks to D. The output is D, then {A,B,C}.
std::vector<Manifold> EachCopyOnce(const std::vector<Placement>& all, const std::vector<size_t>& owner,
                                   const std::vector<size_t>& first, const std::vector<Manifold>& pieces) {
  std::vector<std::vector<size_t>> copiesOf(pieces.size());
  for (size_t i = 0; i < all.size(); ++i) copiesOf[owner[i]].push_back(i);
  std::vector<size_t> order(pieces.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so pieces with equally many copies keep their given order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return copiesOf[a].size() > copiesOf[b].size(); });
  std::vector<char> held(all.size(), 0);
  // What stands for each piece, in the pieces' own order.
  std::vector<std::vector<Manifold>> standIn(pieces.size());
  for (size_t k : order) {
    const std::vector<size_t>& copies = copiesOf[k];
    // A piece without copies passes too and is kept.
    if (std::none_of(copies.begin(), copies.end(), [&](size_t i) { return held[first[i]] != 0; })) {
      standIn[k].push_back(pieces[k]);
    } else {
      for (size_t i : copies)
        if (!held[first[i]]) standIn[k].push_back(Placed(all[first[i]])), held[first[i]] = 1;
    }
    for (size_t i : copies) held[first[i]] = 1;
  }
  std::vector<Manifold> out;
  for (auto& s : standIn) out.insert(out.end(), s.begin(), s.end());
  return out;
}

Manifold Placed(const Placement& p) {
  const mat3x4 identity;
  bool same = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) same = same && p.map.m[i][j] == identity.m[i][j];
  // The comparison is exact, so only a truly unmoved copy skips the transform.
  return same ? Manifold(p.base) : Manifold(p.base).Transform(p.map);
}

}  // namespace kernel
