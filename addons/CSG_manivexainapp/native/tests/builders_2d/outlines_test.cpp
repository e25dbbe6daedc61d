/*
 * Checks the geometry helpers beneath the flat objects: cutting a solid at a height, reading
 * `_polygons` records and uniting contours into an outline. Raw JSON becomes contours in
 * ReadPolygons, and the contours then become cross sections or polygons. The two steps are lenient
 * in different ways: the reader drops unusable points, and the union drops contours with fewer
 * than three usable points. Expected areas are worked out by hand from squares.
 */
#include "builders/outlines.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "outline_checks.h"

namespace {

using builders2dtest::ExpectBounds;
using builders2dtest::ExpectPoints;
using kernel::Manifold;
using nlohmann::json;
using vexamanifold::Contours;
using vexamanifold::SliceToCrossSection;

TEST(SliceToCrossSection, CubeAtAboveAndBelowItsFaces) {
  const Manifold cube = Manifold::Cube({10, 10, 10});
  const std::vector<std::pair<double, double>> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    double z;
    bool empty;
  };
  // A vertex exactly at the height counts as below: the top face cuts nothing, the bottom
  // face is the square itself.
  for (const Case c : {Case{5, false}, Case{0, false}, Case{10, true}, Case{20, true},
                       Case{-0.5, true}, Case{9.999, false}}) {
    SCOPED_TRACE(c.z);
    const auto cs = SliceToCrossSection(cube, c.z);
    EXPECT_EQ(cs.IsEmpty(), c.empty);
    if (!c.empty) ExpectPoints(cs, square);
  }
}

TEST(SliceToCrossSection, EmptySolidAndHoles) {
  EXPECT_TRUE(SliceToCrossSection(Manifold(), 0).IsEmpty());
  // The cutting block reaches from z -2 to 6 and so passes both faces of the 4 high cube, which
  // leaves a hole open at both ends. At height 2 the cut has an outer ring and an inner one.
  const Manifold tube = Manifold::Cube({10, 10, 4}) -
                        Manifold::Cube({4, 4, 8}).Translate({3, 3, -2});
  const auto cs = SliceToCrossSection(tube, 2);
  EXPECT_EQ(cs.NumContour(), 2u);
  EXPECT_NEAR(cs.Area(), 100 - 16, 1e-6);
}

TEST(ReadPolygons, KeepsPointsOfTwoNumbersAndSkipsTheRest) {
  const json obj = {{"_polygons",
                     {{{0, 0}, {10, 0, 7}, {3}, "x", {10, 5}},  // [3] and "x" are skipped
                      "not a contour",
                      json::array(),
                      {{1}, {2}},  // no point left: dropped
                      {{1.5, 2}, {3, 4}}}}};
  const Contours got = vexamanifold::ReadPolygons(obj);
  // A third number is ignored, so [10, 0, 7] is read as (10, 0). The last contour stays although
  // it has just two points, because the reader does not ask for a minimum.
  EXPECT_EQ(got, (Contours{{{0, 0}, {10, 0}, {10, 5}}, {{1.5, 2}, {3, 4}}}));
  EXPECT_TRUE(vexamanifold::ReadPolygons(json{{"_polygons", "abc"}}).empty());
  EXPECT_TRUE(vexamanifold::ReadPolygons(json{{"size", 3}}).empty());
  EXPECT_TRUE(vexamanifold::ReadPolygons(json::array()).empty());
}

// An entry with too few numbers is skipped, but one with two places and a wrong type in them
// throws: a string, a null or an object is not read as a coordinate.
TEST(ReadPolygons, CoordinatesThatAreNoNumbersAndRunawayCountsFail) {
  for (const json& bad : {json{{0, 0}, {"3", 0}, {0, 5}}, json{{0, 0}, {nullptr, 0}, {0, 5}},
                          json{{0, 0}, {1, json::object()}, {0, 5}}}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_THROW(vexamanifold::ReadPolygons(json{{"_polygons", {bad}}}), json::type_error);
  }
  json many = json::array();
  // The `<=` gives one point more than the limit allows, the smallest count that must fail.
  for (size_t i = 0; i <= vexamanifold::kMaxOutlinePoints; ++i) many.push_back({i % 7, i % 5});
  const json obj = {{"vid", "t1"}, {"type", "text"}, {"_polygons", {many}}};
  try {
    vexamanifold::ReadPolygons(obj);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The message names the object by type and vid, so that a user can find it in the document.
    EXPECT_EQ(std::string(e.what()), "text t1: _polygons hold more than 1000000 points");
  }
}

TEST(PolygonsToCS, KeepsContoursOfThreePointsAndUnitesOverlaps) {
  const Contours overlapping = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                {{5, 5}, {15, 5}, {15, 15}, {5, 15}},
                                {{20, 20}, {30, 20}},  // two points: ignored
                                {{40, 40}, {41}, {50, 40}}};  // two usable points: ignored
  const auto cs = vexamanifold::PolygonsToCS(overlapping);
  EXPECT_EQ(cs.NumContour(), 1u);
  // Two squares of 100 share a 5 x 5 corner: 100 + 100 - 25 = 175.
  EXPECT_NEAR(cs.Area(), 175, 1e-9);
  ExpectBounds(cs, {0, 0, 15, 15});
  EXPECT_TRUE(vexamanifold::PolygonsToCS({}).IsEmpty());
  EXPECT_TRUE(vexamanifold::PolygonsToCS({{{0, 0}, {1, 1}}}).IsEmpty());
  // A glyph with a counter: the inner contour runs the other way and cuts a hole.
  const auto ring = vexamanifold::TextToCrossSection(
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}});
  // The outer square has 100 and the 6 x 6 counter takes away 36.
  EXPECT_NEAR(ring.Area(), 64, 1e-9);

  // The second argument scales the outline: the far corner at 15 moves to 30 with a factor of 2.
  ExpectBounds(vexamanifold::SvgToCrossSection(overlapping, 2), {0, 0, 30, 30});
  ExpectBounds(vexamanifold::SvgToCrossSection(overlapping, 1), {0, 0, 15, 15});
  const kernel::Polygons polys = vexamanifold::SvgToPolygons(overlapping);
  // Both usable contours come back separately and keep their overlap; the two short ones are
  // dropped here too.
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(polys[1][0], kernel::vec2(5, 5));
}

}  // namespace
