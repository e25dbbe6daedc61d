// Plane sections and silhouettes of solids.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/manifold.h"

namespace {

using kernel::Manifold;
using kernel::Polygons;
using kernel::SignedArea;

// Contours are summed with their sign, so clockwise holes take away from the counter-clockwise
// outlines around them.
double Area(const Polygons& ps) {
  double a = 0;
  for (const auto& p : ps) a += SignedArea(p);
  return a;
}

TEST(Slice, VertexAtTheHeightCountsAsBelow) {
  const Manifold c = Manifold::Cube({10, 20, 10});
  const Polygons mid = c.Slice(5);
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_GT(SignedArea(mid[0]), 0);  // outer contour counter-clockwise
  EXPECT_NEAR(Area(mid), 200, 1e-9);
  // At height 0 the bottom corners count as below and the top ones as above, so the walls are
  // still crossed.
  EXPECT_NEAR(Area(c.Slice(0)), 200, 1e-9);  // the bottom face's outline
  EXPECT_TRUE(c.Slice(10).empty());          // at the top everything is below
  EXPECT_TRUE(c.Slice(-1).empty());
  EXPECT_TRUE(Manifold().Slice(0).empty());
}

TEST(Slice, HolesAndSeparateParts) {
  // The cutter spans z from -1 to 3, past both faces of the plate, so no two faces coincide.
  const Manifold ring = Manifold::Cube({10, 10, 2}) - Manifold::Cube({4, 4, 4}).Translate({3, 3, -1});
  const Polygons s = ring.Slice(1);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(Area(s), 100 - 16, 1e-9);
  int holes = 0;
  for (const auto& p : s) holes += SignedArea(p) < 0;
  EXPECT_EQ(holes, 1);

  const Manifold two = Manifold::Cube({1, 1, 1}) + Manifold::Cube({1, 1, 1}).Translate({3, 0, 0});
  EXPECT_EQ(two.Slice(0.5).size(), 2u);
  EXPECT_NEAR(Area(two.Slice(0.5)), 2, 1e-9);

  const Manifold s16 = Manifold::Sphere(5, 32);
  EXPECT_NEAR(Area(s16.Slice(0)), 3.14159265358979 * 25, 2.5);
}

TEST(Project, SilhouetteIsTheUnionOfTheShadows) {
  const Manifold l = Manifold::Cube({4, 1, 1}) + Manifold::Cube({1, 4, 1}).Translate({0, 0, 0.5});
  // The bars' shadows share the unit square at the origin, which counts once: 4 + 4 - 1 = 7.
  EXPECT_NEAR(Area(l.Project()), 4 + 3, 1e-9);
  // Turning about z keeps the 2 x 2 shadow's area, but the corners become irrational, hence the
  // looser tolerance.
  const Manifold tilted = Manifold::Cube({2, 2, 2}).Rotate(0, 0, 45);
  EXPECT_NEAR(Area(tilted.Project()), 4, 1e-6);
  EXPECT_TRUE(Manifold().Project().empty());
}

}  // namespace
