// The self-intersection test of an exact mesh whose corners were moved onto planes gives
// CGAL's verdict on the same exact points.
#ifndef CGAL_HAS_NO_THREADS
#define CGAL_HAS_NO_THREADS 1  // as the kernel is built (kernel/manifold.h)
#endif
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mesh_checks/exact_crossings.h"
#include "solids/mesh_data.h"

namespace {

using K = CGAL::Epeck;
using Point = K::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
using kernel::MeshData;

constexpr int kN = 5;  // corners along each side of a cap, a quarter apart

// A unit box whose top and bottom are grids of kN x kN corners, closed by its four walls.
uint32_t Corner(int cap, int i, int j) { return static_cast<uint32_t>(cap * kN * kN + i * kN + j); }

Mesh GridBox() {
  MeshData d;
  for (int cap = 0; cap < 2; ++cap)
    for (int i = 0; i < kN; ++i)
      for (int j = 0; j < kN; ++j) d.verts.push_back({i * 0.25, j * 0.25, double(cap)});
  for (int i = 0; i + 1 < kN; ++i)
    for (int j = 0; j + 1 < kN; ++j) {
      const uint32_t a = Corner(1, i, j), b = Corner(1, i + 1, j), c = Corner(1, i + 1, j + 1), e = Corner(1, i, j + 1);
      d.tris.push_back({a, b, c}), d.tris.push_back({a, c, e});
      const uint32_t p = Corner(0, i, j), q = Corner(0, i + 1, j), r = Corner(0, i + 1, j + 1), s = Corner(0, i, j + 1);
      d.tris.push_back({p, r, q}), d.tris.push_back({p, s, r});
    }
  std::vector<std::pair<int, int>> ring;  // the rim, anticlockwise seen from above
  for (int i = 0; i + 1 < kN; ++i) ring.push_back({i, 0});
  for (int j = 0; j + 1 < kN; ++j) ring.push_back({kN - 1, j});
  for (int i = kN - 1; i > 0; --i) ring.push_back({i, kN - 1});
  for (int j = kN - 1; j > 0; --j) ring.push_back({0, j});
  for (size_t k = 0; k < ring.size(); ++k) {
    const auto [i0, j0] = ring[k];
    const auto [i1, j1] = ring[(k + 1) % ring.size()];
    const uint32_t bp = Corner(0, i0, j0), bq = Corner(0, i1, j1), tq = Corner(1, i1, j1), tp = Corner(1, i0, j0);
    d.tris.push_back({bp, bq, tq}), d.tris.push_back({bp, tq, tp});
  }
  Mesh m;
  std::vector<Mesh::Vertex_index> v;
  for (const auto& p : d.verts) v.push_back(m.add_vertex(Point(p.x, p.y, p.z)));
  for (const auto& t : d.tris) EXPECT_NE(m.add_face(v[t[0]], v[t[1]], v[t[2]]), Mesh::null_face());
  return m;
}

Mesh::Vertex_index Top(int i, int j) { return Mesh::Vertex_index(Corner(1, i, j)); }

// A plane a hair off the top, through which no double passes but its first point.
K::Plane_3 TiltedTop() { return K::Plane_3(Point(0, 0, 1), Point(1, 0, 1 + 1e-7 / 3), Point(0, 1, 1 - 1e-7 / 7)); }

// Every top corner onto the tilted plane, exactly.
void Tilt(Mesh& m) {
  const K::Plane_3 p = TiltedTop();
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) m.point(Top(i, j)) = p.projection(m.point(Top(i, j)));
}

// A point of the tilted plane over (x, y).
Point OnTop(double x, double y) { return TiltedTop().projection(Point(x, y, 1)); }

bool CGALFinds(const Mesh& m) { return CGAL::Polygon_mesh_processing::does_self_intersect(m); }

TEST(ExactCrossings, MovedCornersGiveCGALsVerdict) {
  const struct {
    const char* name;
    std::function<void(Mesh&)> move;
    bool crosses;
  } rows[] = {
      {"as built", [](Mesh&) {}, false},
      {"the top onto a tilted plane", Tilt, false},
      {"a corner moved a little within the tilted top",
       [](Mesh& m) { Tilt(m), m.point(Top(2, 2)) = OnTop(0.51, 0.49); }, false},
      {"a corner moved past its neighbour, folding the top in its plane",
       [](Mesh& m) { Tilt(m), m.point(Top(2, 2)) = OnTop(0.8, 0.5); }, true},
      {"a corner moved onto the edge across it, leaving faces without area",
       [](Mesh& m) { Tilt(m), m.point(Top(2, 2)) = CGAL::midpoint(m.point(Top(3, 2)), m.point(Top(3, 3))); }, true},
      {"a rim corner moved just outside the wall below it",
       [](Mesh& m) { Tilt(m), m.point(Top(kN - 1, 2)) = OnTop(1 + 1e-9 / 3, 0.5); }, false},
      {"a corner pushed through the bottom",
       [](Mesh& m) { Tilt(m), m.point(Top(2, 2)) = CGAL::centroid(Point(0.4, 0.4, -0.5), Point(0.6, 0.5, -0.5), Point(0.5, 0.6, -0.4)); },
       true},
      {"a corner put onto the bottom, exactly",
       [](Mesh& m) { Tilt(m), m.point(Top(2, 2)) = CGAL::centroid(Point(0.4, 0.4, 0), Point(0.6, 0.5, 0), Point(0.5, 0.7, 0)); },
       true},
      {"a bottom corner raised a hair off its plane", [](Mesh& m) {
         m.point(Mesh::Vertex_index(Corner(0, 2, 2))) = CGAL::centroid(Point(0.5, 0.5, 0), Point(0.5, 0.5, 1e-9), Point(0.5, 0.5, 0));
       }, false},
  };
  for (const auto& r : rows) {
    Mesh m = GridBox();
    r.move(m);
    const bool cgal = CGALFinds(m);
    EXPECT_EQ(cgal, r.crosses) << r.name;
    EXPECT_EQ(kernel::CrossesItself(m, "test"), cgal) << r.name;
  }
}

// Corners of the tilted top moved to points of it near and far: wherever the faces fold or
// not, the verdict is CGAL's.
TEST(ExactCrossings, RandomMovesWithinThePlaneGiveCGALsVerdict) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> corner(0, kN - 1), count(1, 3);
  std::uniform_real_distribution<double> offset(-1, 1);
  int crossing = 0, clean = 0;
  for (int trial = 0; trial < 40; ++trial) {
    Mesh m = GridBox();
    Tilt(m);
    const double reach = trial % 2 ? 0.05 : 0.3;
    for (int k = count(random); k > 0; --k) {
      const int i = corner(random), j = corner(random);
      const double x = std::fmin(1, std::fmax(0, i * 0.25 + reach * offset(random)));
      const double y = std::fmin(1, std::fmax(0, j * 0.25 + reach * offset(random)));
      m.point(Top(i, j)) = OnTop(x, y);
    }
    const bool cgal = CGALFinds(m);
    (cgal ? crossing : clean) += 1;
    EXPECT_EQ(kernel::CrossesItself(m, "test"), cgal) << "trial " << trial;
  }
  // Both verdicts were put to the test.
  EXPECT_GT(crossing, 0);
  EXPECT_GT(clean, 0);
}

}  // namespace
