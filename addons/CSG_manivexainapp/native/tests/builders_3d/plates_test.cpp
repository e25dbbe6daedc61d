// Plates through the tool: depths, pockets and through-cuts, chamfers and their limits,
// threaded holes, machining a plate from below, stacking and reference cycles.
#include <gtest/gtest.h>

#include <cmath>

#include "builders/plates.h"
#include "builders/threads.h"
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

// Threaded holes are the plate minus the cutters, however they are built: set into the
// plate's faces where each hole lies wholly inside it, cut by booleans where it does not
// (across the edge, into another hole, over a pocket).
TEST(Plate, ThreadedHolesAreThePlateMinusTheCutters) {
  const json m4 = {{"vid", "n"}, {"type", "thread"}, {"size", {{"standard", "M4"}}}, {"move", {{"x", 30}, {"y", 20}}}};
  const json lathe = {{"vid", "l"}, {"type", "lathe"}, {"outcut", {"prof"}}, {"size", {{"segments", 64}}}};
  struct Hole {
    json thread;
    double depth;
  };
  struct Row {
    std::string name;
    std::vector<json> objects;  // everything but the plate p
    json size;                  // p's size
    std::string shell;
    std::vector<Hole> holes;
    json otherCuts = json::array();
  };
  const std::vector<Row> rows = {
      {"ThroughWithCountersinks", {kOutline}, {{"depth", 3}, {"faseTopOuter", 1}, {"faseTopInner", 0.3}}, "o",
       {{M3("m", 10, 8), 0}, {M3("k", 20, 8), 0}, {m4, 0}}},
      {"BlindWithoutCountersink", {kOutline}, {{"depth", 3}}, "o", {{M3("m", 10, 8), 1.5}, {m4, 2}}},
      {"FromBelowBlindAndThrough", {kOutline, Plate("a", "o", {{"depth", 4}})}, {{"faseTopInner", 0.5}}, "a",
       {{M3("m", 10, 8), 1}, {m4, 0}}},
      {"IntoALatheFromAbove", {Rect("prof", 10, 20), lathe}, {{"faseTopInner", 0.4}}, "l",
       {{{{"vid", "m"}, {"type", "thread"}, {"size", {{"standard", "M5"}}}}, 6}}},
      {"AcrossTheEdge", {kOutline}, {{"depth", 3}}, "o", {{M3("m", 0.5, 8), 0}}},
      {"IntoAnotherHole", {kOutline}, {{"depth", 3}, {"faseTopInner", 0.3}}, "o",
       {{M3("m", 10, 8), 0}, {M3("k", 12, 8), 0}}},
      {"OverAPocket", {kOutline, Circle("c", 2, 10, 8)}, {{"depth", 3}}, "o", {{M3("m", 10, 8), 2}},
       json::array({{{"vid", "c"}, {"depth", 1}}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<json> objects = row.objects;
    json cuts = row.otherCuts;
    for (const Hole& h : row.holes) {
      objects.push_back(h.thread);
      cuts.push_back({{"vid", h.thread["vid"]}, {"depth", h.depth}});
    }
    std::vector<json> bare = objects;
    bare.push_back(Plate("p", row.shell, row.size, row.otherCuts));
    objects.push_back(Plate("p", row.shell, row.size, cuts));
    const kernel::Manifold body = Build(bare, "p");
    ASSERT_FALSE(body.IsEmpty());
    // Cut down from the top, unless the plate machines another plate from below.
    const kernel::Box box = body.BoundingBox();
    const bool fromBelow = row.shell == "a";
    const double height = box.max.z - box.min.z, chamfer = row.size.value("faseTopInner", 0.0);
    std::vector<kernel::Manifold> operands{body};
    for (const Hole& h : row.holes)
      operands.push_back(vexamanifold::ThreadCutter(h.thread, vexamanifold::EffectiveCutDepth(h.depth, height),
                                                    fromBelow ? box.min.z : box.max.z, chamfer,
                                                    fromBelow ? 1 : -1, 64));
    const kernel::Manifold want = kernel::Manifold::BatchBoolean(operands, kernel::OpType::Subtract);
    const Measured m = Measure(Build(objects, "p"));
    ASSERT_FALSE(m.empty);
    EXPECT_TRUE(m.closed);
    EXPECT_NEAR(m.volume, want.Volume(), 1e-9 * want.Volume());
  }
}

// --- plate features survive ----------------------------------------------------------
// Every chamfer and hole a plate asks for is in the result, whatever the outline's shape.
// While no corner's front meets another, an outline inset (or grown) by t with parallel
// edges has the area A -/+ P t + K t^2 (P the perimeter, K the sum of tan(turn / 2) over
// the corners), so a bevel of size c takes P c^2 / 2 - K c^3 / 3 from the top edge and a
// mouth bevel adds P c^2 / 2 + K c^3 / 3 to a cut.

using Points = std::vector<std::array<double, 2>>;

struct Outline {
  double area = 0, perimeter = 0, corners = 0;
};

Outline MeasureOutline(const Points& pts) {
  Outline o;
  const size_t n = pts.size();
  double signedArea = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto& a = pts[(i + n - 1) % n];
    const auto& b = pts[i];
    const auto& d = pts[(i + 1) % n];
    signedArea += (b[0] * d[1] - d[0] * b[1]) / 2;
    o.perimeter += std::hypot(d[0] - b[0], d[1] - b[1]);
    const double ux = b[0] - a[0], uy = b[1] - a[1], vx = d[0] - b[0], vy = d[1] - b[1];
    o.corners += std::tan(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) / 2);
  }
  if (signedArea < 0) o.corners = -o.corners;  // turns counted round the region's inside
  o.area = std::fabs(signedArea);
  return o;
}

// A 2D outline drawn from points, as the page hands over text outlines.
json PointsOutline(const std::string& vid, const Points& pts) {
  json contour = json::array();
  for (const auto& p : pts) contour.push_back({p[0], p[1]});
  return {{"vid", vid}, {"type", "text"}, {"_polygons", {contour}}};
}

Points Moved(Points pts, double dx, double dy) {
  for (auto& p : pts) p = {p[0] + dx, p[1] + dy};
  return pts;
}

const Points kL = {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}};
const Points kLetterF = {{0, 0},  {4, 0},   {4, 8},  {9, 8},   {9, 11},
                         {4, 11}, {4, 14},  {10, 14}, {10, 17}, {0, 17}};
Points Star() {
  Points p;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 5 : 12, a = kPi / 2 + i * kPi / 5;
    p.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return p;
}

double TopBevel(const Outline& o, double c) { return o.perimeter * c * c / 2 - o.corners * c * c * c / 3; }
double MouthFlare(const Outline& o, double c) { return o.perimeter * c * c / 2 + o.corners * c * c * c / 3; }

TEST(Plate, FeaturesSurvive) {
  struct Row {
    std::string name;
    std::vector<json> objects;
    double slab;      // the volume without the feature
    double expected;  // the volume with it
    double tolerance;
  };
  const Outline L = MeasureOutline(kL), F = MeasureOutline(kLetterF), star = MeasureOutline(Star());
  const Outline pocketL = MeasureOutline(Moved(kL, 5, 5));
  const Points square = {{0, 0}, {60, 0}, {60, 60}, {0, 60}};
  const auto disc2048 = [](double d) { return 0.5 * 2048 * d * d / 4 * std::sin(2 * kPi / 2048); };
  auto hole = [](double d) {
    return json{{"vid", "h"}, {"type", "circle"}, {"size", {{"diameter", d}, {"segments", 2048}}},
                {"move", {{"x", 10}, {"y", 10}}}};
  };
  const json through = {{"vid", "h"}, {"depth", 0}};
  // The tool replies with float coordinates: volumes of 1e4 hold to about 1e-3.
  const std::vector<Row> rows = {
      {"ConcaveLOuterChamfer",
       {PointsOutline("o", kL), Plate("p", "o", {{"depth", 5}, {"faseTopOuter", 1}})},
       L.area * 5, L.area * 5 - TopBevel(L, 1), 1e-4},
      {"StarOuterChamfer",
       {PointsOutline("o", Star()), Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 0.5}})},
       star.area * 3, star.area * 3 - TopBevel(star, 0.5), 1e-4},
      {"LetterOuterChamfer",
       {PointsOutline("o", kLetterF), Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 0.5}})},
       F.area * 3, F.area * 3 - TopBevel(F, 0.5), 1e-4},
      {"ConcaveLPocketInnerChamfer",
       {PointsOutline("o", square), PointsOutline("h", Moved(kL, 5, 5)),
        Plate("p", "o", {{"depth", 3}, {"faseTopInner", 0.5}}, {{{"vid", "h"}, {"depth", 1}}})},
       3600 * 3 - pocketL.area, 3600 * 3 - pocketL.area - MouthFlare(pocketL, 0.5), 1e-3},
      {"StarHoleInnerChamfer",
       {PointsOutline("o", square), PointsOutline("h", Moved(Star(), 30, 30)),
        Plate("p", "o", {{"depth", 3}, {"faseTopInner", 0.5}}, {through})},
       3600 * 3 - star.area * 3, 3600 * 3 - star.area * 3 - MouthFlare(star, 0.5), 1e-3},
      {"LetterWithBothChamfers",
       {PointsOutline("o", Moved(kLetterF, -2, -4)), Circle("h", 1, 0, 0),
        Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 0.5}, {"faseTopInner", 0.5}}, {through})},
       F.area * 3 - 3 * Disc(0.5),
       F.area * 3 - 3 * Disc(0.5) - TopBevel(F, 0.5) - MouthBevel(0.5, 0.5), 2e-3},
      // Machined from below, the bevels run round the bottom edge and the pocket mouths.
      {"ConcaveLMachinedFromBelow",
       {PointsOutline("o", kL), Plate("a", "o", {{"depth", 5}}), Plate("p", "a", {{"faseTopOuter", 1}})},
       L.area * 5, L.area * 5 - TopBevel(L, 1), 1e-3},
      {"StarPocketFromBelow",
       {PointsOutline("o", square), PointsOutline("h", Moved(Star(), 30, 30)), Plate("a", "o", {{"depth", 3}}),
        Plate("p", "a", {{"faseTopInner", 0.5}}, {{{"vid", "h"}, {"depth", 1}}})},
       3600 * 3 - star.area, 3600 * 3 - star.area - MouthFlare(star, 0.5), 1e-3},
      {"HoleOf0.6At2048Segments",
       {Rect("o", 20, 20), hole(0.6), Plate("p", "o", {{"depth", 3}}, {through})}, 1200,
       1200 - 3 * disc2048(0.6), 3 * disc2048(0.6) * 0.01},
      {"HoleOf1At2048Segments",
       {Rect("o", 20, 20), hole(1), Plate("p", "o", {{"depth", 3}}, {through})}, 1200,
       1200 - 3 * disc2048(1), 3 * disc2048(1) * 0.01},
      {"ConvexControl", {kOutline, Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 1}})}, kSlab,
       kSlab - RectBevel(1), 1e-9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Measured m = BuildWithTool(r.objects, "p");
    ASSERT_FALSE(m.empty);
    EXPECT_TRUE(m.closed);
    EXPECT_LT(m.volume, r.slab - 1e-3);
    EXPECT_NEAR(m.volume, r.expected, r.tolerance);
  }
}

// --- bevels of outlines whose contours touch, merge or meet --------------------------
// Contours that touch at a point are parted there before the straight skeleton; the bevel
// volume then follows the formula above, with the outline walked through the touching
// point once per side (`walk`: the contours as the region's boundary runs, material on the
// left). Contours that merge under the offset, and chamfers wider than half the outline, go
// to the skeleton too, whose faces all rise at 45 degrees and meet in a ridge. Every row
// builds a closed solid with the tool (exit 0, never a signal).

json Contours(const std::string& vid, const std::vector<Points>& contours) {
  json all = json::array();
  for (const Points& c : contours) {
    json contour = json::array();
    for (const auto& p : c) contour.push_back({p[0], p[1]});
    all.push_back(contour);
  }
  return {{"vid", vid}, {"type", "text"}, {"_polygons", all}};
}

Outline MeasureWalk(const std::vector<Points>& walk) {
  Outline sum;
  for (const Points& c : walk) {
    const Outline o = MeasureOutline(c);
    sum.perimeter += o.perimeter;
    // Signed: holes walked clockwise take their area and turn against the region.
    double signedArea = 0;
    for (size_t i = 0; i < c.size(); ++i)
      signedArea += (c[i][0] * c[(i + 1) % c.size()][1] - c[(i + 1) % c.size()][0] * c[i][1]) / 2;
    sum.area += signedArea;
    sum.corners += signedArea < 0 ? -o.corners : o.corners;
  }
  return sum;
}

json Merge(const std::string& vid, json unite, json subtract = json::array()) {
  return {{"vid", vid}, {"type", "merge2d"}, {"union", std::move(unite)}, {"subtract", std::move(subtract)}};
}

TEST(Plate, BevelsOfTouchingAndMergingContours) {
  const Points triangle = {{0, 20}, {5, 25}, {5, 20}};  // clockwise: a hole touching x = 0
  const Points diamond = {{20, 0}, {17, 3}, {20, 6}, {23, 3}};  // clockwise
  // The L walked through the touching corner of the triangle, and of the diamond.
  const Points lTriangle = {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40},
                            {0, 20}, {5, 25}, {5, 20}, {0, 20}};
  const Points lDiamond = {{0, 0}, {20, 0}, {17, 3}, {20, 6}, {23, 3}, {20, 0}, {40, 0},
                           {40, 10}, {10, 10}, {10, 40}, {0, 40}};
  const Points squareA = {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, squareB = Moved(squareA, 10, 10);
  const Points holeA = {{2, 20}, {2, 23}, {5, 23}, {5, 20}}, holeB = Moved(holeA, 3, 3);  // clockwise
  const Points holesWalk = {{2, 20}, {2, 23}, {5, 23}, {5, 26}, {8, 26}, {8, 23}, {5, 23}, {5, 20}};
  const Points bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  // Its lobes wind opposite ways: the positive fill keeps one, (10, 10) (5, 5) (10, 0).
  const Points bowRight = {{10, 10}, {5, 5}, {10, 0}};
  // A pocket (the L, 5 in) with a diamond island whose corner touches the pocket's edge;
  // the mouth's flares of the two sides meet there, so the reference is the island 0.001
  // away from the edge.
  const Points pocket = Moved(kL, 5, 5), island = {{15, 25}, {12, 22}, {9, 25}, {12, 28}};
  const Points square60 = {{0, 0}, {60, 0}, {60, 60}, {0, 60}};
  const double lDepth = 3;
  auto bevel = [](const Outline& o, double h, double c) {
    return o.area * h - o.perimeter * c * c / 2 + o.corners * c * c * c / 3;
  };
  const Outline lt = MeasureWalk({lTriangle}), ld = MeasureWalk({lDiamond});
  const Outline squares = MeasureWalk({squareA, squareB});
  const Outline lHoles = MeasureWalk({kL, holesWalk});
  const Outline bow = MeasureWalk({bowRight});
  const auto disc = [](double r) {  // the 64-gon of a circle: area, perimeter, corners
    return Outline{0.5 * 64 * r * r * std::sin(2 * kPi / 64), 128 * r * std::sin(kPi / 64), 64 * std::tan(kPi / 64)};
  };
  const Outline d5 = disc(5);
  const json discs = Merge("o", {"d1", "d2"});
  struct Row {
    std::string name;
    std::vector<json> objects;
    double expected;  // the volume; NAN where the tool's build of `reference` gives it
    double tolerance;
    std::vector<json> reference = {};
  };
  // Touching contours are parted by four float steps at their coordinates (1.5e-5 mm at
  // 40 mm), so that the float reply keeps them apart: the volume holds to about the
  // perimeter times the depth times that.
  constexpr double kParted = 0.02;
  const std::vector<Row> rows = {
      {"TriangleTouchingTheLFromAbove",
       {Contours("o", {kL, triangle}), Plate("p", "o", {{"depth", lDepth}, {"faseTopOuter", 1}})},
       bevel(lt, lDepth, 1), kParted},
      {"TriangleTouchingTheLFromBelow",
       {Contours("o", {kL, triangle}), Plate("a", "o", {{"depth", lDepth}}),
        Plate("p", "a", {{"faseTopOuter", 0.5}})},
       bevel(lt, lDepth, 0.5), kParted},
      {"DiamondTouchingTheBottomEdge",
       {Contours("o", {kL, diamond}),
        Plate("p", "o", {{"depth", lDepth}, {"faseTopOuter", 0.5}})},
       bevel(ld, lDepth, 0.5), kParted},
      // Its skeleton's faces come out clean only once parted by more than the least step.
      {"SmallDiamondTouchingFromBelow",
       {Contours("o", {kL, Moved({{20, 0}, {19, 1}, {20, 2}, {21, 1}}, 13, 0)}), Plate("a", "o", {{"depth", lDepth}}),
        Plate("p", "a", {{"faseTopOuter", 1.5}})},
       NAN, 10 * kParted,
       {Contours("o", {kL, {{20, 0}, {19, 1}, {20, 2}, {21, 1}}}), Plate("a", "o", {{"depth", lDepth}}),
        Plate("p", "a", {{"faseTopOuter", 1.5}})}},
      {"SquaresTouchingAtACorner",
       {Contours("o", {squareA, squareB}), Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 1}})},
       bevel(squares, 3, 1), kParted},
      {"LWithHolesTouchingAtACorner",
       {Contours("o", {kL, holeA, holeB}),
        Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 0.3}})},
       bevel(lHoles, 3, 0.3), kParted},
      {"PocketWithAnIslandTouchingItsEdge",
       {PointsOutline("o", square60), Contours("h", {pocket, island}),
        Plate("p", "o", {{"depth", 3}, {"faseTopInner", 0.5}}, {{{"vid", "h"}, {"depth", 1}}})},
       NAN, 0.01,
       {PointsOutline("o", square60), Contours("h", {pocket, Moved(island, -0.001, 0)}),
        Plate("p", "o", {{"depth", 3}, {"faseTopInner", 0.5}}, {{{"vid", "h"}, {"depth", 1}}})}},
      {"BowTie",
       {PointsOutline("o", bowTie), Plate("p", "o", {{"depth", 3}, {"faseTopOuter", 0.5}})},
       bevel(bow, 3, 0.5), 1e-3},
      // Two discs 0.5 apart whose offset merges them: each disc is bevelled as on its own.
      {"MergedDiscsFromBelow",
       {Circle("d1", 10, 0, 0), Circle("d2", 10, 10.5, 0), discs, Plate("a", "o", {{"depth", 3}}),
        Plate("p", "a", {{"faseTopOuter", 1}})},
       2 * bevel(d5, 3, 1), 1e-3},
      {"MergedHolesInOneCut",
       {Rect("s", 60, 60), Circle("d1", 6, 20, 20), Circle("d2", 6, 26.5, 20), discs,
        Plate("p", "s", {{"depth", 3}, {"faseTopInner", 1}}, {{{"vid", "o"}, {"depth", 0}}})},
       NAN, 0.01,  // mitred where the two cuts' mouths are round
       {Rect("s", 60, 60), Circle("d1", 6, 20, 20), Circle("d2", 6, 26.5, 20),
        Plate("p", "s", {{"depth", 3}, {"faseTopInner", 1}}, {{{"vid", "d1"}, {"depth", 0}}, {{"vid", "d2"}, {"depth", 0}}})}},
      // Wider than half the outline: walls up to depth - c, then a hip roof whose ridge lies
      // half the width higher (W^2 L / 4 - W^3 / 12 for width W and length L).
      {"WideChamferOnARectangle",
       {Rect("o", 40, 10), Plate("p", "o", {{"depth", 8}, {"faseTopOuter", 6}})},
       40 * 10 * 2 + 100 * 40 / 4.0 - 1000 / 12.0, 1e-3},
      {"WideChamferOnANotchedRectangle",
       {PointsOutline("o", {{0, 0}, {20, 0}, {20, 0.001}, {20.001, 0.001}, {20.001, 0}, {40, 0}, {40, 10}, {0, 10}}),
        Plate("p", "o", {{"depth", 8}, {"faseTopOuter", 6}})},
       40 * 10 * 2 + 100 * 40 / 4.0 - 1000 / 12.0, 0.05},
      {"WideChamferFromBelow",
       {Rect("o", 40, 10), Plate("a", "o", {{"depth", 8}}), Plate("p", "a", {{"faseTopOuter", 6}})},
       40 * 10 * 2 + 100 * 40 / 4.0 - 1000 / 12.0, 1e-3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Measured m = BuildWithTool(r.objects, "p");
    ASSERT_FALSE(m.empty);
    EXPECT_TRUE(m.closed);
    double expected = r.expected;
    if (!r.reference.empty()) {
      const Measured ref = BuildWithTool(r.reference, "p");
      ASSERT_FALSE(ref.empty);
      expected = ref.volume;
    }
    EXPECT_NEAR(m.volume, expected, r.tolerance) << "expected " << expected;
  }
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
