// Outlines: construction, booleans, transforms, offsets and the guards on bad numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"

using kernel::CrossSection;
using kernel::OpType;
using kernel::Polygons;
using kernel::Rect;
using kernel::SignedArea;
using kernel::SimplePolygon;
using kernel::vec2;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Absolute tolerance for areas and coordinates. Checks that need an exact result use EXPECT_EQ or
// a tolerance of 0 instead.
constexpr double kEps = 1e-6;

// The tolerance applies to each coordinate on its own. Pass only outlines with area: an empty one
// has empty bounds, so callers check IsEmpty for those.
void ExpectBounds(const CrossSection& cs, vec2 lo, vec2 hi, double tol = kEps) {
  Rect r = cs.Bounds();
  EXPECT_NEAR(r.min.x, lo.x, tol);
  EXPECT_NEAR(r.min.y, lo.y, tol);
  EXPECT_NEAR(r.max.x, hi.x, tol);
  EXPECT_NEAR(r.max.y, hi.y, tol);
}

// Counts contours by orientation and checks that no contour repeats its first point.
struct Rings {
  int outer = 0, holes = 0;
};
// Orientation alone decides the kind: positive signed area is an outer contour, anything else a
// hole. A contour that came out clockwise by mistake, or with zero area, therefore shows up as an
// unexpected hole in the callers' counts.
Rings CountRings(const CrossSection& cs) {
  Rings r;
  for (const SimplePolygon& p : cs.ToPolygons()) {
    EXPECT_GE(p.size(), 3u);
    EXPECT_FALSE(p.front() == p.back());
    (SignedArea(p) > 0 ? r.outer : r.holes)++;
  }
  return r;
}

// The corners run counter-clockwise as long as x0 < x1 and y0 < y1. Swapping just one of the pairs
// turns the contour clockwise, and the default fill rule would drop it.
CrossSection Rect2(double x0, double y0, double x1, double y1) {
  return CrossSection(SimplePolygon{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// The orientation test that outlines, bevels and lofts rely on.
TEST(Contours, SignedAreaFollowsTheTurn) {
  // A repeated closing point adds an edge of length zero and so no area. Away from the origin the
  // shoelace terms no longer vanish one by one but must cancel: -20 + 12 + 22 - 10 = 4, and half
  // of that is the expected 2.
  const struct {
    const char* name;
    SimplePolygon p;
    double area;
  } cases[] = {
      {"counter-clockwise", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 2},
      {"clockwise", {{0, 0}, {0, 1}, {2, 1}, {2, 0}}, -2},
      {"closing point repeated", {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}, 2},
      {"away from the origin", {{10, 10}, {12, 10}, {12, 11}, {10, 11}}, 2},
      {"a line", {{0, 0}, {1, 1}}, 0},
      {"empty", {}, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(SignedArea(c.p), c.area) << c.name;
}

// The two default rows pin the default for radius 2 at 12 segments, so a change of that default
// shows up here. With 4 or 12 segments a vertex falls on each half axis, which is why the bounds
// reach the full radius.
TEST(CrossSectionShapes, SquareAndCircle) {
  struct Case {
    const char* name;
    CrossSection cs;
    double area;
    vec2 lo, hi;
    size_t verts;
  };
  // Each of the twelve triangles has two sides of 2 with 30 degrees between them, so area 0.5 * 4
  // * 0.5 = 1 and 12 in total, against about 12.57 for the true disc.
  const double a12 = 12 * 0.5 * 4 * std::sin(2 * kPi / 12);  // regular 12-gon of radius 2
  Case cases[] = {
      {"square at origin", CrossSection::Square({4, 2}), 8, {0, 0}, {4, 2}, 4},
      {"square centred", CrossSection::Square({4, 2}, true), 8, {-2, -1}, {2, 1}, 4},
      {"square of 0.1", CrossSection::Square({0.1, 0.3}), 0.03, {0, 0}, {0.1, 0.3}, 4},
      {"circle r2 n12", CrossSection::Circle(2, 12), a12, {-2, -2}, {2, 2}, 12},
      {"circle r2 default", CrossSection::Circle(2), a12, {-2, -2}, {2, 2}, 12},
      {"circle r2 n2 is default", CrossSection::Circle(2, 2), a12, {-2, -2}, {2, 2}, 12},
      {"circle r1 n4 diamond", CrossSection::Circle(1, 4), 2, {-1, -1}, {1, 1}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.cs.Area(), c.area, kEps);
    ExpectBounds(c.cs, c.lo, c.hi);
    EXPECT_EQ(c.cs.NumVert(), c.verts);
    EXPECT_EQ(c.cs.NumContour(), 1u);
  }
  // Bounds convert back by division, so decimal sizes come back as written.
  EXPECT_EQ(CrossSection::Square({0.1, 0.3}).Bounds().max.x, 0.1);
  EXPECT_EQ(CrossSection::Square({0.1, 0.3}).Bounds().max.y, 0.3);
}

TEST(CrossSectionShapes, CircleStartsOnPlusXAndRunsCounterClockwise) {
  Polygons p = CrossSection::Circle(3, 8).ToPolygons();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].size(), 8u);
  EXPECT_GT(SignedArea(p[0]), 0);
  bool hasPlusX = false;
  // The point is accepted at any index, so the contour may begin at another vertex, but its
  // coordinates must be exact: a cosine or sine off by a rounding error would fail here.
  for (const vec2& v : p[0]) hasPlusX |= v.x == 3 && v.y == 0;
  EXPECT_TRUE(hasPlusX);
}

// Zero and negative sizes give an empty outline without an error, unlike the non-finite ones in
// CrossSectionGuards, which must throw. Empty has to look the same through every query below,
// whichever way it came about.
TEST(CrossSectionShapes, DegenerateSizesAreEmpty) {
  const CrossSection cases[] = {
      CrossSection::Square({-1, 2}),     CrossSection::Square({2, 0}),
      CrossSection::Square({-1, -1}, true), CrossSection::Circle(0, 16),
      CrossSection::Circle(-2, 16),      CrossSection(),
      CrossSection(SimplePolygon{}),     CrossSection(SimplePolygon{{0, 0}, {1, 1}}),
      CrossSection(SimplePolygon{{0, 0}, {1, 1}, {2, 2}}),  // collinear: no area
  };
  for (const CrossSection& cs : cases) {
    EXPECT_TRUE(cs.IsEmpty());
    EXPECT_EQ(cs.NumContour(), 0u);
    EXPECT_EQ(cs.Area(), 0);
    EXPECT_TRUE(cs.Bounds().IsEmpty());
    EXPECT_TRUE(cs.ToPolygons().empty());
  }
}

// The rules differ in how they read the winding number. A clockwise square inside a
// counter-clockwise one has 1 - 1 = 0 and is a hole; a counter-clockwise one has 1 + 1 = 2, which
// is filled under Positive but even, so a hole, under EvenOdd. Two overlapping squares cover 4 + 4
// - 2 = 6.
TEST(CrossSectionFill, PositiveRuleDropsClockwiseAndMergesOverlaps) {
  SimplePolygon ccw{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  SimplePolygon cw(ccw.rbegin(), ccw.rend());
  SimplePolygon shifted{{1, 0}, {3, 0}, {3, 2}, {1, 2}};
  struct Case {
    const char* name;
    Polygons in;
    CrossSection::FillRule rule;
    double area;
    int outer, holes;
  };
  const auto P = CrossSection::FillRule::Positive;
  const auto E = CrossSection::FillRule::EvenOdd;
  const auto N = CrossSection::FillRule::NonZero;
  const auto Ng = CrossSection::FillRule::Negative;
  SimplePolygon innerCw{{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}};
  SimplePolygon innerCcw(innerCw.rbegin(), innerCw.rend());
  Case cases[] = {
      {"cw only is empty", {cw}, P, 0, 0, 0},
      {"cw only under nonzero", {cw}, N, 4, 1, 0},
      {"cw only under negative", {cw}, Ng, 4, 1, 0},
      {"overlap merges", {ccw, shifted}, P, 6, 1, 0},
      {"same square twice", {ccw, ccw}, P, 4, 1, 0},
      {"twice under even-odd cancels", {ccw, ccw}, E, 0, 0, 0},
      {"cw inner makes a hole", {ccw, innerCw}, P, 3, 1, 1},
      {"ccw inner under positive fills", {ccw, innerCcw}, P, 4, 1, 0},
      {"ccw inner under even-odd is a hole", {ccw, innerCcw}, E, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrossSection cs(c.in, c.rule);
    EXPECT_NEAR(cs.Area(), c.area, kEps);
    Rings r = CountRings(cs);
    EXPECT_EQ(r.outer, c.outer);
    EXPECT_EQ(r.holes, c.holes);
    EXPECT_EQ(cs.IsEmpty(), c.area == 0);
  }
}

TEST(CrossSectionFill, SelfIntersectingBowTieKeepsPositiveLobe) {
  // Figure eight: the left lobe runs CCW, the right one CW.
  CrossSection cs(SimplePolygon{{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  // The edges cross at (1, 1), leaving two triangles of base 2 and height 1, so area 1 each.
  // Keeping both lobes would give 2, and a plain signed sum would give 0.
  EXPECT_NEAR(cs.Area(), 1, kEps);
  EXPECT_EQ(CountRings(cs).outer, 1);
}

TEST(CrossSectionBoolean, PairsAndBatches) {
  // The squares a and b share the unit square from (1, 1) to (2, 2), which gives 4 + 4 - 1 = 7 for
  // the union, 3 for the difference and 1 for the intersection. The square far touches neither, so
  // a union with it has two outer contours.
  CrossSection a = Rect2(0, 0, 2, 2), b = Rect2(1, 1, 3, 3), far = Rect2(10, 10, 11, 11);
  struct Case {
    const char* name;
    CrossSection cs;
    double area;
    int outer, holes;
  };
  // In a batch subtract the first member is the base and the rest are taken from it, so order
  // matters: the 4 x 1 strip loses x from 1 to 2 and from 3 to 4, leaving two pieces of area 1.
  // The first batch intersect keeps the right half of the square shared by a and b, hence 0.5.
  Case cases[] = {
      {"a + b", a + b, 7, 1, 0},
      {"a - b", a - b, 3, 1, 0},
      {"a ^ b", a ^ b, 1, 1, 0},
      {"a + far", a + far, 5, 2, 0},
      {"a ^ far", a ^ far, 0, 0, 0},
      {"a - far", a - far, 4, 1, 0},
      {"a + empty", a + CrossSection(), 4, 1, 0},
      {"empty - a", CrossSection() - a, 0, 0, 0},
      {"a ^ empty", a ^ CrossSection(), 0, 0, 0},
      {"empty + a", CrossSection() + a, 4, 1, 0},
      {"a - empty", a - CrossSection(), 4, 1, 0},
      {"empty ^ a", CrossSection() ^ a, 0, 0, 0},
      {"frame", Rect2(0, 0, 4, 4) - Rect2(1, 1, 3, 3), 12, 1, 1},
      {"batch add", CrossSection::BatchBoolean({a, b, far}, OpType::Add), 8, 2, 0},
      {"batch subtract", CrossSection::BatchBoolean({Rect2(0, 0, 4, 1), Rect2(1, 0, 2, 1),
                                                     Rect2(3, 0, 4, 1)},
                                                    OpType::Subtract),
       2, 2, 0},
      {"batch intersect", CrossSection::BatchBoolean({a, b, Rect2(1.5, 0, 3, 3)},
                                                     OpType::Intersect),
       0.5, 1, 0},
      // Each member must be hit: pairwise, not first against the union of the rest.
      {"batch intersect disjoint rest", CrossSection::BatchBoolean({a, Rect2(0, 0, 1, 1),
                                                                    Rect2(1, 1, 2, 2)},
                                                                   OpType::Intersect),
       0, 0, 0},
      {"batch of none", CrossSection::BatchBoolean({}, OpType::Add), 0, 0, 0},
      {"batch subtract of one", CrossSection::BatchBoolean({a}, OpType::Subtract), 4, 1, 0},
      {"batch subtract of an empty rest", CrossSection::BatchBoolean({a, CrossSection()}, OpType::Subtract), 4, 1, 0},
      {"batch subtract from nothing", CrossSection::BatchBoolean({CrossSection(), a}, OpType::Subtract), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.cs.Area(), c.area, kEps);
    Rings r = CountRings(c.cs);
    EXPECT_EQ(r.outer, c.outer);
    EXPECT_EQ(r.holes, c.holes);
  }
}

// A quarter turn maps (x, y) to (-y, x), so x from 1 to 4 and y from 2 to 3 become x from -3 to -2
// and y from 1 to 4. The bounds are compared without tolerance because a cosine of 90 degrees
// taken from radians is not quite 0. The angles -90 and 450 must match 270 and 90.
TEST(CrossSectionTransform, RotationsByQuarterTurnsAreExact) {
  CrossSection cs = Rect2(1, 2, 4, 3);
  struct Case {
    double deg;
    vec2 lo, hi;
  };
  Case cases[] = {{90, {-3, 1}, {-2, 4}}, {180, {-4, -3}, {-1, -2}}, {270, {2, -4}, {3, -1}},
                  {-90, {2, -4}, {3, -1}}, {450, {-3, 1}, {-2, 4}}, {360, {1, 2}, {4, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deg);
    Rect r = cs.Rotate(c.deg).Bounds();
    EXPECT_EQ(r.min.x, c.lo.x);
    EXPECT_EQ(r.min.y, c.lo.y);
    EXPECT_EQ(r.max.x, c.hi.x);
    EXPECT_EQ(r.max.y, c.hi.y);
  }
  EXPECT_NEAR(cs.Rotate(45).Area(), 3, kEps);
}

TEST(CrossSectionTransform, TranslateScaleMirror) {
  CrossSection cs = Rect2(1, 2, 4, 3);  // 3 x 1
  struct Case {
    const char* name;
    CrossSection out;
    double area;
    vec2 lo, hi;
  };
  // The argument of Mirror is the normal of the mirror line, not its direction: {1, 0} flips x.
  // Its length and sign do not matter, as {0, -5} shows, and {1, -1} swaps x and y. Scaling by {2,
  // 3} multiplies the area by 6, from 3 to 18.
  Case cases[] = {
      {"translate", cs.Translate({-1, 0.5}), 3, {0, 2.5}, {3, 3.5}},
      {"scale", cs.Scale({2, 3}), 18, {2, 6}, {8, 9}},
      {"scale negative x", cs.Scale({-1, 1}), 3, {-4, 2}, {-1, 3}},
      {"scale negative both", cs.Scale({-2, -1}), 6, {-8, -3}, {-2, -2}},
      {"mirror across y axis", cs.Mirror({1, 0}), 3, {-4, 2}, {-1, 3}},
      {"mirror across x axis", cs.Mirror({0, 1}), 3, {1, -3}, {4, -2}},
      {"mirror axis not unit", cs.Mirror({0, -5}), 3, {1, -3}, {4, -2}},
      {"mirror across the diagonal", cs.Mirror({1, -1}), 3, {2, 1}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.out.Area(), c.area, kEps);
    ExpectBounds(c.out, c.lo, c.hi, 1e-9);
    // Reflections keep the outer contour counter-clockwise.
    Rings r = CountRings(c.out);
    // A map with negative determinant reverses the turn of each contour. Unless the order of the
    // points is reversed as well, the outer contour would count as a hole here.
    EXPECT_EQ(r.outer, 1);
    EXPECT_EQ(r.holes, 0);
  }
  // A hole stays a hole through a reflection.
  CrossSection frame = Rect2(0, 0, 4, 4) - Rect2(1, 1, 3, 2);
  Rings r = CountRings(frame.Mirror({1, 0}));
  EXPECT_EQ(r.outer, 1);
  EXPECT_EQ(r.holes, 1);
  // The frame is 16 less a hole of 2 x 1. If the flip lost the hole the area would be 16 instead
  // of 14.
  EXPECT_NEAR(frame.Scale({1, -1}).Area(), 14, kEps);
}

TEST(CrossSectionTransform, DegenerateMapsGiveEmpty) {
  CrossSection cs = Rect2(0, 0, 2, 2);
  EXPECT_TRUE(cs.Scale({0, 1}).IsEmpty());
  EXPECT_TRUE(cs.Scale({1, 0}).IsEmpty());
  EXPECT_TRUE(cs.Scale({0, 0}).IsEmpty());
  EXPECT_TRUE(cs.Mirror({0, 0}).IsEmpty());
  // The row index comes first in m, so the two writes below make y' take x with weight 1 and y
  // with weight 0.
  kernel::mat2x3 flat;
  flat.m[1][0] = 1;
  flat.m[1][1] = 0;  // y' = x: a line
  EXPECT_TRUE(cs.Transform(flat).IsEmpty());
  // Squashing to below the grid is empty too, not a zero-area contour.
  EXPECT_TRUE(cs.Scale({1, 1e-9}).IsEmpty());
}

TEST(CrossSectionOffset, JoinTypesOnASquare) {
  CrossSection sq = CrossSection::Square({2, 2}, true);
  using J = CrossSection::JoinType;
  struct Case {
    const char* name;
    double delta;
    J join;
    // Matters for miter joins only. A right angle needs a ratio of sqrt 2, about 1.41, so a limit
    // of 2 leaves the square's corners sharp.
    double miter;
    // Segments per full turn for round joins; below 3 the kernel picks its default.
    int n;
    double area;
    double half;  // half width of the bounds
    // Looser where corners land on irrational coordinates; 0 demands the exact area.
    double tol;
  };
  // Round joins with n segments per turn add n/4 chords per corner: a polygon of
  // n sides on the corners, area 4 + 8d + (n/2) d^2 sin(2 pi / n).
  auto roundArea = [](double d, int n) { return 4 + 8 * d + n / 2.0 * d * d * std::sin(2 * kPi / n); };
  // Growing by 1 turns the 2 x 2 square into 4 x 4, from which each join type cuts its own
  // corners. When shrinking, convex corners stay sharp whatever the join, so round and bevel both
  // give a plain 1 x 1 square. At -1 the half width reaches 0 and nothing is left.
  Case cases[] = {
      {"miter grows to a square", 1, J::Miter, 2, 0, 16, 2, kEps},
      {"square join cuts corners", 1, J::Square, 2, 0, 16 - 4 * (3 - 2 * std::sqrt(2.0)), 2, 1e-5},
      {"round 16", 1, J::Round, 2, 16, roundArea(1, 16), 2, 1e-5},
      {"round 64", 0.5, J::Round, 2, 64, roundArea(0.5, 64), 1.5, 1e-5},
      {"bevel cuts corners", 1, J::Bevel, 2, 0, 4 + 8 + 4 * 0.5, 2, kEps},
      {"shrink", -0.5, J::Round, 2, 0, 1, 0.5, kEps},
      {"shrink with bevel", -0.5, J::Bevel, 2, 0, 1, 0.5, kEps},
      {"shrink to nothing", -1, J::Round, 2, 0, 0, 0, 0},
      {"shrink past nothing", -5, J::Miter, 2, 0, 0, 0, 0},
      {"zero delta", 0, J::Round, 2, 0, 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrossSection out = sq.Offset(c.delta, c.join, c.miter, c.n);
    EXPECT_NEAR(out.Area(), c.area, c.tol);
    // An outline shrunk away has no bounds to compare, so it must report itself empty instead.
    if (c.area > 0) {
      ExpectBounds(out, {-c.half, -c.half}, {c.half, c.half}, 1e-6);
    } else {
      EXPECT_TRUE(out.IsEmpty());
    }
  }
}

TEST(CrossSectionOffset, SquareJoinExtendsByDeltaAlongTheBisector) {
  // A right angle squared off at distance delta from the corner, measured along the
  // bisector, cuts a corner triangle of legs (2 - sqrt 2) delta off the miter square.
  CrossSection out = CrossSection::Square({2, 2}, true).Offset(1, CrossSection::JoinType::Square);
  double leg = 2 - std::sqrt(2.0);
  // With a leg of about 0.586 each corner loses about 0.172, leaving about 15.31. This is the same
  // figure as 3 - 2 sqrt 2 per corner in the table of JoinTypesOnASquare.
  EXPECT_NEAR(out.Area(), 16 - 4 * leg * leg / 2, 1e-5);
  EXPECT_EQ(out.NumVert(), 8u);
}

TEST(CrossSectionOffset, RoundDefaultsAndHoles) {
  CrossSection sq = CrossSection::Square({2, 2}, true);
  // n < 3 uses the default for |delta|: the same outline as asking for it.
  int n = kernel::Quality::GetCircularSegments(3);
  CrossSection a = sq.Offset(3, CrossSection::JoinType::Round, 2, 0);
  CrossSection b = sq.Offset(3, CrossSection::JoinType::Round, 2, n);
  EXPECT_EQ(a.NumVert(), b.NumVert());
  EXPECT_NEAR(a.Area(), b.Area(), 1e-9);
  // Growing a frame closes its hole once delta passes half the hole's width.
  CrossSection frame = Rect2(0, 0, 10, 10) - Rect2(4, 4, 6, 6);
  EXPECT_EQ(CountRings(frame.Offset(0.5, CrossSection::JoinType::Miter)).holes, 1);
  // The outer side grows from 10 to 11 while the hole's side shrinks from 2 to 1, since a positive
  // delta moves every contour away from the filled side.
  EXPECT_NEAR(frame.Offset(0.5, CrossSection::JoinType::Miter).Area(), 121 - 1, kEps);
  EXPECT_EQ(CountRings(frame.Offset(1.5, CrossSection::JoinType::Miter)).holes, 0);
  // Shrinking a frame widens the hole.
  EXPECT_NEAR(frame.Offset(-1, CrossSection::JoinType::Miter).Area(), 64 - 16, kEps);
}

TEST(CrossSectionOffset, BevelOnAConcaveOutline) {
  // L shape: five convex corners and one reflex corner.
  CrossSection l(SimplePolygon{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  CrossSection grown = l.Offset(0.5, CrossSection::JoinType::Bevel);
  // Bands of width 0.5 along the 8 unit edges of length sum 8, five corner triangles of
  // area 0.125, and the reflex corner's overlap of 0.25 counted once less.
  EXPECT_NEAR(grown.Area(), 3 + 0.5 * 8 + 5 * 0.125 - 0.25, kEps);
  CrossSection shrunk = l.Offset(-0.25, CrossSection::JoinType::Bevel);
  // The mitred inner L has arms of width 0.5 (area 1.25); the bevel at the reflex
  // corner removes less, keeping a triangle with legs 0.25.
  EXPECT_NEAR(shrunk.Area(), 1.25 + 0.03125, kEps);
  // When shrinking, the reflex corner is the one that opens up and takes the join, so miter and
  // bevel differ only there: 1.25 against 1.28125.
  CrossSection mitred = l.Offset(-0.25, CrossSection::JoinType::Miter);
  EXPECT_NEAR(mitred.Area(), 1.25, kEps);
}

TEST(CrossSectionSimplify, DropsDuplicatesCollinearPointsAndSlivers) {
  CrossSection cs(SimplePolygon{{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}});
  CrossSection s = cs.Simplify(1e-9);
  EXPECT_EQ(s.NumVert(), 4u);
  EXPECT_NEAR(s.Area(), 4, kEps);
  // A spike thinner than epsilon goes away.
  CrossSection spike(SimplePolygon{{0, 0}, {2, 0}, {2, 1}, {5, 1.0000001}, {2, 1.0000002}, {2, 2},
                                   {0, 2}});
  // The spike is 3 long but only 2e-7 wide at its base, far below epsilon. Once its tip is gone,
  // its two base points lie on the edge x = 2 and must go as well, leaving the four corners.
  EXPECT_EQ(spike.Simplify(1e-3).NumVert(), 4u);
  EXPECT_TRUE(CrossSection().Simplify(1e-9).IsEmpty());
}

TEST(CrossSectionGuards, NonFiniteAndHugeNumbersFailClearly) {
  // Passes only for a KernelError with a message. Any other exception type is not caught here and
  // fails the test.
  auto throwsKernelError = [](auto f) {
    try {
      f();
    } catch (const kernel::KernelError& e) {
      return std::string(e.what()).size() > 0;
    }
    return false;
  };
  const SimplePolygon nanPoly{{0, 0}, {kNaN, 0}, {1, 1}};
  const SimplePolygon infPoly{{0, 0}, {kInf, 0}, {1, 1}};
  const SimplePolygon hugePoly{{0, 0}, {1e300, 0}, {1, 1}};
  CrossSection sq = CrossSection::Square({1, 1});
  // The braces matter: with parentheses the statement would declare a new variable named nanPoly
  // and never build an outline from the points.
  EXPECT_TRUE(throwsKernelError([&] { CrossSection{nanPoly}; }));
  EXPECT_TRUE(throwsKernelError([&] { CrossSection{infPoly}; }));
  EXPECT_TRUE(throwsKernelError([&] { CrossSection{hugePoly}; }));
  EXPECT_TRUE(throwsKernelError([&] { CrossSection::Circle(kNaN, 8); }));
  EXPECT_TRUE(throwsKernelError([&] { CrossSection::Square({kInf, 1}); }));
  EXPECT_TRUE(throwsKernelError([&] { sq.Scale({1e300, 1}); }));
  EXPECT_TRUE(throwsKernelError([&] { sq.Translate({kNaN, 0}); }));
  EXPECT_TRUE(throwsKernelError([&] { sq.Rotate(kInf); }));
  EXPECT_TRUE(throwsKernelError([&] { sq.Offset(kNaN, CrossSection::JoinType::Round); }));
  EXPECT_TRUE(throwsKernelError([&] { sq.Offset(1e300, CrossSection::JoinType::Round); }));
  // The number is finite here, but a segment count of about a billion must be refused before any
  // points are made for it.
  EXPECT_TRUE(throwsKernelError([&] { CrossSection::Circle(1, 1 << 30); }));
  // Large but sane coordinates still work, with Clipper's wide products.
  CrossSection big = CrossSection::Square({1e6, 1e6}) - CrossSection::Square({1, 1});
  // Doubles near 1e12 are about 1.2e-4 apart, so kEps would demand an exact match; 1e-3 allows a
  // few rounding steps and still notices a missing unit square.
  EXPECT_NEAR(big.Area(), 1e12 - 1, 1e-3);
}
