// Caps over loops that a caller meshes itself: which loop sets get a cap, and that the
// cap's boundary is exactly the loops, in their own direction.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "kernel/loop_caps.h"

namespace {

using kernel::Polygons;
using kernel::SimplePolygon;
using kernel::TriangulateLoops;

SimplePolygon Square(double x0, double y0, double s, bool ccw = true) {
  SimplePolygon p{{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}};
  // Keeps the first corner and reverses the turn, which makes the loop a hole.
  if (!ccw) p = {p[0], p[3], p[2], p[1]};
  return p;
}

// Triangle indices count through the points of all loops laid end to end, so pts must keep the
// loop order. The sum is signed: a triangle that is turned over lowers it instead of passing
// unnoticed.
double Area(const Polygons& loops, const std::vector<std::array<uint32_t, 3>>& tris) {
  std::vector<kernel::vec2> pts;
  for (const auto& l : loops) pts.insert(pts.end(), l.begin(), l.end());
  double a = 0;
  for (const auto& t : tris) {
    const auto p = pts[t[0]], q = pts[t[1]], r = pts[t[2]];
    a += ((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
  }
  return a;
}

TEST(TriangulateLoops, CapsNestedLoopsAndRefusesTheRest) {
  // A U: no corner sees the whole outline.
  const SimplePolygon u{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  struct Case {
    const char* name;
    Polygons loops;
    // A cap of n points and h holes in one outline has n + 2h - 2 triangles: 8 + 2 - 2 = 8 for the
    // square with a hole. Separate outlines add up, 2 + 2 = 4.
    size_t triangles;  // 0: no cap
    double area;
  } cases[] = {
      {"a square", {Square(0, 0, 10)}, 2, 100},
      {"a U keeps n - 2 triangles", {u}, 6, 700},
      {"a square with a hole", {Square(0, 0, 10), Square(3, 3, 4, false)}, 8, 84},
      {"two squares apart", {Square(0, 0, 10), Square(20, 0, 5)}, 4, 125},
      {"a hole alone", {Square(0, 0, 10, false)}, 0, 0},
      {"a hole outside its outer loop", {Square(0, 0, 10), Square(20, 0, 4, false)}, 0, 0},
      {"crossing squares", {Square(0, 0, 10), Square(5, 5, 10)}, 0, 0},
      {"a loop of two points", {Square(0, 0, 10), {{20, 0}, {21, 0}}}, 0, 0},
      {"nothing", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tris = TriangulateLoops(c.loops);
    EXPECT_EQ(tris.size(), c.triangles);
    if (c.triangles) EXPECT_NEAR(Area(c.loops, tris), c.area, 1e-9);
  }
}

TEST(TriangulateLoops, LoopEdgesRunForwardInTheCap) {
  const Polygons loops{Square(0, 0, 10), Square(3, 3, 4, false)};
  // Counts each directed edge. Inner edges of the cap appear once in each direction, boundary
  // edges in one direction only.
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (const auto& t : TriangulateLoops(loops))
    for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
  // Indices 0 and 4 are the first points of the outer loop and of the hole.
  for (uint32_t base : {0u, 4u})
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t a = base + i, b = base + (i + 1) % 4;
      const std::pair<uint32_t, uint32_t> forward{a, b}, backward{b, a};
      // The reverse direction must stay free for the caller's own faces along the loop; otherwise
      // the joined mesh would not close.
      EXPECT_EQ(edges[forward], 1) << a << "->" << b;
      EXPECT_EQ(edges.count(backward), 0u) << b << "->" << a;
    }
}

}  // namespace
