/*
 * Checks the 2D shape builders by what comes back: corner points, bounds, areas and vertex counts.
 * Expected values are worked out by hand from the arguments, or taken from a second outline that
 * must match. Sizes that enclose nothing are expected to give an empty cross section, while
 * unusable options fall back to a default. Each test builds its own shapes, so the order of the
 * tests does not matter.
 */
#include "builders/shapes_2d.h"

#include <cmath>

#include <gtest/gtest.h>

#include "outline_checks.h"

namespace {

using namespace vexamanifold;
using builders2dtest::ExpectBounds;
using builders2dtest::ExpectPoints;
using builders2dtest::ExpectSameOutline;
using kernel::CrossSection;

constexpr double kPi = 3.14159265358979323846;

// x and y place the lower left corner, not the centre: (2, 2) covers 2 to 3 on both axes.
CrossSection UnitSquareAt(double x, double y) {
  return CrossSection::Square({1, 1}).Translate({x, y});
}

TEST(Rectangle, SharpCornersAreThePlainRectangle) {
  // A negative radius must act like zero and leave four sharp corners around the origin.
  for (double r : {0.0, -3.0}) {
    SCOPED_TRACE(r);
    const CrossSection cs = Rectangle(40, 50, r, 64);
    ExpectPoints(cs, {{-20, -25}, {20, -25}, {20, 25}, {-20, 25}});
    EXPECT_NEAR(cs.Area(), 2000, 1e-9);
  }
}

TEST(Rectangle, RoundedCornersAreQuarterCircles) {
  const CrossSection cs = Rectangle(40, 50, 5, 64);
  ExpectBounds(cs, {-20, -25, 20, 25}, 1e-6);
  // Four quarter circles of 16 chords each make one 64-gon of radius 5.
  const double polygonCircle = 0.5 * 64 * 25 * std::sin(2 * kPi / 64);
  // A 30 x 40 core, side strips 5 deep adding 700, and about 78.4 for the corners: roughly 1978.4
  // in all.
  EXPECT_NEAR(cs.Area(), 30 * 40 + 2 * 5 * (30 + 40) + polygonCircle, 1e-3);
  // Only the corner points: the straight sides carry no extra points.
  EXPECT_LE(cs.NumVert(), 4u * 17u);
}

TEST(Rectangle, RadiusBeyondHalfASideGrowsTheOutline) {
  // Two radii of 8 do not fit in a side of 10. The result is 16.001 wide, the radii plus 0.001, so
  // the requested size is not an upper limit here.
  const CrossSection cs = Rectangle(10, 10, 8, 64);
  ExpectBounds(cs, {-8.0005, -8.0005, 8.0005, 8.0005}, 1e-6);
}

TEST(Rectangle, NoSideGivesNothingWithOrWithoutCorners) {
  for (auto [x, y, r] : {std::tuple{0.0, 10.0, 0.0}, {0.0, 10.0, 2.0}, {-5.0, 10.0, 1.0},
                         {10.0, -1.0, 1.0}}) {
    SCOPED_TRACE(testing::Message() << x << " " << y << " " << r);
    // A radius must not rescue a missing side: 0 x 10 with radius 2 stays empty instead of growing
    // as above.
    EXPECT_TRUE(Rectangle(x, y, r, 64).IsEmpty());
  }
}

TEST(Circle, FewSegmentsMeanTheKernelDefault) {
  const size_t byDefault = Circle(5, 0).NumVert();
  EXPECT_GE(byDefault, 3u);
  EXPECT_EQ(Circle(5, 2).NumVert(), byDefault);
  EXPECT_EQ(Circle(5, -4).NumVert(), byDefault);
  const CrossSection eight = Circle(10, 8);
  EXPECT_EQ(eight.NumVert(), 8u);
  // The first argument is a diameter, so 10 reaches 5 each way.
  ExpectBounds(eight, {-5, -5, 5, 5});
}

TEST(Triangle2D, TriangleAndTrapezoid) {
  ExpectPoints(Triangle2D(100, 50, 0), {{0, 0}, {100, 0}, {0, 50}});
  // A top length of zero or less gives the plain triangle, without a fourth point.
  ExpectPoints(Triangle2D(100, 50, -2), {{0, 0}, {100, 0}, {0, 50}});
  ExpectPoints(Triangle2D(100, 50, 30), {{0, 0}, {100, 0}, {30, 50}, {0, 50}});
  EXPECT_NEAR(Triangle2D(100, 50, 30).Area(), (100 + 30) / 2.0 * 50, 1e-9);
}

TEST(Triangle2D, ClockwiseSidesFillNothing) {
  // A negative side turns the contour clockwise; the positive fill rule keeps nothing.
  EXPECT_TRUE(Triangle2D(-100, 50, 0).IsEmpty());
  EXPECT_TRUE(Triangle2D(100, 0, 0).IsEmpty());
}

TEST(Polygon2D, ShortEntriesAreSkipped) {
  EXPECT_TRUE(Polygon2D({{1}, {2}}).IsEmpty());
  EXPECT_TRUE(Polygon2D({}).IsEmpty());
  // {4} has no y and is dropped; {2, 0, 9} counts as (2, 0), its third number ignored.
  const CrossSection cs = Polygon2D({{0, 0}, {4}, {2, 0, 9}, {0, 2}});
  ExpectPoints(cs, {{0, 0}, {2, 0}, {0, 2}});
}

TEST(Booleans, EmptyListsAndTheirBase) {
  const CrossSection base = CrossSection::Square({4, 4});
  EXPECT_TRUE(Union2D({}).IsEmpty());
  ExpectSameOutline(Difference2D(base, {}), base);
  // Intersecting with no members keeps the base; it does not empty it.
  ExpectSameOutline(Intersection2DMulti(base, {}), base);
}

TEST(Booleans, AreasOfOverlappingSquares) {
  const CrossSection a = CrossSection::Square({4, 4});
  const CrossSection b = CrossSection::Square({4, 4}).Translate({2, 0});
  const CrossSection c = CrossSection::Square({4, 4}).Translate({0, 3});
  EXPECT_NEAR(Union2D({a, b}).Area(), 24, 1e-9);
  // b leaves the 2 x 4 left half of a, and c then takes its top 2 x 1: 8 - 2 = 6.
  EXPECT_NEAR(Difference2D(a, {b, c}).Area(), 6, 1e-9);
  EXPECT_NEAR(Intersection2D(a, b).Area(), 8, 1e-9);
  // Inside the base and inside every member, not inside any of them.
  const CrossSection common = Intersection2DMulti(a, {b, c});
  ExpectBounds(common, {2, 3, 4, 4});
  // b overlaps the base, but one member that misses it is enough to empty the result.
  EXPECT_TRUE(Intersection2DMulti(a, {UnitSquareAt(10, 10), b}).IsEmpty());
}

TEST(Transforms, PassTheirNumbersToTheKernel) {
  const CrossSection sq = CrossSection::Square({2, 1});
  ExpectBounds(Scale2D(sq, 3, 2), {0, 0, 6, 2});
  ExpectBounds(Scale2D(sq, -1, 1), {-2, 0, 0, 1});
  // One negative factor reverses the contour's direction, yet the area must stay positive.
  EXPECT_NEAR(Scale2D(sq, -1, 1).Area(), 2, 1e-9);
  EXPECT_TRUE(Scale2D(sq, 0, 1).IsEmpty());
  ExpectBounds(Translate2D(sq, -1, 5), {-1, 5, 1, 6});
  // Angles are in degrees, counterclockwise: (x, y) goes to (-y, x).
  ExpectBounds(Rotate2D(sq, 90), {-1, 0, 0, 2});
}

TEST(Offset2D, JoinTypesOutsideTheRangeAreRound) {
  const CrossSection sq = CrossSection::Square({10, 10});
  const CrossSection round = Offset2D(sq, 2, 1, 2.0, 32);
  // Unknown join numbers must match join 1.
  for (int join : {7, -1}) ExpectSameOutline(Offset2D(sq, 2, join, 2.0, 32), round);
  EXPECT_NEAR(Offset2D(sq, 2, 2, 2.0, 32).Area(), 14 * 14, 1e-9);  // miter keeps corners
  ExpectBounds(round, {-2, -2, 12, 12}, 1e-6);
  // An inset of 1 leaves 8 x 8 with sharp corners, even with round joins.
  EXPECT_NEAR(Offset2D(sq, -1, 1, 2.0, 32).Area(), 64, 1e-9);
  EXPECT_TRUE(Offset2D(sq, -6, 1, 2.0, 32).IsEmpty());
}

TEST(Mirror2D, OnlyLowerCaseXOrY) {
  const CrossSection tri = Triangle2D(100, 50, 0);
  for (const char* axis : {"X", "xy", "", "z"}) {
    SCOPED_TRACE(axis);
    // An unknown axis returns the shape unchanged, not an empty one.
    ExpectSameOutline(Mirror2D(tri, axis), tri);
  }
  EXPECT_TRUE(Mirror2D(CrossSection(), "x").IsEmpty());
}

TEST(Mirror2D, ReflectsAndKeepsTheArea) {
  const CrossSection tri = Triangle2D(100, 50, 0);
  const CrossSection mx = Mirror2D(tri, "x");
  // "x" negates the x coordinates, so the reflection is across the y axis.
  ExpectPoints(mx, {{0, 0}, {-100, 0}, {0, 50}});
  EXPECT_NEAR(mx.Area(), 2500, 1e-9);
  const CrossSection my = Mirror2D(tri, "y");
  ExpectPoints(my, {{0, 0}, {100, 0}, {0, -50}});
  EXPECT_NEAR(my.Area(), 2500, 1e-9);
  // A hole stays a hole.
  const CrossSection ring = Difference2D(CrossSection::Square({10, 10}), {UnitSquareAt(2, 2)});
  const CrossSection mirrored = Mirror2D(ring, "x");
  EXPECT_EQ(mirrored.NumContour(), 2u);
  EXPECT_NEAR(mirrored.Area(), 99, 1e-9);
}

}  // namespace
