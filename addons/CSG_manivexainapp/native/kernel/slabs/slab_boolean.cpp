// The 2.5D path: its one entry, its prism and slab cases, and the slab meshing they share.
// See kernel/slabs/slab_boolean.h.
#include "slabs/slab_boolean.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "kernel/float_mesh.h"
#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"
#include "outlines/outline_grid.h"
#include "outlines/triangulate.h"
#include "slabs/prism_outline.h"

namespace kernel {

namespace {

using namespace prism;

// Each level is one more Clipper pass over the whole outline; beyond this many the cut is
// no everyday pocket and the 3D path takes it.
constexpr size_t kMaxLevels = 64;

// An operand of the slabs with its heights (a prism cut clipped to the base's).
struct Cut {
  size_t operand;
  double lo, hi;
};

// A horizontal part of a solid of slabs: facing up (a top or a floor) or down, at one level.
struct Flat {
  size_t level;
  bool up;
  CL::Paths paths;
  std::vector<double> look;
};

bool BoxesOverlap(const Prism& a, const Prism& b) {
  return a.boxMin.X <= b.boxMax.X && b.boxMin.X <= a.boxMax.X && a.boxMin.Y <= b.boxMax.Y &&
         b.boxMin.Y <= a.boxMax.Y;
}

// Where each numbered grid point lies: an operand's own doubles where one landed there.
std::vector<vec2> PositionsOf(const std::vector<CL::IntPoint>& pts, const Originals& originals) {
  std::vector<vec2> xy(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    auto it = originals.find(pts[i]);
    xy[i] = it != originals.end() ? it->second
                                  : vec2(static_cast<double>(pts[i].X) / kOutlineGrid,
                                         static_cast<double>(pts[i].Y) / kOutlineGrid);
  }
  return xy;
}

// Where walls along the axes cross, the new corner takes its x from one operand point and
// its y from another, so that boxes keep their doubles.
// (The smallest where doubles a hair apart share a grid line, whatever the map's order.)
void KeepAxisCrossings(const std::vector<CL::Paths>& slabs, const std::vector<Flat>& flats, Originals* originals) {
  std::unordered_map<CL::cInt, double> xOf, yOf;
  for (const auto& [q, p] : *originals) {
    const auto x = xOf.emplace(q.X, p.x).first, y = yOf.emplace(q.Y, p.y).first;
    x->second = std::min(x->second, p.x), y->second = std::min(y->second, p.y);
  }
  std::vector<std::pair<CL::IntPoint, vec2>> crossings;
  auto cross = [&](const CL::Paths& paths) {
    for (const CL::Path& path : paths)
      for (const CL::IntPoint& q : path) {
        if (originals->count(q)) continue;
        const auto x = xOf.find(q.X), y = yOf.find(q.Y);
        if (x != xOf.end() && y != yOf.end()) crossings.push_back({q, vec2(x->second, y->second)});
      }
  };
  for (const CL::Paths& paths : slabs) cross(paths);
  for (const Flat& f : flats) cross(f.paths);
  for (const auto& [q, p] : crossings) originals->emplace(q, p);
}

// The solid whose slab s, between levels[s] and levels[s + 1], has the outline slabs[s],
// with the horizontal faces `flats` (each up or down, at a level, with its look) and walls
// along every slab's outline edges. Points in `corners` stay on the edges they lie on. The
// faces of a wall that goes on through several slabs with one look are one strip; false,
// leaving *out alone, when a region does not triangulate or the result does not close or
// has another volume than its slabs. Parts that meet along an edge or in a point are moved
// apart by a hair where `partContacts`, and decline otherwise. The walls' looks: prepare(s)
// comes before the outline edges of slab s and gives -1 to decline, 0 for a slab without
// walls (a gap), 1 to go on; then lookOf(a, b, &channels) gives those of the wall on the edge
// a -> b, false declining. Kept out of line: inlined into its one caller it measured slower.
template <class Prepare, class Look>
[[gnu::noinline]] bool MeshSlabs(const std::vector<double>& levels, const std::vector<CL::Paths>& slabs,
                                 std::vector<Flat> flats, const std::vector<CL::IntPoint>& corners,
                                 const Originals& originals, int np, const Prepare& prepare, const Look& lookOf,
                                 bool partContacts, Manifold* out) {
  const size_t numLevels = levels.size(), numSlabs = numLevels - 1;
  if (flats.empty()) {
    *out = Manifold();
    return true;
  }
  // One numbering of outline points over every flat and slab, operand corners included,
  // and every edge given the points that lie on it: faces that meet share their vertices.
  std::vector<CL::IntPoint> pts;
  GridPoints grid;
  std::vector<std::vector<std::vector<uint32_t>>> loops;
  for (const Flat& f : flats) loops.push_back(grid.Number(f.paths, pts));
  for (const CL::Paths& slab : slabs) loops.push_back(grid.Number(slab, pts));
  grid.Number({corners}, pts);
  grid.Seal();
  for (auto& region : loops) grid.Insert(region, pts);
  const uint32_t m = static_cast<uint32_t>(pts.size());

  const std::vector<vec2> xy = PositionsOf(pts, originals);
  MeshData mesh;
  mesh.numProp = np;
  mesh.verts.reserve(numLevels * m);
  for (double z : levels)
    for (const vec2& p : xy) mesh.verts.emplace_back(p.x, p.y, z);
  auto addFace = [&](Tri t, const std::vector<double>& c) {
    mesh.tris.push_back(t);
    mesh.faceProps.insert(mesh.faceProps.end(), c.begin(), c.end());
  };
  // A region met before (a prism's top and bottom, a floor under its ceiling) is
  // triangulated once: its points are numbered alike at every level.
  std::vector<std::vector<Tri>> capTris(flats.size());
  for (size_t f = 0; f < flats.size(); ++f) {
    std::vector<Tri>& tris = capTris[f];
    size_t same = 0;
    while (same < f && loops[same] != loops[f]) ++same;
    if (same < f) tris = capTris[same];
    else if (!TriangulateVertexLoops(loops[f], [&](uint32_t v) { return xy[v]; }, &tris)) return false;
    const uint32_t at = static_cast<uint32_t>(flats[f].level) * m;
    for (const auto& t : tris) {
      const uint32_t a = at + t[0], b = at + t[1], c = at + t[2];
      addFace(flats[f].up ? Tri{a, b, c} : Tri{c, b, a}, flats[f].look);
    }
  }

  // Walls: every outline edge of a slab, with the look the caller finds for it.
  struct WallEdge {
    uint32_t a, b;
    std::vector<double> look;
    size_t loop;
    bool taken = false;
  };
  std::vector<std::vector<WallEdge>> edges(numSlabs);
  std::vector<std::unordered_map<uint64_t, size_t>> edgeAt(numSlabs);
  double expected = 0;
  for (size_t s = 0; s < numSlabs; ++s) {
    expected += TotalArea(slabs[s]) / (kOutlineGrid * kOutlineGrid) * (levels[s + 1] - levels[s]);
    const int ready = prepare(s);
    if (ready < 0) return false;
    if (ready == 0) continue;
    const auto& slabLoops = loops[flats.size() + s];
    for (size_t l = 0; l < slabLoops.size(); ++l)
      for (size_t k = 0; k < slabLoops[l].size(); ++k) {
        const uint32_t a = slabLoops[l][k], b = slabLoops[l][(k + 1) % slabLoops[l].size()];
        std::vector<double> look;
        if (!lookOf(pts[a], pts[b], &look)) return false;
        edgeAt[s][EdgeKey(a, b)] = edges[s].size();
        edges[s].push_back({a, b, std::move(look), l});
      }
    // Clipper may return a union of outlines that share a slanted edge as both outlines, the
    // edge split where the scan lines cross it: meshed so, the solid would keep a slit inside.
    for (const WallEdge& w : edges[s]) {
      const auto it = edgeAt[s].find(EdgeKey(w.b, w.a));
      if (it != edgeAt[s].end() && edges[s][it->second].loop != w.loop) return false;
    }
  }
  // A wall that goes on through the next slab, looking the same, is one face from its
  // bottom to its top; its sides take every level at which another face meets them.
  struct Run {
    uint32_t a, b;
    size_t lo, hi;
    const std::vector<double>* look;
  };
  std::vector<Run> runs;
  std::vector<std::vector<uint32_t>> meets(m);  // levels at which faces use a point
  for (const Tri& t : mesh.tris)
    for (uint32_t v : t) meets[v % m].push_back(v / m);
  for (size_t s = 0; s < numSlabs; ++s)
    for (WallEdge& w : edges[s]) {
      if (w.taken) continue;
      size_t hi = s + 1;
      for (; hi < numLevels - 1; ++hi) {
        auto it = edgeAt[hi].find(EdgeKey(w.a, w.b));
        if (it == edgeAt[hi].end() || edges[hi][it->second].taken || edges[hi][it->second].look != w.look) break;
        edges[hi][it->second].taken = true;
      }
      runs.push_back({w.a, w.b, s, hi, &w.look});
      for (uint32_t p : {w.a, w.b}) meets[p].push_back(static_cast<uint32_t>(s)), meets[p].push_back(static_cast<uint32_t>(hi));
    }
  for (auto& l : meets) {
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
  }
  for (const Run& r : runs) {
    auto chain = [&](uint32_t p) {
      const auto& l = meets[p];
      return std::vector<uint32_t>(std::lower_bound(l.begin(), l.end(), r.lo), std::upper_bound(l.begin(), l.end(), r.hi));
    };
    // Up both sides at once, always to the lower next level: the strip between two
    // vertical lines, each triangle with corners on both.
    const std::vector<uint32_t> left = chain(r.a), right = chain(r.b);
    size_t i = 0, j = 0;
    while (i + 1 < left.size() || j + 1 < right.size()) {
      const bool up = j + 1 < right.size() && (i + 1 >= left.size() || right[j + 1] <= left[i + 1]);
      if (up) {
        addFace({left[i] * m + r.a, right[j] * m + r.b, right[j + 1] * m + r.b}, *r.look);
        ++j;
      } else {
        addFace({left[i] * m + r.a, right[j] * m + r.b, left[i + 1] * m + r.a}, *r.look);
        ++i;
      }
    }
  }
  if (!IsClosedOriented(mesh.tris)) {
    if (!partContacts) return false;
    // Parts that meet along an edge or in a point get their own copies of its vertices,
    // moved apart: far below any printable feature, and two float steps each way, so that
    // they stay apart in the float reply. No further: the faces they tilt may be large.
    double far = 0;
    for (const vec3& v : mesh.verts) far = std::max({far, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (!SplitTouchingEdges(mesh, std::max(1e-9, 2 * FloatStep(far)))) return false;
  }
  // The slabs' own volume, from the outlines alone: a face missing or doubled shows here.
  const double got = SignedVolume(mesh);
  if (!(std::fabs(got - expected) <= 1e-5 * std::fabs(expected) + 1e-9)) return false;
  CompactVertices(mesh);
  *out = MakeManifold(std::move(mesh));
  return true;
}

// The boolean of solids of slabs, slab by slab: Add unites all, Subtract cuts the rest from
// the first, Intersect keeps what the two share. `alike`: solids of slabs at any heights,
// every face of every operand with one look; otherwise prisms (one slab each), each face
// taking the look of the operand face it comes from.
bool Compute(const std::vector<const MeshData*>& ordered, OpType op, bool alike, Manifold* out) {
  const size_t n = ordered.size();
  const bool unite = op == OpType::Add;
  // One look for every face: which operand gives a face its channels is not worked out here.
  if (alike && !OneLook(ordered)) return false;
  std::vector<const Prism*> ps(n);
  Originals originals;
  for (size_t i = 0; i < n; ++i)
    if (!(ps[i] = alike ? SlabsOf(*ordered[i], &originals) : PrismOf(*ordered[i], &originals))) return false;
  const Prism& base = *ps[0];
  if (!alike && !base.uniformCaps) return false;
  int np = 0;
  for (const MeshData* d : ordered) np = std::max(np, d->numProp);
  auto channels = [&](size_t i, size_t face) { return ChannelsOf(*ordered[i], face, np); };
  bool oneRange = true;
  if (unite && !alike) {
    // A cap of the union takes the look of the first operand over it (a wall, that of the
    // first operand's wall under it), as the 3D path gives it for prisms of one range; at
    // other heights which operand gives a shared face its channels is not worked out here.
    for (const Prism* p : ps) {
      if (!p->uniformCaps) return false;
      oneRange = oneRange && p->lo == base.lo && p->hi == base.hi;
    }
    if (!oneRange && !OneLook(ordered)) return false;
    // Parts that only stand on each other are quicker stacked face to face
    // (kernel/slabs/touching_boolean.cpp).
    bool overlap = false;
    for (size_t i = 0; i < n && !overlap; ++i)
      for (size_t j = i + 1; j < n && !overlap; ++j)
        overlap = BoxesOverlap(*ps[i], *ps[j]) && ps[i]->lo < ps[j]->hi && ps[j]->lo < ps[i]->hi;
    if (!overlap) return false;
  }

  // The operands that go into the slabs besides a cut's base, with their heights; a prism
  // cut clipped to the base's height.
  std::vector<Cut> cuts;
  std::vector<double> levels{base.lo, base.hi};
  for (size_t i = unite ? 0 : 1; i < n; ++i) {
    Cut c{i, ps[i]->lo, ps[i]->hi};
    if (!unite && !alike) {
      c.lo = std::max(c.lo, base.lo), c.hi = std::min(c.hi, base.hi);
      // A cut that only touches the base's height, or lies beside it, removes nothing.
      if (!(c.lo < c.hi) || !BoxesOverlap(base, *ps[i])) continue;
      if (!ps[i]->uniformCaps) return false;
    }
    cuts.push_back(c);
    if (alike) levels.insert(levels.end(), ps[i]->levels.begin(), ps[i]->levels.end());
    else levels.push_back(c.lo), levels.push_back(c.hi);
  }
  if (alike) levels.insert(levels.end(), base.levels.begin(), base.levels.end());
  if (cuts.empty()) return false;
  // Where cuts share a floor, a ceiling or a wall, the face is the one the 3D path keeps:
  // that of the cut first in its union, whose groups of solids with boxes apart come in
  // first-fit order (kernel/booleans/boolean_plan.cpp).
  std::vector<size_t> groupOf(n, 0);
  const auto groups = FirstFitGroups(1, alike ? 1 : n, [&](size_t i, size_t j) {
    return !BoxesOverlap(*ps[i], *ps[j]) || ps[i]->hi < ps[j]->lo || ps[j]->hi < ps[i]->lo;
  });
  for (size_t g = 0; g < groups.size(); ++g)
    for (size_t i : groups[g]) groupOf[i] = g;
  std::stable_sort(cuts.begin(), cuts.end(), [&](const Cut& a, const Cut& b) { return groupOf[a.operand] < groupOf[b.operand]; });
  std::vector<size_t> rank(n, 0);
  for (size_t k = 0; k < cuts.size(); ++k) rank[cuts[k].operand] = k + 1;
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  if (levels.size() > (alike ? kMaxSlabLevels : kMaxLevels)) return false;
  const size_t numLevels = levels.size(), numSlabs = numLevels - 1;

  // An operand's outline over the slab starting at z: a prism's footprint, with the corners
  // where a wall's look may change, or the outline of its slab there; none outside its
  // heights.
  const CL::Paths none;
  auto outlineAt = [&](size_t i, double z) -> const CL::Paths& {
    const Prism& x = *ps[i];
    if (!alike) return x.outline;
    if (z < x.levels.front() || z >= x.levels.back()) return none;
    return x.outlines[std::upper_bound(x.levels.begin(), x.levels.end(), z) - x.levels.begin() - 1];
  };
  // Each slab: the union of the outlines through it, or the base's outline less (or within)
  // those of the others through it.
  std::vector<CL::Paths> slabs(numSlabs);
  std::vector<std::vector<size_t>> through(numSlabs);
  for (size_t s = 0; s < numSlabs; ++s) {
    CL::Paths others;
    for (const Cut& c : cuts)
      if (c.lo <= levels[s] && c.hi >= levels[s + 1]) {
        through[s].push_back(c.operand);
        const CL::Paths& o = outlineAt(c.operand, levels[s]);
        others.insert(others.end(), o.begin(), o.end());
      }
    if (unite) slabs[s] = ClipPaths(CL::ctUnion, others, nullptr, true, !alike);
    else if (others.empty() && !alike) slabs[s] = base.outline;
    else
      slabs[s] = ClipPaths(op == OpType::Subtract ? CL::ctDifference : CL::ctIntersection, outlineAt(0, levels[s]),
                           &others, true, !alike);
  }

  // Where a slab ends and the next does not go on, a face: the base's own cap at its top
  // and bottom, otherwise a cut's floor or ceiling, from the first cut that covers it.
  std::vector<Flat> flats;
  auto addFlats = [&](size_t k, bool up, CL::Paths paths) {
    if (paths.empty()) return true;
    if (alike) {
      flats.push_back({k, up, std::move(paths), channels(0, 0)});
      return true;
    }
    if (!unite && k == (up ? numLevels - 1 : 0)) {
      flats.push_back({k, up, std::move(paths), channels(0, up ? base.topFace : base.bottomFace)});
      return true;
    }
    // In a union a top comes from an operand ending here, a bottom from one starting here,
    // the first in order giving its look; in a cut a floor from a cut whose bottom lies
    // here, a ceiling from one whose top does, the first in its union's order.
    std::vector<size_t> from;
    for (size_t i = 0; i < n && unite; ++i)
      if ((up ? ps[i]->hi : ps[i]->lo) == levels[k]) from.push_back(i);
    for (const Cut& c : cuts)
      if (!unite && (up ? c.lo : c.hi) == levels[k]) from.push_back(c.operand);
    if (from.empty()) return false;
    auto lookOf = [&](size_t i) { return channels(i, up == unite ? ps[i]->topFace : ps[i]->bottomFace); };
    bool oneLook = true;
    for (size_t i : from) oneLook = oneLook && lookOf(i) == lookOf(from[0]);
    if (oneLook) {
      flats.push_back({k, up, std::move(paths), lookOf(from[0])});
      return true;
    }
    for (size_t j = 0; j < from.size(); ++j) {
      // Over one range every cap of a union is the union of all outlines.
      CL::Paths piece = unite && oneRange ? ps[from[j]]->outline : ClipPaths(CL::ctIntersection, paths, &ps[from[j]]->outline);
      CL::Paths earlier;
      for (size_t e = 0; e < j; ++e)
        if (BoxesOverlap(*ps[from[j]], *ps[from[e]]))
          earlier.insert(earlier.end(), ps[from[e]]->outline.begin(), ps[from[e]]->outline.end());
      if (!earlier.empty() && !piece.empty()) piece = ClipPaths(CL::ctDifference, piece, &earlier);
      if (!piece.empty()) flats.push_back({k, up, std::move(piece), lookOf(from[j])});
    }
    return true;
  };
  for (size_t k = 0; k < numLevels; ++k) {
    auto [up, down] = BareAt(slabs, k, !alike);
    if (!addFlats(k, true, std::move(up)) || !addFlats(k, false, std::move(down))) return false;
  }
  // Operand corners on the result's edges stay: a wall's channels may change there.
  std::vector<CL::IntPoint> corners;
  for (const Prism* p : ps)
    if (!alike)
    for (const Wall& w : p->walls) corners.push_back(w.a), corners.push_back(w.b);
  // Walls: every outline edge of a slab, standing on the base wall or the cut wall under it.
  WallIndex walls;
  auto prepare = [&](size_t s) {
    if (alike) return 1;
    walls = WallIndex();
    std::vector<WallIndex::Entry> entries;
    if (!unite)
      for (const Wall& w : base.walls) entries.push_back({w.a, w.b, 0, ordered[0], w.face});
    // The walls of a cut face the other way in the result.
    for (size_t i : through[s])
      for (const Wall& w : ps[i]->walls)
        entries.push_back(unite ? WallIndex::Entry{w.a, w.b, i, ordered[i], w.face}
                                : WallIndex::Entry{w.b, w.a, rank[i], ordered[i], w.face});
    if (entries.empty()) return 0;  // a gap between stacked parts of a union
    return walls.Build(std::move(entries)) ? 1 : -1;
  };
  auto wallLook = [&](const CL::IntPoint& a, const CL::IntPoint& b, std::vector<double>* c) {
    if (alike) return *c = channels(0, 0), true;
    const WallIndex::Entry* e = walls.Find(a, b);
    if (!e) return false;
    *c = ChannelsOf(*e->d, e->face, np);
    return true;
  };
  if (alike) KeepAxisCrossings(slabs, flats, &originals);
  return MeshSlabs(levels, slabs, std::move(flats), corners, originals, np, prepare, wallLook, alike, out);
}

}  // namespace

bool SlabBoolean(const Manifold& a, const Manifold& b, OpType op, Manifold* out) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  return UnlessClipperFails([&] { return Compute({a.Data().get(), b.Data().get()}, op, true, out); });
}

bool PrismBoolean(const std::vector<const MeshData*>& ordered, OpType op, Manifold* out) {
  if (ordered.size() < 2 || op == OpType::Intersect) return false;
  for (const MeshData* d : ordered)
    if (!d || d->tris.empty()) return false;
  return UnlessClipperFails([&] { return Compute(ordered, op, false, out); });
}

bool SlabPath(const std::vector<Manifold>& ordered, OpType op, bool resolved, Manifold* out, StepFn step) {
  const bool outlines = Manifold::GetBooleanMode() != Manifold::BooleanMode::NoPrisms;
  resolved = resolved && ordered.size() == 2;
  if (resolved && step && WalledBoolean(ordered[0], ordered[1], op, step, out)) return true;  // holes set in again
  std::vector<const MeshData*> meshes;
  for (const Manifold& m : ordered) meshes.push_back(m.IsEmpty() ? nullptr : m.Data().get());
  if (outlines && PrismBoolean(meshes, op, out)) return true;
  // Touching and slab cases only for operands that passed the operand check: a solid
  // whose faces cross is resolved on the general path first.
  if (!resolved) return false;
  if (TouchingBoolean(ordered[0], ordered[1], op, out)) return true;  // stacked face to face
  return outlines && SlabBoolean(ordered[0], ordered[1], op, out);  // blocks of several heights
}

std::vector<Manifold> PrismsUnitedFirst(const std::vector<Manifold>& solids) {
  std::vector<size_t> which;
  std::vector<Manifold> prisms;
  for (size_t i = 0; i < solids.size(); ++i)
    if (!solids[i].IsEmpty() && PrismOf(*solids[i].Data())) which.push_back(i), prisms.push_back(solids[i]);
  if (prisms.size() < 2) return solids;
  // The order of the tree changes for the rest: only where no face can take another's look.
  // Prisms that only stand on each other are left to the faster stacking: the path declines.
  std::vector<const MeshData*> all;
  for (const Manifold& s : solids)
    if (!s.IsEmpty()) all.push_back(s.Data().get());
  Manifold united;
  if (!OneLook(all) || !SlabPath(prisms, OpType::Add, false, &united)) return solids;
  std::vector<Manifold> out;
  for (size_t i = 0; i < solids.size(); ++i)
    if (i == which.front()) out.push_back(united);
    else if (!std::binary_search(which.begin(), which.end(), i)) out.push_back(solids[i]);
  return out;
}

}  // namespace kernel
