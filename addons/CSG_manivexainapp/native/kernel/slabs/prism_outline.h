// The outline pieces of the 2.5D path (kernel/slabs/slab_boolean.h): the slab reading kept
// with each mesh, the grid's point search and the slab meshing, shared by its prism, slab
// and touching cases. Kernel-internal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh_checks/mesh_topology.h"
#include "outlines/outline_grid.h"
#include "solids/mesh_data.h"

namespace kernel {
namespace prism {

// Intersections are rounded to the grid, so a point of one outline result lies within
// sqrt(0.5) steps of the edge it was cut from; one step decides "on the edge".
constexpr long double kOnEdge = 1.0L;

struct PointHash {
  size_t operator()(const CL::IntPoint& p) const {
    return std::hash<int64_t>()(p.X) * 0x9E3779B97F4A7C15ULL ^ std::hash<int64_t>()(p.Y);
  }
};
struct PointEq {
  bool operator()(const CL::IntPoint& a, const CL::IntPoint& b) const { return a.X == b.X && a.Y == b.Y; }
};
// Where an operand's own vertex landed on the grid, so untouched corners keep their doubles.
using Originals = std::unordered_map<CL::IntPoint, vec2, PointHash, PointEq>;

// A wall face seen from above: the outline edge a -> b it stands on, outside to the right.
struct Wall {
  CL::IntPoint a, b;
  size_t face;
};

// Beyond this many heights the solid is no everyday block and the 3D path takes it.
constexpr size_t kMaxSlabLevels = 1024;

// A solid of vertical walls and horizontal caps, as slabs: between levels[s] and
// levels[s + 1] its outline is outlines[s]. A prism is one slab.
struct Prism {
  std::vector<double> levels;
  std::vector<CL::Paths> outlines;
  double lo = 0, hi = 0;
  // Where each vertex landed on the grid, in the order the faces use them.
  std::vector<std::pair<CL::IntPoint, vec2>> originals;
  CL::Paths outline;  // a prism's footprint, normalised, outer loops counter-clockwise
  CL::IntPoint boxMin, boxMax;
  bool uniformCaps = true;
  size_t topFace = 0, bottomFace = 0;  // any cap face on either side, for its channels
  std::vector<Wall> walls;  // a prism's
};

// What f() returns, or false where Clipper gives up on an outline: the 3D path takes it.
template <class F>
bool UnlessClipperFails(const F& f) {
  try {
    return f();
  } catch (const CL::clipperException&) {
    return false;
  }
}
// The horizontal faces at level k of a solid of slabs: what of the slab below the one above
// leaves bare, facing up, and what of the slab above the one below leaves bare, facing down.
std::pair<CL::Paths, CL::Paths> BareAt(const std::vector<CL::Paths>& slabs, size_t k, bool collinear);
// True when the faces of d all have the channels of the first.
bool SameChannels(const MeshData& d, const std::vector<size_t>& faces);
// The slabs of a solid of walls and caps, read once per mesh and kept with it; null when
// the solid is not one. Each vertex's grid point and doubles go into `originals` (when
// given). PrismOf: the same, only for a prism (one slab), with its footprint and walls.
const Prism* SlabsOf(const MeshData& d, Originals* originals = nullptr);
const Prism* PrismOf(const MeshData& d, Originals* originals = nullptr);

// Distance of p from the line through a and b, in grid steps, and where it falls along it.
struct Along {
  long double dist, t, len2;
};
Along Measure(const CL::IntPoint& a, const CL::IntPoint& b, const CL::IntPoint& p);

// The operand walls that a result edge may lie on, found through a uniform grid of cells.
class WallIndex {
 public:
  struct Entry {
    CL::IntPoint a, b;
    size_t rank;  // operand order: the lower wins where walls coincide
    const MeshData* d;
    size_t face;
  };

  bool Build(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    if (entries_.empty()) return false;
    long double total = 0;
    for (const Entry& e : entries_) total += std::sqrt(Measure(e.a, e.b, e.a).len2);
    // Whole grid steps, so that a cell is found by an integer division.
    cell_ = std::max<int64_t>(16, std::llround(2 * total / entries_.size()));
    // A wall enters every cell of its box: long slanted walls would fill memory, so the
    // index as a whole has a budget of cell entries, and the prism path declines beyond it.
    const long double budget = std::max<long double>(1 << 20, 64.0L * entries_.size());
    long double used = 0;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      const int64_t x0 = Cell(std::min(e.a.X, e.b.X) - 2), x1 = Cell(std::max(e.a.X, e.b.X) + 2);
      const int64_t y0 = Cell(std::min(e.a.Y, e.b.Y) - 2), y1 = Cell(std::max(e.a.Y, e.b.Y) + 2);
      const long double cells = static_cast<long double>(x1 - x0 + 1) * (y1 - y0 + 1);
      used += cells;
      if (cells > 1e5 || used > budget) {
        cells_.clear();
        return false;
      }
      for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y) cells_[Key(x, y)].push_back(i);
    }
    return true;
  }

  // The wall under the result edge a -> b, or nullptr when none fits.
  const Entry* Find(const CL::IntPoint& a, const CL::IntPoint& b) const {
    const int64_t cx = Cell((a.X + b.X) / 2), cy = Cell((a.Y + b.Y) / 2);
    auto it = cells_.find(Key(cx, cy));
    if (it == cells_.end()) return nullptr;
    const Entry* best = nullptr;
    long double bestDist = 0;
    for (uint32_t i : it->second) {
      const Entry& e = entries_[i];
      const Along ma = Measure(e.a, e.b, a), mb = Measure(e.a, e.b, b);
      if (ma.dist > kOnEdge || mb.dist > kOnEdge) continue;
      if (!(mb.t > ma.t)) continue;  // runs the other way
      const long double slack = std::sqrt(ma.len2);
      if (ma.t < -slack || mb.t > ma.len2 + slack) continue;  // beyond the wall's ends
      const long double dist = std::max(ma.dist, mb.dist);
      if (!best || dist < bestDist - 1e-3L || (dist <= bestDist + 1e-3L && e.rank < best->rank)) {
        best = &e;
        bestDist = dist;
      }
    }
    return best;
  }

 private:
  int64_t Cell(int64_t v) const { return v >= 0 ? v / cell_ : -((cell_ - 1 - v) / cell_); }
  static uint64_t Key(int64_t x, int64_t y) {
    return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(y);
  }
  std::vector<Entry> entries_;
  int64_t cell_ = 1;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

// Numbered grid points, and those that lie on a segment: within a step of it (intersections
// are rounded to the grid) and strictly between its ends.
class GridPoints {
 public:
  // The number of the point at q, `fresh` when there is none yet.
  uint32_t Take(const CL::IntPoint& q, uint32_t fresh) { return at_.emplace(q, fresh).first->second; }
  // The loops of `paths` as numbers, a point without one numbered as the next of `pts` and
  // appended there.
  std::vector<std::vector<uint32_t>> Number(const CL::Paths& paths, std::vector<CL::IntPoint>& pts);
  // After the last Take, before Between.
  void Seal();
  // Appends the numbers of the points strictly between a and b, from a towards b.
  void Between(const CL::IntPoint& a, const CL::IntPoint& b, std::vector<uint32_t>* chain) const;
  // Loops of numbers (of points `pts`) whose edges take the points on them, so that
  // neighbouring regions share every boundary vertex.
  void Insert(std::vector<std::vector<uint32_t>>& loops, const std::vector<CL::IntPoint>& pts) const;

 private:
  std::unordered_map<CL::IntPoint, uint32_t, PointHash, PointEq> at_;
  std::vector<std::pair<CL::IntPoint, uint32_t>> sorted_;
};

// Items from..n-1 in first-fit groups: each joins the first group of whose members it is
// apart from all (the order in which the booleans unite groups of solids), or starts one.
template <class Apart>
std::vector<std::vector<size_t>> FirstFitGroups(size_t from, size_t n, const Apart& apart) {
  std::vector<std::vector<size_t>> groups;
  for (size_t i = from; i < n; ++i) {
    auto g = std::find_if(groups.begin(), groups.end(), [&](const std::vector<size_t>& members) {
      return std::all_of(members.begin(), members.end(), [&](size_t j) { return apart(i, j); });
    });
    if (g == groups.end()) g = groups.emplace(groups.end());
    g->push_back(i);
  }
  return groups;
}

// The channels of one face, padded with zeros to np.
std::vector<double> ChannelsOf(const MeshData& d, size_t face, int np);
// True when every face of every mesh has the same channels, missing ones counting as zeros.
bool OneLook(const std::vector<const MeshData*>& meshes);

}  // namespace prism
}  // namespace kernel
