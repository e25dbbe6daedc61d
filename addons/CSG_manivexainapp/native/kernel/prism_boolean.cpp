// Booleans of prisms on their outlines: Clipper on the outline grid, one cap
// triangulation, walls along the outline. See kernel/prism_boolean.h.
#include "kernel/prism_boolean.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kernel/mesh_topology.h"
#include "kernel/outline_grid.h"
#include "kernel/prism_outline.h"
#include "kernel/terraced_cut.h"
#include "kernel/triangulate.h"

namespace kernel {

namespace {

using namespace prism;

bool SameChannels(const MeshData& d, size_t f, size_t g) {
  for (int c = 0; c < d.numProp; ++c)
    if (d.faceProps[f * d.numProp + c] != d.faceProps[g * d.numProp + c]) return false;
  return true;
}

}  // namespace

namespace prism {

// Same bound as the outline layer: scaled values stay far inside Clipper's range.
constexpr double kMaxCoord = 1e8;

bool ToUnits(double mm, CL::cInt* u) {
  if (!(std::fabs(mm) <= kMaxCoord)) return false;
  *u = static_cast<CL::cInt>(std::llround(mm * kOutlineGrid));
  return true;
}

CL::Paths Run(CL::ClipType op, const CL::Paths& subject, const CL::Paths* clip) {
  CL::Paths out;
  CL::Clipper c;
  // Touching parts come out as separate loops, and collinear corners stay: a colour may
  // change there along a straight wall.
  c.StrictlySimple(true);
  c.PreserveCollinear(true);
  bool any = c.AddPaths(subject, CL::ptSubject, true);
  if (clip) c.AddPaths(*clip, CL::ptClip, true);
  if (!any) return out;
  if (!c.Execute(op, out, CL::pftPositive, CL::pftPositive)) throw CL::clipperException("failed");
  CL::Paths kept;
  for (CL::Path& p : out) {
    CL::Path q;
    for (const CL::IntPoint& v : p)
      if (q.empty() || !(q.back() == v)) q.push_back(v);
    while (q.size() > 1 && q.front() == q.back()) q.pop_back();
    if (q.size() >= 3 && CL::Area(q) != 0) kept.push_back(std::move(q));
  }
  return kept;
}

double TotalArea(const CL::Paths& ps) {
  double a = 0;
  for (const CL::Path& p : ps) a += CL::Area(p);
  return a;
}

// Reads the footprint and walls of a prism; false when the solid is not one.
bool Detect(const MeshData& d, Prism* p, Originals* originals) {
  if (d.tris.empty() || d.checked == Verdict::Crossing) return false;
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& t : d.tris)
    for (uint32_t i : t) lo = std::fmin(lo, d.verts[i].z), hi = std::fmax(hi, d.verts[i].z);
  if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) return false;
  std::vector<CL::IntPoint> units(d.verts.size());
  std::vector<char> used(d.verts.size(), 0);
  for (const auto& t : d.tris)
    for (uint32_t i : t) {
      if (used[i]) continue;
      used[i] = 1;
      const vec3& v = d.verts[i];
      if (v.z != lo && v.z != hi) return false;
      if (!ToUnits(v.x, &units[i].X) || !ToUnits(v.y, &units[i].Y)) return false;
      originals->emplace(units[i], vec2(v.x, v.y));
    }
  p->lo = lo, p->hi = hi;

  bool haveTop = false, haveBottom = false;
  std::vector<std::vector<uint32_t>> next(d.verts.size());  // bottom outline edges
  size_t nEdges = 0;
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const auto& t = d.tris[f];
    int nTop = 0, odd = 0;
    for (int k = 0; k < 3; ++k) nTop += d.verts[t[k]].z == hi;
    if (nTop == 0 || nTop == 3) {
      const vec3 &a = d.verts[t[0]], &b = d.verts[t[1]], &c = d.verts[t[2]];
      const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (nTop == 3 ? !(area > 0) : !(area < 0)) return false;  // a cap facing the wrong way or flat
      size_t& ref = nTop == 3 ? p->topFace : p->bottomFace;
      bool& have = nTop == 3 ? haveTop : haveBottom;
      if (!have) have = true, ref = f;
      else if (p->uniformCaps && !SameChannels(d, ref, f)) p->uniformCaps = false;
      continue;
    }
    // A wall: the corner alone on its plane must stand exactly above or below another.
    for (int k = 0; k < 3; ++k)
      if ((d.verts[t[k]].z == hi) == (nTop == 1)) odd = k;
    const uint32_t u = t[(odd + 1) % 3], v = t[(odd + 2) % 3], r = t[odd];
    const vec3 &pu = d.verts[u], &pv = d.verts[v], &pr = d.verts[r];
    const bool aboveU = pr.x == pu.x && pr.y == pu.y, aboveV = pr.x == pv.x && pr.y == pv.y;
    if (!aboveU && !aboveV) return false;
    if (pu.x == pv.x && pu.y == pv.y) return false;
    // Seen from outside the pair runs with the outline at the bottom, against it at the top.
    const bool bottomPair = nTop == 1;
    Wall w{bottomPair ? units[u] : units[v], bottomPair ? units[v] : units[u], f};
    if (!(w.a == w.b)) p->walls.push_back(w);
    if (bottomPair) next[u].push_back(v), ++nEdges;
  }
  if (!haveTop || !haveBottom || nEdges < 3) return false;

  // Chain the bottom edges into loops; a vertex where two loops touch has two ways on.
  CL::Paths loops;
  for (uint32_t s = 0; s < next.size(); ++s) {
    while (!next[s].empty()) {
      CL::Path loop{units[s]};
      uint32_t cur = next[s].back();
      next[s].pop_back();
      size_t steps = 0;
      while (cur != s) {
        if (next[cur].empty() || ++steps > nEdges) return false;
        loop.push_back(units[cur]);
        const uint32_t nx = next[cur].back();
        next[cur].pop_back();
        cur = nx;
      }
      loops.push_back(std::move(loop));
    }
  }
  // A footprint that overlaps itself belongs to a solid that crosses itself.
  p->outline = Run(CL::ctUnion, loops, nullptr);
  const double raw = TotalArea(loops), norm = TotalArea(p->outline);
  if (!(raw > 0) || std::fabs(raw - norm) > 1e-9 * raw + 4) return false;
  p->boxMin = {INT64_MAX, INT64_MAX};
  p->boxMax = {INT64_MIN, INT64_MIN};
  for (const CL::Path& path : p->outline)
    for (const CL::IntPoint& q : path) {
      p->boxMin.X = std::min(p->boxMin.X, q.X), p->boxMin.Y = std::min(p->boxMin.Y, q.Y);
      p->boxMax.X = std::max(p->boxMax.X, q.X), p->boxMax.Y = std::max(p->boxMax.Y, q.Y);
    }
  return true;
}

bool BoxesOverlap(const Prism& a, const Prism& b) {
  return a.boxMin.X <= b.boxMax.X && b.boxMin.X <= a.boxMax.X && a.boxMin.Y <= b.boxMax.Y &&
         b.boxMin.Y <= a.boxMax.Y;
}

Along Measure(const CL::IntPoint& a, const CL::IntPoint& b, const CL::IntPoint& p) {
  const __int128 dx = b.X - a.X, dy = b.Y - a.Y, px = p.X - a.X, py = p.Y - a.Y;
  const __int128 cross = dx * py - dy * px, dot = dx * px + dy * py, len2 = dx * dx + dy * dy;
  const long double l2 = static_cast<long double>(len2);
  return {std::fabs(static_cast<long double>(cross)) / std::sqrt(l2), static_cast<long double>(dot), l2};
}

// Gives each region's edges the points that lie on them, so that neighbouring regions
// share every boundary vertex.
void InsertSharedPoints(std::vector<std::vector<std::vector<uint32_t>>>& loops,
                        const std::vector<CL::IntPoint>& pts) {
  std::vector<uint32_t> byX(pts.size());
  for (uint32_t i = 0; i < pts.size(); ++i) byX[i] = i;
  std::sort(byX.begin(), byX.end(), [&](uint32_t a, uint32_t b) { return pts[a].X < pts[b].X; });
  for (auto& region : loops)
    for (auto& loop : region) {
      std::vector<uint32_t> out;
      out.reserve(loop.size());
      for (size_t i = 0; i < loop.size(); ++i) {
        const uint32_t ia = loop[i], ib = loop[(i + 1) % loop.size()];
        const CL::IntPoint &a = pts[ia], &b = pts[ib];
        out.push_back(ia);
        const CL::cInt x0 = std::min(a.X, b.X) - 1, x1 = std::max(a.X, b.X) + 1;
        const CL::cInt y0 = std::min(a.Y, b.Y) - 1, y1 = std::max(a.Y, b.Y) + 1;
        auto first = std::lower_bound(byX.begin(), byX.end(), x0,
                                      [&](uint32_t k, CL::cInt x) { return pts[k].X < x; });
        std::vector<std::pair<long double, uint32_t>> on;
        for (auto k = first; k != byX.end() && pts[*k].X <= x1; ++k) {
          const CL::IntPoint& q = pts[*k];
          if (*k == ia || *k == ib || q.Y < y0 || q.Y > y1) continue;
          const Along m = Measure(a, b, q);
          if (m.dist <= kOnEdge && m.t > 0 && m.t < m.len2) on.emplace_back(m.t, *k);
        }
        std::sort(on.begin(), on.end());
        for (const auto& o : on) out.push_back(o.second);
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

bool TriangulateLoops(const std::vector<std::vector<uint32_t>>& loops, const std::vector<vec2>& xy,
                      std::vector<Tri>* out) {
  // The region alone, on its own points: the triangulation sees no foreign vertex.
  std::vector<uint32_t> global;
  std::unordered_map<uint32_t, uint32_t> local;
  std::vector<std::vector<uint32_t>> contours;
  for (const auto& loop : loops) {
    std::vector<uint32_t> c;
    for (uint32_t g : loop) {
      auto it = local.emplace(g, static_cast<uint32_t>(global.size())).first;
      if (it->second == global.size()) global.push_back(g);
      c.push_back(it->second);
    }
    contours.push_back(std::move(c));
  }
  std::vector<vec2> where(global.size());
  for (size_t i = 0; i < global.size(); ++i) where[i] = xy[global[i]];
  try {
    *out = TriangulateContours(where, contours);
  } catch (const KernelError&) {
    return false;
  }
  for (Tri& t : *out)
    for (uint32_t& v : t) v = global[v];
  return true;
}

}  // namespace prism

namespace {

// A region of the result's caps and the channels of its top and bottom faces.
struct Region {
  CL::Paths paths;
  std::vector<double> top, bottom;
};

bool Compute(const std::vector<const MeshData*>& ordered, OpType op, Manifold* out) {
  const size_t n = ordered.size();
  std::vector<Prism> ps(n);
  Originals originals;
  for (size_t i = 0; i < n; ++i)
    if (!Detect(*ordered[i], &ps[i], &originals)) return false;
  const double lo = ps[0].lo, hi = ps[0].hi;
  for (size_t i = 1; i < n; ++i) {
    // A cut may reach beyond the base; a union needs one range for all.
    const bool fits = op == OpType::Subtract ? ps[i].lo <= lo && ps[i].hi >= hi
                                             : ps[i].lo == lo && ps[i].hi == hi;
    if (!fits) return false;
  }
  int np = 0;
  for (const MeshData* d : ordered) np = std::max(np, d->numProp);
  auto channels = [&](size_t i, size_t face) { return ChannelsOf(*ordered[i], face, np); };

  std::vector<Region> regions;
  if (op == OpType::Subtract) {
    if (!ps[0].uniformCaps) return false;
    CL::Paths cutters;
    for (size_t i = 1; i < n; ++i)
      if (BoxesOverlap(ps[0], ps[i])) cutters.insert(cutters.end(), ps[i].outline.begin(), ps[i].outline.end());
    regions.push_back({Run(CL::ctDifference, ps[0].outline, &cutters), channels(0, ps[0].topFace),
                       channels(0, ps[0].bottomFace)});
  } else {
    bool oneLook = true;
    for (size_t i = 0; i < n; ++i) {
      if (!ps[i].uniformCaps) return false;
      if (i > 0 && (channels(i, ps[i].topFace) != channels(0, ps[0].topFace) ||
                    channels(i, ps[i].bottomFace) != channels(0, ps[0].bottomFace)))
        oneLook = false;
    }
    if (oneLook) {
      CL::Paths all;
      for (const Prism& p : ps) all.insert(all.end(), p.outline.begin(), p.outline.end());
      regions.push_back({Run(CL::ctUnion, all, nullptr), channels(0, ps[0].topFace), channels(0, ps[0].bottomFace)});
    } else {
      // The first operand over a point gives its caps there: each takes what is left.
      for (size_t i = 0; i < n; ++i) {
        CL::Paths earlier;
        for (size_t j = 0; j < i; ++j)
          if (BoxesOverlap(ps[i], ps[j])) earlier.insert(earlier.end(), ps[j].outline.begin(), ps[j].outline.end());
        Region r{earlier.empty() ? ps[i].outline : Run(CL::ctDifference, ps[i].outline, &earlier),
                 channels(i, ps[i].topFace), channels(i, ps[i].bottomFace)};
        if (!r.paths.empty()) regions.push_back(std::move(r));
      }
    }
  }
  regions.erase(std::remove_if(regions.begin(), regions.end(), [](const Region& r) { return r.paths.empty(); }),
                regions.end());
  if (regions.empty()) {
    *out = Manifold();
    return true;
  }

  // One numbering of outline points across all regions.
  std::vector<CL::IntPoint> pts;
  std::unordered_map<CL::IntPoint, uint32_t, PointHash, PointEq> idOf;
  std::vector<std::vector<std::vector<uint32_t>>> loops(regions.size());
  for (size_t r = 0; r < regions.size(); ++r)
    for (const CL::Path& path : regions[r].paths) {
      std::vector<uint32_t> loop;
      for (const CL::IntPoint& q : path) {
        auto it = idOf.emplace(q, static_cast<uint32_t>(pts.size())).first;
        if (it->second == pts.size()) pts.push_back(q);
        loop.push_back(it->second);
      }
      loops[r].push_back(std::move(loop));
    }
  // Operand corners on the result's edges stay: a wall's channels may change there. Their
  // points join the numbering, and every edge takes the points that lie on it.
  for (const Prism& p : ps)
    for (const Wall& w : p.walls)
      for (const CL::IntPoint& q : {w.a, w.b})
        if (idOf.emplace(q, static_cast<uint32_t>(pts.size())).second) pts.push_back(q);
  InsertSharedPoints(loops, pts);
  const std::vector<vec2> xy = PositionsOf(pts, originals);

  const uint32_t m = static_cast<uint32_t>(pts.size());
  MeshData mesh;
  mesh.numProp = np;
  mesh.verts.reserve(2 * m);
  for (const vec2& p : xy) mesh.verts.emplace_back(p.x, p.y, lo);
  for (const vec2& p : xy) mesh.verts.emplace_back(p.x, p.y, hi);
  auto addFace = [&](Tri t, const std::vector<double>& c) {
    mesh.tris.push_back(t);
    mesh.faceProps.insert(mesh.faceProps.end(), c.begin(), c.end());
  };
  std::unordered_set<uint64_t> topEdges;
  auto edgeKey = [](uint32_t a, uint32_t b) { return static_cast<uint64_t>(a) << 32 | b; };
  std::vector<Tri> top;
  for (size_t r = 0; r < regions.size(); ++r) {
    std::vector<Tri> tris;
    if (!TriangulateLoops(loops[r], xy, &tris)) return false;
    for (const auto& t : tris) {
      const uint32_t a = t[0], b = t[1], c = t[2];
      addFace({m + a, m + b, m + c}, regions[r].top);
      addFace({c, b, a}, regions[r].bottom);
      for (auto [u, v] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
        if (!topEdges.insert(edgeKey(u, v)).second) return false;  // two caps over one spot
      top.push_back({a, b, c});
    }
  }

  std::vector<WallIndex::Entry> entries;
  for (size_t i = 0; i < n; ++i)
    for (const Wall& w : ps[i].walls) {
      // The walls of a cut face the other way in the result.
      const bool flip = op == OpType::Subtract && i > 0;
      entries.push_back({flip ? w.b : w.a, flip ? w.a : w.b, i, ordered[i], w.face});
    }
  WallIndex walls;
  if (!walls.Build(std::move(entries))) return false;
  for (const Tri& t : top)
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = t[k], b = t[(k + 1) % 3];
      if (topEdges.count(edgeKey(b, a))) continue;  // inside the cap
      const WallIndex::Entry* e = walls.Find(pts[a], pts[b]);
      if (!e) return false;
      const std::vector<double> c = channels(e->rank, e->face);
      addFace({a, b, m + b}, c);
      addFace({a, m + b, m + a}, c);
    }
  if (!IsClosedOriented(mesh.tris)) return false;
  CompactVertices(mesh);
  *out = MakeManifold(std::move(mesh));
  return true;
}

}  // namespace

bool PrismBoolean(const std::vector<const MeshData*>& ordered, OpType op, Manifold* out) {
  if (Manifold::GetBooleanMode() == Manifold::BooleanMode::NoPrisms || ordered.size() < 2 || op == OpType::Intersect)
    return false;
  for (const MeshData* d : ordered)
    if (!d || d->tris.empty()) return false;
  try {
    if (Compute(ordered, op, out)) return true;
    // Cuts that end inside the base's height: pockets, steps, blind holes; unions of
    // prisms that stand at different heights.
    return op == OpType::Subtract ? TerracedCut(ordered, out) : TerracedUnion(ordered, out);
  } catch (const CL::clipperException&) {
    return false;  // the 3D path says what went wrong, if anything
  }
}

std::vector<Manifold> PrismsUnitedFirst(const std::vector<Manifold>& solids) {
  if (Manifold::GetBooleanMode() == Manifold::BooleanMode::NoPrisms) return solids;
  std::vector<size_t> which;
  std::vector<Prism> ps;
  for (size_t i = 0; i < solids.size(); ++i) {
    if (solids[i].IsEmpty()) continue;
    Prism p;
    Originals o;
    if (Detect(*solids[i].Data(), &p, &o)) which.push_back(i), ps.push_back(std::move(p));
  }
  // Prisms that only stand on each other are left to the faster stacking.
  bool meet = false;
  for (size_t a = 0; a < ps.size() && !meet; ++a)
    for (size_t b = a + 1; b < ps.size() && !meet; ++b)
      meet = BoxesOverlap(ps[a], ps[b]) && ps[a].lo < ps[b].hi && ps[b].lo < ps[a].hi;
  if (!meet) return solids;
  // The order of the tree changes for the rest: only where no face can take another's look.
  std::vector<const MeshData*> all;
  for (const Manifold& s : solids)
    if (!s.IsEmpty()) all.push_back(s.Data().get());
  if (!OneLook(all)) return solids;
  std::vector<const MeshData*> ordered;
  for (size_t i : which) ordered.push_back(solids[i].Data().get());
  Manifold united;
  if (!PrismBoolean(ordered, OpType::Add, &united)) return solids;
  std::vector<Manifold> out;
  for (size_t i = 0, k = 0; i < solids.size(); ++i) {
    if (k < which.size() && which[k] == i) {
      if (k++ == 0) out.push_back(united);
      continue;
    }
    out.push_back(solids[i]);
  }
  return out;
}

}  // namespace kernel
