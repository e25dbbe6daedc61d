// Small everyday documents that once killed, stalled or refused the engine: each must build
// a closed solid, and where the answer is known, the volume it should have.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "shared_documents.h"
#include "mesh_reply.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

struct Everyday {
  const char* name;
  const char* doc;  // the document's objects
  const char* vid;
  int segments;
  // The vid of an object of the same document whose volume the result must have, or empty.
  const char* sameVolumeAs;
  // When not 0: the volume must stay the same with every solid primitive moved up by this.
  double lift = 0;
};

// The document with every solid primitive (screws and turned parts too) moved up by dz.
std::string Lifted(const std::string& objects, double dz) {
  static const char* const kSolids[] = {"cube", "cylinder", "sphere", "cone", "torus", "triangle", "thread", "lathe"};
  nlohmann::json list = nlohmann::json::parse(objects);
  for (auto& o : list)
    for (const char* type : kSolids)
      if (o.value("type", "") == type) {
        if (!o["move"].is_object()) o["move"] = nlohmann::json::object();
        o["move"]["z"] = o["move"].value("z", 0.0) + dz;
      }
  return list.dump();
}

// A plate 100 x 60 with 20 threaded M3 holes in rows, and the same plate cut by the 20 screws
// as solids (each 0.01 past both faces, as a hole's cutter is).
std::string TwentyThreadedHoles() {
  nlohmann::json objects = {{{"vid", "o"}, {"type", "rectangle"}, {"size", {{"x", 100}, {"y", 60}}}}};
  nlohmann::json cuts = nlohmann::json::array(), screws = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) {
    const std::string vid = "m" + std::to_string(i);
    objects.push_back({{"vid", vid}, {"type", "thread"}, {"size", {{"standard", "M3"}, {"height", 3.02}}},
                       {"move", {{"x", 10 + 20 * (i % 5)}, {"y", 10 + 12 * (i / 5)}, {"z", -0.01}}}});
    cuts.push_back({{"vid", vid}, {"depth", 0}});
    screws.push_back(vid);
  }
  const nlohmann::json size = {{"depth", 3}, {"faseTopOuter", 1}};
  objects.push_back({{"vid", "bare"}, {"type", "plate"}, {"outershell", "o"}, {"size", size}});
  objects.push_back({{"vid", "plate"}, {"type", "plate"}, {"outershell", "o"}, {"size", size}, {"innercuts", cuts}});
  objects.push_back({{"vid", "cut"}, {"type", "subtract"}, {"baseObjects", {"bare"}}, {"subtractObjects", screws}});
  return objects.dump();
}
const std::string kTwentyThreadedHoles = TwentyThreadedHoles();
// Overlapping copies of one screw, and turned parts with a groove in a ring.
constexpr const char* kScrewGrid =
    R"([{"vid":"s","type":"thread","size":{"standard":"M8","height":20}},)"
    R"({"vid":"g","type":"rectangularGrid","baseObjects":["s"],"grid":{"rows":2,"columns":2,"x":5,"y":10}}])";
constexpr const char* kTurnedRing =
    R"([{"vid":"prof","type":"rectangle","size":{"x":8,"y":10}},{"vid":"gr","type":"circle","size":{"diameter":4},"move":{"x":8,"y":5}},)"
    R"({"vid":"t","type":"lathe","outcut":["prof"],"innercuts":[{"vid":"gr"}],"size":{"segments":48}},)"
    R"({"vid":"r","type":"radialArray","baseObjects":["t"],"grid":{"instanceCount":6,"degree":360,"radius":5}}])";
// Four M6 screws turned on their own axis, and a grooved turned part turned on its axis by
// multiples of its segment angle (so the ring is the part).
constexpr const char* kScrewsTurnedOnTheirAxis =
    R"([{"vid":"s","type":"thread","size":{"standard":"M6","height":20}},)"
    R"({"vid":"r","type":"radialArray","baseObjects":["s"],"grid":{"instanceCount":4,"degree":90,"radius":0}}])";
constexpr const char* kTurnedPartOnItsAxis =
    R"([{"vid":"prof","type":"rectangle","size":{"x":14,"y":5}},{"vid":"gr","type":"circle","size":{"diameter":7},"move":{"x":14,"y":2.5}},)"
    R"({"vid":"t","type":"lathe","outcut":["prof"],"innercuts":[{"vid":"gr"}],"size":{"segments":12}},)"
    R"({"vid":"r","type":"radialArray","baseObjects":["t"],"grid":{"instanceCount":4,"degree":90,"radius":0}}])";
// Four M6 screws in a rising ring about their own axis: turned by 90 degrees and raised by a
// quarter pitch a step, each is the screw moved along its thread, so the ring is one screw
// 0.75 longer; turned by 30 degrees and raised by 5/3 mm, as random documents do.
constexpr const char* kScrewsRaisedAlongTheirThread =
    R"([{"vid":"s","type":"thread","size":{"standard":"M6","height":20}},)"
    R"({"vid":"long","type":"thread","size":{"standard":"M6","height":20.75},"visible":false},)"
    R"({"vid":"r","type":"radialArray","baseObjects":["s"],"grid":{"instanceCount":4,"degree":270,"height":0.75,"radius":0}}])";
constexpr const char* kRisingRingOfScrews =
    R"([{"vid":"s","type":"thread","size":{"standard":"M6","height":50}},)"
    R"({"vid":"r","type":"radialArray","baseObjects":["s"],"grid":{"instanceCount":4,"degree":90,"height":5,"radius":0}}])";
// A screw met with a base that holds it as the first copy of a grid of overlapping screws:
// the screw itself, without corefining its thread with the coinciding one of the grid.
constexpr const char* kScrewMeetsItsGrid =
    R"([{"vid":"s","type":"thread","size":{"standard":"M6","height":20}},)"
    R"({"vid":"c","type":"cube","size":{"x":20,"y":20,"z":10},"move":{"z":-5}},)"
    R"({"vid":"g","type":"rectangularGrid","baseObjects":["s"],"grid":{"rows":2,"columns":2,"x":3,"y":4}},)"
    R"({"vid":"m","type":"intersect","baseObjects":["g","c"],"intersectObjects":["s","s"]}])";
// A subtract whose base holds what it cuts away: a ring of screws standing off the axis and
// its first screw on one side, the same ring on the other.
constexpr const char* kCutHoldingItsBase =
    R"([{"vid":"s","type":"thread","size":{"standard":"M4","height":20},"move":{"y":-1}},)"
    R"({"vid":"c","type":"cube","size":{"x":10,"y":10,"z":10}},)"
    R"({"vid":"p","type":"cylinder","size":{"diameter":8,"height":30},"move":{"x":10,"y":10,"z":-1}},)"
    R"({"vid":"r","type":"radialArray","baseObjects":["s"],"grid":{"instanceCount":4,"degree":90,"height":5,"radius":0}},)"
    R"({"vid":"d","type":"subtract","baseObjects":["r","s","c"],"subtractObjects":["p","r"]},)"
    R"({"vid":"want","type":"subtract","baseObjects":["c"],"subtractObjects":["p","r"],"visible":false}])";
// A grid of screws 0.5 mm apart copied in a row with a bar across it, the grid named twice:
// the second copies add nothing, and the united grid is placed, not united again.
constexpr const char* kRowOfScrewGridsNamedTwice =
    R"([{"vid":"s","type":"thread","size":{"standard":"M3","height":4}},)"
    R"({"vid":"bar","type":"cube","size":{"x":30,"y":1,"z":1},"move":{"y":0.5,"z":1}},)"
    R"({"vid":"g","type":"hexagonalGrid","baseObjects":["s"],"grid":{"rows":3,"columns":2,"x":0.5,"y":0.5}},)"
    R"({"vid":"row","type":"rectangularGrid","baseObjects":["g","bar","g"],"grid":{"rows":1,"columns":3,"x":10}},)"
    R"({"vid":"once","type":"rectangularGrid","baseObjects":["g","bar"],"grid":{"rows":1,"columns":3,"x":10},"visible":false}])";
// Threaded plates copied so that they overlap: a plate machined from below in a quarter ring,
// and a plate with countersunk holes in a half ring.
constexpr const char* kRingOfMachinedPlates =
    R"([{"vid":"o","type":"rectangle","size":{"x":20,"y":50}},)"
    R"({"vid":"h0","type":"thread","size":{"standard":"M6"},"move":{"x":5,"y":5}},)"
    R"({"vid":"h1","type":"thread","size":{"standard":"M3"},"move":{"x":12,"y":30}},)"
    R"({"vid":"plate","type":"plate","outershell":"o","size":{"depth":2,"faseTopInner":1,"faseTopOuter":0.5},)"
    R"("innercuts":[{"vid":"h0","depth":0},{"vid":"h1","depth":0}]},)"
    R"({"vid":"under","type":"plate","outershell":"plate","innercuts":[{"vid":"h0","depth":0}]},)"
    R"({"vid":"r","type":"radialArray","baseObjects":["under"],"grid":{"instanceCount":3,"degree":90,"radius":10}}])";
constexpr const char* kRingOfCountersunkPlates =
    R"([{"vid":"o","type":"rectangle","size":{"x":50,"y":50}},)"
    R"({"vid":"h0","type":"thread","size":{"standard":"M3"},"move":{"x":5,"y":5}},)"
    R"({"vid":"h1","type":"thread","size":{"standard":"M6"},"move":{"x":15,"y":5}},)"
    R"({"vid":"plate","type":"plate","outershell":"o","size":{"depth":3,"faseTopInner":0.5},)"
    R"("innercuts":[{"vid":"h0","depth":1.5},{"vid":"h1","depth":1.5}]},)"
    R"({"vid":"r","type":"radialArray","baseObjects":["plate"],"grid":{"instanceCount":6,"degree":180,"radius":5}}])";
// Copies of a threaded plate side by side, their tops and bottoms in one plane: the copy
// fills the plate's hole it covers, so the row has the plate's volume and a block's beside
// it. And two threaded plates whose holes meet.
constexpr const char* kThreadedPlateRow =
    R"([{"vid":"o","type":"rectangle","size":{"x":40,"y":20}},)"
    R"({"vid":"h0","type":"thread","size":{"standard":"M3"},"move":{"x":5,"y":5}},)"
    R"({"vid":"h1","type":"thread","size":{"standard":"M3"},"move":{"x":15,"y":5}},)"
    R"({"vid":"plate","type":"plate","outershell":"o","size":{"depth":3},"innercuts":[{"vid":"h0","depth":0},{"vid":"h1","depth":0}]},)"
    R"({"vid":"g","type":"rectangularGrid","baseObjects":["plate"],"grid":{"rows":1,"columns":2,"x":10,"y":5}},)"
    R"({"vid":"b","type":"cube","size":{"x":10,"y":20,"z":3},"move":{"x":40},"visible":false},)"
    R"({"vid":"ref","type":"union","baseObjects":["plate","b"],"visible":false}])";
constexpr const char* kThreadedPlatesHolesMeet =
    R"([{"vid":"o","type":"rectangle","size":{"x":40,"y":20}},{"vid":"o2","type":"rectangle","size":{"x":40,"y":20},"move":{"x":7,"y":1}},)"
    R"({"vid":"h0","type":"thread","size":{"standard":"M3"},"move":{"x":5,"y":5}},)"
    R"({"vid":"h1","type":"thread","size":{"standard":"M3"},"move":{"x":15,"y":5}},)"
    R"({"vid":"h2","type":"thread","size":{"standard":"M3"},"move":{"x":12,"y":6}},)"
    R"({"vid":"h3","type":"thread","size":{"standard":"M4"},"move":{"x":22,"y":6}},)"
    R"({"vid":"plate","type":"plate","outershell":"o","size":{"depth":3},"innercuts":[{"vid":"h0","depth":0},{"vid":"h1","depth":0}]},)"
    R"({"vid":"plate2","type":"plate","outershell":"o2","size":{"depth":3},"innercuts":[{"vid":"h2","depth":0},{"vid":"h3","depth":0}]},)"
    R"({"vid":"u","type":"union","baseObjects":["plate","plate2"]}])";
// A threaded hole beside the plate's outline cuts nothing: the plate has the volume of the
// plate with only its other hole.
constexpr const char* kHoleOffThePlate =
    R"([{"vid":"o","type":"rectangle","size":{"x":20,"y":20}},)"
    R"({"vid":"h0","type":"thread","size":{"standard":"M3"},"move":{"x":5,"y":5}},)"
    R"({"vid":"h1","type":"thread","size":{"standard":"M6"},"move":{"x":35,"y":5}},)"
    R"({"vid":"one","type":"plate","outershell":"o","size":{"depth":3,"faseTopInner":0.5},"innercuts":[{"vid":"h0","depth":0}],"visible":false},)"
    R"({"vid":"plate","type":"plate","outershell":"o","size":{"depth":3,"faseTopInner":0.5},"innercuts":[{"vid":"h0","depth":0},{"vid":"h1","depth":0}]}])";

// p1 left visible beside the union b0 that holds it, and b1 uniting b0 with p1 again.
constexpr const char* kOwnOperand =
    R"([{"vid":"p0","type":"cylinder","rotate":{"z":7.5}},{"vid":"p1","type":"cylinder","rotate":{"x":30},"move":{"x":10}},)"
    R"({"vid":"b0","type":"union","baseObjects":["p0","p1"]},{"vid":"b1","type":"union","baseObjects":["b0","p1"]}])";
constexpr const char* kOwnOperandVisible =
    R"([{"vid":"p0","type":"cylinder","rotate":{"z":7.5},"visible":false},{"vid":"p1","type":"cylinder","rotate":{"x":30},"move":{"x":10}},)"
    R"({"vid":"b0","type":"union","baseObjects":["p0","p1"]}])";
constexpr const char* kConeRing4 =
    R"([{"vid":"p","type":"cone"},{"vid":"a","type":"radialArray","baseObjects":["p"],"grid":{"count":4,"radius":5}}])";
constexpr const char* kConeRing6 =
    R"([{"vid":"p","type":"cone"},{"vid":"a","type":"radialArray","baseObjects":["p"],"grid":{"count":6,"radius":5}}])";
constexpr const char* kLyingConeStarInGrids =
    R"([{"vid":"p","type":"cone","rotate":{"x":90}},{"vid":"r","type":"radialArray","baseObjects":["p"],"grid":{"count":5,"radius":0}},)"
    R"({"vid":"g1","type":"hexagonalGrid","baseObjects":["r"],"grid":{"rows":1,"columns":3,"x":5}},)"
    R"({"vid":"g2","type":"hexagonalGrid","baseObjects":["g1"],"grid":{"rows":3,"columns":3,"x":10}}])";
constexpr const char* kTouchingTriangleGrids =
    R"([{"vid":"p","type":"triangle","size":{"depth":2}},{"vid":"g1","type":"hexagonalGrid","baseObjects":["p"],"grid":{"columns":2}},)"
    R"({"vid":"g2","type":"hexagonalGrid","baseObjects":["g1"],"grid":{"rows":2,"columns":2}}])";
// Four levels of 2 x 2 grids of a triangle turned 7.5 degrees: later copies land exactly on
// earlier ones.
constexpr const char* kTurnedTriangleGrids4 =
    R"([{"vid":"p","type":"triangle","size":{"depth":2},"rotate":{"z":7.5}},)"
    R"({"vid":"g1","type":"hexagonalGrid","baseObjects":["p"],"grid":{"rows":2,"columns":2}},)"
    R"({"vid":"g2","type":"hexagonalGrid","baseObjects":["g1"],"grid":{"rows":2,"columns":2}},)"
    R"({"vid":"g3","type":"hexagonalGrid","baseObjects":["g2"],"grid":{"rows":2,"columns":2}},)"
    R"({"vid":"g4","type":"hexagonalGrid","baseObjects":["g3"],"grid":{"rows":2,"columns":2}}])";
constexpr const char* kSphereGrids3 =
    R"([{"vid":"p","type":"sphere","size":{"diameter":12}},)"
    R"({"vid":"g1","type":"hexagonalGrid","baseObjects":["p"],"grid":{"rows":2,"columns":2}},)"
    R"({"vid":"g2","type":"hexagonalGrid","baseObjects":["g1"],"grid":{"rows":2,"columns":2}},)"
    R"({"vid":"g3","type":"hexagonalGrid","baseObjects":["g2"],"grid":{"rows":2,"columns":2}}])";
// A row of two turned cubes copied once more by its own spacing: the middle copies coincide,
// so it is the row of three.
constexpr const char* kGridOfItsOwnCopies =
    R"([{"vid":"p","type":"cube","rotate":{"z":30}},{"vid":"g1","type":"rectangularGrid","baseObjects":["p"],"grid":{"rows":1,"columns":2,"x":5}},)"
    R"({"vid":"g2","type":"rectangularGrid","baseObjects":["g1"],"grid":{"rows":1,"columns":2,"x":5}},)"
    R"({"vid":"row","type":"rectangularGrid","baseObjects":["p"],"grid":{"rows":1,"columns":3,"x":5}}])";

const std::string kChainOfUnions60 = ChainOfUnions(60);

std::string ChainOfSubtracts(int n) {
  json objects = json::array({{{"vid", "plate"}, {"type", "cube"}, {"visible", false}, {"size", {{"x", 60}, {"y", 20}, {"z", 4}}}}});
  json holes = json::array();
  for (int i = 0; i < n; ++i) {
    const std::string h = "h" + std::to_string(i);
    objects.push_back({{"vid", h}, {"type", "cylinder"}, {"visible", false}, {"size", {{"diameter", 4}, {"height", 10}}},
                       {"move", {{"x", 4 + 5.5 * i}, {"y", 7 + (i % 3) * 3}, {"z", -3}}}});
    holes.push_back(h);
    objects.push_back({{"vid", "d" + std::to_string(i)}, {"type", "subtract"}, {"visible", i == n - 1},
                       {"baseObjects", {i == 0 ? "plate" : "d" + std::to_string(i - 1)}}, {"subtractObjects", {h}}});
  }
  objects.push_back({{"vid", "one"}, {"type", "subtract"}, {"visible", false}, {"baseObjects", {"plate"}}, {"subtractObjects", holes}});
  return objects.dump();
}
const std::string kChainOfSubtracts10 = ChainOfSubtracts(10);

// The inner union is shown as well, so it is built on its own and used as it is.
constexpr const char* kInnerUnionVisible =
    R"([{"vid":"p0","type":"cylinder","visible":false},{"vid":"p1","type":"sphere","move":{"x":6},"visible":false},)"
    R"({"vid":"p2","type":"cube","move":{"x":-4,"z":5},"visible":false},)"
    R"({"vid":"u1","type":"union","baseObjects":["p0","p1"]},{"vid":"u2","type":"union","baseObjects":["u1","p2"]}])";

// A plate with pockets of one depth, their tops in the plate's top, and the same plate cut by
// the same cylinders standing 1 mm above it: both step in height on the outline path.
std::string PocketedPlate() {
  json objects = json::array({{{"vid", "plate"}, {"type", "cube"}, {"visible", false}, {"size", {{"x", 40}, {"y", 30}, {"z", 4}}}}});
  json low = json::array(), high = json::array();
  for (int i = 0; i < 12; ++i) {
    const std::string l = "l" + std::to_string(i), h = "h" + std::to_string(i);
    const json move = {{"x", 5 + 10 * (i % 4)}, {"y", 5 + 10 * (i / 4)}, {"z", 1.5}};
    objects.push_back({{"vid", l}, {"type", "cylinder"}, {"visible", false}, {"size", {{"diameter", 6}, {"height", 2.5}}}, {"move", move}});
    objects.push_back({{"vid", h}, {"type", "cylinder"}, {"visible", false}, {"size", {{"diameter", 6}, {"height", 3.5}}}, {"move", move}});
    low.push_back(l), high.push_back(h);
  }
  objects.push_back({{"vid", "pockets"}, {"type", "subtract"}, {"baseObjects", {"plate"}}, {"subtractObjects", low}});
  objects.push_back({{"vid", "above"}, {"type", "subtract"}, {"visible", false}, {"baseObjects", {"plate"}}, {"subtractObjects", high}});
  return objects.dump();
}
const std::string kPocketedPlate = PocketedPlate();

class EverydayDocuments : public ::testing::TestWithParam<Everyday> {};

json Reply(const std::string& objects, const std::string& vid, int segments) {
  const json doc = {{"objects", json::parse(objects)}};
  const json req = {{"jsonStr", doc.dump()}, {"vid", vid}, {"segments", segments}};
  const RunResult r = RunTool({"build"}, req.dump(), 60);
  EXPECT_EQ(r.signal, 0) << vid;
  EXPECT_EQ(r.exitCode, 0) << vid << ": " << r.err;
  if (r.exitCode != 0) return json();
  return json::parse(r.out);
}

TEST_P(EverydayDocuments, BuildClosedWithTheExpectedVolume) {
  const Everyday& c = GetParam();
  const json reply = Reply(c.doc, c.vid, c.segments);
  ASSERT_TRUE(reply.is_object());
  ASSERT_FALSE(reply.contains("empty"));
  const DecodedMesh m = DecodeMeshReply(reply);
  EXPECT_TRUE(m.IndicesValid());
  EXPECT_TRUE(m.IsClosed());
  EXPECT_GT(m.Volume(), 0);
  if (*c.sameVolumeAs) {
    const json other = Reply(c.doc, c.sameVolumeAs, c.segments);
    ASSERT_TRUE(other.is_object());
    const double want = DecodeMeshReply(other).Volume();
    EXPECT_NEAR(m.Volume(), want, 1e-6 * want);
  }
  if (c.lift != 0) {
    const json lifted = Reply(Lifted(c.doc, c.lift), c.vid, c.segments);
    ASSERT_TRUE(lifted.is_object());
    EXPECT_NEAR(DecodeMeshReply(lifted).Volume(), m.Volume(), 1e-6 * m.Volume());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EverydayDocuments,
    ::testing::Values(Everyday{"UnionHoldingItsOwnOperand48", kOwnOperand, "b1", 48, "b0"},
                      Everyday{"UnionHoldingItsOwnOperand96", kOwnOperand, "b1", 96, "b0"},
                      Everyday{"AllWithAnOperandLeftVisible", kOwnOperandVisible, "_all_", 96, "b0"},
                      Everyday{"FourConesInARing16", kConeRing4, "a", 16, ""},
                      Everyday{"FourConesInARing48", kConeRing4, "a", 48, ""},
                      Everyday{"SixConesInARing16", kConeRing6, "a", 16, ""},
                      Everyday{"SixConesInARing48", kConeRing6, "a", 48, ""},
                      Everyday{"TriangleGridsTouchingAlongEdges", kTouchingTriangleGrids, "g2", 32, ""},
                      Everyday{"TurnedTriangleGridsFourLevels", kTurnedTriangleGrids4, "g4", 96, ""},
                      Everyday{"SphereGridsThreeLevels", kSphereGrids3, "g3", 48, ""},
                      Everyday{"GridOfItsOwnCopies", kGridOfItsOwnCopies, "g2", 32, "row"},
                      Everyday{"TwentyThreadedHolesInAPlate", kTwentyThreadedHoles.c_str(), "plate", 64, "cut"},
                      Everyday{"GridOfOverlappingScrews", kScrewGrid, "g", 32, "", 7.5},
                      Everyday{"RingOfTurnedParts", kTurnedRing, "r", 32, "", 7.5},
                      Everyday{"ScrewsTurnedOnTheirAxis", kScrewsTurnedOnTheirAxis, "r", 32, "", 7.5},
                      Everyday{"ScrewsRaisedAlongTheirThread", kScrewsRaisedAlongTheirThread, "r", 32, "long", 7.5},
                      Everyday{"RisingRingOfScrews", kRisingRingOfScrews, "r", 32, "", 7.5},
                      Everyday{"ScrewMeetsItsGrid", kScrewMeetsItsGrid, "m", 32, "s", 7.5},
                      Everyday{"CutHoldingItsBase", kCutHoldingItsBase, "d", 16, "want", 7.5},
                      Everyday{"RowOfScrewGridsNamedTwice", kRowOfScrewGridsNamedTwice, "row", 16, "once", 7.5},
                      Everyday{"TurnedPartTurnedOnItsAxis", kTurnedPartOnItsAxis, "r", 24, "t", 7.5},
                      Everyday{"RingOfPlatesMachinedFromBelow", kRingOfMachinedPlates, "r", 32, ""},
                      Everyday{"RingOfCountersunkPlates", kRingOfCountersunkPlates, "r", 24, ""},
                      Everyday{"RowOfThreadedPlates", kThreadedPlateRow, "g", 32, "ref"},
                      Everyday{"ThreadedPlatesWhoseHolesMeet", kThreadedPlatesHolesMeet, "u", 32, ""},
                      Everyday{"ThreadedHoleOffThePlate", kHoleOffThePlate, "plate", 32, "one"},
                      Everyday{"ChainOfSixtyUnions", kChainOfUnions60.c_str(), "u59", 32, "one"},
                      Everyday{"ChainOfTenSubtracts", kChainOfSubtracts10.c_str(), "d9", 48, "one"},
                      Everyday{"UnionOfAShownUnion", kInnerUnionVisible, "_all_", 48, "u2"},
                      Everyday{"PlateWithPocketsOfOneDepth", kPocketedPlate.c_str(), "pockets", 64, "above", 7.5}),
    [](const ::testing::TestParamInfo<Everyday>& info) { return info.param.name; });

// Parts that the booleans moved apart by less than a float step, which the reply's floats
// put back on one edge: an STL written from the reply must still pair every edge.
struct FloatReply {
  const char* name;
  const char* doc;
  const char* vid;
  int segments;
  double volume;  // 0: not known
};

constexpr const char* kOverlappingTorusGrid =
    R"([{"vid":"p","type":"torus"},)"
    R"({"vid":"g","type":"rectangularGrid","baseObjects":["p"],"grid":{"rows":2,"columns":2,"x":5,"y":5}}])";
// Its flat faces hold slivers with a corner on the line of their far edge: a float step
// across that line folds one onto its neighbour.
constexpr const char* kTorusGridWithSlivers =
    R"([{"vid":"p","type":"torus"},)"
    R"({"vid":"g","type":"rectangularGrid","baseObjects":["p"],"grid":{"rows":3,"columns":2,"x":6,"y":5}}])";
// Every hole of each is filled by the other: a box whose top, triangulated round the filled
// holes, holds slivers that rounding to floats turns over.
const std::string kThreadedPlateAndItsCopyAlongX = [] {
  json objects = {{{"vid", "o"}, {"type", "rectangle"}, {"size", {{"x", 40}, {"y", 20}}}}};
  json cuts = json::array();
  for (int i = 0; i < 2; ++i) {
    const std::string vid = "h" + std::to_string(i);
    objects.push_back({{"vid", vid}, {"type", "thread"}, {"size", {{"standard", "M3"}}}, {"move", {{"x", 5 + 10 * i}, {"y", 5}}}});
    cuts.push_back({{"vid", vid}, {"depth", 0}});
  }
  objects.push_back({{"vid", "plate"}, {"type", "plate"}, {"outershell", "o"}, {"size", {{"depth", 3}}}, {"innercuts", cuts}});
  objects.push_back({{"vid", "copy"}, {"type", "union"}, {"baseObjects", {"plate"}}, {"move", {{"x", 3.06}}}});
  objects.push_back({{"vid", "u"}, {"type", "union"}, {"baseObjects", {"plate", "copy"}}});
  return objects.dump();
}();
// Tori whose tubes cross, with 8 segments: a slicer found four open edges in its float reply.
constexpr const char* kTorusGrid2x2 =
    R"([{"vid":"p","type":"torus","size":{"majorDiameter":20,"tubeDiameter":5}},)"
    R"({"vid":"g","type":"rectangularGrid","baseObjects":["p"],"grid":{"rows":2,"columns":2,"x":10,"y":5}}])";
// Two of the three holes share an edge with the middle one.
constexpr const char* kBlockLessCubesSharingEdges =
    R"([{"vid":"b","type":"cube","size":{"x":40,"y":40,"z":10}},)"
    R"({"vid":"c1","type":"cube","size":{"x":10,"y":10,"z":20},"move":{"x":5,"y":5,"z":-5}},)"
    R"({"vid":"c2","type":"cube","size":{"x":10,"y":10,"z":20},"move":{"x":15,"y":15,"z":-5}},)"
    R"({"vid":"c3","type":"cube","size":{"x":10,"y":10,"z":20},"move":{"x":25,"y":5,"z":-5}},)"
    R"({"vid":"d","type":"subtract","baseObjects":["b"],"subtractObjects":["c1","c2","c3"]}])";
// The hole's corner (10, 20) lies on the plate's edge.
constexpr const char* kPlateWithHoleTouchingItsEdge =
    R"([{"vid":"o","type":"rectangle","size":{"x":30,"y":20}},)"
    R"({"vid":"tri","type":"triangle2d","size":{"x":8,"y":15},"move":{"x":10,"y":5}},)"
    R"({"vid":"pl","type":"plate","outershell":"o","size":{"depth":3},"innercuts":[{"vid":"tri","depth":0}]}])";

class FloatReplies : public ::testing::TestWithParam<FloatReply> {};

TEST_P(FloatReplies, PairEveryEdgeByPosition) {
  const FloatReply& c = GetParam();
  const json reply = Reply(c.doc, c.vid, c.segments);
  ASSERT_TRUE(reply.is_object());
  const DecodedMesh m = DecodeMeshReply(reply);
  ASSERT_TRUE(m.IndicesValid());
  EXPECT_TRUE(m.IsClosed());
  EXPECT_TRUE(m.IsPairedByPosition());
  EXPECT_TRUE(m.IsUncrossedByPosition());
  if (c.volume > 0) EXPECT_NEAR(m.Volume(), c.volume, 1e-4 * c.volume);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FloatReplies,
    ::testing::Values(FloatReply{"OverlappingTorusGrid8", kOverlappingTorusGrid, "g", 8, 0},
                      FloatReply{"TorusGridWithSlivers8", kTorusGridWithSlivers, "g", 8, 3582.26},
                      FloatReply{"BlockLessCubesSharingEdges", kBlockLessCubesSharingEdges, "d", 32, 13000},
                      FloatReply{"PlateWithHoleTouchingItsEdge", kPlateWithHoleTouchingItsEdge, "pl", 32, 1620},
                      FloatReply{"ThreadedPlateAndItsCopyAlongX", kThreadedPlateAndItsCopyAlongX.c_str(), "u", 16,
                                 43.06 * 20 * 3},
                      FloatReply{"TorusGrid2x2", kTorusGrid2x2, "g", 8, 0}),
    [](const ::testing::TestParamInfo<FloatReply>& info) { return info.param.name; });

// A solid smaller than the spacing of floats where it lies has no float shape: refused,
// naming it and saying why, not with open edges it does not have.
TEST(FloatRepliesRefused, SolidSmallerThanFloatResolutionFarFromTheOrigin) {
  const json doc = {{"objects", {{{"vid", "c"}, {"type", "cube"}, {"size", {{"x", 1}, {"y", 1}, {"z", 1}}},
                                  {"move", {{"x", 3e7}}}}}}};
  const json req = {{"jsonStr", doc.dump()}, {"vid", "c"}, {"segments", 32}};
  const RunResult r = RunTool({"build"}, req.dump(), 60);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("object c is smaller than float resolution at its distance from the origin"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("open edges"), std::string::npos) << r.err;
}

// Once killed the tool; it must end cleanly, with a solid or a message.
TEST(EverydayDocumentsClean, LyingConeStarInGridsOfGrids) {
  const json doc = {{"objects", json::parse(kLyingConeStarInGrids)}};
  const json req = {{"jsonStr", doc.dump()}, {"vid", "g2"}, {"segments", 32}};
  // About 18 s on a quiet core; the wall limit only catches a hang, so it leaves room for load.
  const RunResult r = RunTool({"build"}, req.dump(), 300);
  EXPECT_EQ(r.signal, 0);
  EXPECT_TRUE(r.exitCode == 0 || (r.exitCode == 1 && !r.err.empty() && r.out.empty())) << r.err;
}

// Its answer once followed the bytes of the request (the same objects written with other
// white space were built on one run and refused on another): one closed solid, whatever the
// spacing.
TEST(EverydayDocumentsClean, RoundedSliversInAHalfRing) {
  const json doc = {{"objects", json::parse(kRoundedSliverRing)}};
  std::string first;
  for (const std::string& text : {doc.dump(), doc.dump(1)}) {
    const json req = {{"jsonStr", text}, {"vid", "b4"}, {"segments", 8}};
    const RunResult r = RunTool({"build"}, req.dump(), 60);
    ASSERT_EQ(r.signal, 0);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const DecodedMesh m = DecodeMeshReply(json::parse(r.out));
    EXPECT_TRUE(m.IsClosed());
    EXPECT_GT(m.Volume(), 0);
    if (first.empty()) first = r.out;
    EXPECT_TRUE(r.out == first) << "the reply follows the spacing of the document";
  }
}

// Through 3MF as well: the union that holds its own operand at the finest segment count.
TEST(EverydayDocumentsXml, UnionHoldingItsOwnOperand) {
  const json doc = {{"objects", json::parse(kOwnOperand)}};
  const json req = {{"jsonStr", doc.dump()}, {"vid", "b1"}, {"segments", 192}};
  const RunResult r = RunTool({"build_xml"}, req.dump(), 60);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace clitest
