/*
 * Turns closed loops into cap triangles whose corner numbers count the points through all loops in
 * input order, and hands them out only if their outer edges match the loops; every refusal is an
 * empty list.
 */
#include "kernel/loop_caps.h"

#include <map>
#include <utility>

#include "kernel/manifold.h"
#include "outlines/triangulate.h"

namespace kernel {

namespace {

using Edge = std::pair<uint32_t, uint32_t>;

// True when the triangles' boundary is exactly the loop edges, each once and in the
// loop's direction: anything else would leave the cap open against its walls.
bool BoundedByLoops(const std::vector<std::array<uint32_t, 3>>& tris,
                    const std::vector<std::vector<uint32_t>>& loops) {
  std::map<Edge, int> count;
  for (const auto& t : tris)
    for (int k = 0; k < 3; ++k) ++count[{t[k], t[(k + 1) % 3]}];
  size_t boundary = 0;
  for (const auto& [e, c] : count) {
    // Neighbours that face the same way run along their shared edge in opposite directions, so a
    // repeated directed edge means a flipped or overlapping triangle.
    if (c != 1) return false;
    // Triangles (0,1,2) and (0,2,3) hold both 2-0 and 0-2, which cancel as interior, leaving four
    // boundary edges.
    if (!count.count({e.second, e.first})) ++boundary;
  }
  size_t edges = 0;
  for (const auto& loop : loops)
    for (size_t i = 0; i < loop.size(); ++i) {
      const Edge e{loop[i], loop[(i + 1) % loop.size()]};
      if (!count.count(e) || count.count({e.second, e.first})) return false;
      ++edges;
    }
  // Every loop edge was found on the boundary above, so a surplus here is a gap inside the cap.
  return boundary == edges;
}

}  // namespace

std::vector<std::array<uint32_t, 3>> TriangulateLoops(const Polygons& loops) {
  std::vector<vec2> points;
  std::vector<std::vector<uint32_t>> contours;
  for (const SimplePolygon& loop : loops) {
    if (loop.size() < 3) return {};
    std::vector<uint32_t> c;
    for (const vec2& p : loop) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
      c.push_back(static_cast<uint32_t>(points.size()));
      points.push_back(p);
    }
    contours.push_back(std::move(c));
  }
  if (contours.empty()) return {};
  std::vector<std::array<uint32_t, 3>> tris;
  try {
    tris = TriangulateContours(points, contours);
  } catch (const KernelError&) {
    return {};
  }
  if (!BoundedByLoops(tris, contours)) return {};
  return tris;
}

}  // namespace kernel
