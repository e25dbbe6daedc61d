// Plates through the tool: depths, pockets and through-cuts, chamfers and their limits,
// threaded holes, machining a plate from below, stacking and reference cycles.
#include <gtest/gtest.h>

#include <cmath>

#include "builders/plates.h"
#include "pipeline/vexa_pipeline.h"
#include "solid_checks.h"

namespace solidtest {
namespace {

const double kPi = std::acos(-1.0);

json Rect(const std::string& vid, double x, double y) {
  return {{"vid", vid}, {"type", "rectangle"}, {"size", {{"x", x}, {"y", y}}}};
}
json Circle(const std::string& vid, double d, double x, double y) {
  return {{"vid", vid},
          {"type", "circle"},
          {"size", {{"diameter", d}}},
          {"move", {{"x", x}, {"y", y}}}};
}
json Plate(const std::string& vid, const std::string& shell, json size, json cuts = nullptr) {
  json p = {{"vid", vid}, {"type", "plate"}, {"outershell", shell}, {"size", std::move(size)}};
  if (!cuts.is_null()) p["innercuts"] = std::move(cuts);
  return p;
}
json M3(const std::string& vid, double x, double y) {
  return {{"vid", vid}, {"type", "thread"}, {"size", {{"standard", "M3"}}},
          {"move", {{"x", x}, {"y", y}}}};
}

// Area of the 64-gon the circles are drawn with.
double Disc(double r) { return 0.5 * 64 * r * r * std::sin(2 * kPi / 64); }

// Volume a 45-degree bevel of size c takes from the edge of a 40 x 30 plate: at depth t
// below the top the band between the outline and its inward offset by c - t.
double RectBevel(double c) { return 140 * c * c / 2 - 4 * c * c * c / 3; }
// Volume a bevel of size c adds to the mouth of a round hole of radius r.
double MouthBevel(double r, double c) { return kPi * (r * c * c + c * c * c / 3); }

const json kOutline = Rect("o", 40, 30);
const json kHole = Circle("c", 6, 20, 15);
const double kSlab = 40 * 30 * 3;
const std::array<double, 3> kLow{0, 0, 0}, kHigh{40, 30, 3};

class PlateCases : public ::testing::TestWithParam<SolidCase> {};
TEST_P(PlateCases, BuildsTheExpectedPlate) { ExpectCase(GetParam()); }

std::vector<SolidCase> PlateTable() {
  const json one = {{"vid", "c"}, {"depth", 1}};
  return {
      {"DepthMissingIsThree", {kOutline, Plate("p", "o", json::object())}, "p", false, kLow, kHigh,
       kSlab, 1e-9},
      {"DepthZeroIsThin", {kOutline, Plate("p", "o", {{"depth", 0}})}, "p", false, kLow,
       {40, 30, 0.0001}, 1200 * 0.0001, 1e-6},
      {"DepthNegativeIsThin", {kOutline, Plate("p", "o", {{"depth", -4}})}, "p", false, kLow,
       {40, 30, 0.0001}, 1200 * 0.0001, 1e-6},
      {"NoOutlineIsEmpty", {Plate("p", "", {{"depth", 3}})}, "p", true},
      {"UnknownOutlineIsEmpty", {Plate("p", "nope", {{"depth", 3}})}, "p", true},
      {"OffsetGrowsTheOutline", {kOutline, Plate("p", "o", {{"depth", 3}, {"offset", 2}})}, "p",
       false, {-2, -2, 0}, {42, 32, 3}, 3 * (1200 + 4 * 70 + kPi * 4), 1e-3},
      {"OffsetThatEatsTheOutlineIsEmpty",
       {kOutline, Plate("p", "o", {{"depth", 3}, {"offset", -20}})}, "p", true},
      {"PocketOfDepthOne", {kOutline, kHole, Plate("p", "o", {{"depth", 3}}, {one})}, "p", false,
       kLow, kHigh, kSlab - Disc(3), 1e-9},
      {"CutDepthZeroGoesThrough",
       {kOutline, kHole, Plate("p", "o", {{"depth", 3}}, {{{"vid", "c"}, {"depth", 0}}})}, "p",
       false, kLow, kHigh, kSlab - 3 * Disc(3), 1e-9},
      {"CutDepthMissingGoesThrough",
       {kOutline, kHole, Plate("p", "o", {{"depth", 3}}, {{{"vid", "c"}}})}, "p", false, kLow,
       kHigh, kSlab - 3 * Disc(3), 1e-9},
      {"CutDepthNegativeGoesThrough",
       {kOutline, kHole, Plate("p", "o", {{"depth", 3}}, {{{"vid", "c"}, {"depth", -1}}})}, "p",
       false, kLow, kHigh, kSlab - 3 * Disc(3), 1e-9},
      {"CutDeeperThanThePlateGoesThrough",
       {kOutline, kHole, Plate("p", "o", {{"depth", 3}}, {{{"vid", "c"}, {"depth", 9}}})}, "p",
       false, kLow, kHigh, kSlab - 3 * Disc(3), 1e-9},
      {"PlainStringCutsNothing", {kOutline, kHole, Plate("p", "o", {{"depth", 3}}, {"c"})}, "p",
       false, kLow, kHigh, kSlab, 1e-9},
      {"EntriesWithoutUsableVidCutNothing",
       {kOutline, kHole,
        Plate("p", "o", {{"depth", 3}},
              {{{"depth", 1}}, {{"vid", 5}}, {{"vid", ""}}, {{"vid", "missing"}}})},
       "p", false, kLow, kHigh, kSlab, 1e-9},
      {"OuterChamfer", {kOutline, Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 1}})}, "p", false,
       kLow, kHigh, kSlab - RectBevel(1), 1e-9},
      {"OuterChamferLimitedByDepth",
       {kOutline, Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 5}})}, "p", false, kLow, kHigh,
       kSlab - RectBevel(3), 1e-9},
      {"CutChamfer",
       {kOutline, kHole, Plate("p", "o", {{"depth", 3}, {"faseTopInner", 0.5}}, {one})}, "p", false,
       kLow, kHigh, kSlab - Disc(3) - MouthBevel(3, 0.5), 2e-5},
      {"CutChamferLimitedByPocketDepth",
       {kOutline, kHole, Plate("p", "o", {{"depth", 3}, {"faseTopInner", 2}}, {one})}, "p", false,
       kLow, kHigh, kSlab - Disc(3) - MouthBevel(3, 1), 2e-5},
      // Both edges of a ring are bevelled: the outer one inwards, the hole's mouth outwards.
      {"RingWithChamfer",
       {Circle("big", 30, 0, 0), Circle("small", 10, 0, 0),
        {{"vid", "o"}, {"type", "merge2d"}, {"union", {"big"}}, {"subtract", {"small"}}},
        Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 1}})},
       "p", false, {-15, -15, 0}, {15, 15, 3},
       3 * (Disc(15) - Disc(5)) - kPi * (15 - 1.0 / 3) - MouthBevel(5, 1), 1e-3},
      {"PlateOnItselfIsEmpty", {Plate("p", "p", {{"depth", 3}})}, "p", true},
      {"PlateOnPlateOnPlateIsEmpty",
       {kOutline, Plate("a", "o", {{"depth", 3}}), Plate("b", "a", json::object()),
        Plate("p", "b", json::object())},
       "p", true},
      {"PlatesMachiningEachOtherAreEmpty",
       {Plate("a", "p", json::object()), Plate("p", "a", json::object())}, "p", true},
      {"OutlineLeadingBackToThePlateIsEmpty",
       {{{"vid", "o"}, {"type", "merge2d"}, {"union", {"p"}}}, Plate("p", "o", {{"depth", 3}})},
       "p", true},
      // From below: the pocket rises from the underside, the bevel runs round the bottom.
      {"MachinedFromBelow",
       {kOutline, kHole, Plate("a", "o", {{"depth", 3}}),
        Plate("p", "a", {{"faseTopOuter", 1}}, {one})},
       "p", false, kLow, kHigh, kSlab - RectBevel(1) - Disc(3), 1e-9},
      // From above: into the lathe body's top, the mouth widened by the chamfer.
      {"MachinedLatheFromAbove",
       {Rect("prof", 10, 20), {{"vid", "l"}, {"type", "lathe"}, {"outcut", {"prof"}}, {"size", {{"segments", 64}}}},
        Circle("c", 6, 0, 0),
        Plate("p", "l", {{"faseTopInner", 0.5}, {"depth", 99}}, {{{"vid", "c"}, {"depth", 5}}})},
       "p", false, {-10, -10, 0}, {10, 10, 20}, 20 * Disc(10) - 5 * Disc(3) - MouthBevel(3, 0.5),
       2e-5},
      {"MachiningAnEmptyLatheIsEmpty",
       {{{"vid", "l"}, {"type", "lathe"}}, Plate("p", "l", json::object(), {one})}, "p", true},
  };
}
INSTANTIATE_TEST_SUITE_P(Table, PlateCases, ::testing::ValuesIn(PlateTable()),
                         [](const auto& info) { return info.param.name; });

kernel::Manifold Build(const std::vector<json>& objects, const std::string& vid) {
  vexamanifold::VexaPipeline p;
  return p.Build(json{{"objects", json(objects)}}.dump(), vid);
}

double SliceArea(const kernel::Manifold& solid, double z) {
  return kernel::CrossSection(solid.Slice(z)).Area();
}

TEST(Plate, PocketsOpenAtTheFaceTheyAreCutFrom) {
  const json one = {{"vid", "c"}, {"depth", 1}};
  const kernel::Manifold top = Build({kOutline, kHole, Plate("p", "o", {{"depth", 3}}, {one})}, "p");
  EXPECT_NEAR(SliceArea(top, 1.5), 1200, 1e-6);
  EXPECT_NEAR(SliceArea(top, 2.5), 1200 - Disc(3), 1e-6);
  const kernel::Manifold below = Build(
      {kOutline, kHole, Plate("a", "o", {{"depth", 3}}), Plate("p", "a", json::object(), {one})},
      "p");
  EXPECT_NEAR(SliceArea(below, 0.5), 1200 - Disc(3), 1e-6);
  EXPECT_NEAR(SliceArea(below, 1.5), 1200, 1e-6);
}

// The bevel of a machined plate follows its real edge, so machining a plate with an offset
// bevels its bottom exactly as the same chamfer bevels the top of that plate.
TEST(Plate, MachinedBevelFollowsTheOffsetEdge) {
  const kernel::Manifold machined = Build(
      {kOutline, Plate("a", "o", {{"depth", 3}, {"offset", 2}}), Plate("p", "a", {{"faseTopOuter", 1}})},
      "p");
  const kernel::Manifold topBevel =
      Build({kOutline, Plate("p", "o", {{"depth", 3}, {"offset", 2}, {"faseTopOuter", 1}})}, "p");
  ASSERT_FALSE(machined.IsEmpty());
  // The machining cut rounds to crossing doubles unless its last retry moves it by 1e-6 mm.
  EXPECT_NEAR(machined.Volume(), topBevel.Volume(), 1e-6 * topBevel.Volume());
  EXPECT_LT(machined.Volume(), Build({kOutline, Plate("a", "o", {{"depth", 3}, {"offset", 2}})}, "a").Volume() - 1);
  // The bottom face shrinks by the chamfer on every side of the real edge.
  EXPECT_NEAR(SliceArea(machined, 0.0001), SliceArea(topBevel, 3 - 0.0001), 1e-6 * SliceArea(topBevel, 1.5));
}

TEST(Plate, ThreadedHoles) {
  const double r1 = (3 - 1.0825317547305482 * 0.5) / 2;
  struct Case {
    std::string name;
    json plate;
    double zHole, zSolid;  // a height inside the hole, and one below (or above) it
  };
  const std::vector<Case> cases = {
      {"ThroughFromTheTop", Plate("p", "o", {{"depth", 3}}, {{{"vid", "m"}, {"depth", 0}}}), 0.5, -1},
      {"BlindFromTheTop", Plate("p", "o", {{"depth", 3}}, {{{"vid", "m"}, {"depth", 1}}}), 2.5, 1.5},
      {"BlindFromBelow", Plate("p", "a", json::object(), {{{"vid", "m"}, {"depth", 1}}}), 0.5, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<json> objects = {kOutline, M3("m", 10, 8), Plate("a", "o", {{"depth", 3}}),
                                       c.plate};
    const Measured m = BuildWithTool(objects, "p");
    ASSERT_FALSE(m.empty);
    EXPECT_TRUE(m.closed);
    const kernel::Manifold solid = Build(objects, "p");
    const double hole = 1200 - SliceArea(solid, c.zHole);
    EXPECT_GT(hole, kPi * r1 * r1 * 0.99);
    EXPECT_LT(hole, kPi * 1.5 * 1.5);
    if (c.zSolid > 0) EXPECT_NEAR(SliceArea(solid, c.zSolid), 1200, 1e-6);
  }
}

TEST(Plate, ThreadedHoleCountersink) {
  const std::vector<json> objects = {
      kOutline, M3("m", 10, 8),
      Plate("p", "o", {{"depth", 3}, {"faseTopInner", 0.5}}, {{{"vid", "m"}, {"depth", 0}}})};
  const Measured m = BuildWithTool(objects, "p");
  ASSERT_FALSE(m.empty);
  EXPECT_TRUE(m.closed);
  const kernel::Manifold solid = Build(objects, "p");
  // The mouth is 0.5 wider in radius than the thread: the crests stay below 1.5.
  const double mouth = 1200 - SliceArea(solid, 2.999);
  EXPECT_GT(mouth, kPi * 1.99 * 1.99 * 0.98);
  EXPECT_LT(1200 - SliceArea(solid, 2.3), kPi * 1.5 * 1.5);
}

// A chamfer of a concave outline needs a loft from the outline to its inward offset that
// crosses itself at the inner corner: the plate keeps its cuts and leaves the bevel out.
TEST(Plate, ConcaveOutlineStillBuilds) {
  const std::vector<json> objects = {
      Rect("a", 30, 10), Rect("b", 10, 30), Circle("c", 4, 5, 5),
      {{"vid", "o"}, {"type", "merge2d"}, {"union", {"a", "b"}}},
      Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 1}}, {{{"vid", "c"}, {"depth", 0}}})};
  const Measured m = BuildWithTool(objects, "p");
  ASSERT_FALSE(m.empty);
  EXPECT_TRUE(m.closed);
  EXPECT_LE(m.volume, 1500 - 3 * Disc(2) + 1e-3);
  EXPECT_GT(m.volume, 1500 - 3 * Disc(2) - 1 * 100);
}

TEST(Plate, EffectiveCutDepth) {
  const struct {
    double depth, height, expected;
  } cases[] = {{1, 3, 1}, {3, 3, 3}, {0, 3, 3}, {-1, 3, 3}, {3.5, 3, 3}, {0.0001, 3, 0.0001}};
  for (const auto& c : cases)
    EXPECT_EQ(vexamanifold::EffectiveCutDepth(c.depth, c.height), c.expected) << c.depth;
}

}  // namespace
}  // namespace solidtest
