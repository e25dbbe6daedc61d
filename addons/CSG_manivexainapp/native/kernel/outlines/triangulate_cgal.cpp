// Cap triangulation with a constrained Delaunay triangulation. Faces are kept by their
// winding number, which a flood fill carries across the constrained edges. The caps of
// kernel/loop_caps.h are made here too.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "kernel/loop_caps.h"
#include "kernel/manifold.h"
#include "outlines/triangulate.h"

namespace kernel {

namespace {

constexpr uint32_t kNoIndex = std::numeric_limits<uint32_t>::max();

struct VertexInfo {
  uint32_t index = kNoIndex;
};
struct FaceInfo {
  int winding = 0;
  bool seen = false;
};

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, K>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Constraints may meet at input points but never cross: crossing would need new points.
using CDT = CGAL::Constrained_Delaunay_triangulation_2<
    K, Tds, CGAL::No_constraint_intersection_requiring_constructions_tag>;

using EdgeKey = std::pair<uint32_t, uint32_t>;

// Winding number of p against all contours, for the rare constrained edge that the
// triangulation split at an input point lying on it.
int WindingAt(const vec2& p, const std::vector<vec2>& pts,
              const std::vector<std::vector<uint32_t>>& contours) {
  int w = 0;
  for (const auto& c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const vec2& a = pts[c[i]];
      const vec2& b = pts[c[(i + 1) % c.size()]];
      const double side = Orient(a, b, p);
      if (a.y <= p.y) {
        if (b.y > p.y && side > 0) ++w;
      } else if (b.y <= p.y && side < 0) {
        --w;
      }
    }
  return w;
}

// True when the triangles' boundary is exactly the loop edges, each once and in the
// loop's direction: anything else would leave the cap open against its walls.
bool BoundedByLoops(const std::vector<std::array<uint32_t, 3>>& tris,
                    const std::vector<std::vector<uint32_t>>& loops) {
  std::map<EdgeKey, int> count;
  for (const auto& t : tris)
    for (int k = 0; k < 3; ++k) ++count[{t[k], t[(k + 1) % 3]}];
  size_t boundary = 0;
  for (const auto& [e, c] : count) {
    if (c != 1) return false;
    if (!count.count({e.second, e.first})) ++boundary;
  }
  size_t edges = 0;
  for (const auto& loop : loops)
    for (size_t i = 0; i < loop.size(); ++i) {
      const EdgeKey e{loop[i], loop[(i + 1) % loop.size()]};
      if (!count.count(e) || count.count({e.second, e.first})) return false;
      ++edges;
    }
  return boundary == edges;
}

// The steps of TriangulateContours stay out of line: a WebAssembly engine runs the first
// builds in its baseline code until its optimising compiler is through, which one large
// function holds up.

// The points, each vertex numbered by the first point at its place.
[[gnu::noinline]] std::vector<CDT::Vertex_handle> InsertPoints(CDT& cdt, const std::vector<vec2>& points) {
  std::vector<CDT::Vertex_handle> handle(points.size());
  for (uint32_t i = 0; i < points.size(); ++i) {
    handle[i] = cdt.insert(K::Point_2(points[i].x, points[i].y));
    if (handle[i]->info().index == kNoIndex) handle[i]->info().index = i;
  }
  return handle;
}

// The contour edges as constraints; returns the net count of contour edges a -> b minus
// b -> a, the winding change across that edge.
[[gnu::noinline]] std::map<EdgeKey, int> InsertContours(CDT& cdt, const std::vector<CDT::Vertex_handle>& handle,
                                                        const std::vector<std::vector<uint32_t>>& contours) {
  std::map<EdgeKey, int> net;
  try {
    for (const auto& c : contours)
      for (size_t i = 0; i < c.size(); ++i) {
        uint32_t a = handle.at(c[i])->info().index;
        uint32_t b = handle.at(c[(i + 1) % c.size()])->info().index;
        if (a == b) continue;
        ++net[{a, b}];
        --net[{b, a}];
        cdt.insert_constraint(handle[a], handle[b]);
      }
  } catch (const CDT::Intersection_of_constraints_exception&) {
    throw KernelError("outline contours cross each other; cannot triangulate the cap");
  }
  return net;
}

// Each face's winding number, by a flood fill from the outside, which has winding 0.
[[gnu::noinline]] void FloodWindings(CDT& cdt, const std::map<EdgeKey, int>& net, const std::vector<vec2>& points,
                                     const std::vector<std::vector<uint32_t>>& contours) {
  std::vector<CDT::Face_handle> stack;
  CDT::Face_handle inf = cdt.infinite_face();
  inf->info().seen = true;
  stack.push_back(inf);
  for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
    if (cdt.is_infinite(f) && !f->info().seen) {
      f->info().seen = true;
      stack.push_back(f);
    }
  while (!stack.empty()) {
    CDT::Face_handle f = stack.back();
    stack.pop_back();
    for (int i = 0; i < 3; ++i) {
      CDT::Face_handle g = f->neighbor(i);
      if (g->info().seen) continue;
      g->info().seen = true;
      int w = f->info().winding;
      if (cdt.is_constrained(CDT::Edge(f, i))) {
        // f lies to the left of its edge ccw(i) -> cw(i).
        uint32_t a = f->vertex(CDT::ccw(i))->info().index;
        uint32_t b = f->vertex(CDT::cw(i))->info().index;
        auto it = net.find({a, b});
        if (it != net.end()) {
          w -= it->second;
        } else if (!cdt.is_infinite(g)) {
          const auto& p0 = g->vertex(0)->point();
          const auto& p1 = g->vertex(1)->point();
          const auto& p2 = g->vertex(2)->point();
          vec2 c((p0.x() + p1.x() + p2.x()) / 3, (p0.y() + p1.y() + p2.y()) / 3);
          w = WindingAt(c, points, contours);
        }
      }
      g->info().winding = w;
      stack.push_back(g);
    }
  }
}

}  // namespace

std::vector<std::array<uint32_t, 3>> TriangulateContours(
    const std::vector<vec2>& points, const std::vector<std::vector<uint32_t>>& contours) {
  std::vector<std::array<uint32_t, 3>> out;
  if (points.size() < 3 || contours.empty()) return out;

  CDT cdt;
  const std::vector<CDT::Vertex_handle> handle = InsertPoints(cdt, points);
  FloodWindings(cdt, InsertContours(cdt, handle, contours), points, contours);
  for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
    if (f->info().winding <= 0) continue;
    std::array<uint32_t, 3> t{f->vertex(0)->info().index, f->vertex(1)->info().index,
                              f->vertex(2)->info().index};
    if (t[0] == kNoIndex || t[1] == kNoIndex || t[2] == kNoIndex) continue;
    out.push_back(t);
  }
  return out;
}

bool TriangulateVertexLoops(const std::vector<std::vector<uint32_t>>& loops, const std::function<vec2(uint32_t)>& at,
                            std::vector<std::array<uint32_t, 3>>* out) {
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
  for (size_t i = 0; i < global.size(); ++i) where[i] = at(global[i]);
  try {
    *out = TriangulateContours(where, contours);
  } catch (const KernelError&) {
    return false;
  }
  for (auto& t : *out)
    for (uint32_t& v : t) v = global[v];
  return true;
}

std::vector<std::array<uint32_t, 3>> TriangulateLoops(const Polygons& loops) {
  std::vector<vec2> points;
  std::vector<std::vector<uint32_t>> numbered;
  for (const SimplePolygon& loop : loops) {
    if (loop.size() < 3) return {};
    std::vector<uint32_t>& c = numbered.emplace_back();
    for (const vec2& p : loop) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
      c.push_back(static_cast<uint32_t>(points.size()));
      points.push_back(p);
    }
  }
  std::vector<std::array<uint32_t, 3>> tris;
  if (numbered.empty() || !TriangulateVertexLoops(numbered, [&](uint32_t v) { return points[v]; }, &tris) ||
      !BoundedByLoops(tris, numbered))
    return {};
  return tris;
}

}  // namespace kernel
