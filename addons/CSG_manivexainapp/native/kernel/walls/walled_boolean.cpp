// Booleans of solids with walls set into prism holes; see kernel/walls/walled_boolean.h.
#include "walls/walled_boolean.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "booleans/boolean_stages.h"
#include "kernel/hole_walls.h"
#include "mesh_checks/mesh_topology.h"
#include "solids/mesh_data.h"

namespace kernel {

namespace {

// A solid as the solid without its holes and the holes with their walls.
using Operand = WalledParts;
Operand Split(const Manifold& m) { return m.Data()->walled ? *m.Data()->walled : Operand{m, {}}; }

// Do the two prisms share inner points (or touch), within tol? Separating axes of the
// convex outlines, and their heights.
bool PrismsMeet(const HoleWall& a, const HoleWall& b, double tol) {
  return a.lo < b.hi + tol && b.lo < a.hi + tol && ConvexOverlap(a.rim, b.rim, tol);
}

// The convex hull, counter-clockwise, without points on its edges.
SimplePolygon Hull(std::vector<vec2> pts) {
  std::sort(pts.begin(), pts.end(), [](vec2 a, vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() < 3) return {};
  SimplePolygon h(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && Orient(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Orient(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  h.resize(k - 1);
  return h;
}

// How far a group's prism stands clear of its holes' outlines, so that none of them touches
// its side.
constexpr double kGroupClearance = 0.01;

// Through holes that stand end to end, each ending where the next begins: the
// holes of plates stacked face to face (a lid on a box), which open in the bottom of the
// lowest and the top of the highest.
bool Stacked(const std::vector<const HoleWall*>& holes) {
  std::vector<std::pair<double, double>> spans;
  for (const HoleWall* h : holes) {
    if (h->floor != 0) return false;
    spans.push_back({h->lo, h->hi});
  }
  // End to end only: holes that overlap in height overlap their threads, which the 3D path
  // takes faster than a union of the walls.
  std::sort(spans.begin(), spans.end());
  for (size_t i = 0; i + 1 < spans.size(); ++i) {
    const double end = spans[i].second, next = spans[i + 1].first;
    if (spans[i + 1] == spans[i]) continue;  // copies of one hole
    if (!(std::fabs(next - end) <= 1e-9 * std::max(1.0, std::fabs(end)))) return false;
  }
  return true;
}

// One prism around a group of holes that meet: the hull of their outlines, grown by
// kGroupClearance, over the heights they span. The holes must all open in the same face
// (the top, or the bottom), or be stacked through holes; the prism is open at the other end
// too where one of them is. False otherwise.
bool GroupPrism(const std::vector<const HoleWall*>& holes, HoleWall* g) {
  std::vector<vec2> pts;
  bool top = true, bottom = true;
  for (const HoleWall* h : holes) {
    for (const vec2& p : h->rim)
      for (int k = 0; k < 8; ++k)
        pts.push_back(p + vec2{kGroupClearance * cosd(45.0 * k), kGroupClearance * sind(45.0 * k)});
    top = top && h->floor <= 0 && h->hi == holes.front()->hi;
    bottom = bottom && h->floor >= 0 && h->lo == holes.front()->lo;
  }
  if (!top && !bottom && !Stacked(holes)) return false;
  g->rim = Hull(std::move(pts));
  if (g->rim.empty()) return false;
  g->lo = holes.front()->lo, g->hi = holes.front()->hi;
  for (const HoleWall* h : holes) g->lo = std::min(g->lo, h->lo), g->hi = std::max(g->hi, h->hi);
  const bool through = std::any_of(holes.begin(), holes.end(), [](const HoleWall* h) { return h->floor == 0; });
  g->floor = through ? 0 : top ? -1 : 1;
  return true;
}

// What an operand holds within the group's prism: the prism cut to its solid, with its own
// holes there set in. False when setting them in fails.
bool Within(const HoleWall& g, const Operand& x, const std::vector<const HoleWall*>& holes, StepFn step,
            double tol, Manifold* out) {
  // The prism's own faces all lie on its side and ends, which setting the group in drops:
  // they take any channels of the operand, to match its walls.
  Manifold prism = ConvexPrism(g.rim, g.lo, g.hi);
  const MeshData& d = *x.solid.Data();
  if (d.numProp > 0) {
    const std::vector<double> first(d.faceProps.begin(), d.faceProps.begin() + d.numProp);
    prism = prism.SetProperties(d.numProp, [&](double* out, vec3, const double*) { std::copy(first.begin(), first.end(), out); });
  }
  Manifold base;
  switch (SideOfPrism(g, x.solid, tol)) {
    case PrismSide::Outside: base = Manifold(); break;
    case PrismSide::Inside: base = prism; break;
    case PrismSide::Reaches: base = step(prism, x.solid, OpType::Intersect); break;
  }
  if (holes.empty() || base.IsEmpty()) {
    *out = base;
    return holes.empty();
  }
  std::vector<HoleWall> own;
  for (const HoleWall* h : holes) own.push_back(*h);
  return SetWallsIntoHoles(base, own, tol, out);
}

// The same doubles without the parts they remember: a boolean of them takes the 3D path.
Manifold Plain(const Manifold& m) {
  if (m.IsEmpty() || !m.Data()->walled) return m;
  return MakeManifold(CopyOf(*m.Data()));
}

bool SameDoubles(const Manifold& a, const Manifold& b) {
  if (a.Data() == b.Data()) return true;
  const MeshData &x = *a.Data(), &y = *b.Data();
  return x.verts == y.verts && x.tris == y.tris && x.numProp == y.numProp && x.faceProps == y.faceProps;
}

}  // namespace

std::shared_ptr<const WalledParts> MapWalled(const std::shared_ptr<const WalledParts>& parts, const mat3x4& t) {
  const auto& m = t.m;
  if (!parts || m[2][0] != 0 || m[2][1] != 0 || m[2][2] != 1 || m[0][2] != 0 || m[1][2] != 0) return nullptr;
  auto out = std::make_shared<WalledParts>();
  out->solid = parts->solid.Transform(t);
  const bool mirrored = m[0][0] * m[1][1] - m[0][1] * m[1][0] < 0;
  for (const HoleWall& h : parts->holes) {
    HoleWall moved;
    for (const vec2& p : h.rim) moved.rim.push_back({m[0][0] * p.x + m[0][1] * p.y + m[0][3], m[1][0] * p.x + m[1][1] * p.y + m[1][3]});
    if (mirrored) std::reverse(moved.rim.begin(), moved.rim.end());
    moved.lo = h.lo + m[2][3], moved.hi = h.hi + m[2][3];
    moved.floor = h.floor;
    moved.wall = h.wall.Transform(t);
    if (!h.cut.IsEmpty()) moved.cut = h.cut.Transform(t);
    out->holes.push_back(std::move(moved));
  }
  return out;
}

std::shared_ptr<const WalledParts> PaintWalled(const std::shared_ptr<const WalledParts>& parts, int numProp,
                                               const Manifold::PropertyFn& f) {
  if (!parts) return nullptr;
  auto out = std::make_shared<WalledParts>();
  out->solid = parts->solid.SetProperties(numProp, f);
  for (HoleWall h : parts->holes) {
    h.wall = h.wall.SetProperties(numProp, f);
    out->holes.push_back(std::move(h));
  }
  return out;
}

namespace {

bool Walled(const Manifold& a, const Manifold& b, OpType op, StepFn step, Manifold* out) {
  if (op == OpType::Intersect || a.IsEmpty() || b.IsEmpty()) return false;
  if (!a.Data()->walled && !b.Data()->walled) return false;
  const Operand A = Split(a), B = Split(b);
  // A solid less what was cut from one of its holes is itself.
  if (op == OpType::Subtract)
    for (const HoleWall& h : A.holes)
      if (!h.cut.IsEmpty() && SameDoubles(h.cut, b)) return *out = a, true;
  Box box = a.BoundingBox();
  for (const vec3& v : {b.BoundingBox().min, b.BoundingBox().max}) box.Union(v);
  const double tol = 1e-9 * std::max({1.0, box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});

  // All holes, A's first, each with its side of the other operand's solid.
  std::vector<const HoleWall*> holes;
  std::vector<int> owner;
  std::vector<PrismSide> side;
  for (const Operand* x : {&A, &B}) {
    const Operand& other = x == &A ? B : A;
    for (const HoleWall& h : x->holes) {
      holes.push_back(&h);
      owner.push_back(x == &A ? 0 : 1);
      side.push_back(SideOfPrism(h, other.solid, tol));
    }
  }
  const size_t n = holes.size();
  // Holes that meet are one group, and so are groups whose prisms meet.
  VertexSets groups(n);  // each group led by its first hole
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (PrismsMeet(*holes[i], *holes[j], tol)) groups.JoinLow(i, j);
  // A group is done within its own prism when it holds holes of both or a hole that meets
  // the other's faces; otherwise its one hole is kept or dropped as it is.
  std::vector<HoleWall> prisms(n);
  std::vector<std::vector<const HoleWall*>> members(n);
  std::vector<char> local(n);
  for (bool changed = true; changed;) {
    CheckTimeLimit(OpName(op));
    changed = false;
    for (auto& m : members) m.clear();
    for (size_t i = 0; i < n; ++i) members[groups.Find(i)].push_back(holes[i]);
    for (size_t g = 0; g < n; ++g) {
      local[g] = members[g].size() >= 2 || (members[g].size() == 1 && side[g] == PrismSide::Reaches);
      if (local[g] && !GroupPrism(members[g], &prisms[g])) return false;
    }
    for (size_t g = 0; g < n && !changed; ++g)
      for (size_t h = g + 1; h < n && !changed; ++h) {
        if (members[g].empty() || members[h].empty()) continue;
        const HoleWall& pg = local[g] ? prisms[g] : *members[g].front();
        const HoleWall& ph = local[h] ? prisms[h] : *members[h].front();
        if (PrismsMeet(pg, ph, tol)) changed = groups.JoinLow(g, h);
      }
  }

  // Which holes stay as they are and which groups take a union of their own; all that is
  // decided, and checked against the result's solid, before any group's boolean runs.
  std::vector<HoleWall> kept;
  std::vector<size_t> unite;
  // The groups' unions must stay small beside the whole: otherwise the 3D path does it once.
  double groupArea = 0, area = 1e300;
  for (const Manifold* m : {&a, &b}) {
    const Box bb = m->BoundingBox();
    area = std::min(area, (bb.max.x - bb.min.x) * (bb.max.y - bb.min.y));
  }
  for (size_t g = 0; g < n; ++g) {
    if (members[g].empty()) continue;
    if (!local[g]) {
      const size_t i = g;  // a group of one is led by its hole
      const bool first = owner[i] == 0;
      // Wholly outside the other: kept, unless it is a hole of what is taken away.
      if (side[i] == PrismSide::Outside) {
        if (first || op == OpType::Add) kept.push_back(*holes[i]);
        continue;
      }
      // Wholly inside the other's solid and apart from its holes: filled by the union,
      // taken away by the difference. A hole of what is taken away leaves its screw.
      if (side[i] == PrismSide::Inside && (first || op == OpType::Add)) continue;
      return false;
    }
    if (op != OpType::Add) return false;
    groupArea += SignedArea(prisms[g].rim);
    unite.push_back(g);
  }
  if (4 * groupArea > area) return false;
  const Manifold q = step(A.solid, B.solid, op);
  if (kept.empty() && unite.empty()) return *out = q, true;
  if (q.IsEmpty()) return false;
  for (const HoleWall& h : kept)
    if (SideOfPrism(h, q, tol) != PrismSide::Inside) return false;
  for (size_t g : unite)
    if (SideOfPrism(prisms[g], q, tol) != PrismSide::Inside) return false;
  for (size_t g : unite) {
    // A union within the group's prism.
    HoleWall group = prisms[g];
    std::vector<const HoleWall*> ofA, ofB;
    for (size_t i = 0; i < n; ++i)
      if (groups.Find(i) == g) (owner[i] == 0 ? ofA : ofB).push_back(holes[i]);
    Manifold inA, inB;
    if (!Within(group, A, ofA, step, tol, &inA) || !Within(group, B, ofB, step, tol, &inB)) return false;
    group.wall = Plain(inA.IsEmpty() ? inB : inB.IsEmpty() ? inA : step(Plain(inA), Plain(inB), OpType::Add));
    group.cut = Manifold();
    if (group.wall.IsEmpty()) return false;
    kept.push_back(std::move(group));
  }
  return SetWallsIntoHoles(q, kept, tol, out);
}

}  // namespace

bool WalledBoolean(const Manifold& a, const Manifold& b, OpType op, StepFn step, Manifold* out) {
  try {
    return Walled(a, b, op, step, out);
  } catch (const TimeLimitError&) {
    throw;
  } catch (const KernelError&) {
    // A part's boolean that fails here leaves the whole to the 3D path, which says why.
    return false;
  }
}

}  // namespace kernel
