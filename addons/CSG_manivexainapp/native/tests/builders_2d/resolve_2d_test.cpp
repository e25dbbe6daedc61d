/*
 * Resolves flat objects of a document to outlines and compares bounds, areas and points with
 * values worked out by hand. Most tests take the list from Shapes(), append the object under test,
 * and send the document as text through a new VexaPipeline. A table covers the merges with their
 * offset, scale, mirror and copies. Separate tests cover segment counts, cycles, slices, the cache
 * and the input that must fail. The rule that shows throughout is that unknown or unusable members
 * give an empty outline, while runaway counts and depths throw.
 */
#include "pipeline/resolve_2d.h"

#include <cmath>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "outline_checks.h"

namespace {

using namespace vexamanifold;
using builders2dtest::Box2;
using builders2dtest::ExpectBounds;
using builders2dtest::ExpectPoints;
using kernel::CrossSection;

// Without a `size` argument the key is absent from the record, which is how the default measures
// are tested. `extra` is merged last and wins over the keys set before.
json Obj(const std::string& vid, const std::string& type, json size = nullptr,
         json extra = json::object()) {
  json o = {{"vid", vid}, {"type", type}};
  if (!size.is_null()) o["size"] = std::move(size);
  for (auto& [k, v] : extra.items()) o[k] = v;
  return o;
}

// The pipeline takes the document as text, so each test goes through the parser as a real request
// does.
std::string DocText(json objects) {
  return json{{"vid", "doc"}, {"objects", std::move(objects)}}.dump();
}

// Uses a new pipeline for each call, so a test can change its objects between calls without
// meeting a cached outline.
CrossSection Resolve(const json& objects, const std::string& vid, int segments = 64) {
  VexaPipeline p;
  p.segments = segments;
  return p.Resolve2DCrossSection(DocText(objects), vid);
}

// The shapes every merge below is made of.
json Shapes() {
  // The order counts: a later test reaches "sq10" as element 3. "sq4" covers 3 to 7 and "sq4b" 5
  // to 9 on both axes, so they share the square from 5 to 7. "tri" has a base of 100, a top of 30
  // and a height of 50, which gives (100 + 30) / 2 * 50 = 3250.
  return json::array({
      Obj("bare", "rectangle"),
      Obj("r20", "rectangle", {{"width", 20}}),
      Obj("round", "rectangle", {{"x", 10}, {"y", 10}, {"corners", 8}}),
      Obj("sq10", "rectangle", {{"x", 10}, {"y", 10}}),
      Obj("sq4", "rectangle", {{"x", 4}, {"y", 4}}, {{"move", {{"x", 3}, {"y", 3}}}}),
      Obj("sq4b", "rectangle", {{"x", 4}, {"y", 4}}, {{"move", {{"x", 5}, {"y", 5}}}}),
      Obj("unit", "rectangle", {{"x", 1}, {"y", 1}}),
      Obj("away", "rectangle", {{"x", 1}, {"y", 1}}, {{"move", {{"x", 10}}}}),
      Obj("c12", "circle", 12),
      Obj("c0", "circle", {{"diameter", 0}}),
      Obj("c8", "circle", {{"diameter", 10}, {"segments", 8}}),
      Obj("tri", "triangle2d", {{"x", 100}, {"y", 50}, {"width", 30}}),
      Obj("turned", "rectangle", {{"x", 10}, {"y", 20}},
          {{"move", {{"rotate", 90}, {"x", 5}}}, {"rotate", {{"x", 90}}}}),
      Obj("hidden", "rectangle", {{"x", 3}, {"y", 3}}, {{"visible", false}}),
      Obj("cube", "cube"),
      Obj("numbers", "rectangle", {{"x", "7"}, {"y", "=2*3"}}),
      Obj("dropdown", "merge2d", {{"mirror", "|none|*x|y"}}, {{"union", {"sq10"}}}),
  });
}

// One row of the table. Bounds and area are read only when `empty` is false, so empty rows leave
// them blank.
struct OutlineCase {
  const char* name;
  json object;  // added to Shapes(); its vid is "m"
  bool empty;
  Box2 bounds;
  double area;  // < 0: not checked
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure instead of its
// raw bytes.
void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

class OutlineTable : public testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineTable, BoundsAndArea) {
  const OutlineCase& c = GetParam();
  json objects = Shapes();
  objects.push_back(c.object);
  const CrossSection cs = Resolve(objects, "m");
  ASSERT_EQ(cs.IsEmpty(), c.empty);
  // An empty outline has no bounds to compare, and ExpectBounds would fail on it.
  if (c.empty) return;
  ExpectBounds(cs, c.bounds, 1e-6);
  if (c.area >= 0) EXPECT_NEAR(cs.Area(), c.area, 1e-6);
}

// Takes the keys before the size, the reverse of Obj, since most rows need no size.
json M(json keys, json size = nullptr) { return Obj("m", "merge2d", std::move(size), std::move(keys)); }

// With no union, the subtract or intersect members are themselves united: 16 + 1 = 17 and 16 + 16
// - 4 = 28. With a union, every intersect member cuts, which leaves 2 x 2 = 4. Copies lie 10 apart
// unless a distance is given, and the second hex row is shifted by 5, so the width is 10 + 5 + 1 =
// 16. Counts are truncated, "2.7" to 2 rows. Zero rows with three columns give nothing, but zero
// by zero leaves the shape unchanged. A corner radius of 8 on a side of 10 is not lowered; the
// outline grows to 16.001 instead.
const OutlineCase kOutlineCases[] = {
    {"RectangleWithoutSize", M({{"union", {"bare"}}}), false, {0, 0, 100, 50}, 5000},
    {"RectangleWidthAlias", M({{"union", {"r20"}}}), false, {0, 0, 20, 50}, 1000},
    {"RoundedNearCircle", M({{"union", {"round"}}}), false, {-3.0005, -3.0005, 13.0005, 13.0005}, -1},
    {"CircleSizeNumber", M({{"union", {"c12"}}}), false, {-6, -6, 6, 6}, -1},
    {"CircleDiameterZero", M({{"union", {"c0"}}}), false, {-5e-5, -5e-5, 5e-5, 5e-5}, -1},
    {"Trapezoid", M({{"union", {"tri"}}}), false, {0, 0, 100, 50}, 3250},
    {"MoveRotatesThenTranslates", M({{"union", {"turned"}}}), false, {-15, 0, 5, 10}, 200},
    {"InvisibleStillResolves", M({{"union", {"hidden"}}}), false, {0, 0, 3, 3}, 9},
    {"NumbersAsStringsAndExpressions", M({{"union", {"numbers"}}}), false, {0, 0, 7, 6}, 42},
    {"UnionMinusSubtract", M({{"union", {"sq10"}}, {"subtract", {"sq4"}}}), false, {0, 0, 10, 10}, 84},
    {"SubtractOnlyIsTheSubtracted", M({{"subtract", {"sq4", "unit"}}}), false, {0, 0, 7, 7}, 17},
    {"IntersectOnlyIsTheIntersected", M({{"intersect", {"sq4", "sq4b"}}}), false, {3, 3, 9, 9}, 28},
    {"IntersectWithEveryMember", M({{"union", {"sq10"}}, {"intersect", {"sq4", "sq4b"}}}), false, {5, 5, 7, 7}, 4},
    {"IntersectDisjointIsEmpty", M({{"union", {"sq10"}}, {"intersect", {"sq4", "away"}}}), true, {}, 0},
    {"MembersAllEmptyOrUnknown", M({{"union", {"nothing", "cube", 5}}, {"subtract", "sq4"}}), true, {}, 0},
    {"ListsItself", M({{"union", {"m", "sq10"}}}), false, {0, 0, 10, 10}, 100},
    {"OffsetGrows", M({{"union", {"sq10"}}}, {{"offset", 2}}), false, {-2, -2, 12, 12}, -1},
    {"OffsetShrinks", M({{"union", {"sq10"}}}, {{"offset", -1}}), false, {1, 1, 9, 9}, 64},
    {"ScaleZeroIsNothing", M({{"union", {"sq10"}}}, {{"scalex", 0}}), true, {}, 0},
    {"ScalePercent", M({{"union", {"sq10"}}}, {{"scalex", 200}, {"scaley", 50}}), false, {0, 0, 20, 5}, 100},
    {"MirrorX", M({{"union", {"tri"}}}, {{"mirror", "x"}}), false, {-100, 0, 0, 50}, 3250},
    {"MirrorY", M({{"union", {"tri"}}}, {{"mirror", "y"}}), false, {0, -50, 100, 0}, 3250},
    {"MirrorUpperCaseIsNone", M({{"union", {"tri"}}}, {{"mirror", "X"}}), false, {0, 0, 100, 50}, 3250},
    {"MirrorFromDropdown", M({{"union", {"dropdown"}}}), false, {-10, 0, 0, 10}, 100},
    {"HexCopies", M({{"union", {"unit"}}}, {{"copies", "hex"}, {"copiesRows", 2}, {"copiesColumns", 2}}), false, {0, 0, 16, 11}, 4},
    {"GridCopies", M({{"union", {"unit"}}}, {{"copies", "grid"}, {"copiesRows", 2}, {"copiesColumns", 3}, {"copiesX", 2}, {"copiesY", 3}}), false, {0, 0, 5, 4}, 6},
    {"GridRowsZeroIsEmpty", M({{"union", {"unit"}}}, {{"copies", "grid"}, {"copiesRows", 0}, {"copiesColumns", 3}}), true, {}, 0},
    {"GridOneByOneUnchanged", M({{"union", {"unit"}}}, {{"copies", "grid"}, {"copiesRows", 1}, {"copiesColumns", 1}}), false, {0, 0, 1, 1}, 1},
    {"GridZeroByZeroUnchanged", M({{"union", {"unit"}}}, {{"copies", "hex"}, {"copiesRows", 0}, {"copiesColumns", 0}}), false, {0, 0, 1, 1}, 1},
    {"GridCountsAsStrings", M({{"union", {"unit"}}}, {{"copies", "grid"}, {"copiesRows", "2.7"}, {"copiesColumns", 1.9}}), false, {0, 0, 1, 11}, 2},
    {"RadialCountOneUnchanged", M({{"union", {"away"}}}, {{"copies", "radial"}, {"copiesCount", 1}}), false, {10, 0, 11, 1}, 1},
    {"UnknownCopiesUnchanged", M({{"union", {"away"}}}, {{"copies", "spiral"}, {"copiesCount", 5}}), false, {10, 0, 11, 1}, 1},
};

// The case name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Merge2D, OutlineTable, testing::ValuesIn(kOutlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Resolve2D, RadialCopiesEndAtTheirDegree) {
  // Four copies over 360 degrees: at 0, 120, 240 and 360, so three distinct places.
  json objects = Shapes();
  objects.push_back(M({{"union", {"away"}}}, {{"copies", "radial"}, {"copiesCount", 4}}));
  const CrossSection cs = Resolve(objects, "m");
  // The step is the degree divided by the count less one, here 360 / 3 = 120. The copy at 360
  // falls on the first one and unites with it, so three contours with a total area of 3 remain.
  EXPECT_EQ(cs.NumContour(), 3u);
  EXPECT_NEAR(cs.Area(), 3, 1e-6);
  // Two copies over 90 degrees: the second is a quarter turn away.
  objects.back() = M({{"union", {"away"}}},
                     {{"copies", "radial"}, {"copiesCount", 2}, {"copiesDegree", 90}});
  const CrossSection quarter = Resolve(objects, "m");
  EXPECT_EQ(quarter.NumContour(), 2u);
  // The square at x 10 to 11, y 0 to 1 turns to x -1 to 0, y 10 to 11; the bounds enclose both.
  ExpectBounds(quarter, {-1, 0, 11, 11}, 1e-6);
}

TEST(Resolve2D, ExactRingsOfTheTriangle) {
  json objects = Shapes();
  const CrossSection cs = Resolve(objects, "tri");
  // The upper side starts at x 0 and ends at 30, so the shape leans to the left and has four
  // corners.
  ExpectPoints(cs, {{0, 0}, {100, 0}, {30, 50}, {0, 50}});
  const json rings = OutlineRings(cs);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].size(), 8u);
}

// A circle's own segment count wins over the request's: "c8" keeps 8 points at 64, while "c12" has
// none and follows the request.
TEST(Resolve2D, CircleSegments) {
  json objects = Shapes();
  EXPECT_EQ(Resolve(objects, "c8", 64).NumVert(), 8u);
  EXPECT_EQ(Resolve(objects, "c12", 64).NumVert(), 64u);
  EXPECT_EQ(Resolve(objects, "c12", 96).NumVert(), 96u);
  // An own count that no machine could hold is lowered like the request's.
  objects.push_back(Obj("huge", "circle", {{"diameter", 10}, {"segments", 1e9}}));
  EXPECT_EQ(Resolve(objects, "huge").NumVert(), static_cast<size_t>(kMaxSegments));
}

TEST(Resolve2D, MergesListingEachOther) {
  json objects = Shapes();
  objects.push_back(Obj("a", "merge2d", nullptr, {{"union", {"b", "unit"}}}));
  objects.push_back(Obj("b", "merge2d", nullptr, {{"union", {"a", "away"}}}));
  // The repeated vid adds nothing where the cycle closes; the rest is evaluated.
  const CrossSection a = Resolve(objects, "a");
  // Resolving "a" enters "b", where "a" is met again and skipped. What remains is "unit" from "a"
  // and "away" from "b", two separate squares of area 1.
  EXPECT_EQ(a.NumContour(), 2u);
  EXPECT_NEAR(a.Area(), 2, 1e-9);
}

// An unknown vid, a solid, text that is not JSON, a document that is not an object and an
// `objects` that is not a list all give an empty outline without an exception.
TEST(Resolve2D, NothingToResolve) {
  json objects = Shapes();
  EXPECT_TRUE(Resolve(objects, "missing").IsEmpty());
  EXPECT_TRUE(Resolve(objects, "cube").IsEmpty());
  VexaPipeline p;
  EXPECT_TRUE(p.Resolve2DCrossSection("{not json", "bare").IsEmpty());
  EXPECT_TRUE(p.Resolve2DCrossSection("[1,2]", "bare").IsEmpty());
  EXPECT_TRUE(p.Resolve2DCrossSection("{\"objects\": 5}", "bare").IsEmpty());
}

TEST(Resolve2D, CachedPerRequestAndClearedForTheNext) {
  VexaPipeline p;
  json objects = Shapes();
  EXPECT_NEAR(p.Resolve2DCrossSection(DocText(objects), "sq10").Area(), 100, 1e-9);
  // Shows that the outline was stored under its vid, without which the next step would prove
  // nothing.
  EXPECT_EQ(p.outlineCache.count("sq10"), 1u);
  // The vid stays the same while the width doubles. An entry left over from the first request
  // would answer 100 again.
  objects[3]["size"]["x"] = 20;
  EXPECT_NEAR(p.Resolve2DCrossSection(DocText(objects), "sq10").Area(), 200, 1e-9);
}

TEST(Resolve2D, TooManyCopiesFailClearly) {
  json objects = Shapes();
  // The product is 1e10, which does not fit into 32 bits, so the limit must hold even where a
  // plain int multiplication would overflow. The radial count below still fits into an int and is
  // refused for its size.
  objects.push_back(M({{"union", {"unit"}}},
                      {{"copies", "grid"}, {"copiesRows", 100000}, {"copiesColumns", 100000}}));
  EXPECT_THROW(Resolve(objects, "m"), std::runtime_error);
  objects.back() = M({{"union", {"unit"}}}, {{"copies", "radial"}, {"copiesCount", 2000000000}});
  EXPECT_THROW(Resolve(objects, "m"), std::runtime_error);
}

// Each merge lists the one before it, so resolving the last one descends through all 2000. The
// depth has to end in an exception that can be caught, since an exhausted stack would take the
// process down.
TEST(Resolve2D, DeepMergeChainsFailInsteadOfOverflowing) {
  json objects = json::array({Obj("m0", "rectangle")});
  for (int i = 1; i <= 2000; ++i)
    objects.push_back(
        Obj("m" + std::to_string(i), "merge2d", nullptr, {{"union", {"m" + std::to_string(i - 1)}}}));
  EXPECT_THROW(Resolve(objects, "m2000"), std::runtime_error);
  // A chain of 100 is still allowed and hands the default 100 x 50 rectangle through unchanged.
  EXPECT_NEAR(Resolve(objects, "m100").Area(), 5000, 1e-9);
}

TEST(Resolve2D, Slices) {
  json objects = Shapes();
  objects.push_back(Obj("s5", "slice", {{"z", 5}}, {{"outershell", "cube"}}));
  objects.push_back(Obj("s20", "slice", {{"z", 20}}, {{"outershell", "cube"}}));
  // The slice's own move shifts the finished outline. A height of 0 is the cube's bottom face,
  // which still counts as cut.
  objects.push_back(Obj("moved", "slice", {{"z", 0}}, {{"outershell", "cube"}, {"move", {{"x", 5}}}}));
  // The next three have no usable solid: one names itself, one holds a number in place of a vid,
  // and one names an object that does not exist.
  objects.push_back(Obj("self", "slice", {{"z", 0}}, {{"outershell", "self"}}));
  objects.push_back(Obj("none", "slice", {{"z", 0}}, {{"outershell", 7}}));
  objects.push_back(Obj("lost", "slice", {{"z", 0}}, {{"outershell", "missing"}}));
  ExpectPoints(Resolve(objects, "s5"), {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  ExpectBounds(Resolve(objects, "moved"), {5, 0, 15, 10});
  for (const char* vid : {"s20", "self", "none", "lost"}) {
    SCOPED_TRACE(vid);
    EXPECT_TRUE(Resolve(objects, vid).IsEmpty());
  }
}

// The offset is 0.05 times one more than the number of flat objects before the vid. Text and
// circles with an empty or absent vid are not counted, so r3 follows r2 with 0.15. The invisible
// r3 does count, which puts r4 at 0.20.
TEST(ZOffsetFor2DObject, CountsTheFlatKindsBefore) {
  const json doc = {{"objects",
                     {Obj("r1", "rectangle"), Obj("c", "cube"), Obj("r2", "rectangle"),
                      Obj("t", "text"), Obj("", "circle"), {{"type", "circle"}},
                      Obj("r3", "rectangle", nullptr, {{"visible", false}}),
                      Obj("r4", "slice")}}};
  EXPECT_DOUBLE_EQ(ZOffsetFor2DObject(doc, "r1"), 0.05);
  // A solid gets a value as well, the one a flat object in its place would have: r1 stands before
  // it, so 2 * 0.05.
  EXPECT_DOUBLE_EQ(ZOffsetFor2DObject(doc, "c"), 0.10);
  EXPECT_DOUBLE_EQ(ZOffsetFor2DObject(doc, "r2"), 0.10);
  EXPECT_DOUBLE_EQ(ZOffsetFor2DObject(doc, "r3"), 0.15);
  EXPECT_DOUBLE_EQ(ZOffsetFor2DObject(doc, "r4"), 0.20);
  // A vid that is not found gives 0 and not the offset after the last object; a document without a
  // usable list does the same.
  EXPECT_DOUBLE_EQ(ZOffsetFor2DObject(doc, "missing"), 0);
  EXPECT_DOUBLE_EQ(ZOffsetFor2DObject(json::array(), "r1"), 0);
  EXPECT_DOUBLE_EQ(ZOffsetFor2DObject(json{{"vid", "x"}}, "r1"), 0);
}

}  // namespace
