// Lofts: point counts, alignment, tilt and walls through the tool, and the pairings and
// caps that used to go wrong (holes, equal holes, outlines that are not star-shaped).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "builders/loft.h"
#include "builders/outlines.h"
#include "builders/shapes_2d.h"
#include "kernel/manifold.h"
#include "solid_cases.h"
#include "tool_runner.h"

namespace sweepstest {
namespace {

using kernel::CrossSection;
using kernel::Manifold;
using namespace vexamanifold;

constexpr double kPi = 3.14159265358979323846;

// Area of the regular n-gon of radius r, as the kernel's circles are.
double NGonArea(double r, int n) { return n / 2.0 * r * r * std::sin(2 * kPi / n); }

json LoftObject(const json& bottom, const json& top, const json& size) {
  return {{"vid", "loft"}, {"type", "loft"}, {"bottom", bottom}, {"top", top}, {"size", size}};
}

TEST(LoftTool, Table) {
  const json ring = Merge("ring", {"outer"}, {"inner"});
  const std::vector<SolidCase> cases = {
      {"square to a smaller square: 4 points each, corners matched",
       {Rect("b", 20, 20), Rect("t", 10, 10, 5, 5), LoftObject({"b"}, {"t"}, {{"height", 10}})},
       "loft", 96, false, 8, 12, std::array<double, 6>{0, 0, 0, 20, 20, 10},
       10.0 / 3 * (400 + 100 + 200), 1e-3},
      {"square to a 64-gon: the square's edges cut in 16",
       {Rect("b", 20, 20, -10, -10), Disc("t", 20, 64), LoftObject({"b"}, {"t"}, {{"height", 10}})},
       "loft", 96, false, 128, 62 + 128 + 62, std::array<double, 6>{-10, -10, 0, 10, 10, 10}},
      {"7-gon to 2048-gon: both resampled to 512",
       {Disc("b", 20, 7), Disc("t", 20, 2048), LoftObject({"b"}, {"t"}, {{"height", 10}})},
       "loft", 96, false, 1024, 510 + 1024 + 510},
      {"top moved by x and y",
       {Rect("b", 20, 20), LoftObject({"b"}, {"b"}, {{"height", 10}, {"x", 5}, {"y", "5"}})},
       "loft", 96, false, 8, 12, std::array<double, 6>{0, 0, 0, 25, 25, 10}, 4000.0, 1e-6},
      {"tilt 90 stands the top upright at y = 0",
       {Rect("b", 20, 20), LoftObject({"b"}, {"b"}, {{"height", 10}, {"rotate", 90}})},
       "loft", 96, false, 8, 12, std::array<double, 6>{0, 0, 0, 20, 20, 30}},
      {"height 0 is 0.0001 high",
       {Rect("b", 20, 20), LoftObject({"b"}, {"b"}, {{"height", 0}})},
       "loft", 96, false, 8, 12, std::array<double, 6>{0, 0, 0, 20, 20, 0.0001}, 0.04, 1e-8},
      {"wall 1 hollows inwards",
       {Rect("b", 20, 20), LoftObject({"b"}, {"b"}, {{"height", 10}, {"wall", 1}})},
       "loft", 96, false, -1, -1, std::array<double, 6>{0, 0, 0, 20, 20, 10}, 4000.0 - 3240.0,
       1e-3},
      {"wall -1 builds the skin outwards, with rounded corners",
       {Rect("b", 20, 20), LoftObject({"b"}, {"b"}, {{"height", 10}, {"wall", -1}})},
       "loft", 96, false, -1, -1, std::array<double, 6>{-1, -1, 0, 21, 21, 10},
       10 * (80 + NGonArea(1, 96)), 0.05},
      {"an empty top",
       {Rect("b", 20, 20), LoftObject({"b"}, {"missing"}, {{"height", 10}})}, "loft", 96, true},
      {"no top list", {Rect("b", 20, 20), LoftObject({"b"}, nullptr, {{"height", 10}})}, "loft",
       96, true},
      {"annulus to annulus keeps its hole",
       {Disc("outer", 20, 32), Disc("inner", 10, 32), ring,
        LoftObject({"ring"}, {"ring"}, {{"height", 10}})},
       "loft", 96, false, 128, -1, std::array<double, 6>{-10, -10, 0, 10, 10, 10},
       10 * (NGonArea(10, 32) - NGonArea(5, 32)), 1e-3},
      {"annulus to disc pairs only the outer loop",
       {Disc("outer", 20, 32), Disc("inner", 10, 32), ring,
        LoftObject({"ring"}, {"outer"}, {{"height", 10}})},
       "loft", 96, false, 64, 30 + 64 + 30, std::nullopt, 10 * NGonArea(10, 32), 1e-3},
  };
  for (const SolidCase& c : cases) CheckSolidCase(c);
}

// A U seen from above: no corner sees the whole outline, so caps fanned from a corner
// overlap themselves.
CrossSection UShape() {
  return Difference2D(Translate2D(Rectangle(30, 30, 0, 0), 15, 15),
                      {Translate2D(Rectangle(10, 20, 0, 0), 15, 20)});
}

TEST(Loft, CapsOfAnOutlineThatIsNotStarShapedAreValidOperands) {
  const Manifold u = Loft(UShape(), UShape(), 10, 0, 0, 0);
  // 8 points: 6 triangles per cap, as a fan would have.
  EXPECT_EQ(u.NumVert(), 16u);
  EXPECT_EQ(u.NumTri(), 6u + 16u + 6u);
  EXPECT_NEAR(u.Volume(), 7000, 1e-6);
  // A box through the top cap of the left arm.
  const Manifold box = Manifold::Cube({6, 26, 10}).Translate({2, 2, 5});
  const Manifold cut = u - box;
  EXPECT_NEAR(cut.Volume(), 7000 - 6 * 26 * 5, 1e-6);
}

// An L lofted to its own inward offset pairs the inner corner with points of the offset's
// rounded corners: the walls cross. That mesh is closed but no solid, so the loft fails
// with its own message rather than handing on a wrong volume.
TEST(Loft, CrossingSkinFailsWithAMessageNamingTheLoft) {
  const json L = Merge("L", {"a", "b"});
  const std::vector<json> objects = {
      Rect("a", 40, 10), Rect("b", 10, 40), L,
      {{"vid", "Lo"}, {"type", "merge2d"}, {"union", {"a", "b"}}, {"size", {{"offset", -1}}}},
      LoftObject({"L"}, {"Lo"}, {{"height", 1}})};
  const json request = {{"jsonStr", json({{"objects", objects}}).dump()}, {"vid", "loft"}};
  const clitest::RunResult r = clitest::RunTool({"build"}, request.dump());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("loft: its side walls cross themselves"), std::string::npos) << r.err;
  // Called directly, the failure is its own kind, so a caller can tell it from others.
  const CrossSection l = Union2D({Translate2D(Rectangle(40, 10, 0, 0), 20, 5),
                                  Translate2D(Rectangle(10, 40, 0, 0), 5, 20)});
  EXPECT_THROW(Loft(l, Offset2D(l, -1, 1, 2.0, 64), 1, 0, 0, 0), LoftCrossesItself);
}

// Where the walls as written cross, the loft is cut once more (each quad on its shorter
// diagonal, quads whose sides cross split there) and refused only if that crosses too.
// A centred square tilted upright: its end walls are concave quads whose written diagonal
// folds one triangle over the other.
TEST(Loft, WallsThatCrossOnlyOnTheirWrittenDiagonalBuild) {
  const std::vector<SolidCase> cases = {
      {"centred square tilted 90", {Rect("b", 20, 20, -10, -10), LoftObject({"b"}, {"b"}, {{"height", 30}, {"rotate", 90}})},
       "loft", 96, false, 8, -1, std::array<double, 6>{-10, -10, 0, 10, 10, 40}, 6000.0, 1e-3},
      {"centred square tilted 90, moved by y 5",
       {Rect("b", 20, 20, -10, -10), LoftObject({"b"}, {"b"}, {{"height", 30}, {"rotate", 90}, {"y", 5}})},
       "loft", 96, false, 8, -1, std::array<double, 6>{-10, -10, 0, 10, 10, 45}, 7000.0, 1e-3},
      {"centred square tilted 72",
       {Rect("b", 20, 20, -10, -10), LoftObject({"b"}, {"b"}, {{"height", 30}, {"rotate", 72}})},
       "loft", 96, false, 8, -1},
  };
  for (const SolidCase& c : cases) CheckSolidCase(c);
}

// Pairing by size joins the smaller bottom disc to the top's hole: those walls cross the
// outer tube's whatever the cut, and the message says where the pairing went wrong.
TEST(Loft, HolePairedWithAnOuterLoopIsNamed) {
  const std::vector<json> objects = {
      Disc("big", 12, 32, -8, 0), Disc("small", 8, 32, 9, 0), Merge("two", {"big", "small"}),
      Disc("outer", 30, 32), Disc("inner", 10, 32), Merge("ring", {"outer"}, {"inner"}),
      LoftObject({"two"}, {"ring"}, {{"height", 10}})};
  const json request = {{"jsonStr", json({{"objects", objects}}).dump()}, {"vid", "loft"}};
  const clitest::RunResult r = clitest::RunTool({"build"}, request.dump());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("pairing the loops by size joins a hole"), std::string::npos) << r.err;
}

TEST(Loft, AnnulusCapsAreRingsSoBooleansThroughThemWork) {
  const CrossSection ring = Circle(20, 32) - Circle(10, 32);
  const Manifold tube = Loft(ring, ring, 10, 0, 0, 0);
  const double want = 10 * (NGonArea(10, 32) - NGonArea(5, 32));
  ASSERT_NEAR(tube.Volume(), want, 1e-4);
  // A bar through the top of the wall and the hole.
  const Manifold bar = Manifold::Cube({30, 2, 10}).Translate({-15, -1, 8});
  const Manifold cut = tube - bar;
  EXPECT_LT(cut.Volume(), want);
  EXPECT_GT(cut.Volume(), want - 30 * 2 * 2);
}

// Centres of the holes where the plane z cuts the solid.
std::vector<kernel::vec2> HoleCentres(const Manifold& solid, double z) {
  std::vector<kernel::vec2> out;
  for (const auto& contour : SliceToCrossSection(solid, z).ToPolygons()) {
    double a = 0, sx = 0, sy = 0;
    for (size_t i = 0; i < contour.size(); ++i) {
      const auto& p = contour[i];
      const auto& q = contour[(i + 1) % contour.size()];
      const double c = p.x * q.y - q.x * p.y;
      a += c;
      sx += (p.x + q.x) * c;
      sy += (p.y + q.y) * c;
    }
    if (a < 0) out.push_back({sx / (3 * a), sy / (3 * a)});
  }
  std::sort(out.begin(), out.end(), [](auto p, auto q) { return p.x < q.x; });
  return out;
}

TEST(Loft, EqualHolesPairWithTheNearestHole) {
  // The right hole is a hair larger below, the left one above: ranking alone would join
  // the right hole below to the left one above.
  const CrossSection plate = Translate2D(Rectangle(40, 20, 0, 0), 20, 10);
  const CrossSection bottom = Difference2D(
      plate, {Translate2D(Circle(6, 32), 10, 10), Translate2D(Circle(6.0002, 32), 30, 10)});
  const CrossSection top = Difference2D(
      plate, {Translate2D(Circle(6.0002, 32), 10, 10), Translate2D(Circle(6, 32), 30, 10)});
  for (double dx : {0.0, 3.0}) {
    SCOPED_TRACE(dx);
    const Manifold solid = Loft(bottom, top, 10, dx, 0, 0);
    ASSERT_FALSE(solid.IsEmpty());
    const std::vector<kernel::vec2> holes = HoleCentres(solid, 5);
    ASSERT_EQ(holes.size(), 2u);
    EXPECT_NEAR(holes[0].x, 10 + dx / 2, 1e-3);
    EXPECT_NEAR(holes[1].x, 30 + dx / 2, 1e-3);
    EXPECT_NEAR(holes[0].y, 10, 1e-3);
  }
}

TEST(Loft, DegenerateCallsAreEmpty) {
  const CrossSection sq = Rectangle(10, 10, 0, 0);
  EXPECT_TRUE(Loft(sq, sq, 0, 0, 0, 0).IsEmpty());
  EXPECT_TRUE(Loft(sq, sq, -1, 0, 0, 0).IsEmpty());
  EXPECT_TRUE(Loft(CrossSection(), sq, 10, 0, 0, 0).IsEmpty());
  EXPECT_TRUE(Loft(sq, CrossSection(), 10, 0, 0, 0).IsEmpty());
}

TEST(Loft, ClockwiseTopIsReversedAndTopsAlignToTheNearestCorner) {
  // The top square starts at another corner and runs the other way than the bottom's;
  // the loft must still be a straight prism (no twisted walls).
  const CrossSection bottom = Rectangle(10, 10, 0, 0);
  const CrossSection top(kernel::SimplePolygon{{5, -5}, {5, 5}, {-5, 5}, {-5, -5}},
                         CrossSection::FillRule::NonZero);
  const Manifold solid = Loft(bottom, top, 10, 0, 0, 0);
  EXPECT_NEAR(solid.Volume(), 1000, 1e-9);
  const kernel::Box box = solid.BoundingBox();
  EXPECT_NEAR(box.min.x, -5, 1e-12);
  EXPECT_NEAR(box.max.y, 5, 1e-12);
}

}  // namespace
}  // namespace sweepstest
