// Booleans at the edge of the arithmetic's reach (faces that coincide on tilted planes,
// slivers thinner than the kernel's resolution, operands that cross themselves), built by the
// tool on both paths and held against manifold-3d's volume and surface area for the same
// trees. The rows and their figures come from bench/reach_cases.js.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mesh_reply.h"
#include "reach_cases.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

struct Path {
  const char* name;
  bool general;
};

void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

class ReachCases : public ::testing::TestWithParam<Path> {};

TEST_P(ReachCases, MatchManifoldClosedByFloatPosition) {
  const bool general = GetParam().general;
  for (const ReachCase& c : ReachCaseTable()) {
    SCOPED_TRACE(c.name);
    if (general) setenv("MANIVEXA_GENERAL_BOOLEANS", "1", 1);
    const RunResult r = RunTool({"build"}, c.Request().dump(), 300);
    unsetenv("MANIVEXA_GENERAL_BOOLEANS");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json reply = json::parse(r.out);
    if (reply.contains("empty")) {
      EXPECT_EQ(c.volume, 0.0) << "nothing built";
      EXPECT_EQ(c.area, 0.0) << "nothing built";
      continue;
    }
    const DecodedMesh m = DecodeMeshReply(reply);
    ASSERT_TRUE(m.IndicesValid());
    EXPECT_NEAR(m.Volume(), c.volume, 1e-6 * std::fmax(1.0, std::fabs(c.volume)));
    EXPECT_NEAR(m.Area(), c.area, 1e-6 * std::fmax(1.0, c.area));
    EXPECT_TRUE(m.IsClosed());
    EXPECT_TRUE(m.IsUncrossedByPosition());
  }
}

// A cut thread intersected with a turned copy of itself, moved: its exact result crosses itself
// once rounded to doubles, and no mending of the doubles finds a clean surface. A boolean that
// takes it (beside a sphere, or alone) takes the exact solid the doubles round. The figures are
// manifold-3d's for the same tree, built from the tool's own replies of the leaves.
TEST(ReachDocuments, ResultThatCrossesOnceRoundedTakesPartAsItsExactSolid) {
  const json leaves = json::parse(R"([
    {"rotate":{"y":7.5},"size":{"diameter":0.5},"type":"sphere","vid":"p0"},
    {"size":{"diameter":1.0,"height":20.0},"type":"cone","vid":"p1"},
    {"move":{"x":0.5,"y":-1.0,"z":0.0},"size":{"diameter":5.0},"type":"sphere","vid":"p2"},
    {"move":{"x":-7.5,"y":0.0,"z":0.0},"size":{"diameter":20.0,"height":2.5},"type":"cone","vid":"p4"},
    {"move":{"x":0.0,"y":10.0,"z":-5.0},"size":{"x":4.0,"y":4.0,"z":4.0},"type":"cube","vid":"c"},
    {"size":{"height":10.0,"standard":"M6"},"type":"thread","vid":"screw"},
    {"baseObjects":["screw"],"grid":{"degree":90.0,"height":5.0,"instanceCount":2,"radius":0.0},"type":"radialArray","vid":"b1"},
    {"baseObjects":["p1","b1","p4"],"subtractObjects":["p1","b1"],"type":"subtract","vid":"b2"},
    {"baseObjects":["b2","b1","p0"],"intersectObjects":["screw","screw"],"move":{"x":0.0,"y":10.0,"z":-7.5},"type":"intersect","vid":"b3"}
  ])");
  struct Case {
    const char* name;
    const char* top;
    double volume, area;
  };
  const Case cases[] = {
      // The crossing solid lies beside the sphere and outside b2: only the sphere's part stays.
      {"BesideASphere", R"({"baseObjects":["b3","p2"],"intersectObjects":["b2"],"type":"intersect","vid":"top"})",
       0.8407056846918796, 10.524789932280074},
      {"CutByACube", R"({"baseObjects":["b3"],"intersectObjects":["c"],"type":"intersect","vid":"top"})",
       22.8161117501706, 62.92824203979228},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json doc{{"objects", leaves}};
    doc["objects"].push_back(json::parse(c.top));
    const json request{{"jsonStr", doc.dump()}, {"vid", "top"}, {"segments", 32}, {"wantColors", false}};
    const RunResult r = RunTool({"build"}, request.dump(), 300);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const DecodedMesh m = DecodeMeshReply(json::parse(r.out));
    ASSERT_TRUE(m.IndicesValid());
    EXPECT_NEAR(m.Volume(), c.volume, 1e-6 * std::fmax(1.0, c.volume));
    EXPECT_NEAR(m.Area(), c.area, 1e-6 * std::fmax(1.0, c.area));
    EXPECT_TRUE(m.IsClosed());
    EXPECT_TRUE(m.IsUncrossedByPosition());
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ReachCases, ::testing::Values(Path{"AsPlanned", false}, Path{"General", true}),
                         [](const ::testing::TestParamInfo<Path>& info) { return info.param.name; });

}  // namespace
}  // namespace clitest
