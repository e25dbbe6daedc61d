// A boolean's result mostly keeps faces of its operands as they were; only the faces along
// the cut are new. Pairs of kept faces of one operand are skipped, the rest go through the
// tests CGAL's does_self_intersect makes, pair by pair, so the verdict is the same.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/float_mesh.h"
#include "mesh_checks/mesh_topology.h"
#include "mesh_checks/position_index.h"
#include "mesh_checks/result_check.h"
#include "solids/deadline_points.h"

namespace kernel {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = K::Point_3;
using FaceBox = CGAL::Box_intersection_d::Box_with_info_d<double, 3, uint32_t, CGAL::Box_intersection_d::ID_FROM_BOX_ADDRESS>;
using Corners = std::array<uint32_t, 3>;

std::vector<Point> Points(const std::vector<vec3>& at) {
  std::vector<Point> p;
  p.reserve(at.size());
  for (const vec3& v : at) p.emplace_back(v.x, v.y, v.z);
  return p;
}

bool In(uint32_t u, const Corners& c) { return u == c[0] || u == c[1] || u == c[2]; }

int SharedCorners(const Corners& s, const Corners& t) { return In(s[0], t) + In(s[1], t) + In(s[2], t); }

Corners Sorted(Corners c) {
  std::sort(c.begin(), c.end());
  return c;
}


// For each face of `result`, the face of `op` with the same three corner positions, or -1.
// An operand whose verdict is not "clean" keeps nothing. *oneToOne tells whether no two
// vertices of `op` came to one vertex of the result: then two kept faces share as many
// corners in the result as in `op`.
std::vector<int32_t> KeptFaces(const MeshData& result, const MeshData& op, const PositionIndex& at,
                               const FaceIndex& faceOf, bool* oneToOne) {
  std::vector<int32_t> kept(result.tris.size(), -1);
  *oneToOne = false;
  if (op.checked != Verdict::Clean) return kept;
  *oneToOne = true;
  std::vector<uint32_t> to(op.verts.size(), UINT32_MAX);
  std::vector<char> taken(result.verts.size(), 0);
  for (size_t v = 0; v < op.verts.size(); ++v) {
    to[v] = at.Find(op.verts[v]);
    if (to[v] == UINT32_MAX) continue;
    if (taken[to[v]]) *oneToOne = false;
    taken[to[v]] = 1;
  }
  for (size_t f = 0; f < op.tris.size(); ++f) {
    const Corners& t = op.tris[f];
    if (to[t[0]] == UINT32_MAX || to[t[1]] == UINT32_MAX || to[t[2]] == UINT32_MAX) continue;
    const uint32_t g = faceOf.Find(Sorted({to[t[0]], to[t[1]], to[t[2]]}));
    if (g != UINT32_MAX) kept[g] = static_cast<int32_t>(f);
  }
  return kept;
}

// A face's plane for a side test in doubles: a corner, the normal as computed, and for each
// component of the normal the sum of its two products' sizes. The side test's rounding stays
// below 1e-15 of the sum of its terms' sizes; where the test clears 1e-13 of that, its sign
// is the exact one.
struct QuickPlane {
  vec3 origin, normal, terms;
};

QuickPlane QuickPlaneOf(const std::vector<vec3>& at, const Corners& c) {
  const vec3 a = at[c[0]], u = at[c[1]] - a, v = at[c[2]] - a;
  return {a, Cross(u, v),
          {std::fabs(u.y * v.z) + std::fabs(u.z * v.y), std::fabs(u.z * v.x) + std::fabs(u.x * v.z),
           std::fabs(u.x * v.y) + std::fabs(u.y * v.x)}};
}

// The side of w: 1 or -1, or 0 where the doubles do not tell (on the plane, or near it).
int QuickSide(const QuickPlane& q, const vec3& w) {
  const vec3 d = w - q.origin;
  const double side = Dot(q.normal, d);
  const double bound = 1e-13 * (q.terms.x * std::fabs(d.x) + q.terms.y * std::fabs(d.y) + q.terms.z * std::fabs(d.z));
  return side > bound ? 1 : side < -bound ? -1 : 0;
}

// Whether the corners of g that f does not share lie strictly on one side of f, by `side`
// (positive or negative, zero where it does not tell).
template <class Side>
__attribute__((always_inline)) inline bool StrictlyOnOneSide(const Corners& f, const Corners& g, Side&& side) {
  int first = 0;
  for (uint32_t w : g) {
    if (In(w, f)) continue;
    const int k = side(w);
    if (k == 0 || (first != 0 && k != first)) return false;
    first = k;
  }
  return first != 0;
}

// The axis (0, 1, 2) normal to which a face lies, or -1.
int AxisPlane(const Corners& t, const std::vector<Point>& p) {
  for (int a = 0; a < 3; ++a)
    if (p[t[0]][a] == p[t[1]][a] && p[t[1]][a] == p[t[2]][a]) return a;
  return -1;
}

// Whether face g lies on one closed side of the plane normal to `axis` through face f; its
// corners on that plane go to `on`, *count of them.
bool OnOneSide(const Corners& f, int axis, const Corners& g, const std::vector<Point>& p, uint32_t (&on)[3], int* count) {
  const double level = p[f[0]][axis];
  bool below = false, above = false;
  *count = 0;
  for (uint32_t w : g) {
    if (p[w][axis] < level) below = true;
    else if (p[w][axis] > level) above = true;
    else on[(*count)++] = w;
  }
  return !(below && above);
}

// Whether the line along an edge of face f, in the plane normal to `axis`, has the points `on`
// of that plane strictly beyond it, away from f, but for the edge's own ends: then f meets
// them, and their hull, at most in such an end. By exact 2D predicates in the plane.
bool PartedInPlane(const Corners& f, int axis, const uint32_t* on, int count, const std::vector<Point>& p) {
  const int i = axis == 0 ? 1 : 0, j = axis == 2 ? 1 : 2;
  auto at = [&](uint32_t v) { return K::Point_2(p[v][i], p[v][j]); };
  const auto orient = K().orientation_2_object();
  // Beyond an edge is against the face's turn, the same for its three edges.
  const CGAL::Orientation away = -orient(at(f[0]), at(f[1]), at(f[2]));
  for (int n = 0; n < 3; ++n) {
    bool all = true;
    for (int m = 0; m < count && all; ++m)
      all = on[m] == f[n] || on[m] == f[(n + 1) % 3] || orient(at(f[n]), at(f[(n + 1) % 3]), at(on[m])) == away;
    if (all) return true;
  }
  return false;
}

// does_self_intersect's last word on two faces, corners s and t at points a and b (2D or 3D),
// that share no edge: with a shared corner, whether the edge across it of one meets the
// other; else whether they meet at all.
template <class Triangle, class Segment, class P>
bool MeetBeyondCorners(const Corners& s, const Corners& t, const P (&a)[3], const P (&b)[3]) {
  for (int n = 0; n < 3; ++n)
    for (int m = 0; m < 3; ++m)
      if (s[n] == t[m])
        return CGAL::do_intersect(Triangle(a[0], a[1], a[2]), Segment(b[(m + 1) % 3], b[(m + 2) % 3])) ||
               CGAL::do_intersect(Triangle(b[0], b[1], b[2]), Segment(a[(n + 1) % 3], a[(n + 2) % 3]));
  return CGAL::do_intersect(Triangle(a[0], a[1], a[2]), Triangle(b[0], b[1], b[2]));
}

// The test below for two faces in the plane normal to `axis`, by exact 2D predicates on the
// other two coordinates (the same verdict: the plane maps one to one onto them). A line
// along an edge with one face strictly beyond it settles most pairs without constructing
// anything.
bool FacesCrossInPlane(const Corners& s, const Corners& t, const std::vector<Point>& p, int axis) {
  const int i = axis == 0 ? 1 : 0, j = axis == 2 ? 1 : 2;
  auto at = [&](uint32_t v) { return K::Point_2(p[v][i], p[v][j]); };
  const K::Point_2 a[3] = {at(s[0]), at(s[1]), at(s[2])}, b[3] = {at(t[0]), at(t[1]), at(t[2])};
  for (int n = 0; n < 3; ++n) {
    if (!In(s[n], t) || !In(s[(n + 1) % 3], t)) continue;
    // A shared edge: folded when the far corners lie on one side of it.
    int d = 0;
    while (d < 3 && In(t[d], s)) ++d;
    if (d == 3) return true;  // the same face twice
    return CGAL::orientation(a[n], a[(n + 1) % 3], a[(n + 2) % 3]) == CGAL::orientation(a[n], a[(n + 1) % 3], b[d]);
  }
  // Separated by the line of an edge of one face: they meet at most in a shared corner on
  // it, which neither crossing test counts.
  if (PartedInPlane(s, axis, t.data(), 3, p) || PartedInPlane(t, axis, s.data(), 3, p)) return false;
  return MeetBeyondCorners<K::Triangle_2, K::Segment_2>(s, t, a, b);
}

// does_self_intersect's test of two faces with non-degenerate corners: faces that share an
// edge cross when they fold onto each other; faces that share a corner when the edge across
// it of one meets the other; others when they meet at all.
// `planeS` and `planeT` are the faces' AxisPlane where the caller knows them (-2: not known).
__attribute__((noinline)) bool FacesCross(const Corners& s, const Corners& t, const std::vector<Point>& p, int planeS = -2, int planeT = -2) {
  if (planeS == -2) planeS = AxisPlane(s, p);
  if (planeT == -2) planeT = AxisPlane(t, p);
  if (planeS >= 0 && planeS == planeT && p[s[0]][planeS] == p[t[0]][planeS]) return FacesCrossInPlane(s, t, p, planeS);
  // A face in an axis plane (a cap, a box face) tells the side of a point by one
  // coordinate, exactly, where the other needs an orientation predicate. The sign may be
  // the opposite of CGAL's; only sides against one face are compared.
  const int planeOf[2] = {planeS, planeT};
  auto sideOf = [&](const Corners& f, int axis, uint32_t w) {
    if (axis < 0) return CGAL::orientation(p[f[0]], p[f[1]], p[f[2]], p[w]);
    const double x = p[w][axis], at = p[f[0]][axis];
    return x > at ? CGAL::POSITIVE : x < at ? CGAL::NEGATIVE : CGAL::ZERO;
  };
  for (int i = 0; i < 3; ++i) {
    const uint32_t u = s[i], v = s[(i + 1) % 3];
    if (!In(u, t) || !In(v, t)) continue;
    const uint32_t c = s[(i + 2) % 3];
    uint32_t d = t[0];
    for (uint32_t w : t)
      if (w != u && w != v) d = w;
    // Four corners in one plane or not, whichever face's plane is asked.
    if ((planeOf[0] >= 0 && sideOf(s, planeOf[0], d) != CGAL::ZERO) || (planeOf[1] >= 0 && sideOf(t, planeOf[1], c) != CGAL::ZERO))
      return false;
    return CGAL::coplanar(p[u], p[v], p[c], p[d]) && CGAL::coplanar_orientation(p[u], p[v], p[c], p[d]) == CGAL::POSITIVE;
  }
  // A face in an axis plane and a face on one closed side of that plane meet, if at all, in
  // the hull of the second's corners on the plane (all of the second there), which an edge
  // line of the first may part from it (a cap and the walls along its rim).
  auto partedInPlane = [&](const Corners& f, int axis, const Corners& g) {
    uint32_t on[3];
    int count;
    return axis >= 0 && OnOneSide(f, axis, g, p, on, &count) && PartedInPlane(f, axis, on, count, p);
  };
  if (partedInPlane(s, planeOf[0], t) || partedInPlane(t, planeOf[1], s)) return false;
  // The corners of one face not shared with the other strictly on one side of the other's
  // plane: they meet at most in a shared corner, which neither crossing test counts.
  auto oneSide = [&](const Corners& f, int axis, const Corners& g) {
    return StrictlyOnOneSide(f, g, [&](uint32_t w) { return static_cast<int>(sideOf(f, axis, w)); });
  };
  // The cheap side first: an axis plane's comparisons before an orientation predicate.
  const bool tFirst = planeOf[1] >= 0 && planeOf[0] < 0;
  if (tFirst ? oneSide(t, planeOf[1], s) || oneSide(s, planeOf[0], t) : oneSide(s, planeOf[0], t) || oneSide(t, planeOf[1], s))
    return false;
  const Point a[3] = {p[s[0]], p[s[1]], p[s[2]]}, b[3] = {p[t[0]], p[t[1]], p[t[2]]};
  return MeetBeyondCorners<K::Triangle_3, K::Segment_3>(s, t, a, b);
}

struct Crossing {};

}  // namespace

Verdict CheckResultAgainstOperands(const MeshData& result, const MeshData& a, const MeshData& b, bool corefined) {
  const MeshData& r = result;
  // With every position held by one vertex, sharing a position is sharing a corner, as
  // in a clean operand: the kept pairs are tested alike in both.
  PositionIndex at(r.verts.size());
  for (uint32_t v = 0; v < r.verts.size(); ++v)
    if (!at.Add(r.verts[v], v)) return Verdict::Unknown;
  FaceIndex faceOf(r.tris.size());
  for (uint32_t f = 0; f < r.tris.size(); ++f)
    if (!faceOf.Add(Sorted(r.tris[f]), f)) return Verdict::Unknown;  // a face twice: the full check
  bool wholeA = false, wholeB = false;
  const std::vector<int32_t> inA = KeptFaces(r, a, at, faceOf, &wholeA), inB = KeptFaces(r, b, at, faceOf, &wholeB);

  const std::vector<Point> p = Points(r.verts);
  std::vector<FaceBox> boxes;
  boxes.reserve(r.tris.size());
  for (uint32_t f = 0; f < r.tris.size(); ++f) {
    const Corners& t = r.tris[f];
    // A kept face is one of a clean operand's faces, which are not degenerate.
    if (inA[f] < 0 && inB[f] < 0 && CGAL::collinear(p[t[0]], p[t[1]], p[t[2]])) return Verdict::Crossing;
    boxes.emplace_back(p[t[0]].bbox() + p[t[1]].bbox() + p[t[2]].bbox(), f);
  }
  // Every pair of two faces kept from one operand, counted one to one, is a kept pair
  // below, so those pairs are not even looked up: only pairs with a new face, and pairs of
  // a face of each operand.
  std::vector<const FaceBox*> fromA, fromB, fresh;
  for (const FaceBox& box : boxes) {
    const uint32_t f = box.info();
    (wholeA && inA[f] >= 0 ? fromA : wholeB && inB[f] >= 0 ? fromB : fresh).push_back(&box);
  }
  std::vector<const FaceBox*> kept(fromA);
  kept.insert(kept.end(), fromB.begin(), fromB.end());
  auto boxOf = [](const FaceBox* b) -> const FaceBox& { return *b; };
  std::vector<const FaceBox*> near(fresh);
  DropBoxesApart(near, kept, boxOf);
  if (corefined) fromA.clear(), fromB.clear();
  DropBoxesApart(fromA, fromB, boxOf);

  auto keptPair = [&](const std::vector<int32_t>& in, const MeshData& op, uint32_t f, uint32_t g) {
    return in[f] >= 0 && in[g] >= 0 && in[f] != in[g] &&
           SharedCorners(op.tris[in[f]], op.tris[in[g]]) == SharedCorners(r.tris[f], r.tris[g]);
  };
  auto test = [&](const FaceBox* x, const FaceBox* y) {
    const uint32_t f = x->info(), g = y->info();
    if (keptPair(inA, a, f, g) || keptPair(inB, b, f, g)) return;
    if (FacesCross(r.tris[f], r.tris[g], p)) throw Crossing{};
  };
  try {
    // The cutoff of does_self_intersect.
    const std::ptrdiff_t cutoff = 2000;
    CGAL::box_self_intersection_d<CGAL::Sequential_tag>(fresh.begin(), fresh.end(), test, cutoff);
    CGAL::box_intersection_d<CGAL::Sequential_tag>(near.begin(), near.end(), kept.begin(), kept.end(), test, cutoff);
    CGAL::box_intersection_d<CGAL::Sequential_tag>(fromA.begin(), fromA.end(), fromB.begin(), fromB.end(), test, cutoff);
  } catch (const Crossing&) {
    return Verdict::Crossing;
  }
  return Verdict::Clean;
}

namespace {

// Faces in planes normal to an axis (caps, box faces). patch[f]: the faces of one plane and
// turn that go round each corner they have edge to edge, once round (a corner inside a cap)
// or less than once (a corner on its rim, where other faces leave the plane), and whose rim
// (the edges at the ends of those chains) nowhere runs over itself; UINT32_MAX for a face in
// none. A patch covers each point of its plane as often as its rim winds round it, which is
// once at most: no two of its faces cross, and a face with nothing in the plane but a corner
// or an edge of the patch meets its faces only there.
struct PlaneFaces {
  std::vector<uint32_t> first, faces;  // the faces at vertex v: faces[first[v]] to faces[first[v + 1] - 1]
  std::vector<uint32_t> patch;
};

// Not inlined, as FacesCross: a WebAssembly engine compiles the pair scan sooner without them.
__attribute__((noinline)) PlaneFaces InPlanes(const std::vector<Corners>& tris, const std::vector<int>& plane, const std::vector<Point>& p) {
  const size_t n = p.size();
  PlaneFaces out{std::vector<uint32_t>(n + 1, 0), std::vector<uint32_t>(3 * tris.size()), {}};
  std::vector<uint32_t>&first = out.first, &faces = out.faces;
  for (const Corners& c : tris)
    for (uint32_t v : c) ++first[v + 1];
  for (size_t v = 0; v < n; ++v) first[v + 1] += first[v];
  {
    std::vector<uint32_t> at(first.begin(), first.end() - 1);
    for (uint32_t f = 0; f < tris.size(); ++f)
      for (uint32_t v : tris[f]) faces[at[v]++] = f;
  }
  const K k;
  const auto orient = k.orientation_2_object();
  auto in2d = [&](uint32_t v, int axis) { return K::Point_2(p[v][axis == 0 ? 1 : 0], p[v][axis == 2 ? 1 : 2]); };
  std::vector<bool> ccw(tris.size(), false);
  for (uint32_t f = 0; f < tris.size(); ++f)
    if (plane[f] >= 0) ccw[f] = orient(in2d(tris[f][0], plane[f]), in2d(tris[f][1], plane[f]), in2d(tris[f][2], plane[f])) == CGAL::POSITIVE;
  VertexSets patches(tris.size());
  std::vector<char> loose(tris.size(), 0);
  struct Wedge {
    uint32_t from, to, face;
    bool operator<(const Wedge& o) const { return from < o.from; }
  };
  struct RimEdge {
    uint32_t patch, a, b;
    double lo, hi;  // along the first axis of the plane
  };
  std::vector<Wedge> turned[2];
  std::vector<RimEdge> rim;
  std::vector<char> led;
  for (uint32_t c = 0; c < n; ++c)
    for (int axis = 0; axis < 3; ++axis) {
      const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
      auto at = [&](uint32_t v) { return in2d(v, axis); };
      // Each face as the wedge from one edge at c to the other, counter-clockwise in (u, w).
      turned[0].clear(), turned[1].clear();
      for (uint32_t i = first[c]; i < first[c + 1]; ++i) {
        const uint32_t f = faces[i];
        if (plane[f] != axis) continue;
        const Corners& t = tris[f];
        const int j = t[0] == c ? 0 : t[1] == c ? 1 : 2;
        const uint32_t x = t[(j + 1) % 3], y = t[(j + 2) % 3];
        turned[ccw[f]].push_back(ccw[f] ? Wedge{x, y, f} : Wedge{y, x, f});
      }
      for (int side = 0; side < 2; ++side) {
        std::vector<Wedge>& wedges = turned[side];
        if (wedges.empty()) continue;
        // Edge to edge in one chain: each wedge starts where at most one other ends.
        std::sort(wedges.begin(), wedges.end());
        bool ok = true;
        for (size_t i = 0; i + 1 < wedges.size() && ok; ++i) ok = wedges[i].from != wedges[i + 1].from;
        auto next = [&](uint32_t to) {
          auto it = std::lower_bound(wedges.begin(), wedges.end(), Wedge{to, 0, 0});
          return it != wedges.end() && it->from == to ? static_cast<size_t>(it - wedges.begin()) : SIZE_MAX;
        };
        // The chain starts at a wedge no other leads to, or anywhere when it is closed.
        led.assign(wedges.size(), 0);
        for (const Wedge& e : wedges)
          if (size_t i = next(e.to); i != SIZE_MAX) led[i] = 1;
        const size_t start = static_cast<size_t>(std::find(led.begin(), led.end(), 0) - led.begin());
        const bool closed = start == wedges.size();
        size_t i = closed ? 0 : start, steps = 1;
        for (size_t j; ok && (j = next(wedges[i].to)) != SIZE_MAX && j != (closed ? 0 : SIZE_MAX) && steps <= wedges.size();
             ++steps)
          i = j;
        ok = ok && steps == wedges.size() && (!closed || next(wedges[i].to) == 0);
        if (ok && closed) {
          // Once round, not twice: the wedges, each half open, hold the direction +u as often
          // as they wind round c. Signs of coordinate differences only, so exact.
          auto upper = [&](uint32_t v) { return p[v][w] > p[c][w] || (p[v][w] == p[c][w] && p[v][u] > p[c][u]); };
          auto alongU = [&](uint32_t v) { return p[v][w] == p[c][w] && p[v][u] > p[c][u]; };
          int winding = 0;
          for (const Wedge& e : wedges) winding += alongU(e.from) || (!upper(e.from) && upper(e.to) && !alongU(e.to));
          ok = winding == 1;
        } else if (ok) {
          // Less than once round: no later wedge reaches back to the edge the chain starts at.
          const K::Point_2 o = at(c), d = at(wedges[start].from);
          for (size_t m = 0; m < wedges.size() && ok; ++m)
            ok = m == start || !(orient(o, at(wedges[m].from), d) != CGAL::NEGATIVE &&
                                 orient(o, d, at(wedges[m].to)) != CGAL::NEGATIVE);
          // The edge the chain ends at lies on the rim, which ends here once for each edge.
          const uint32_t y = wedges[i].to;
          rim.push_back({wedges[i].face, c, y, std::min(p[c][u], p[y][u]), std::max(p[c][u], p[y][u])});
        }
        for (const Wedge& e : wedges) ok ? void(patches.Join(e.face, wedges[0].face)) : void(loose[e.face] = 1);
      }
    }
  for (uint32_t f = 0; f < tris.size(); ++f)
    if (loose[f]) loose[patches.Find(f)] = 1;
  // The rim of each patch, edge by edge against the edges it overlaps along u: two meet only
  // in a corner they share, and there they do not run along each other.
  for (RimEdge& e : rim) e.patch = patches.Find(e.patch);
  std::sort(rim.begin(), rim.end(), [](const RimEdge& x, const RimEdge& y) { return x.patch < y.patch || (x.patch == y.patch && x.lo < y.lo); });
  for (size_t i = 0; i < rim.size(); ++i) {
    const RimEdge& e = rim[i];
    const int axis = plane[e.patch], u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
    auto at = [&](uint32_t v) { return in2d(v, axis); };
    for (size_t j = i + 1; j < rim.size() && rim[j].patch == e.patch && rim[j].lo <= e.hi && !loose[e.patch]; ++j) {
      const RimEdge& d = rim[j];
      if (std::max(p[e.a][w], p[e.b][w]) < std::min(p[d.a][w], p[d.b][w]) ||
          std::max(p[d.a][w], p[d.b][w]) < std::min(p[e.a][w], p[e.b][w]))
        continue;
      const bool atA = e.a == d.a || e.a == d.b, atB = e.b == d.a || e.b == d.b;
      bool meet = atA && atB;
      if (atA != atB) {
        // Along each other: on one line, the far ends the same way from the shared corner.
        const uint32_t s = atA ? e.a : e.b, x = atA ? e.b : e.a, y = d.a == s ? d.b : d.a;
        const int along = p[x][u] != p[s][u] ? u : w;
        meet = orient(at(s), at(x), at(y)) == CGAL::COLLINEAR && (p[x][along] > p[s][along]) == (p[y][along] > p[s][along]);
      } else if (!atA) {
        meet = CGAL::do_intersect(K::Segment_2(at(e.a), at(e.b)), K::Segment_2(at(d.a), at(d.b)));
      }
      if (meet) loose[e.patch] = 1;
    }
  }
  std::vector<uint32_t>& root = out.patch = patches.Roots();
  for (uint32_t f = 0; f < tris.size(); ++f)
    if (plane[f] < 0 || loose[root[f]]) root[f] = UINT32_MAX;
  return out;
}

// Every pair of boxes that meet (closed boxes), once, by a grid of cubic cells: a box is
// listed in each cell it covers, and a pair is taken in the one cell that holds the low
// corner of where the two meet. False, with no pair taken, where the boxes are too unequal
// in size for that (more than a few cells per box, or more cells than twice the boxes).
// Not inlined, as InPlanes.
template <class Pair>
[[gnu::noinline]] bool GridPairs(const std::vector<CGAL::Bbox_3>& boxes, Pair&& pair) {
  const size_t n = boxes.size();
  if (n < 2) return true;
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  std::vector<double> sizes(n);
  for (size_t f = 0; f < n; ++f) {
    const CGAL::Bbox_3& b = boxes[f];
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], b.min(a)), hi[a] = std::max(hi[a], b.max(a));
    sizes[f] = std::max({b.max(0) - b.min(0), b.max(1) - b.min(1), b.max(2) - b.min(2)});
  }
  // Cells about the size of a typical box, but no more of them than twice the boxes and no
  // more listings than eight per box; of those sizes, the one with the fewest listings and
  // pairs within cells (long faces, as on a cylinder's side, make the typical box coarse).
  std::nth_element(sizes.begin(), sizes.begin() + n / 2, sizes.end());
  const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  double h = std::max(sizes[n / 2] / 8, extent / 4096);
  if (!(h > 0) || !std::isfinite(h)) return false;
  size_t dims[3] = {1, 1, 1};
  auto cell = [&](int a, double x) { return std::min(dims[a] - 1, static_cast<size_t>((x - lo[a]) / h)); };
  double bestCost = INFINITY, bestH = 0;
  std::vector<uint32_t> inCell;
  for (int attempt = 0; attempt < 16; ++attempt, h *= 1.5) {
    double count = 1;
    for (int a = 0; a < 3; ++a) count *= std::floor((hi[a] - lo[a]) / h) + 1;
    if (count > 2.0 * static_cast<double>(n) + 64) continue;
    for (int a = 0; a < 3; ++a) dims[a] = static_cast<size_t>((hi[a] - lo[a]) / h) + 1;
    inCell.assign(dims[0] * dims[1] * dims[2], 0);
    double listed = 0, pairs = 0;
    for (const CGAL::Bbox_3& b : boxes) {
      const size_t i0 = cell(0, b.min(0)), i1 = cell(0, b.max(0)), j0 = cell(1, b.min(1)), j1 = cell(1, b.max(1));
      const size_t k0 = cell(2, b.min(2)), k1 = cell(2, b.max(2));
      listed += static_cast<double>((i1 - i0 + 1) * (j1 - j0 + 1) * (k1 - k0 + 1));
      if (listed > 8.0 * static_cast<double>(n) + 64) break;
      for (size_t i = i0; i <= i1; ++i)
        for (size_t j = j0; j <= j1; ++j)
          for (size_t k = k0; k <= k1; ++k) pairs += inCell[(i * dims[1] + j) * dims[2] + k]++;
    }
    if (listed > 8.0 * static_cast<double>(n) + 64) continue;
    if (listed + pairs < bestCost) bestCost = listed + pairs, bestH = h;
    else if (bestH > 0) break;
  }
  if (!(bestH > 0)) return false;
  h = bestH;
  for (int a = 0; a < 3; ++a) dims[a] = static_cast<size_t>((hi[a] - lo[a]) / h) + 1;
  // The low corner of where two boxes meet lies in the cell of the larger of their lowest
  // cells on each axis (cell() keeps order): in a cell, a pair is taken there when on each
  // axis one of the two starts in it. Each listing keeps the axes on which its box starts in
  // its cell (bit a), so pairs taken in other cells are passed over before their boxes are
  // compared.
  const size_t cells = dims[0] * dims[1] * dims[2];
  auto index = [&](size_t i, size_t j, size_t k) { return (i * dims[1] + j) * dims[2] + k; };
  auto eachCell = [&](uint32_t f, auto&& take) {
    const CGAL::Bbox_3& b = boxes[f];
    const size_t i0 = cell(0, b.min(0)), j0 = cell(1, b.min(1)), k0 = cell(2, b.min(2));
    for (size_t i = i0; i <= cell(0, b.max(0)); ++i)
      for (size_t j = j0; j <= cell(1, b.max(1)); ++j)
        for (size_t k = k0; k <= cell(2, b.max(2)); ++k)
          take(index(i, j, k), static_cast<uint8_t>((i == i0) | (j == j0) << 1 | (k == k0) << 2));
  };
  // Each cell's listings by the axes their boxes start on there (slot 8 * cell + axes): a
  // pair is taken in a cell where, on each axis, one of its boxes starts.
  const size_t slots = 8 * cells;
  std::vector<uint32_t> first(slots + 2, 0);
  for (uint32_t f = 0; f < n; ++f) eachCell(f, [&](size_t c, uint8_t axes) { ++first[8 * c + axes + 2]; });
  for (size_t c = 2; c < first.size(); ++c) first[c] += first[c - 1];
  std::vector<uint32_t> listed(first[slots + 1]);
  for (uint32_t f = 0; f < n; ++f) eachCell(f, [&](size_t c, uint8_t axes) { listed[first[8 * c + axes + 1]++] = f; });
  for (size_t c = 0; c < cells; ++c)
    for (uint32_t a = 0; a < 8; ++a)
      for (uint32_t x = first[8 * c + a]; x < first[8 * c + a + 1]; ++x)
        for (uint32_t b = a; b < 8; ++b)
          for (uint32_t y = b == a ? x + 1 : first[8 * c + b]; (a | b) == 7 && y < first[8 * c + b + 1]; ++y)
            if (CGAL::do_overlap(boxes[listed[x]], boxes[listed[y]])) pair(listed[x], listed[y]);
  return true;
}

}  // namespace

bool CrossesAtFaces(const MeshData& mesh, const std::vector<uint32_t>& faces) {
  // Only the faces at a position of the faces asked about, numbered here: a face on the same
  // three positions as one of them is among them too.
  PositionIndex asked(3 * faces.size());
  for (uint32_t f : faces)
    for (uint32_t v : mesh.tris[f]) asked.Add(mesh.verts[v], 0);
  std::vector<uint32_t> local, localOf(mesh.tris.size(), UINT32_MAX);
  for (uint32_t g = 0; g < mesh.tris.size(); ++g)
    for (uint32_t v : mesh.tris[g])
      if (localOf[g] == UINT32_MAX && asked.Find(mesh.verts[v]) != UINT32_MAX) {
        localOf[g] = static_cast<uint32_t>(local.size());
        local.push_back(g);
        break;
      }
  // Positions joined as CrossingsByFloatPosition joins them.
  const JoinedPositions joined =
      JoinByPosition(3 * local.size(), [&](size_t c) { return mesh.verts[mesh.tris[local[c / 3]][c % 3]]; });
  const std::vector<Point> p = Points(joined.at);
  std::vector<Corners> tris(local.size());
  for (size_t f = 0; f < tris.size(); ++f) tris[f] = {joined.id[3 * f], joined.id[3 * f + 1], joined.id[3 * f + 2]};
  // A face with a twin on the same three positions may go with it when positions are joined.
  FaceIndex once(tris.size());
  std::vector<char> twin(tris.size(), 0);
  for (uint32_t f = 0; f < tris.size(); ++f)
    if (!once.Add(Sorted(tris[f]), f)) twin[f] = twin[once.Find(Sorted(tris[f]))] = 1;
  std::vector<std::vector<uint32_t>> near(p.size());
  for (uint32_t g = 0; g < tris.size(); ++g)
    for (uint32_t v : tris[g]) near[v].push_back(g);
  // Faces with two corners at one position are dropped when positions are joined.
  auto gone = [&](uint32_t f) {
    const Corners& c = tris[f];
    return twin[f] || c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
  };
  auto flat = [&](uint32_t f) { return CGAL::collinear(p[tris[f][0]], p[tris[f][1]], p[tris[f][2]]); };
  for (uint32_t face : faces) {
    const uint32_t f = localOf[face];
    if (gone(f)) continue;
    if (flat(f)) return true;
    for (uint32_t v : tris[f])
      for (uint32_t g : near[v]) {
        if (g == f || gone(g)) continue;
        if (flat(g) || FacesCross(tris[f], tris[g], p)) return true;
      }
  }
  return false;
}

namespace {

struct FirstFound {};

// Faces without area, and pairs of faces that cross as does_self_intersect tests them,
// corners told apart by index; with `first`, up to the first of either. `what` names the
// step for the time limit, or is null where the step runs to its end. `marked`, if given,
// receives a 1 for each of `faces` that has no area or crosses another.
FloatCrossings Crossings(const std::vector<vec3>& at, const std::vector<Corners>& faces, bool first, const char* what,
                         std::vector<char>* marked = nullptr) {
  FloatCrossings out;
  const std::vector<Point> p = Points(at);
  std::vector<Corners> tris;
  std::vector<uint32_t> given;  // the index in `faces` of each of `tris`
  std::vector<CGAL::Bbox_3> boxes;
  tris.reserve(faces.size());
  boxes.reserve(faces.size());
  if (marked) marked->assign(faces.size(), 0), given.reserve(faces.size());
  for (uint32_t i = 0; i < faces.size(); ++i) {
    const Corners& c = faces[i];
    if (CGAL::collinear(p[c[0]], p[c[1]], p[c[2]])) {
      ++out.flatFaces;
      if (marked) (*marked)[i] = 1;
      if (first) return out;
      continue;
    }
    boxes.push_back(p[c[0]].bbox() + p[c[1]].bbox() + p[c[2]].bbox());
    tris.push_back(c);
    if (marked) given.push_back(i);
  }
  std::vector<int> plane(tris.size());
  for (size_t f = 0; f < tris.size(); ++f) plane[f] = AxisPlane(tris[f], p);
  const PlaneFaces inPlanes = InPlanes(tris, plane, p);
  const std::vector<uint32_t>& patch = inPlanes.patch;
  std::vector<QuickPlane> quick(tris.size());
  for (size_t f = 0; f < tris.size(); ++f) quick[f] = QuickPlaneOf(at, tris[f]);
  // The corners of t that s does not share lie strictly on one side of the plane of s (face
  // f), by the quick test: then the two meet at most in what they share, which no crossing
  // test counts.
  auto apart = [&](uint32_t f, const Corners& s, const Corners& t) {
    return StrictlyOnOneSide(s, t, [&](uint32_t w) { return QuickSide(quick[f], at[w]); });
  };
  // Face g has nothing in the plane of patch `of` but a corner or an edge of the patch, its
  // other corners on one side: it meets the patch's faces only in corners they share.
  auto standsOn = [&](uint32_t of, uint32_t g) {
    uint32_t on[3];
    int count;
    if (!OnOneSide(tris[of], plane[of], tris[g], p, on, &count) || count == 3) return false;
    for (uint32_t m = inPlanes.first[on[0]]; count > 0 && m < inPlanes.first[on[0] + 1]; ++m)
      if (patch[inPlanes.faces[m]] == of && (count == 1 || In(on[1], tris[inPlanes.faces[m]]))) return true;
    return count == 0;
  };
  // Faces on one edge, each running along it the other way, whose normals clearly point the
  // same way: in one plane they lie on either side of it, so they are not folded.
  auto unfolded = [&](uint32_t f, uint32_t g) {
    const Corners &s = tris[f], &t = tris[g];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (s[i] == t[(j + 1) % 3] && s[(i + 1) % 3] == t[j]) {
          const QuickPlane &x = quick[f], &y = quick[g];
          const double bound = 1e-13 * ((std::fabs(x.normal.x) + x.terms.x) * (std::fabs(y.normal.x) + y.terms.x) +
                                        (std::fabs(x.normal.y) + x.terms.y) * (std::fabs(y.normal.y) + y.terms.y) +
                                        (std::fabs(x.normal.z) + x.terms.z) * (std::fabs(y.normal.z) + y.terms.z));
          return Dot(x.normal, y.normal) > bound;
        }
    return false;
  };
  // Faces without a shared corner whose boxes meet only in a plane normal to an axis (one
  // ends where the other begins) meet only there, where each has a corner or an edge at most:
  // whether those miss each other, by exact 2D predicates in the plane.
  auto touchApart = [&](uint32_t f, uint32_t g) {
    for (int a = 0; a < 3; ++a) {
      const double level = boxes[f].max(a) == boxes[g].min(a) ? boxes[f].max(a) : boxes[f].min(a) == boxes[g].max(a) ? boxes[f].min(a) : NAN;
      if (!(level == level)) continue;
      const int u = a == 0 ? 1 : 0, w = a == 2 ? 1 : 2;
      K::Point_2 on[2][3];
      int count[2] = {0, 0};
      for (int k = 0; k < 2; ++k)
        for (uint32_t v : tris[k ? g : f])
          if (p[v][a] == level) on[k][count[k]++] = K::Point_2(p[v][u], p[v][w]);
      const int m = count[0] >= count[1] ? 0 : 1;  // the one with more corners there
      if (count[m] == 3) return false;
      if (count[1 - m] == 1)
        return count[m] == 1 ? on[0][0] != on[1][0] : !K::Segment_2(on[m][0], on[m][1]).has_on(on[1 - m][0]);
      return !CGAL::do_intersect(K::Segment_2(on[0][0], on[0][1]), K::Segment_2(on[1][0], on[1][1]));
    }
    return false;
  };
  auto test = [&](uint32_t f, uint32_t g) {
    if (what) CountPositionRead(what);
    const Corners &s = tris[f], &t = tris[g];
    const int shared = SharedCorners(s, t);
    // The same three corners: a pair folded onto each other, or a face written twice.
    if (shared == 3 || (!apart(f, s, t) && !apart(g, t, s) &&
                        !(shared == 2 && unfolded(f, g)) && !(shared == 0 && touchApart(f, g)) &&
                        FacesCross(s, t, p, plane[f], plane[g]))) {
      ++out.crossingPairs;
      if (marked) (*marked)[given[f]] = (*marked)[given[g]] = 1;
      if (first) throw FirstFound{};
    }
  };
  // Each patch is one box of the scan, each face in none a box of its own. A face against a
  // patch it does not stand on is tested against those of the patch's faces its box meets; two
  // patches likewise, face by face, but where they lie in parallel planes.
  std::vector<uint32_t> boxOf(tris.size(), UINT32_MAX), item;  // the face, or the patch, of each box
  std::vector<CGAL::Bbox_3> itemBoxes;
  std::vector<std::vector<uint32_t>> members;  // a patch's faces, by its box
  for (uint32_t f = 0; f < tris.size(); ++f) {
    const uint32_t of = patch[f];
    if (of == UINT32_MAX || boxOf[of] == UINT32_MAX) {
      if (of != UINT32_MAX) boxOf[of] = static_cast<uint32_t>(item.size());
      item.push_back(of == UINT32_MAX ? f : of), itemBoxes.push_back(boxes[f]), members.emplace_back();
    }
    if (of != UINT32_MAX) itemBoxes[boxOf[of]] += boxes[f], members[boxOf[of]].push_back(f);
  }
  auto facePatch = [&](uint32_t g, uint32_t i) {
    if (standsOn(item[i], g)) return;
    for (uint32_t f : members[i])
      if (CGAL::do_overlap(boxes[f], boxes[g])) test(f, g);
  };
  auto pairOf = [&](uint32_t i, uint32_t j) {
    const bool pi = !members[i].empty(), pj = !members[j].empty();
    const uint32_t a = item[i], b = item[j];
    if (!pi || !pj) return pi ? facePatch(b, i) : pj ? facePatch(a, j) : test(a, b);
    if (plane[a] == plane[b] && p[tris[a][0]][plane[a]] != p[tris[b][0]][plane[b]]) return;
    for (uint32_t g : members[j])
      if (CGAL::do_overlap(itemBoxes[i], boxes[g])) facePatch(g, i);
  };
  // Every pair of boxes that meet (closed boxes), once: by a grid where the boxes are alike
  // enough in size, else by CGAL's box intersection.
  try {
    if (GridPairs(itemBoxes, pairOf)) return out;
    using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, uint32_t, CGAL::Box_intersection_d::ID_EXPLICIT>;
    std::vector<Box> boxed;
    boxed.reserve(itemBoxes.size());
    for (uint32_t i = 0; i < itemBoxes.size(); ++i) boxed.emplace_back(itemBoxes[i], i);
    CGAL::box_self_intersection_d<CGAL::Sequential_tag>(
        boxed.begin(), boxed.end(), [&](const Box& x, const Box& y) { pairOf(x.info(), y.info()); }, std::ptrdiff_t(2000));
  } catch (const FirstFound&) {
  }
  return out;
}

}  // namespace

bool CrossesByIndex(const std::vector<vec3>& at, const std::vector<std::array<uint32_t, 3>>& faces, const char* what) {
  return !Crossings(at, faces, true, what).None();
}

std::vector<char> CrossingFaces(const std::vector<vec3>& at, const std::vector<std::array<uint32_t, 3>>& faces, const char* what) {
  std::vector<char> marked;
  Crossings(at, faces, false, what, &marked);
  return marked;
}

FloatCrossings CrossingsByFloatPosition(const MeshGL& mesh) {
  const size_t np = mesh.numProp < 3 ? 3 : mesh.numProp;
  const size_t n = mesh.vertProperties.size() / np;
  // One vertex per float position, as a reader joins corners.
  const JoinedPositions joined = JoinByPosition(n, [&](size_t v) {
    const float* q = &mesh.vertProperties[v * np];
    return vec3(q[0], q[1], q[2]);
  });
  const std::vector<uint32_t>& id = joined.id;
  std::vector<Corners> faces;
  faces.reserve(mesh.triVerts.size() / 3);
  for (size_t t = 0; t + 2 < mesh.triVerts.size(); t += 3) {
    if (mesh.triVerts[t] >= n || mesh.triVerts[t + 1] >= n || mesh.triVerts[t + 2] >= n) continue;
    const Corners c{id[mesh.triVerts[t]], id[mesh.triVerts[t + 1]], id[mesh.triVerts[t + 2]]};
    // Two corners at one position: collapsed, which the closedness counts.
    if (c[0] != c[1] && c[1] != c[2] && c[2] != c[0]) faces.push_back(c);
  }
  return Crossings(joined.at, faces, false, nullptr);
}

}  // namespace kernel
