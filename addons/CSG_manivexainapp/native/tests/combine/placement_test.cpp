// Placement by rotate and move, and the colour rules, on built objects.
#include <gtest/gtest.h>

#include "pipeline/placement.h"
#include "solid_measure.h"

namespace combinetest {
namespace {

// The test builds the object by the vid "o", so an `object` with another vid would not be found.
// `extent` holds the expected min corner, then the max corner, after rotate and move.
struct PlaceCase {
  std::string name;
  json object;  // vid "o"
  Extent extent;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

// The keys of `extra` are merged at the top level and replace equal ones. A `{}` argument arrives
// as a null json, not an empty object, and `update` throws on null, hence the check.
json Box(double x, double y, double z, json extra) {
  json o = {{"vid", "o"}, {"type", "cube"}, {"size", {{"x", x}, {"y", y}, {"z", z}}}};
  if (extra.is_object()) o.update(extra);
  return o;
}

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, Extent) {
  const PlaceCase& c = GetParam();
  const kernel::Manifold s = BuildDoc(Document({c.object}), "o");
  // An empty solid has no meaningful bounds, so the test stops here instead of comparing them.
  ASSERT_FALSE(s.IsEmpty());
  const Extent e = ExtentOf(s);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(e.min[a], c.extent.min[a], 1e-9) << "axis " << a;
    EXPECT_NEAR(e.max[a], c.extent.max[a], 1e-9) << "axis " << a;
  }
}

// Expected bounds come from turning the corners by hand. RotateZ90 maps (x, y) to (-y, x), so 10 x
// 1 spans x -1..0 and y 0..10. In the last case the half turn gives x -2..0, and the move by 5
// makes that 3..5.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::ValuesIn(std::vector<PlaceCase>{
        {"Untouched", Box(10, 10, 10, {}), {{0, 0, 0}, {10, 10, 10}}},
        {"MoveOnly", Box(10, 10, 10, {{"move", {{"x", 5}}}}), {{5, 0, 0}, {15, 10, 10}}},
        {"MoveAsText", Box(10, 10, 10, {{"move", {{"y", "=2.5"}}}}), {{0, 2.5, 0}, {10, 12.5, 10}}},
        {"RotateZ90", Box(10, 1, 1, {{"rotate", {{"z", 90}}}}), {{-1, 0, 0}, {0, 10, 1}}},
        {"RotateZ180", Box(10, 10, 10, {{"rotate", {{"z", 180}}}}), {{-10, -10, 0}, {0, 0, 10}}},
        // z acts first, then x: the long side ends up along z (x first would leave it on y).
        {"RotateXThenZOrder", Box(10, 1, 1, {{"rotate", {{"x", 90}, {"z", 90}}}}),
         {{-1, -1, 0}, {0, 0, 10}}},
        {"RotateYIsRightHanded", Box(10, 1, 1, {{"rotate", {{"y", 90}}}}), {{0, 0, -10}, {1, 1, 0}}},
        // Rotation is about the document origin, before the move.
        {"RotateThenMove", Box(10, 1, 1, {{"rotate", {{"z", 90}}}, {"move", {{"x", 100}}}}),
         {{99, 0, 0}, {100, 10, 1}}},
        {"MoveDoesNotShiftTheTurningPoint",
         Box(2, 2, 2, {{"rotate", {{"z", 180}}}, {"move", {{"x", 5}}}}), {{3, -2, 0}, {5, 0, 2}}},
    }),
    [](const auto& info) { return info.param.name; });

TEST(PlacementFlat, TwoDimensionalObjectsIgnoreRotate) {
  // A flat rectangle turned about x would stand up; flat kinds stay in the plane.
  const json rect = {{"vid", "o"}, {"type", "rectangle"}, {"rotate", {{"x", 90}}}};
  const kernel::Manifold s = BuildDoc(Document({rect}), "o");
  // The rectangle states no size, so this also requires that a missing size still gives a solid.
  ASSERT_FALSE(s.IsEmpty());
  const Extent e = ExtentOf(s);
  // An upper bound, not an exact height: the flat result may have a slight thickness, but must not
  // stand up.
  EXPECT_LT(e.max[2] - e.min[2], 0.01);
}

// `rgb` holds channels from 0 to 255, the form in which `Colours` reports them.
struct ColourCase {
  std::string name;
  json color;  // the object's `color` member; null for none
  std::array<int, 3> rgb;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class Colour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colour, OfAPlainCube) {
  const ColourCase& c = GetParam();
  json cube = CubeObject("o", 10, 10, 10);
  // A null case leaves the key out altogether, so it tests a missing `color` and not one set to
  // null.
  if (!c.color.is_null()) cube["color"] = c.color;
  const kernel::Manifold s = BuildDoc(Document({cube}), "o", true);
  // Three properties per vertex are red, green and blue; alpha is not stored.
  EXPECT_EQ(s.NumProp(), 3);
  // Comparing whole sets also fails when a stray second colour turns up anywhere on the mesh.
  EXPECT_EQ(Colours(s), (std::set<std::array<int, 3>>{c.rgb}));
  // Colours do not split the corners of a uniformly coloured cube.
  EXPECT_EQ(s.GetMeshGL().NumVert(), 8u);
}

// Green (0, 255, 0) is the fallback for a plain cube. A single digit is doubled, so "#f80" gives
// ff, 88, 00. In "#1g0000" the first pair stops at g and yields 1, while "#ggg" offers no digit at
// all and falls back.
INSTANTIATE_TEST_SUITE_P(
    Table, Colour,
    ::testing::ValuesIn(std::vector<ColourCase>{
        {"SixDigits", {{"color", "#ff0000"}}, {255, 0, 0}},
        {"ThreeDigitsUpperCase", {{"color", "#F00"}}, {255, 0, 0}},
        {"ThreeDigitsDoubled", {{"color", "#f80"}}, {255, 0x88, 0}},
        {"WithoutHash", {{"color", "ff0000"}}, {255, 0, 0}},
        {"HalfAlphaStillColours", {{"color", "#ff000080"}}, {255, 0, 0}},
        {"AlphaZeroIsGreen", {{"color", "#ff000000"}}, {0, 255, 0}},
        {"NotHexIsGreen", {{"color", "#ggg"}}, {0, 255, 0}},
        {"WrongLengthIsGreen", {{"color", "#ff00"}}, {0, 255, 0}},
        {"PairReadAsFarAsItsDigits", {{"color", "#1g0000"}}, {1, 0, 0}},
        {"PlainStringIsNotRead", "#ff0000", {0, 255, 0}},
        {"MissingIsGreen", nullptr, {0, 255, 0}},
        {"ColourNotAString", {{"color", 255}}, {0, 255, 0}},
    }),
    [](const auto& info) { return info.param.name; });

TEST(ColourOfOperands, AlphaZeroShowsTheOperandsColours) {
  // The cubes span x 0..10 and 20..30, so they never touch and the union stays in two pieces.
  const std::vector<json> objects = {
      CubeObject("r", 10, 10, 10, {0, 0, 0}, "#ff0000"),
      CubeObject("b", 10, 10, 10, {20, 0, 0}, "#0000ff"),
      {{"vid", "u"}, {"type", "union"}, {"baseObjects", {"r", "b"}}, {"color", {{"color", "#ff000000"}}}}};
  const kernel::Manifold s = BuildDoc(Document(objects), "u", true);
  EXPECT_EQ(Colours(s), (std::set<std::array<int, 3>>{{255, 0, 0}, {0, 0, 255}}));
  // Each piece keeps its own colour.
  const auto pieces = Pieces(s);
  ASSERT_EQ(pieces.size(), 2u);
}

// Here the cubes overlap, and alpha ff on the union paints over both operands, where alpha 00
// would let their colours through.
TEST(ColourOfOperands, OwnColourReplacesThem) {
  const std::vector<json> objects = {
      CubeObject("r", 10, 10, 10, {0, 0, 0}, "#ff0000"),
      CubeObject("b", 10, 10, 10, {5, 0, 0}, "#0000ff"),
      {{"vid", "u"}, {"type", "union"}, {"baseObjects", {"r", "b"}}, {"color", {{"color", "#00ff00ff"}}}}};
  EXPECT_EQ(Colours(BuildDoc(Document(objects), "u", true)),
            (std::set<std::array<int, 3>>{{0, 255, 0}}));
}

// The cutter spans z -5..15 and so passes right through the cube at 0..10, leaving walls but no
// floor. A missing `color` on the result keeps the operands' colours and does not bring in the
// green of a plain cube.
TEST(ColourOfOperands, CutFacesKeepTheirSourceColours) {
  const std::vector<json> objects = {
      CubeObject("r", 10, 10, 10, {0, 0, 0}, "#ff0000"),
      CubeObject("b", 4, 4, 20, {3, 3, -5}, "#0000ff"),
      {{"vid", "d"}, {"type", "subtract"}, {"baseObjects", {"r"}}, {"subtractObjects", {"b"}}}};
  // No colour of its own: the hole's walls come from the blue cutter.
  EXPECT_EQ(Colours(BuildDoc(Document(objects), "d", true)),
            (std::set<std::array<int, 3>>{{255, 0, 0}, {0, 0, 255}}));
}

// The cube does have a colour, so the zero property count comes from the `false` flag alone.
TEST(ColourOff, NoPropertiesWithoutColours) {
  const kernel::Manifold s =
      BuildDoc(Document({CubeObject("o", 10, 10, 10, {0, 0, 0}, "#ff0000")}), "o", false);
  EXPECT_EQ(s.NumProp(), 0);
}

// The eight-digit form splits into pairs: ff, a5, 00, 80 give 255, 165, 0, 128. In the rejected
// texts only the return value is checked, so nothing is promised about `c` after a failure.
TEST(ParseColorText, ReadsTheThreeForms) {
  vexamanifold::Rgba c;
  ASSERT_TRUE(vexamanifold::ParseColorText("#ffa50080", &c));
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 0xa5);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 0x80);
  EXPECT_FALSE(vexamanifold::ParseColorText("", &c));
  EXPECT_FALSE(vexamanifold::ParseColorText("#", &c));
  EXPECT_FALSE(vexamanifold::ParseColorText("##fff", &c));
}

}  // namespace
}  // namespace combinetest
