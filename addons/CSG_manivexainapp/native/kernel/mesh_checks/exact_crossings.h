// Whether an exact mesh crosses itself, as CGAL's does_self_intersect finds it, where some
// of its corners were moved onto planes (exact points that no double holds). Kernel-internal.
#pragma once

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Interval_nt.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/box_intersection_d.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "mesh_checks/mesh_topology.h"
#include "mesh_checks/result_check.h"
#include "solids/deadline_points.h"
#include "solids/mesh_data.h"

namespace kernel {

// Points as intervals that hold them, for tests that settle a pair of faces without the
// exact points: each answer is certain, or the exact test decides.
using Bound = CGAL::Interval_nt<false>;
struct BoundPoint {
  Bound c[3];
};

inline Bound Orient2(const BoundPoint& a, const BoundPoint& b, const BoundPoint& p, int u, int w) {
  return (b.c[u] - a.c[u]) * (p.c[w] - a.c[w]) - (b.c[w] - a.c[w]) * (p.c[u] - a.c[u]);
}

inline Bound Orient3(const BoundPoint& a, const BoundPoint& b, const BoundPoint& c, const BoundPoint& d) {
  Bound e[3][3];
  for (int k = 0; k < 3; ++k) e[0][k] = b.c[k] - a.c[k], e[1][k] = c.c[k] - a.c[k], e[2][k] = d.c[k] - a.c[k];
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

// +1 or -1 where the sign is certain, else 0.
inline int CertainSign(const Bound& x) { return x.inf() > 0 ? 1 : x.sup() < 0 ? -1 : 0; }

// All of `pts` certainly strictly on one side of the plane through `t`.
inline bool OffPlane(const BoundPoint (&t)[3], const BoundPoint* pts, int n) {
  int side = 0;
  for (int k = 0; k < n; ++k) {
    const int s = CertainSign(Orient3(t[0], t[1], t[2], pts[k]));
    if (s == 0 || (side != 0 && s != side)) return false;
    side = s;
  }
  return true;
}

// Seen along axis `a`, a line through an edge of the triangle `t` (or along the segment
// `t` of two points, n == 2) certainly parts it from every point of `pts`: then the two
// share no point, in the plane or in space.
inline bool PartedAlong(const BoundPoint* t, int n, const BoundPoint* pts, int m, int a) {
  const int u = a == 0 ? 1 : 0, w = a == 2 ? 1 : 2;
  auto allOn = [&](const BoundPoint& p, const BoundPoint& q, int want) {
    for (int k = 0; k < m; ++k)
      if (CertainSign(Orient2(p, q, pts[k], u, w)) != want) return false;
    return true;
  };
  if (n == 2) {
    // The triangle's corners all on one side of the segment's line.
    const int s = CertainSign(Orient2(t[0], t[1], pts[0], u, w));
    return s != 0 && allOn(t[0], t[1], s);
  }
  const int turn = CertainSign(Orient2(t[0], t[1], t[2], u, w));
  if (turn == 0) return false;
  for (int k = 0; k < 3; ++k)
    if (allOn(t[k], t[(k + 1) % 3], -turn)) return true;
  return false;
}

// The triangle `t` and the `n` points `pts` (a segment or a triangle) certainly share no
// point: apart across a plane of one, or across a line in a view along an axis.
inline bool CertainlyApart(const BoundPoint (&t)[3], const BoundPoint* pts, int n) {
  if (OffPlane(t, pts, n)) return true;
  if (n == 3) {
    const BoundPoint o[3] = {pts[0], pts[1], pts[2]};
    if (OffPlane(o, t, 3)) return true;
  }
  for (int a = 0; a < 3; ++a)
    if (PartedAlong(t, 3, pts, n, a) || PartedAlong(pts, n, t, 3, a)) return true;
  return false;
}

// Whether CGAL's test of two faces of one mesh (do_faces_intersect: a shared edge, a shared
// corner or none, told apart as it tells them) certainly finds nothing, by intervals.
template <class Mesh>
bool CertainlyNoCrossing(const Mesh& m, typename Mesh::Face_index f, typename Mesh::Face_index g,
                         const std::vector<BoundPoint>& at) {
  using Halfedge = typename Mesh::Halfedge_index;
  using Vertex = typename Mesh::Vertex_index;
  CGAL::Protect_FPU_rounding<true> upward;
  Halfedge h = m.halfedge(f);
  const Halfedge k = m.halfedge(g);
  const Vertex hv[3] = {m.target(h), m.target(m.next(h)), m.source(h)};
  const Vertex gv[3] = {m.target(k), m.target(m.next(k)), m.source(k)};
  for (int i = 0; i < 3; ++i, h = m.next(h)) {
    const Halfedge o = m.opposite(h);
    if (m.face(o) != g) continue;
    // Crossing only where the four points lie in one plane and the two faces on one side of
    // the edge: four points off one plane, or the two on either side seen along an axis, part them.
    const BoundPoint &p = at[hv[(i + 2) % 3]], &q = at[hv[i]], &r = at[hv[(i + 1) % 3]], &s = at[m.target(m.next(o))];
    if (CertainSign(Orient3(q, r, p, s)) != 0) return true;
    for (int a = 0; a < 3; ++a) {
      const int u = a == 0 ? 1 : 0, w = a == 2 ? 1 : 2;
      const int sr = CertainSign(Orient2(p, q, r, u, w)), ss = CertainSign(Orient2(p, q, s, u, w));
      if (sr != 0 && ss == -sr) return true;
    }
    return false;
  }
  const BoundPoint th[3] = {at[hv[0]], at[hv[1]], at[hv[2]]}, tg[3] = {at[gv[0]], at[gv[1]], at[gv[2]]};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (hv[i] != gv[j]) continue;
      // One corner shared: crossing where the edge of either across it meets the other face.
      const BoundPoint sg[2] = {at[gv[(j + 1) % 3]], at[gv[(j + 2) % 3]]}, sh[2] = {at[hv[(i + 1) % 3]], at[hv[(i + 2) % 3]]};
      return CertainlyApart(th, sg, 2) && CertainlyApart(tg, sh, 2);
    }
  return CertainlyApart(th, tg, 3);
}

// CGAL's test of a whole mesh, stopped at the request's time limit. On doubles (also an
// exact mesh not yet moved onto planes), the kernel's own scan of the same pairs by the
// same predicates, which filters most of them. A mesh moved onto planes keeps most of its
// corners doubles: the pairs of faces whose corners all are go through that scan too, and
// pairs with a moved corner through CGAL's test of two faces, on the exact points only
// where intervals round them leave the answer open (their rationals cost far more). Every
// pair whose boxes meet is tested either way, so the verdict is the same.
template <class Mesh>
bool CrossesItself(const Mesh& m, const char* what) {
  using Vertex = typename Mesh::Vertex_index;
  using Face = typename Mesh::Face_index;
  using Point = typename Mesh::Point;
  using GT = typename CGAL::Kernel_traits<Point>::Kernel;
  std::vector<vec3> at(m.number_of_vertices() + m.number_of_removed_vertices());
  std::vector<BoundPoint> bounds;
  std::vector<char> moved(at.size(), 0);
  bool anyMoved = false;
  for (Vertex v : m.vertices()) {
    // The box of an exact point's approximation is a point where it is a double.
    const CGAL::Bbox_3 b = m.point(v).bbox();
    moved[v] = !(b.xmin() == b.xmax() && b.ymin() == b.ymax() && b.zmin() == b.zmax());
    anyMoved = anyMoved || moved[v];
    at[v] = {b.xmin(), b.ymin(), b.zmin()};
  }
  std::vector<Tri> faces;
  faces.reserve(m.number_of_faces());
  auto corners = [&](Face f) {
    const auto h = m.halfedge(f);
    return Tri{static_cast<uint32_t>(m.target(h)), static_cast<uint32_t>(m.target(m.next(h))),
               static_cast<uint32_t>(m.target(m.prev(h)))};
  };
  if (!anyMoved) {
    for (Face f : m.faces()) faces.push_back(corners(f));
    return CrossesByIndex(at, faces, what);
  }
  // Every moved corner is found exactly, as CGAL's test would find it on the planes it was
  // moved onto: the later steps then see the same approximations of it.
  if constexpr (std::is_same<Point, CGAL::Epeck::Point_3>::value)
    for (Vertex v : m.vertices())
      if (moved[v]) m.point(v).exact();
  bounds.resize(at.size());
  for (Vertex v : m.vertices()) {
    const CGAL::Bbox_3 b = m.point(v).bbox();
    for (int k = 0; k < 3; ++k) bounds[v].c[k] = Bound(b.min(k), b.max(k));
  }
  using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, Face, CGAL::Box_intersection_d::ID_EXPLICIT>;
  std::vector<Box> movedBoxes, keptBoxes;
  const auto points = DeadlinePointsOf(m, what);
  for (Face f : m.faces()) {
    const Tri t = corners(f);
    CGAL::Bbox_3 box;
    for (uint32_t v : t) box += m.point(Vertex(v)).bbox();
    if (!(moved[t[0]] || moved[t[1]] || moved[t[2]])) {
      faces.push_back(t);
      keptBoxes.emplace_back(box, f);
      continue;
    }
    if (CGAL::collinear(get(points, Vertex(t[0])), get(points, Vertex(t[1])), get(points, Vertex(t[2]))))
      return true;  // no area, as CGAL counts it
    movedBoxes.emplace_back(box, f);
  }
  if (CrossesByIndex(at, faces, what)) return true;
  const GT gt;
  const auto segment = gt.construct_segment_3_object();
  const auto triangle = gt.construct_triangle_3_object();
  const auto meet = gt.do_intersect_3_object();
  struct Found {};
  auto test = [&](const Box& x, const Box& y) {
    if (CertainlyNoCrossing(m, x.info(), y.info(), bounds)) return;
    if (CGAL::Polygon_mesh_processing::internal::do_faces_intersect<GT>(m.halfedge(x.info()), m.halfedge(y.info()), m, points, segment, triangle, meet))
      throw Found{};
  };
  try {
    // Closed boxes, as CGAL's test takes them: the moved faces among themselves, then
    // against the faces kept.
    CGAL::box_self_intersection_d<CGAL::Sequential_tag>(movedBoxes.begin(), movedBoxes.end(), test, std::ptrdiff_t(2000));
    CGAL::box_intersection_d<CGAL::Sequential_tag>(movedBoxes.begin(), movedBoxes.end(), keptBoxes.begin(), keptBoxes.end(),
                                                   test, std::ptrdiff_t(2000));
  } catch (const Found&) {
    return true;
  }
  return false;
}

}  // namespace kernel
