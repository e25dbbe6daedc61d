// Height-map reliefs: which grey value each top vertex takes, how the grey values are
// read, the cylinder's radii and angular steps, and the grids that build nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "builders/reliefs.h"
#include "pipeline/vexa_pipeline.h"
#include "solid_checks.h"

namespace solidtest {
namespace {

json Relief(const std::string& type, json size, int w, int h, json values) {
  return {{"vid", "r"},       {"type", type},           {"size", std::move(size)},
          {"_heightmap", std::move(values)}, {"_heightmapWidth", w}, {"_heightmapHeight", h}};
}

kernel::Manifold BuildOne(const json& obj) {
  vexamanifold::VexaPipeline p;
  return p.Build(json{{"objects", {obj}}}.dump(), "r");
}

// Highest z of the vertices at (x, y).
double TopAt(const kernel::Manifold& solid, double x, double y) {
  const kernel::MeshGL64 m = solid.GetMeshGL64();
  double z = -1;
  bool found = false;
  for (size_t v = 0; v < m.NumVert(); ++v) {
    const double* p = &m.vertProperties[v * m.numProp];
    if (std::abs(p[0] - x) < 1e-9 && std::abs(p[1] - y) < 1e-9) {
      z = found ? std::max(z, p[2]) : p[2];
      found = true;
    }
  }
  EXPECT_TRUE(found) << "no vertex at " << x << ", " << y;
  return z;
}

// A 12 x 8 slab on a 2 x 2 grid: cells of 4 mm, so vertices lie at x = 0, 3, 6, 9, 12.
// Base 1 and relief 2.55 put a grey value g at z = 1 + g / 100.
TEST(FlatRelief, EachVertexTakesTheCellAtOrBelowIt) {
  const kernel::Manifold r = BuildOne(Relief("bumpmesh", {{"x", 12}, {"y", 8}, {"base", 1}, {"z", 2.55}},
                                             2, 2, {10, 20, 30, 40}));
  ASSERT_FALSE(r.IsEmpty());
  const struct {
    double x, y, grey;
  } samples[] = {
      {0, 0, 30},   // bottom-left cell: last row, first column
      {12, 8, 20},  // top-right cell: first row, last column
      {12, 0, 40},  {0, 8, 10},
      {6, 0, 30},   // halfway across two columns still takes the first
      {6, 8, 10},
  };
  for (const auto& s : samples)
    EXPECT_NEAR(TopAt(r, s.x, s.y), 1 + s.grey / 100, 1e-12) << s.x << ", " << s.y;
  EXPECT_NEAR(TopAt(r, 3, 0), 1.3, 1e-12);
}

TEST(FlatRelief, GreyValuesKeepTheirLowEightBits) {
  const json values = {300, -1, "7", true, 0.9, json::object(), "x", 255, 256};
  const kernel::Manifold r = BuildOne(
      Relief("bumpmesh", {{"x", 30}, {"y", 30}, {"base", 1}, {"z", 2.55}}, 3, 3, values));
  ASSERT_FALSE(r.IsEmpty());
  // Rows from the top: (300, -1, "7") at y = 30, (true, 0.9, {}) in the middle, ("x", 255,
  // 256) at y = 0.
  EXPECT_NEAR(TopAt(r, 0, 30), 1.44, 1e-12);   // 300 & 255 = 44
  EXPECT_NEAR(TopAt(r, 15, 30), 3.55, 1e-12);  // -1 & 255 = 255
  EXPECT_NEAR(TopAt(r, 30, 30), 1.07, 1e-12);  // "7"
  EXPECT_NEAR(TopAt(r, 0, 15), 1, 1e-12);      // not a number: 0
  EXPECT_NEAR(TopAt(r, 15, 15), 1, 1e-12);     // 0.9 truncates to 0
  EXPECT_NEAR(TopAt(r, 0, 0), 1, 1e-12);       // "x"
  EXPECT_NEAR(TopAt(r, 15, 0), 3.55, 1e-12);
  EXPECT_NEAR(TopAt(r, 30, 0), 1, 1e-12);  // 256 & 255 = 0
}

class ReliefCases : public ::testing::TestWithParam<SolidCase> {};
TEST_P(ReliefCases, BuildsTheExpectedSolid) { ExpectCase(GetParam()); }

const json kFlatSize = {{"x", 12}, {"y", 8}, {"base", 1}, {"z", 5}};
const json kCylSize = {{"diameter", 50}, {"height", 80}, {"base", 20}, {"segments", 5}};

std::vector<SolidCase> ReliefTable() {
  const json black64 = json(std::vector<int>(64 * 2, 0));
  const json white64 = json(std::vector<int>(64 * 2, 255));
  return {
      {"FlatBlackIsThePlainSlab", {Relief("bumpmesh", kFlatSize, 2, 2, {0, 0, 0, 0})}, "r", false,
       {0, 0, 0}, {12, 8, 1}, 96, 1e-6},
      {"FlatWhiteIsRaisedByTheRelief", {Relief("bumpmesh", kFlatSize, 2, 2, {255, 255, 255, 255})},
       "r", false, {0, 0, 0}, {12, 8, 6}, 576, 1e-6},
      {"FlatReliefZeroIsThePlainSlab",
       {Relief("bumpmesh", {{"x", 12}, {"y", 8}, {"base", 1}, {"z", 0}}, 2, 2, {9, 99, 199, 255})},
       "r", false, {0, 0, 0}, {12, 8, 1}, 96, 1e-6},
      {"FlatBaseZeroIsThin",
       {Relief("bumpmesh", {{"x", 12}, {"y", 8}, {"base", 0}, {"z", 5}}, 2, 2, {0, 0, 0, 0})}, "r",
       false, {0, 0, 0}, {12, 8, 0.001}, 96 * 0.001, 1e-3},
      {"FlatDefaultsAreTenCentimetres", {Relief("bumpmesh", json::object(), 1, 1, {255})}, "r",
       false, {0, 0, 0}, {100, 100, 6}, 60000, 1e-6},
      // A negative relief deeper than the base stops at the thinnest slab instead of
      // turning the solid inside out.
      {"FlatNegativeReliefStopsAboveTheFloor",
       {Relief("bumpmesh", {{"x", 12}, {"y", 8}, {"base", 1}, {"z", -3}}, 2, 2, {255, 255, 255, 255})},
       "r", false, {0, 0, 0}, {12, 8, 0.001}, 96 * 0.001, 1e-3},
      {"FlatTooFewValuesIsEmpty", {Relief("bumpmesh", kFlatSize, 3, 3, json(std::vector<int>(8, 9)))},
       "r", true},
      {"FlatHugeDeclaredGridIsEmpty", {Relief("bumpmesh", kFlatSize, 100000, 100000, {1, 2, 3})}, "r",
       true},
      {"FlatZeroWidthGridIsEmpty", {Relief("bumpmesh", kFlatSize, 0, 3, {1, 2, 3})}, "r", true},
      {"FlatValuesNotAListIsEmpty", {Relief("bumpmesh", kFlatSize, 1, 1, 7)}, "r", true},
      {"FlatWithoutGridKeysIsEmpty",
       {{{"vid", "r"}, {"type", "bumpmesh"}, {"size", kFlatSize}, {"_heightmap", {1}}}}, "r", true},
      {"FlatZeroSizeIsEmpty",
       {Relief("bumpmesh", {{"x", 0}, {"y", 8}, {"base", 1}, {"z", 5}}, 1, 1, {255})}, "r", true},
      // Grids of 64 columns give 64 angular steps, whatever size.segments says.
      {"CylinderBlackIsTheCore", {Relief("bumpmeshCylinder", kCylSize, 64, 2, black64)}, "r", false,
       {-10, -10, 0}, {10, 10, 80}, PrismVolume(10, 80, 64), 1e-6},
      {"CylinderWhiteIsTheFullDiameter", {Relief("bumpmeshCylinder", kCylSize, 64, 2, white64)}, "r",
       false, {-25, -25, 0}, {25, 25, 80}, PrismVolume(25, 80, 64), 1e-6},
      {"CylinderOneColumnIsEmpty", {Relief("bumpmeshCylinder", kCylSize, 1, 4, {1, 2, 3, 4})}, "r",
       true},
      {"CylinderOneRowIsEmpty", {Relief("bumpmeshCylinder", kCylSize, 4, 1, {1, 2, 3, 4})}, "r",
       true},
      // Two columns span only a flat sheet through the axis.
      {"CylinderTwoColumnsIsEmpty", {Relief("bumpmeshCylinder", kCylSize, 2, 2, {1, 2, 3, 4})}, "r",
       true},
      {"CylinderTooFewValuesIsEmpty", {Relief("bumpmeshCylinder", kCylSize, 4, 4, {1, 2, 3})}, "r",
       true},
  };
}
INSTANTIATE_TEST_SUITE_P(Table, ReliefCases, ::testing::ValuesIn(ReliefTable()),
                         [](const auto& info) { return info.param.name; });

// The first grid row lies at the top of the body; each column is one angular step.
TEST(CylinderRelief, RowsRunDownAndColumnsRunRound) {
  // 4 columns, 2 rows: top row white except column 1, bottom row black.
  const kernel::Manifold r = vexamanifold::BumpMeshToCylinderManifold(
      {255, 0, 255, 255, 0, 0, 0, 0}, 4, 2, 50, 80, 20, 32);
  ASSERT_FALSE(r.IsEmpty());
  const kernel::MeshGL64 m = r.GetMeshGL64();
  std::map<std::pair<long, long>, double> radius;  // (degrees, z) -> radius
  for (size_t v = 0; v < m.NumVert(); ++v) {
    const double* p = &m.vertProperties[v * m.numProp];
    const double rr = std::hypot(p[0], p[1]);
    if (rr < 1e-9) continue;  // cap centres
    const long deg = std::lround(std::atan2(p[1], p[0]) * 180 / std::acos(-1.0));
    radius[{(deg + 360) % 360, std::lround(p[2])}] = rr;
  }
  EXPECT_EQ(radius.size(), 8u);
  EXPECT_NEAR((radius[{0, 80}]), 25, 1e-12);
  EXPECT_NEAR((radius[{90, 80}]), 10, 1e-12);
  EXPECT_NEAR((radius[{180, 80}]), 25, 1e-12);
  EXPECT_NEAR((radius[{0, 0}]), 10, 1e-12);
}

// A grid finer than the budget allows is refined more coarsely instead of failing: the
// step stays the cell where it fits and grows just enough where it does not.
TEST(FlatRelief, StepFitsTheGridBudget) {
  const struct {
    double width, depth;
    int w, h;
    bool coarsened;
  } cases[] = {
      {100, 100, 256, 256, false},
      {100, 0.5, 200, 200, true},   // cells of 0.0025 mm: 40001 x 201 points
      {100, 100, 5000, 1, true},    // 0.02 mm cells on both axes
      {0.001, 2000, 1, 1, true},    // the long side alone is over the budget
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.depth));
    const double cell = std::min(c.width / c.w, c.depth / c.h);
    const double step = vexamanifold::FlatReliefStep(c.width, c.depth, c.w, c.h);
    const double points = (std::floor(c.width / step) + 2) * (std::floor(c.depth / step) + 2);
    EXPECT_LE(points, vexamanifold::kMaxReliefGridPoints);
    if (!c.coarsened) {
      EXPECT_EQ(step, cell);
      continue;
    }
    EXPECT_GT(step, cell);
    const double finer = step * (1 - 1e-3);
    EXPECT_GT((std::floor(c.width / finer) + 2) * (std::floor(c.depth / finer) + 2),
              vexamanifold::kMaxReliefGridPoints);
  }
}

}  // namespace
}  // namespace solidtest
