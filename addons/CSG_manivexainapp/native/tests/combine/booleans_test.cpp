// Booleans and modifiers built through the pipeline: extents, volumes and pieces.
#include <gtest/gtest.h>

#include "pipeline/vexa_pipeline.h"
#include "solid_measure.h"

namespace combinetest {
namespace {

struct ShapeCase {
  std::string name;
  std::vector<json> objects;
  std::string vid;
  bool empty = false;
  Extent extent;
  double volume = 0;
  size_t pieces = 1;
  double tolerance = 1e-9;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

json Op(const std::string& vid, const std::string& type, json extra) {
  extra["vid"] = vid;
  extra["type"] = type;
  return extra;
}

const json kA = CubeObject("a", 10, 10, 10);
const json kB = CubeObject("b", 10, 10, 10, {5, 0, 0});
const json kSmall = CubeObject("s", 2, 2, 20, {4, 4, -5});

std::vector<ShapeCase> Cases() {
  return {
      {"UnionNoOperands", {kA, Op("u", "union", {{"baseObjects", json::array()}})}, "u", true},
      {"UnionWithoutKey", {kA, Op("u", "union", json::object())}, "u", true},
      {"UnionOneOperand", {kA, Op("u", "union", {{"baseObjects", {"a"}}})}, "u", false,
       {{0, 0, 0}, {10, 10, 10}}, 1000},
      {"UnionOverlapping", {kA, kB, Op("u", "union", {{"baseObjects", {"a", "b"}}})}, "u", false,
       {{0, 0, 0}, {15, 10, 10}}, 1500},
      {"UnionSkipsUnknownAndNonStrings",
       {kA, Op("u", "union", {{"baseObjects", {"nope", 7, "a"}}})}, "u", false,
       {{0, 0, 0}, {10, 10, 10}}, 1000},
      {"UnionMoved",  // the union's own move applies after its operands'
       {kA, Op("u", "union", {{"baseObjects", {"a"}}, {"move", {{"z", 5}}}})}, "u", false,
       {{0, 0, 5}, {10, 10, 15}}, 1000},
      {"SubtractNothingKeepsBase",
       {kA, Op("d", "subtract", {{"baseObjects", {"a"}}, {"subtractObjects", {"nope"}}})}, "d",
       false, {{0, 0, 0}, {10, 10, 10}}, 1000},
      {"SubtractFromNothingIsEmpty",
       {kA, Op("d", "subtract", {{"baseObjects", {"nope"}}, {"subtractObjects", {"a"}}})}, "d",
       true},
      {"SubtractHole", {kA, kSmall, Op("d", "subtract", {{"baseObjects", {"a"}}, {"subtractObjects", {"s"}}})},
       "d", false, {{0, 0, 0}, {10, 10, 10}}, 1000 - 40},
      {"IntersectNothingKeepsBase",
       {kA, Op("i", "intersect", {{"baseObjects", {"a"}}, {"intersectObjects", json::array()}})},
       "i", false, {{0, 0, 0}, {10, 10, 10}}, 1000},
      {"IntersectOverlap",
       {kA, kB, Op("i", "intersect", {{"baseObjects", {"a"}}, {"intersectObjects", {"b"}}})}, "i",
       false, {{5, 0, 0}, {10, 10, 10}}, 500},
      {"StretchWidthOnly", {kA, Op("t", "stretch", {{"baseObjects", {"a"}}, {"scale", {{"x", 200}}}})},
       "t", false, {{0, 0, 0}, {20, 10, 10}}, 2000},
      {"StretchFlipsThroughZero",
       {kA, Op("t", "stretch", {{"baseObjects", {"a"}}, {"scale", {{"z", -100}}}})}, "t", false,
       {{0, 0, -10}, {10, 10, 0}}, 1000},
      {"StretchPercentAsText",
       {kA, Op("t", "stretch", {{"baseObjects", {"a"}}, {"scale", {{"y", "50"}}}})}, "t", false,
       {{0, 0, 0}, {10, 5, 10}}, 500},
      {"StretchToZeroIsEmpty",
       {kA, Op("t", "stretch", {{"baseObjects", {"a"}}, {"scale", {{"x", 0}}}})}, "t", true},
      {"MirrorX",
       {CubeObject("m0", 10, 10, 10, {5, 0, 0}),
        Op("m", "mirror", {{"baseObjects", {"m0"}}, {"mirror", {{"axis", "x"}}}})},
       "m", false, {{-15, 0, 0}, {-5, 10, 10}}, 1000},
      {"MirrorCapitalY",
       {CubeObject("m0", 10, 10, 10, {0, 2, 0}),
        Op("m", "mirror", {{"baseObjects", {"m0"}}, {"mirror", {{"axis", "Y"}}}})},
       "m", false, {{0, -12, 0}, {10, -2, 10}}, 1000},
      {"MirrorZ",
       {CubeObject("m0", 10, 10, 10, {0, 0, 1}),
        Op("m", "mirror", {{"baseObjects", {"m0"}}, {"mirror", {{"axis", "z"}}}})},
       "m", false, {{0, 0, -11}, {10, 10, -1}}, 1000},
      {"MirrorUnknownAxisIsX",
       {CubeObject("m0", 10, 10, 10, {5, 0, 0}),
        Op("m", "mirror", {{"baseObjects", {"m0"}}, {"mirror", {{"axis", "q"}}}})},
       "m", false, {{-15, 0, 0}, {-5, 10, 10}}, 1000},
      {"CycleBuildsWithoutTheClosingReference",
       {kA, Op("p", "union", {{"baseObjects", {"a", "q"}}}), Op("q", "union", {{"baseObjects", {"p"}}})},
       "p", false, {{0, 0, 0}, {10, 10, 10}}, 1000},
      {"SelfReferenceIsEmpty", {Op("p", "union", {{"baseObjects", {"p"}}})}, "p", true},
      {"EdgeTouchingCubes",
       {CubeObject("e1", 5, 5, 5), CubeObject("e2", 5, 5, 5, {5, 5, 0}),
        Op("u", "union", {{"baseObjects", {"e1", "e2"}}})},
       // The kernel unites these by nudging one operand by well under a micrometre.
       "u", false, {{0, 0, 0}, {10, 10, 5}}, 250, 1, 1e-5},
  };
}

class Booleans : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Booleans, ExtentVolumeAndPieces) {
  const ShapeCase& c = GetParam();
  const kernel::Manifold solid = BuildDoc(Document(c.objects), c.vid);
  if (c.empty) {
    EXPECT_TRUE(solid.IsEmpty());
    return;
  }
  ASSERT_FALSE(solid.IsEmpty());
  const Extent e = ExtentOf(solid);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(e.min[a], c.extent.min[a], c.tolerance) << "axis " << a;
    EXPECT_NEAR(e.max[a], c.extent.max[a], c.tolerance) << "axis " << a;
  }
  EXPECT_NEAR(solid.Volume(), c.volume, 1e-4);
  // Two cubes that share only an edge stay one connected surface or two pieces; both
  // are sound, so only count pieces where the geometry decides it.
  if (c.name != "EdgeTouchingCubes") EXPECT_EQ(Pieces(solid).size(), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(Table, Booleans, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(BooleanCache, SharedOperandIsBuiltOnce) {
  vexamanifold::VexaPipeline p;
  const json doc = Document({kA, Op("u1", "union", {{"baseObjects", {"a"}}}),
                             Op("u2", "union", {{"baseObjects", {"a"}}}),
                             Op("top", "union", {{"baseObjects", {"u1", "u2"}}})});
  const kernel::Manifold solid = p.Build(doc.dump(), "top");
  EXPECT_NEAR(solid.Volume(), 1000, 1e-9);
  // One entry per object: the shared cube once, both unions and the top.
  EXPECT_EQ(p.solidCache.size(), 4u);
  EXPECT_EQ(p.solidCache.count("a"), 1u);
}

}  // namespace
}  // namespace combinetest
