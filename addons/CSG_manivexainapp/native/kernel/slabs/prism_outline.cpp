// Solids of walls and caps read as slabs of outlines, and the outline pieces of the 2.5D
// path. See kernel/slabs/prism_outline.h and kernel/slabs/slab_boolean.h.
#include "slabs/prism_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "mesh_checks/mesh_topology.h"
#include "outlines/outline_grid.h"
#include "outlines/triangulate.h"

namespace kernel {

namespace prism {

bool SameChannels(const MeshData& d, const std::vector<size_t>& faces) {
  for (size_t f : faces)
    if (!std::equal(d.faceProps.begin() + f * d.numProp, d.faceProps.begin() + (f + 1) * d.numProp,
                    d.faceProps.begin() + faces.front() * d.numProp))
      return false;
  return true;
}

std::pair<CL::Paths, CL::Paths> BareAt(const std::vector<CL::Paths>& slabs, size_t k, bool collinear) {
  const CL::Paths* below = k > 0 ? &slabs[k - 1] : nullptr;
  const CL::Paths* above = k < slabs.size() ? &slabs[k] : nullptr;
  return {!below ? CL::Paths() : above ? ClipPaths(CL::ctDifference, *below, above, true, collinear) : *below,
          !above ? CL::Paths() : below ? ClipPaths(CL::ctDifference, *above, below, true, collinear) : *above};
}

namespace {

// The parts of Read stay out of line: a WebAssembly engine runs the first builds in its
// baseline code until its optimising compiler is through, which one large function holds up.

// A prism's footprint from the edges its walls stand on (next[v]: where they go on from
// vertex v), and its one slab.
[[gnu::noinline]] bool ReadFootprint(const std::vector<CL::IntPoint>& units,
                                     std::map<uint32_t, std::vector<uint32_t>> next, Prism* p) {
  // A prism's footprint: its bottom edges chained into loops (a vertex where two loops
  // touch has two ways on), collinear corners kept, as a wall's look may change there;
  // Clipper would leave the union of a fan of cap triangles in pieces.
  std::vector<std::vector<uint32_t>> chained;
  if (!ChainLoops(std::move(next), &chained)) return false;
  CL::Paths loops;
  for (const std::vector<uint32_t>& loop : chained) {
    CL::Path& path = loops.emplace_back();
    for (uint32_t v : loop) path.push_back(units[v]);
  }
  // One that overlaps itself belongs to a solid that crosses itself.
  p->outline = ClipPaths(CL::ctUnion, loops, nullptr);
  const double raw = TotalArea(loops), norm = TotalArea(p->outline);
  if (!(raw > 0) || std::fabs(raw - norm) > 1e-9 * raw + 4) return false;
  // Its one slab as the slabs of more levels are read.
  p->outlines.push_back(ClipPaths(CL::ctUnion, loops, nullptr, false, false));
  return true;
}

// The slabs of a solid of more than two levels from the caps at each level (counter-clockwise
// on the grid).
[[gnu::noinline]] void StackSlabs(const std::vector<CL::Paths>& tops, const std::vector<CL::Paths>& bottoms, Prism* p) {
  // From the bottom up, each slab is the one below less the tops at its floor, plus the
  // bottoms there. Touching parts stay one loop: strictly simple output of many cap
  // triangles (a sponge of boxes at level 4) can keep a piece that a top took off, and the
  // booleans part the loops again.
  CL::Paths cur;
  for (size_t k = 0; k + 1 < p->levels.size(); ++k) {
    CL::Paths kept = tops[k].empty() ? cur : ClipPaths(CL::ctDifference, cur, &tops[k], false, false);
    kept.insert(kept.end(), bottoms[k].begin(), bottoms[k].end());
    cur = ClipPaths(CL::ctUnion, kept, nullptr, false, false);
    p->outlines.push_back(cur);
  }
}

// Whether the slabs hold the solid's volume; then their box.
[[gnu::noinline]] bool Measured(const MeshData& d, Prism* p) {
  const std::vector<double>& levels = p->levels;
  // Their volume must be the solid's, but for the half step each outline point moved onto
  // the grid.
  double volume = 0, slack = 0;
  for (size_t k = 0; k + 1 < levels.size(); ++k) {
    const double h = levels[k + 1] - levels[k];
    volume += TotalArea(p->outlines[k]) / (kOutlineGrid * kOutlineGrid) * h;
    for (const CL::Path& q : p->outlines[k])
      for (size_t i = 0; i < q.size(); ++i)
        slack += std::hypot(double(q[i].X - q[(i + 1) % q.size()].X), double(q[i].Y - q[(i + 1) % q.size()].Y)) /
                 (kOutlineGrid * kOutlineGrid) * h;
  }
  const double want = SignedVolume(d);
  if (!(want > 0 && std::fabs(volume - want) <= slack + 1e-9 * want)) return false;
  p->boxMin = {INT64_MAX, INT64_MAX};
  p->boxMax = {INT64_MIN, INT64_MIN};
  for (const CL::Paths& o : p->outlines)
    for (const CL::Path& path : o)
      for (const CL::IntPoint& q : path) {
        p->boxMin.X = std::min(p->boxMin.X, q.X), p->boxMin.Y = std::min(p->boxMin.Y, q.Y);
        p->boxMax.X = std::max(p->boxMax.X, q.X), p->boxMax.Y = std::max(p->boxMax.Y, q.Y);
      }
  return true;
}

// The solid as slabs between the heights of its vertices, false when it is not one of
// vertical walls and horizontal caps.
[[gnu::noinline]] bool Read(const MeshData& d, Prism* p) {
  if (d.tris.empty()) return false;
  std::vector<CL::IntPoint> units(d.verts.size());
  std::vector<char> used(d.verts.size(), 0);
  std::vector<double>& levels = p->levels;
  for (const auto& t : d.tris)
    for (uint32_t i : t) {
      if (used[i]) continue;
      used[i] = 1;
      const vec3& v = d.verts[i];
      if (!std::isfinite(v.z) || !OnGrid(v, &units[i])) return false;
      p->originals.emplace_back(units[i], vec2(v.x, v.y));
      levels.push_back(v.z);
    }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  if (levels.size() < 2 || levels.size() > kMaxSlabLevels) return false;
  p->lo = levels.front(), p->hi = levels.back();
  auto levelOf = [&](double z) { return static_cast<size_t>(std::lower_bound(levels.begin(), levels.end(), z) - levels.begin()); };
  // The caps at each level as triangles on the grid, counter-clockwise: tops, where the
  // solid ends going up, and bottoms, where it starts. A wall stands upright: two of its
  // corners share their place seen from above.
  std::vector<CL::Paths> tops(levels.size()), bottoms(levels.size());
  bool haveTop = false, haveBottom = false;
  std::map<uint32_t, std::vector<uint32_t>> next;  // a prism's bottom edges
  size_t nEdges = 0;
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const auto& t = d.tris[f];
    const vec3 &a = d.verts[t[0]], &b = d.verts[t[1]], &c = d.verts[t[2]];
    if (a.z == b.z && b.z == c.z) {
      const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (!(area != 0)) return false;  // a cap seen edge on
      // A sliver that the grid folds flat or over adds nothing to the union.
      const CL::Path tri{units[t[0]], units[t[1]], units[t[2]]};
      const double onGrid = CL::Area(tri);
      if (area > 0 && onGrid > 0) tops[levelOf(a.z)].push_back(tri);
      else if (area < 0 && onGrid < 0) bottoms[levelOf(a.z)].push_back({tri[2], tri[1], tri[0]});
      size_t& ref = area > 0 ? p->topFace : p->bottomFace;
      bool& have = area > 0 ? haveTop : haveBottom;
      if (!have) have = true, ref = f;
      else if (p->uniformCaps && !SameChannels(d, {ref, f})) p->uniformCaps = false;
      continue;
    }
    auto same = [](const vec3& p, const vec3& q) { return p.x == q.x && p.y == q.y; };
    if (!same(a, b) && !same(b, c) && !same(c, a)) return false;
    if (levels.size() > 2) continue;
    // A prism's wall seen from above: the pair on one plane runs with the outline at the
    // bottom, against it at the top, seen from outside.
    int odd = 0, nTop = 0;
    for (int k = 0; k < 3; ++k) nTop += d.verts[t[k]].z == p->hi;
    for (int k = 0; k < 3; ++k)
      if ((d.verts[t[k]].z == p->hi) == (nTop == 1)) odd = k;
    const uint32_t u = t[(odd + 1) % 3], v = t[(odd + 2) % 3];
    if (same(d.verts[u], d.verts[v])) return false;
    const Wall w{nTop == 1 ? units[u] : units[v], nTop == 1 ? units[v] : units[u], f};
    if (!(w.a == w.b)) p->walls.push_back(w);
    if (nTop == 1) next[u].push_back(v), ++nEdges;
  }
  if (levels.size() == 2) {
    if (!haveTop || !haveBottom || nEdges < 3 || !ReadFootprint(units, std::move(next), p)) return false;
  } else {
    StackSlabs(tops, bottoms, p);
  }
  return Measured(d, p);
}

}  // namespace

const Prism* SlabsOf(const MeshData& d, Originals* originals) {
  if (!d.prismRead) {
    auto p = std::make_shared<Prism>();
    if (UnlessClipperFails([&] { return Read(d, p.get()); })) d.prism = std::move(p);
    d.prismRead = true;
  }
  // Doubles known to cross are resolved or refused on the 3D path.
  if (!d.prism || d.checked == Verdict::Crossing) return nullptr;
  if (originals)
    for (const auto& [q, v] : d.prism->originals) originals->emplace(q, v);
  return d.prism.get();
}

const Prism* PrismOf(const MeshData& d, Originals* originals) {
  const Prism* p = SlabsOf(d);
  if (!p || p->levels.size() != 2) return nullptr;
  return SlabsOf(d, originals);
}

Along Measure(const CL::IntPoint& a, const CL::IntPoint& b, const CL::IntPoint& p) {
  const __int128 dx = b.X - a.X, dy = b.Y - a.Y, px = p.X - a.X, py = p.Y - a.Y;
  const __int128 cross = dx * py - dy * px, dot = dx * px + dy * py, len2 = dx * dx + dy * dy;
  const long double l2 = static_cast<long double>(len2);
  return {std::fabs(static_cast<long double>(cross)) / std::sqrt(l2), static_cast<long double>(dot), l2};
}

std::vector<std::vector<uint32_t>> GridPoints::Number(const CL::Paths& paths, std::vector<CL::IntPoint>& pts) {
  std::vector<std::vector<uint32_t>> loops;
  for (const CL::Path& path : paths) {
    std::vector<uint32_t>& loop = loops.emplace_back();
    for (const CL::IntPoint& q : path) {
      loop.push_back(Take(q, static_cast<uint32_t>(pts.size())));
      if (loop.back() == pts.size()) pts.push_back(q);
    }
  }
  return loops;
}

void GridPoints::Seal() {
  sorted_.assign(at_.begin(), at_.end());
  std::sort(sorted_.begin(), sorted_.end(), [](const auto& p, const auto& q) {
    return p.first.X != q.first.X ? p.first.X < q.first.X : p.first.Y < q.first.Y;
  });
}

void GridPoints::Between(const CL::IntPoint& a, const CL::IntPoint& b, std::vector<uint32_t>* chain) const {
  const CL::cInt xlo = std::min(a.X, b.X) - 1, xhi = std::max(a.X, b.X) + 1;
  const CL::cInt ylo = std::min(a.Y, b.Y) - 1, yhi = std::max(a.Y, b.Y) + 1;
  std::vector<std::pair<long double, uint32_t>> found;
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), xlo, [](const auto& p, CL::cInt x) { return p.first.X < x; });
  for (; it != sorted_.end() && it->first.X <= xhi; ++it) {
    const CL::IntPoint& q = it->first;
    if (q.Y < ylo || q.Y > yhi) continue;
    const Along m = Measure(a, b, q);
    if (m.dist <= kOnEdge && m.t > 0 && m.t < m.len2) found.emplace_back(m.t, it->second);
  }
  std::sort(found.begin(), found.end());
  for (const auto& f : found) chain->push_back(f.second);
}

void GridPoints::Insert(std::vector<std::vector<uint32_t>>& loops, const std::vector<CL::IntPoint>& pts) const {
  for (auto& loop : loops) {
    std::vector<uint32_t> out;
    out.reserve(loop.size());
    for (size_t i = 0; i < loop.size(); ++i) {
      out.push_back(loop[i]);
      Between(pts[loop[i]], pts[loop[(i + 1) % loop.size()]], &out);
    }
    loop.swap(out);
  }
}

std::vector<double> ChannelsOf(const MeshData& d, size_t face, int np) {
  std::vector<double> c(np, 0.0);
  for (int k = 0; k < d.numProp; ++k) c[k] = d.faceProps[face * d.numProp + k];
  return c;
}

bool OneLook(const std::vector<const MeshData*>& meshes) {
  int np = 0;
  for (const MeshData* d : meshes) np = std::max(np, d->numProp);
  std::vector<double> look;
  for (const MeshData* d : meshes)
    for (size_t f = 0; f < d->tris.size(); ++f) {
      if (look.empty()) {
        look = ChannelsOf(*d, f, np);
        continue;
      }
      for (int k = 0; k < np; ++k)
        if ((k < d->numProp ? d->faceProps[f * d->numProp + k] : 0.0) != look[k]) return false;
    }
  return true;
}

}  // namespace prism

}  // namespace kernel
