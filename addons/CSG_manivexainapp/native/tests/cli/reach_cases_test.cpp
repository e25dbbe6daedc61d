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
#include "shared_documents.h"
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

// A boolean that takes a result crossing itself once rounded (kCrossingThreadCut's b3, beside
// a sphere or alone) takes the exact solid the doubles round. The figures are manifold-3d's
// for the same trees, built from the tool's own replies of the leaves.
TEST(ReachDocuments, ResultThatCrossesOnceRoundedTakesPartAsItsExactSolid) {
  struct Case {
    const char* vid;
    double volume, area;
  };
  // Beside: b3 lies outside b2, so only the sphere's part stays.
  const Case cases[] = {{"beside", 0.8407056846918796, 10.524789932280074}, {"meet", 22.8161117501706, 62.92824203979228}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vid);
    const json doc{{"objects", json::parse(kCrossingThreadCut)}};
    const json request{{"jsonStr", doc.dump()}, {"vid", c.vid}, {"segments", 32}, {"wantColors", false}};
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

// Builds `vid` of the document and checks it against manifold-3d's volume and area (within
// 1e-6), closed and uncrossed by position.
void ExpectClosedSolid(const json& objects, const char* vid, double volume, double area) {
  const json doc{{"objects", objects}};
  const json request{{"jsonStr", doc.dump()}, {"vid", vid}, {"segments", 32}, {"wantColors", false}};
  const RunResult r = RunTool({"build"}, request.dump(), 300);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const DecodedMesh m = DecodeMeshReply(json::parse(r.out));
  ASSERT_TRUE(m.IndicesValid());
  EXPECT_NEAR(m.Volume(), volume, 1e-6 * volume);
  EXPECT_NEAR(m.Area(), area, 1e-6 * area);
  EXPECT_TRUE(m.IsClosed());
  EXPECT_TRUE(m.IsUncrossedByPosition());
}

// The cut b2 leaves a knife-thin wedge of the cone under the first thread turn, its flank
// split at corners rounded off the thread's bottom edge. United with the screws again, that
// flank and the screws' must cancel: kept, they stood as a fin of two walls a hair apart
// (about 0.14 mm2 of area too much). The figures are manifold-3d's for (p4 - p1) + b1, the
// same solid, built from the tool's own replies of the leaves.
TEST(ReachDocuments, UnionOverACutsThinWedgeKeepsNoFin) {
  json objects = json::parse(kCrossingThreadCut);
  objects.push_back({{"vid", "again"}, {"type", "union"}, {"baseObjects", {"b2", "b1"}}});
  ExpectClosedSolid(objects, "again", 599.8811192086275, 1051.873263838305);
}

// A union that is an object of its own, cut by one of its operands: the screw's faces in the
// union lie exactly on the screw's own, and a move that put some of the union's faces onto
// the screw's planes took the screw's bottom corners off the plane the two share, so the
// cut failed there and a retry's nudge kept the screw's skin (up to z 10, genus -15). The
// figures are manifold-3d's for p4 - screw, built from the tool's own replies of the leaves.
TEST(ReachDocuments, AUnionCutByItsOwnOperandKeepsNoneOfItsSkin) {
  json objects = json::parse(kCrossingThreadCut);
  objects.push_back({{"vid", "joined"}, {"type", "union"}, {"baseObjects", {"screw", "p4"}}});
  objects.push_back({{"vid", "again"}, {"type", "subtract"}, {"baseObjects", {"joined"}}, {"subtractObjects", {"screw"}}});
  for (const bool general : {false, true}) {
    SCOPED_TRACE(general ? "general path" : "planned path");
    if (general) setenv("MANIVEXA_GENERAL_BOOLEANS", "1", 1);
    ExpectClosedSolid(objects, "again", 246.74638801598908, 603.6012814897227);
    unsetenv("MANIVEXA_GENERAL_BOOLEANS");
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ReachCases, ::testing::Values(Path{"AsPlanned", false}, Path{"General", true}),
                         [](const ::testing::TestParamInfo<Path>& info) { return info.param.name; });

}  // namespace
}  // namespace clitest
