// Placed copies of shared base solids: composition, equality and the copies' doubles.
#include "kernel/placements.h"

#include <cmath>
#include <unordered_map>

namespace kernel {

// The result applies b first, then a. Both maps have an implied last row 0 0 0 1, so a's own
// translation enters only in column 3, on top of b's translation turned by a.
mat3x4 Compose(const mat3x4& a, const mat3x4& b) {
  mat3x4 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = j == 3 ? a.m[i][3] : 0;
      for (int k = 0; k < 3; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// Expands the 3x3 linear part along its first row; the translation column plays no part. A
// negative result means the map mirrors.
double Determinant(const mat3x4& t) {
  const auto& m = t.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// A mesh that lists no placements counts as one copy of itself under the identity map, so callers
// can treat both kinds alike. Null gives an empty list.
std::vector<Placement> PlacementsOf(const std::shared_ptr<const MeshData>& d) {
  if (!d) return {};
  if (!d->placements.empty()) return d->placements;
  return {Placement{d, mat3x4{}}};
}

std::vector<Placement> MapPlacements(const std::shared_ptr<const MeshData>& d, const mat3x4& t) {
  std::vector<Placement> out = PlacementsOf(d);
  // Past the limit the list comes back empty, just as for null data, so an empty result does not
  // mean an empty solid.
  if (out.size() > kMaxPlacements) return {};
  for (Placement& p : out) p.map = Compose(t, p.map);
  return out;
}

namespace {

bool SameMap(const mat3x4& a, const mat3x4& b) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= 1e-9)) return false;
    // The tolerance for a move grows with its size: 1e-9 up to a move of 1, 1e-7 at 100.
    const double move = std::fmax(std::fabs(a.m[i][3]), std::fabs(b.m[i][3]));
    if (!(std::fabs(a.m[i][3] - b.m[i][3]) <= 1e-9 * std::fmax(1.0, move))) return false;
  }
  return true;
}

}  // namespace

// Gives each placement the index of an equal earlier one, or its own index if it is the first of
// its kind.
std::vector<size_t> FirstEqual(const std::vector<Placement>& ps) {
  // Candidates share a base and a move rounded to a coarse grid; the neighbouring cells of
  // that grid are looked up too, so maps equal within the tolerance always meet.
  struct Key {
    const MeshData* base;
    long long x, y, z;
    bool operator==(const Key& o) const { return base == o.base && x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.base) ^ std::hash<long long>()(k.x * 73856093LL ^ k.y * 19349663LL ^ k.z * 83492791LL);
    }
  };
  constexpr double kCell = 1e-6;
  std::unordered_map<Key, std::vector<size_t>, KeyHash> cells;
  std::vector<size_t> first(ps.size());
  for (size_t i = 0; i < ps.size(); ++i) {
    const mat3x4& m = ps[i].map;
    // Rounding can part near-equal moves: 1.4999e-6 falls in cell 1 and 1.5001e-6 in cell 2, hence
    // the search one cell to each side.
    const long long cx = std::llround(m.m[0][3] / kCell), cy = std::llround(m.m[1][3] / kCell),
                    cz = std::llround(m.m[2][3] / kCell);
    first[i] = i;
    for (long long dx = -1; dx <= 1 && first[i] == i; ++dx)
      for (long long dy = -1; dy <= 1 && first[i] == i; ++dy)
        for (long long dz = -1; dz <= 1 && first[i] == i; ++dz) {
          auto it = cells.find(Key{ps[i].base.get(), cx + dx, cy + dy, cz + dz});
          if (it == cells.end()) continue;
          for (size_t j : it->second)
            if (SameMap(ps[j].map, m)) {
              first[i] = j;
              break;
            }
        }
    // Only firsts are stored, so an index returned for a repeat always refers to a placement that
    // is its own first.
    if (first[i] == i) cells[Key{ps[i].base.get(), cx, cy, cz}].push_back(i);
  }
  return first;
}

bool CopiesAmong(const Manifold& part, const std::vector<Manifold>& among) {
  if (part.IsEmpty()) return true;
  std::vector<Placement> all;
  for (const Manifold& m : among) {
    if (m.Data() == part.Data()) return true;
    if (m.IsEmpty()) continue;
    const std::vector<Placement> ps = PlacementsOf(m.Data());
    all.insert(all.end(), ps.begin(), ps.end());
  }
  // The part's own copies go in last, so a first index below this count means the copy already
  // exists in among.
  const size_t known = all.size();
  const std::vector<Placement> own = PlacementsOf(part.Data());
  all.insert(all.end(), own.begin(), own.end());
  const std::vector<size_t> first = FirstEqual(all);
  for (size_t i = known; i < all.size(); ++i)
    if (first[i] >= known) return false;
  return true;
}

// With owner {0,0,1} and first {0,1,0}, piece 0 is kept and piece 1 dropped. With owner {0,1,1},
// piece 1 mixes a new copy with a repeat, so the result is false and kept stays untouched.
bool KeepPiecesOfNewCopies(const std::vector<size_t>& owner, const std::vector<size_t>& first,
                           const std::vector<Manifold>& pieces, std::vector<Manifold>* kept) {
  std::vector<char> holdsNew(pieces.size(), 0);
  for (size_t i = 0; i < owner.size(); ++i) holdsNew[owner[i]] |= first[i] == i;
  for (size_t i = 0; i < owner.size(); ++i)
    if (holdsNew[owner[i]] && first[i] != i) return false;
  kept->clear();
  for (size_t k = 0; k < pieces.size(); ++k)
    if (holdsNew[k]) kept->push_back(pieces[k]);
  return true;
}

Manifold Placed(const Placement& p) {
  const mat3x4 identity;
  // The comparison is exact, without tolerance: only a true identity skips Transform and uses the
  // base as it is.
  bool same = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) same = same && p.map.m[i][j] == identity.m[i][j];
  return same ? Manifold(p.base) : Manifold(p.base).Transform(p.map);
}

}  // namespace kernel
