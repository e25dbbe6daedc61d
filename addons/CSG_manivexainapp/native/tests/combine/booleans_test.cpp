// Booleans and modifiers built through the pipeline: extents, volumes and pieces.
#include <gtest/gtest.h>

#include <string>

#include "builders/booleans.h"
#include "solids/mesh_data.h"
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
      // Nested booleans whose inner results nothing else needs are built as one: the same
      // solids as step by step, the inner one's move and colour given to its operands.
      {"HiddenInnerUnionMovedJoinsTheOuter",  // c stands on the moved u1, face to face
       {kA, kB, CubeObject("c", 10, 10, 10, {0, 0, 15}),
        Op("u1", "union", {{"baseObjects", {"a", "b"}}, {"visible", false}, {"move", {{"z", 5}}}}),
        Op("u2", "union", {{"baseObjects", {"u1", "c"}}})},
       "u2", false, {{0, 0, 5}, {15, 10, 25}}, 2500},
      {"SubtractOfSubtractCutsBoth",
       {kA, kSmall, CubeObject("t", 2, 2, 20, {1, 1, -5}),
        Op("d1", "subtract", {{"baseObjects", {"a"}}, {"subtractObjects", {"s"}}, {"visible", false}}),
        Op("d2", "subtract", {{"baseObjects", {"d1"}}, {"subtractObjects", {"t"}}})},
       "d2", false, {{0, 0, 0}, {10, 10, 10}}, 1000 - 80},
      {"SubtractOfMovedSubtract",
       {kA, kSmall, CubeObject("t", 2, 2, 20, {1, 1, -5}),
        Op("d1", "subtract", {{"baseObjects", {"a"}}, {"subtractObjects", {"s"}}, {"visible", false}, {"move", {{"x", 1}}}}),
        Op("d2", "subtract", {{"baseObjects", {"d1"}}, {"subtractObjects", {"t"}}})},
       // The moved hole at x 5..7 and the new one at x 1..3, both through.
       "d2", false, {{1, 0, 0}, {11, 10, 10}}, 1000 - 80},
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

// An inner boolean is built on its own only where its result is needed on its own: shown,
// or named by more than one reference. Otherwise its operands join the outer boolean.
TEST(BooleanCache, InnerResultsAreBuiltOnlyWhereNeeded) {
  struct Row {
    const char* name;
    json inner;  // extra keys of the inner union u1
    bool twice;  // u1 named by a second object as well
    bool built;
  };
  const Row rows[] = {
      {"hidden, named once", {{"visible", false}}, false, false},
      {"shown", json::object(), false, true},
      {"hidden, named twice", {{"visible", false}}, true, true},
  };
  for (const Row& r : rows) {
    json inner = r.inner;
    inner["baseObjects"] = {"a", "b"};
    std::vector<json> objects{kA, kB, CubeObject("c", 10, 10, 10, {0, 0, 10}), Op("u1", "union", inner),
                              Op("u2", "union", {{"baseObjects", {"u1", "c"}}})};
    if (r.twice) objects.push_back(Op("w", "stretch", {{"baseObjects", {"u1"}}, {"visible", false}}));
    vexamanifold::VexaPipeline p;
    const kernel::Manifold solid = p.Build(Document(objects).dump(), "u2");
    EXPECT_NEAR(solid.Volume(), 2500, 1e-9) << r.name;
    EXPECT_EQ(p.solidCache.count("u1"), r.built ? 1u : 0u) << r.name;
    EXPECT_EQ(p.solidCache.count("a"), 1u) << r.name;
  }
}

// A union that fails on an operand crossing itself names the object, and says when the
// crossing is of rounding size only.
TEST(BooleanFailures, NameTheObjectThatCrossesItself) {
  auto crossed = [](bool byRounding) {
    // A box whose top corner is pushed down through its bottom face.
    kernel::MeshData d = kernel::CopyOf(*kernel::Manifold::Cube({2, 2, 2}).Data());
    for (kernel::vec3& v : d.verts)
      if (v.x == 2 && v.y == 2 && v.z == 2) v = {1.9, 1.9, -1};
    d.roundedCrossing = byRounding;  // as a boolean's rounded result is marked
    return kernel::MakeManifold(std::move(d));
  };
  for (bool byRounding : {false, true}) {
    const vexamanifold::NamedSolids operands{{kernel::Manifold::Cube({2, 2, 2}).Translate({1, 1, 1}), crossed(byRounding)},
                                             {"b1", "b2"}};
    try {
      vexamanifold::UniteNamed(operands);
      ADD_FAILURE() << "a crossing operand was taken";
    } catch (const kernel::KernelError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("intersects itself"), std::string::npos) << what;
      EXPECT_NE(what.find("b2"), std::string::npos) << what;
      EXPECT_EQ(what.find("b1"), std::string::npos) << what;
      EXPECT_EQ(what.find("only by rounding") != std::string::npos, byRounding) << what;
    }
  }
}

// Where the solid that crossed is a step inside the boolean (a union of some operands), no
// operand is known to cross: the failure names every object it was built from, each once.
// Other failures stay as the kernel gave them.
TEST(BooleanMessages, CrossingStepNamesTheObjectsItWasUnitedFrom) {
  const kernel::Manifold cube = kernel::Manifold::Cube({2, 2, 2});
  const vexamanifold::NamedSolids operands{{cube, cube.Translate({1, 0, 0}), cube.Translate({0, 1, 0})}, {"b0", "b2", "b0"}};
  struct Case {
    const char* what;
    const char* named;
  };
  const Case cases[] = {
      {"3D union: boolean operand intersects itself and cannot be repaired",
       "3D union: boolean operand intersects itself and cannot be repaired: a solid united from some of b0, b2"},
      {"3D union needs more memory than there is", "3D union needs more memory than there is"},
  };
  for (const Case& c : cases) EXPECT_EQ(vexamanifold::NamingCrossings(kernel::KernelError(c.what), operands), c.named);
}

}  // namespace
}  // namespace combinetest
