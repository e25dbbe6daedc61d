#include "builders/outlines.h"

#include <gtest/gtest.h>

#include "outline_checks.h"

namespace {

using builders2dtest::ExpectPoints;
using kernel::Manifold;
using vexamanifold::SliceToCrossSection;

TEST(SliceToCrossSection, CubeAtAboveAndBelowItsFaces) {
  const Manifold cube = Manifold::Cube({10, 10, 10});
  const std::vector<std::pair<double, double>> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    double z;
    bool empty;
  };
  // A vertex exactly at the height counts as below: the top face cuts nothing, the bottom
  // face is the square itself.
  for (const Case c : {Case{5, false}, Case{0, false}, Case{10, true}, Case{20, true},
                       Case{-0.5, true}, Case{9.999, false}}) {
    SCOPED_TRACE(c.z);
    const auto cs = SliceToCrossSection(cube, c.z);
    EXPECT_EQ(cs.IsEmpty(), c.empty);
    if (!c.empty) ExpectPoints(cs, square);
  }
}

TEST(SliceToCrossSection, EmptySolidAndHoles) {
  EXPECT_TRUE(SliceToCrossSection(Manifold(), 0).IsEmpty());
  const Manifold tube = Manifold::Cube({10, 10, 4}) -
                        Manifold::Cube({4, 4, 8}).Translate({3, 3, -2});
  const auto cs = SliceToCrossSection(tube, 2);
  EXPECT_EQ(cs.NumContour(), 2u);
  EXPECT_NEAR(cs.Area(), 100 - 16, 1e-6);
}

}  // namespace
