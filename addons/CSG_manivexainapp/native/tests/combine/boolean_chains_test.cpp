// Documents whose booleans build on earlier rounded results: patterns of patterns of turned
// parts, nested booleans, placed and coloured results. Each must build, with and without
// colours and on both boolean paths, to the same solid.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/manifold.h"
#include "solid_measure.h"

namespace combinetest {
namespace {

struct ChainCase {
  std::string name;
  std::vector<json> objects;
  std::string vid;
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

json Obj(const std::string& vid, const std::string& type, json extra = json::object()) {
  extra["vid"] = vid;
  extra["type"] = type;
  return extra;
}

std::vector<json> NestedTurnedCubes(int levels) {
  std::vector<json> objs{Obj("c0", "cube")};
  for (int i = 1; i <= levels; ++i) {
    objs.push_back(Obj("c" + std::to_string(i), "cube", {{"rotate", {{"x", 2.5 * i}, {"z", 7.5 * i}}}}));
    objs.push_back(Obj("n" + std::to_string(i), "intersect",
                       {{"baseObjects", {i == 1 ? "c0" : "n" + std::to_string(i - 1)}},
                        {"intersectObjects", {"c" + std::to_string(i)}}}));
  }
  return objs;
}

std::vector<ChainCase> Cases() {
  return {
      {"GridOfGridOfTurnedCube",
       {Obj("p0", "cube", {{"rotate", {{"x", -90}, {"y", 45}}}}),
        Obj("b1", "rectangularGrid", {{"baseObjects", {"p0"}}, {"grid", {{"y", 1}, {"rows", 2}, {"columns", 2}}}}),
        Obj("b4", "rectangularGrid", {{"baseObjects", {"b1"}}, {"grid", {{"rows", 2}, {"columns", 2}}}})},
       "b4"},
      {"RadialArrayOfRadialArrayOfTurnedTriangle",
       {Obj("t", "triangle", {{"rotate", {{"x", 30}, {"y", 45}}}}),
        Obj("r1", "radialArray", {{"baseObjects", {"t"}}, {"grid", {{"count", 5}}}}),
        Obj("r2", "radialArray", {{"baseObjects", {"r1"}}, {"grid", {{"count", 5}}}})},
       "r2"},
      {"EightNestedIntersectionsOfTurnedCubes", NestedTurnedCubes(8), "n8"},
      // Moved copies of a clean rounded result whose own doubles cross after the move; the
      // copies at both ends do not overlap and are put side by side first.
      {"GridOfOverlappingGridOfTurnedSphere",
       {Obj("p", "sphere", {{"rotate", {{"x", -90}, {"y", -90}}}, {"size", {{"diameter", 20}}}}),
        Obj("g1", "rectangularGrid",
            {{"baseObjects", {"p"}}, {"grid", {{"rows", 2}, {"columns", 2}, {"x", 0.5}, {"y", 0.5}}}}),
        Obj("g2", "rectangularGrid",
            {{"baseObjects", {"g1"}}, {"grid", {{"rows", 1}, {"columns", 3}, {"x", 20}, {"y", 0.5}}}})},
       "g2"},
      // A sphere minus a part of itself minus itself leaves slivers that meet in points;
      // turned copies of them go on into a pattern and a mirror.
      {"MirroredGridOfSliversMeetingInPoints",
       {Obj("s", "sphere", {{"size", {{"diameter", 100}}}, {"move", {{"x", 10}, {"y", 5}, {"z", 5}}}}),
        Obj("t", "triangle",
            {{"size", {{"width", 50}, {"depth", 50}, {"height", 10}}}, {"move", {{"x", 25}, {"y", 5}, {"z", -7.5}}}}),
        Obj("d", "subtract", {{"baseObjects", {"s"}}, {"subtractObjects", {"t", "s"}}, {"move", {{"x", 5}, {"y", 0.5}, {"z", 2}}}}),
        Obj("g", "rectangularGrid",
            {{"baseObjects", {"s", "d"}},
             {"grid", {{"rows", 2}, {"columns", 1}, {"x", 20}, {"y", 20}}},
             {"rotate", {{"x", -90}}}}),
        Obj("m", "mirror",
            {{"baseObjects", {"g"}}, {"mirror", {{"axis", "x"}, {"offset", 0}}}, {"move", {{"x", 10}, {"y", -1}}},
             {"rotate", {{"y", -90}}}})},
       "m"},
      {"ColouredMovedDifferenceMinusCube",
       {Obj("s1", "sphere"), Obj("s2", "sphere", {{"move", {{"x", 3.3}, {"y", 1.1}, {"z", 2.2}}}}),
        Obj("d", "subtract",
            {{"baseObjects", {"s1"}}, {"subtractObjects", {"s2"}}, {"move", {{"x", 1}}},
             {"rotate", {{"z", 30}}}, {"color", {{"color", "#ff0000"}}}}),
        Obj("k", "cube", {{"move", {{"x", -2}, {"y", -2}, {"z", -2}}}}),
        Obj("e", "subtract", {{"baseObjects", {"d"}}, {"subtractObjects", {"k"}}})},
       "e"},
  };
}

class BooleanChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(BooleanChains, BuildTheSameSolidOnBothPathsWithAndWithoutColours) {
  const ChainCase& c = GetParam();
  const kernel::Manifold::BooleanMode was = kernel::Manifold::GetBooleanMode();
  double first = NAN;
  for (bool exact : {false, true})
    for (bool colours : {false, true}) {
      SCOPED_TRACE(std::string(exact ? "exact" : "inexact") + (colours ? ", colours" : ""));
      kernel::Manifold::SetBooleanMode(exact ? kernel::Manifold::BooleanMode::Exact : kernel::Manifold::BooleanMode::Planned);
      kernel::Manifold solid;
      ASSERT_NO_THROW(solid = BuildDoc(Document(c.objects), c.vid, colours));
      ASSERT_FALSE(solid.IsEmpty());
      const double v = solid.Volume();
      EXPECT_GT(v, 0);
      if (std::isnan(first)) first = v;
      EXPECT_NEAR(v, first, 1e-6 * first);
    }
  kernel::Manifold::SetBooleanMode(was);
}

INSTANTIATE_TEST_SUITE_P(Table, BooleanChains, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace combinetest
