// Twist extrusions and lathes through the tool: divisions, heights, segment counts, cuts,
// and the size limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "builders/sweeps.h"
#include "builders/shapes_2d.h"
#include "solid_cases.h"
#include "tool_runner.h"

namespace sweepstest {
namespace {

constexpr double kPi = 3.14159265358979323846;

double NGonArea(double r, int n) { return n / 2.0 * r * r * std::sin(2 * kPi / n); }

// The vid is fixed, so every row built from this asks the tool for "tw". Keys left out of size
// stay out of the document, which is how the rows reach the tool's defaults.
json Twist(const json& base, const json& size) {
  return {{"vid", "tw"}, {"type", "extrudetwist"}, {"baseObjects", base}, {"size", size}};
}

// A nullptr for innercuts becomes a JSON null, which the rows use for a lathe without cuts. With
// the default size there is no segments key, and the count then comes from the request.
json LatheObject(const json& outcut, const json& innercuts, const json& size = json::object()) {
  return {{"vid", "la"}, {"type", "lathe"}, {"outcut", outcut}, {"innercuts", innercuts},
          {"size", size}};
}

TEST(ExtrudeTwistTool, Table) {
  // A 10 mm square centred on the origin: 4 points per layer.
  const json sq = Rect("sq", 10, 10, -5, -5);
  // Without a twist there are no layers in between: 8 points, 4 cap triangles and 2 for each of
  // the 4 sides, 12 in all.
  const std::array<double, 6> plain{-5, -5, 0, 5, 5, 10};
  // The widest layer of a square turned by up to 30 degrees is the one at 30.
  const double w30 = 5 * (std::cos(kPi / 6) + std::sin(kPi / 6));
  // With d divisions there are d + 2 layers of 4 points and d + 1 bands of 8 triangles, plus 2
  // triangles per cap: 20 divisions give 22 * 4 points and 4 + 21 * 8 triangles. Boxes follow from
  // the layers alone. In the quarter turn the layers at 30 and 60 degrees are equally wide, 6.83
  // each way, and the 7.07 of 45 degrees is never reached. In the off-origin row the six layers
  // are 36 degrees apart, and the corner (30, 5) is highest at 72 degrees, hence the 0.4 * kPi.
  const std::vector<SolidCase> cases = {
      {"twist 0 is a plain extrusion", {sq, Twist({"sq"}, {{"height", 10}, {"twist", 0}})}, "tw",
       96, false, 8, 12, plain, 1000.0, 1e-6},
      {"twist 1e-10 is a plain extrusion",
       {sq, Twist({"sq"}, {{"height", 10}, {"twist", 1e-10}, {"slices", 7}})}, "tw", 96, false, 8,
       12, plain, 1000.0, 1e-6},
      {"slices 0 means 20 divisions",
       {sq, Twist({"sq"}, {{"height", 10}, {"twist", 90}, {"slices", 0}})}, "tw", 96, false,
       22 * 4, 4 + 21 * 8},
      {"slices -5 means 20 divisions",
       {sq, Twist({"sq"}, {{"height", 10}, {"twist", 90}, {"slices", "-5"}})}, "tw", 96, false,
       22 * 4, 4 + 21 * 8},
      {"no slices key means 20 divisions", {sq, Twist({"sq"}, {{"height", 10}, {"twist", 45}})},
       "tw", 96, false, 22 * 4, 4 + 21 * 8},
      {"slices 1 is one division", {sq, Twist({"sq"}, {{"height", 10}, {"twist", 90}, {"slices", 1}})},
       "tw", 96, false, 3 * 4, 4 + 2 * 8},
      {"a quarter turn in three steps: layers at 0, 30, 60 and 90 degrees",
       {sq, Twist({"sq"}, {{"height", 10}, {"twist", 90}, {"slices", 2}})}, "tw", 96, false, 16,
       4 + 3 * 8, std::array<double, 6>{-w30, -w30, 0, w30, w30, 10}},
      {"height 0 is 0.0001 high", {sq, Twist({"sq"}, {{"height", 0}, {"twist", 30}})}, "tw", 96,
       false, -1, -1, std::array<double, 6>{-w30, -w30, 0, w30, w30, 0.0001}, std::nullopt, 1e-5},
      {"a negative height is 0.0001 high", {sq, Twist({"sq"}, {{"height", -4}})}, "tw", 96, false,
       8, 12, std::array<double, 6>{-5, -5, 0, 5, 5, 0.0001}, 0.01, 1e-7},
      {"a base off the origin winds around the origin",
       {Rect("off", 10, 10, 20, -5), Twist({"off"}, {{"height", 10}, {"twist", 180}, {"slices", 4}})},
       "tw", 96, false, -1, -1,
       std::array<double, 6>{-30, -5, 0, 30, 30 * std::sin(0.4 * kPi) + 5 * std::cos(0.4 * kPi), 10},
       std::nullopt, 1e-4},
      {"a rectangle and an overlapping circle twist as one",
       {sq, Disc("c", 8, 32, 5, 0), Twist({"sq", "c"}, {{"height", 10}, {"twist", 60}})}, "tw", 96},
      {"a text outline as the base, mirrored as the page's layout asks",
       {{{"vid", "t"}, {"type", "text"}, {"_polygons", {{{0, 0}, {10, 0}, {10, 5}, {0, 5}}}}},
        Twist({"t"}, {{"height", 10}})},
       "tw", 96, false, 8, 12, std::array<double, 6>{0, -5, 0, 10, 0, 10}, 500.0, 1e-5},
      {"no base is empty", {Twist({"missing", 5}, {{"height", 10}, {"twist", 60}})}, "tw", 96, true},
  };
  for (const SolidCase& c : cases) CheckSolidCase(c);
}

TEST(LatheTool, Table) {
  // A 10 by 20 rectangle standing on the axis: a cylinder of radius 10, height 20.
  const json profile = Rect("p", 10, 20);
  // Runs from y = -5 to 25, past both ends of the profile, so the cut goes right through and
  // leaves a bore of radius 4.
  const json hole = Rect("h", 4, 30, 0, -5);
  // The profile's x becomes the radius and its y the height. A profile edge on the axis gives one
  // point at each end instead of a ring, so the cylinder has 2 + 2 * n points and 4 * n triangles:
  // n for each cap and 2 * n for the wall. Volumes use NGonArea because the solid is a prism over
  // an n-gon, not a true cylinder. Box rows have segment counts divisible by 4, which puts corners
  // on both axes and makes the full radius the exact extent.
  const std::vector<SolidCase> cases = {
      {"segments 0 at request 96 revolves with 192", {profile, LatheObject({"p"}, nullptr)}, "la",
       96, false, 2 + 2 * 192, 4 * 192, std::array<double, 6>{-10, -10, 0, 10, 10, 20},
       20 * NGonArea(10, 192), 1e-3},
      {"a request count far below zero revolves with the kernel's default",
       {profile, LatheObject({"p"}, nullptr)}, "la", -2000000000, false,
       2 + 2 * kernel::Quality::GetCircularSegments(10),
       4 * kernel::Quality::GetCircularSegments(10)},
      {"segments 3 is a triangular solid", {profile, LatheObject({"p"}, nullptr, {{"segments", 3}})},
       "la", 96, false, 8, 12, std::nullopt, 20 * NGonArea(10, 3), 1e-3},
      {"a cut through the middle leaves a tube",
       {profile, hole, LatheObject({"p"}, {"h"}, {{"segments", 64}})}, "la", 96, false, -1, -1,
       std::array<double, 6>{-10, -10, 0, 10, 10, 20}, 20 * (NGonArea(10, 64) - NGonArea(4, 64)),
       1e-3},
      // The cut shares the axis and the top cap with the profile: turned as one outline, no
      // boolean of solids has to sort out the shared faces.
      {"a bore from the top along the axis",
       {profile, Rect("bore", 3, 15, 0, 5), LatheObject({"p"}, {"bore"})}, "la", 96, false, -1, -1,
       std::array<double, 6>{-10, -10, 0, 10, 10, 20}, 20 * NGonArea(10, 192) - 15 * NGonArea(3, 192),
       1e-3},
      {"cut entries may be objects with a vid; numbers and empty vids are skipped",
       {profile, hole,
        LatheObject({"p"}, {5, {{"vid", ""}}, {{"vid", "h"}}, {{"vid", 7}}}, {{"segments", 64}})},
       "la", 96, false, -1, -1, std::nullopt, 20 * (NGonArea(10, 64) - NGonArea(4, 64)), 1e-3},
      {"two profiles unite",
       {profile, Rect("q", 15, 2, 0, 18), LatheObject({"p", "q"}, nullptr, {{"segments", 32}})},
       "la", 96, false, -1, -1, std::array<double, 6>{-15, -15, 0, 15, 15, 20}, std::nullopt, 1e-3},
      {"a cut larger than the profile leaves nothing",
       {profile, Rect("big", 30, 40, 0, -10), LatheObject({"p"}, {"big"})}, "la", 96, true},
      {"cuts without a profile are nothing", {hole, LatheObject(json::array(), {"h"})}, "la", 96,
       true},
  };
  for (const SolidCase& c : cases) CheckSolidCase(c);
}

TEST(Sweeps, RunawaySizesFailWithAMessage) {
  const json sq = Rect("sq", 10, 10);
  // Two 2048-gons side by side: 4096 points, revolved at 4096 segments.
  const json pair = {Disc("c1", 10, 2048, 20, 0), Disc("c2", 10, 2048, 20, 20),
                     Merge("m", {"c1", "c2"})};
  // The sizes pass 20000000 in triangles, not in points. Three million divisions make 3000001
  // bands of 8, about 24 million triangles, over only 12 million points. The lathe has about 16.8
  // million points but twice as many triangles; its discs lie clear of the axis, so each outline
  // point sweeps a full ring. The count 1e12 does not fit a 32-bit int and must end in the same
  // message, not in a small wrapped count.
  struct Case {
    const char* name;
    std::vector<json> objects;
    std::string vid;
  } cases[] = {
      {"a twist of three million slices",
       {sq, Twist({"sq"}, {{"twist", 90}, {"slices", 3000000}})}, "tw"},
      {"a twist of the largest slice count",
       {sq, Twist({"sq"}, {{"twist", 90}, {"slices", 1e12}})}, "tw"},
      {"a lathe of 4096 points at 4096 segments",
       {pair[0], pair[1], pair[2], LatheObject({"m"}, nullptr, {{"segments", 0}})}, "la"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json doc = {{"objects", c.objects}};
    const json request = {{"jsonStr", doc.dump()}, {"vid", c.vid}, {"segments", 2048}};
    // BuildThroughTool expects exit code 0, so these rows run the tool themselves to look at the
    // failure.
    const clitest::RunResult r = clitest::RunTool({"build"}, request.dump());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("exceed the limit of 20000000"), std::string::npos) << r.err;
  }
}

// Here a height of 0 gives an empty solid, while the same height sent through the tool is built
// 0.0001 high. Point counts divided by 4 give the layers: 12 is three layers, one division.
TEST(ExtrudeTwist, DirectCallsFollowTheirRules) {
  using namespace vexamanifold;
  const CrossSection sq = Rectangle(10, 10, 0, 0);
  EXPECT_TRUE(ExtrudeTwist(sq, 0, 90, 5).IsEmpty());
  EXPECT_TRUE(ExtrudeTwist(CrossSection(), 10, 90, 5).IsEmpty());
  // Slices below 2 are one division; the fifth argument changes nothing.
  EXPECT_EQ(ExtrudeTwist(sq, 10, 90, 0).NumVert(), 12u);
  EXPECT_EQ(ExtrudeTwist(sq, 10, 90, 1, 400).NumVert(), 12u);
  // Five layers: the two ends and three divisions between them.
  EXPECT_EQ(ExtrudeTwist(sq, 10, 90, 3).NumVert(), 20u);
  EXPECT_TRUE(Lathe({}, {Rectangle(4, 4, 0, 0)}, 32).IsEmpty());
}

}  // namespace
}  // namespace sweepstest
