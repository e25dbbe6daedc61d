// Grids and radial arrays: where each copy lands, how many distinct copies there are,
// and the bound on the number of copies.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "pipeline/vexa_pipeline.h"
#include "solid_measure.h"

namespace combinetest {
namespace {

json Pattern(const std::string& type, json grid, json base = {"c"}) {
  return {{"vid", "g"}, {"type", type}, {"baseObjects", base}, {"grid", grid}};
}

// The lower corners of the pieces, in the order Pieces sorts them.
std::vector<std::array<double, 3>> Corners(const kernel::Manifold& solid) {
  std::vector<std::array<double, 3>> out;
  for (const Extent& e : Pieces(solid)) out.push_back(e.min);
  return out;
}

void ExpectCorners(const kernel::Manifold& solid, std::vector<std::array<double, 3>> expected) {
  const auto got = Corners(solid);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[i][a], expected[i][a], 1e-9) << "piece " << i;
}

const json kCube5 = CubeObject("c", 5, 5, 5);

TEST(RectangularGrid, ThreeByThreeGrowsTowardPlusXAndY) {
  for (const char* type : {"rectangularGrid", "grid"}) {
    const kernel::Manifold s = BuildDoc(
        Document({kCube5, Pattern(type, {{"rows", 3}, {"columns", 3}, {"x", 10}, {"y", 10}})}), "g");
    SCOPED_TRACE(type);
    ExpectCorners(s, {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {10, 0, 0}, {10, 10, 0}, {10, 20, 0},
                      {20, 0, 0}, {20, 10, 0}, {20, 20, 0}});
    EXPECT_NEAR(s.Volume(), 9 * 125, 1e-9);
  }
}

TEST(RectangularGrid, DefaultsAndSpacingFallbacks) {
  // 3 x 3 by default; the text abc in x falls back to width, missing y to 10.
  const kernel::Manifold s =
      BuildDoc(Document({kCube5, Pattern("rectangularGrid", {{"x", "abc"}, {"width", 7}})}), "g");
  const Extent e = ExtentOf(s);
  EXPECT_NEAR(e.max[0], 2 * 7 + 5, 1e-9);
  EXPECT_NEAR(e.max[1], 2 * 10 + 5, 1e-9);
  EXPECT_EQ(Pieces(s).size(), 9u);
}

TEST(RectangularGrid, NoRowsOrNoColumnsIsEmpty) {
  for (json grid : {json{{"rows", 0}}, json{{"columns", -2}}, json{{"rows", 0}, {"columns", 0}}})
    EXPECT_TRUE(BuildDoc(Document({kCube5, Pattern("rectangularGrid", grid)}), "g").IsEmpty())
        << grid.dump();
}

TEST(RectangularGrid, OverlappingCopiesUnite) {
  // Spacing 3 with 5 mm cubes: one solid 11 x 5 x 5.
  const kernel::Manifold s = BuildDoc(
      Document({kCube5, Pattern("rectangularGrid", {{"rows", 1}, {"columns", 3}, {"x", 3}})}), "g");
  EXPECT_EQ(Pieces(s).size(), 1u);
  EXPECT_NEAR(s.Volume(), 11 * 25, 1e-9);
}

TEST(RectangularGrid, EveryOperandIsCopied) {
  const std::vector<json> objects = {kCube5, CubeObject("d", 1, 1, 1, {0, 0, 10}),
                        Pattern("rectangularGrid", {{"rows", 1}, {"columns", 2}}, {"c", "nope", "d"})};
  const kernel::Manifold s = BuildDoc(Document(objects), "g");
  EXPECT_EQ(Pieces(s).size(), 4u);
  EXPECT_NEAR(s.Volume(), 2 * 125 + 2 * 1, 1e-9);
}

TEST(RectangularGrid, ReferencesBackIntoTheChainAddNothing) {
  // The grid lists itself and a union that lists the grid: only the cube is copied.
  const json objects[] = {kCube5, {{"vid", "u"}, {"type", "union"}, {"baseObjects", {"g"}}}};
  const kernel::Manifold s = BuildDoc(
      Document({objects[0], objects[1],
                Pattern("rectangularGrid", {{"rows", 1}, {"columns", 2}}, {"g", "u", "c"})}),
      "g");
  EXPECT_EQ(Pieces(s).size(), 2u);
  EXPECT_NEAR(s.Volume(), 250, 1e-9);
}

TEST(HexagonalGrid, OddRowsShiftByHalfASpacing) {
  const kernel::Manifold s = BuildDoc(
      Document({kCube5, Pattern("hexagonalGrid", {{"rows", 2}, {"columns", 2}, {"x", 10}, {"y", 10}})}),
      "g");
  ExpectCorners(s, {{0, 0, 0}, {5, 10, 0}, {10, 0, 0}, {15, 10, 0}});
}

TEST(HexagonalGrid, FourByFourByDefault) {
  const kernel::Manifold s = BuildDoc(Document({kCube5, Pattern("hexagonalGrid", json::object())}), "g");
  EXPECT_EQ(Pieces(s).size(), 16u);
  EXPECT_NEAR(ExtentOf(s).max[0], 3 * 10 + 5 + 5, 1e-9);
}

// A 2 x 2 cube centred on the z axis, so each copy's centre shows where it went.
const json kPin = CubeObject("c", 2, 2, 2, {-1, -1, 0});

std::vector<std::array<double, 3>> Centres(const kernel::Manifold& solid) {
  std::vector<std::array<double, 3>> out;
  for (const Extent& e : Pieces(solid))
    out.push_back({(e.min[0] + e.max[0]) / 2, (e.min[1] + e.max[1]) / 2, e.min[2]});
  return out;
}

TEST(RadialArray, FourCopiesOverHalfATurnRising) {
  for (const char* type : {"radialArray", "array"}) {
    SCOPED_TRACE(type);
    const kernel::Manifold s = BuildDoc(
        Document({kPin, Pattern(type, {{"count", 4}, {"angle", 180}, {"radius", 10}, {"height", 30}})}),
        "g");
    const auto c = Centres(s);
    ASSERT_EQ(c.size(), 4u);
    const double h = 10 * std::sqrt(3.0) / 2;
    const std::vector<std::array<double, 3>> expected = {
        {-10, 0, 30}, {-5, h, 20}, {5, h, 10}, {10, 0, 0}};
    for (size_t i = 0; i < 4; ++i)
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(c[i][a], expected[i][a], 1e-9) << i;
  }
}

TEST(RadialArray, FullTurnPutsTheLastCopyOnTheFirst) {
  const kernel::Manifold s =
      BuildDoc(Document({kPin, Pattern("radialArray", {{"count", 6}, {"radius", 10}})}), "g");
  EXPECT_EQ(Pieces(s).size(), 5u);
  EXPECT_NEAR(s.Volume(), 5 * 8, 1e-9);
}

TEST(RadialArray, CountFallbacks) {
  struct Case {
    json grid;
    size_t pieces;
  } cases[] = {
      {{{"count", 0}, {"angle", 300}, {"radius", 10}}, 6},         // below 1 becomes 6
      {{{"instanceCount", 8}, {"degree", 350}, {"radius", 20}}, 8},  // the alias keys
      {{{"count", 1}, {"angle", 90}, {"radius", 10}}, 1},          // one copy, not turned
  };
  for (const Case& c : cases) {
    const kernel::Manifold s = BuildDoc(Document({kPin, Pattern("radialArray", c.grid)}), "g");
    EXPECT_EQ(Pieces(s).size(), c.pieces) << c.grid.dump();
  }
}

TEST(RadialArray, ZeroRadiusTurnsTheOperandAboutZ) {
  // A cube at (5..7, -1..1): turned by 90 degrees it sits at (-1..1, 5..7).
  const json off = CubeObject("c", 2, 2, 2, {5, -1, 0});
  const kernel::Manifold s =
      BuildDoc(Document({off, Pattern("radialArray", {{"count", 2}, {"angle", 90}})}), "g");
  ExpectCorners(s, {{-1, 5, 0}, {5, -1, 0}});
}

// A turned part with a groove: its 12 segments repeat every 30 degrees.
std::vector<json> GroovedPart(json ring) {
  return {{{"vid", "prof"}, {"type", "rectangle"}, {"size", {{"x", 8}, {"y", 10}}}},
          {{"vid", "gr"}, {"type", "circle"}, {"size", {{"diameter", 4}}}, {"move", {{"x", 8}, {"y", 5}}}},
          {{"vid", "t"}, {"type", "lathe"}, {"outcut", {"prof"}}, {"innercuts", {{{"vid", "gr"}}}}, {"size", {{"segments", 12}}}},
          Pattern("radialArray", ring, {"t"})};
}

TEST(RadialArray, TurnsOntoItselfAddNothing) {
  // Turned by 0, 30, 60 and 90 degrees the part is itself: the pattern is the part, mesh and all.
  const json same = Document(GroovedPart({{"count", 4}, {"angle", 90}}));
  const kernel::Manifold part = BuildDoc(same, "t"), ring = BuildDoc(same, "g");
  EXPECT_EQ(ring.NumTri(), part.NumTri());
  EXPECT_NEAR(ring.Volume(), part.Volume(), 1e-9 * part.Volume());
  // By 15 degrees the copy's corners stand out between the part's.
  const kernel::Manifold turned = BuildDoc(Document(GroovedPart({{"count", 2}, {"angle", 15}})), "g");
  EXPECT_GT(turned.Volume(), part.Volume() * (1 + 1e-4));
}

json Screw(json move = json::object()) {
  return {{"vid", "s"}, {"type", "thread"}, {"size", {{"standard", "M6"}, {"height", 20}}}, {"move", move}};
}

// Copies of a screw turned about its own axis are one screw mesh: the thread of every copy,
// between the same end faces.
TEST(RadialArray, ScrewsTurnedOnTheirAxisAreOneScrew) {
  const double full = M_PI * 3 * 3 * 20;  // the cylinder over the crests
  const kernel::Manifold screw = BuildDoc(Document({Screw()}), "s");
  struct Case {
    json ring;
    bool same;  // as the screw itself
  } cases[] = {
      {{{"count", 1}}, true},
      {{{"count", 2}, {"angle", 360}}, true},  // the second copy lands on the first
      {{{"count", 4}, {"angle", 90}}, false},
      {{{"count", 3}, {"angle", 240}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ring.dump());
    const kernel::Manifold s = BuildDoc(Document({Screw(), Pattern("radialArray", c.ring, {"s"})}), "g");
    const Extent e = ExtentOf(s);
    EXPECT_NEAR(e.min[2], 0, 1e-12);
    EXPECT_NEAR(e.max[2], 20, 1e-12);
    EXPECT_LE(e.max[0], 3 + 1e-9);
    EXPECT_EQ(Pieces(s).size(), 1u);
    if (c.same) {
      EXPECT_EQ(s.NumTri(), screw.NumTri());
      EXPECT_NEAR(s.Volume(), screw.Volume(), 1e-9 * full);
    } else {
      EXPECT_GT(s.Volume(), screw.Volume() + 1);
      EXPECT_LT(s.Volume(), full);
    }
  }
  // Lifted, the same screws stand higher.
  const kernel::Manifold lifted =
      BuildDoc(Document({Screw({{"z", 5}}), Pattern("radialArray", {{"count", 4}, {"angle", 90}}, {"s"})}), "g");
  const kernel::Manifold ring =
      BuildDoc(Document({Screw(), Pattern("radialArray", {{"count", 4}, {"angle", 90}}, {"s"})}), "g");
  EXPECT_NEAR(ExtentOf(lifted).min[2], 5, 1e-12);
  EXPECT_NEAR(lifted.Volume(), ring.Volume(), 1e-9 * full);
}

// Copies of a screw raised along its own axis as well as turned about it. Turned by a and
// raised by a / 360 pitches (or by whole pitches) a copy is the screw moved along its own
// thread, so the ring is one longer screw; otherwise it is one piece between the lowest and
// the highest end, thicker than the screw and within the cylinder over the crests.
TEST(RadialArray, ScrewsRaisedOnTheirAxisAreOneScrew) {
  struct Case {
    json ring;
    double top;       // where the highest copy ends
    bool longScrew;   // the screw of that length
  } cases[] = {
      {{{"count", 3}, {"angle", 180}, {"height", 0.5}}, 20.5, true},   // 90 degrees and a quarter pitch a step
      {{{"count", 2}, {"angle", 0}, {"height", 2}}, 22, true},         // two whole pitches
      {{{"count", 4}, {"angle", 90}, {"height", 5}}, 25, false},       // 30 degrees and 5/3 mm a step
      {{{"count", 3}, {"angle", 180}, {"height", 60}}, 80, false},     // apart: three screws
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ring.dump());
    const kernel::Manifold s = BuildDoc(Document({Screw(), Pattern("radialArray", c.ring, {"s"})}), "g");
    const Extent e = ExtentOf(s);
    EXPECT_NEAR(e.min[2], 0, 1e-12);
    EXPECT_NEAR(e.max[2], c.top, 1e-12);
    EXPECT_LE(e.max[0], 3 + 1e-9);
    if (c.longScrew) {
      json longer = Screw();
      longer["size"]["height"] = c.top;
      const kernel::Manifold want = BuildDoc(Document({longer}), "s");
      EXPECT_EQ(Pieces(s).size(), 1u);
      EXPECT_NEAR(s.Volume(), want.Volume(), 1e-9 * want.Volume());
    } else {
      const kernel::Manifold screw = BuildDoc(Document({Screw()}), "s");
      const size_t copies = c.ring["count"].get<size_t>();
      const bool apart = c.top > 20 * static_cast<double>(copies);
      EXPECT_EQ(Pieces(s).size(), apart ? copies : 1u);
      // Apart, each copy is the screw up to the facets' chord error.
      if (apart) EXPECT_NEAR(s.Volume(), copies * screw.Volume(), 1e-3 * s.Volume());
      else EXPECT_GT(s.Volume(), screw.Volume() * (c.top / 20) * 0.99);
      EXPECT_LT(s.Volume(), M_PI * 3 * 3 * c.top);
    }
  }
}

// A box whose top corner is pushed down through its bottom face: it crosses itself.
json BentBox() {
  kernel::MeshGL m = kernel::Manifold::Cube({2, 2, 2}).GetMeshGL();
  for (size_t v = 0; v < m.NumVert(); ++v) {
    float* p = &m.vertProperties[v * m.numProp];
    if (p[0] == 2 && p[1] == 2 && p[2] == 2) p[0] = 1.9f, p[1] = 1.9f, p[2] = -1;
  }
  return Stl("bent", StlBase64(m));
}

// Copies that cannot be united name the pattern that failed and the object whose solid
// crosses itself, once.
TEST(CopyFailures, NameTheOperandThatCrossesItself) {
  const json poly = {{"vid", "b"}, {"type", "polygons"}, {"attachmentVids", {"bent"}}};
  const json patterns[] = {
      Pattern("rectangularGrid", {{"rows", 1}, {"columns", 3}, {"x", 1}}, {"b"}),
      Pattern("hexagonalGrid", {{"rows", 2}, {"columns", 1}, {"x", 1}, {"y", 1}}, {"b"}),
      Pattern("radialArray", {{"count", 3}, {"angle", 90}}, {"b"}),
  };
  for (const json& pattern : patterns) {
    try {
      BuildDoc(Document({poly, pattern}, {BentBox()}), "g");
      ADD_FAILURE() << "a crossing operand was copied and united: " << pattern.dump();
    } catch (const std::exception& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("intersects itself"), std::string::npos) << what;
      EXPECT_EQ(what.rfind("object g: ", 0), 0u) << what;
      EXPECT_NE(what.find(": b"), std::string::npos) << what;
      EXPECT_EQ(what.find("b, b"), std::string::npos) << what;
    }
  }
}

TEST(CopyBound, HugePatternsFailWithAMessage) {
  const json patterns[] = {
      Pattern("rectangularGrid", {{"rows", 1000}, {"columns", 1000}}),
      Pattern("hexagonalGrid", {{"rows", 2147483647}, {"columns", 2147483647}}),
      Pattern("radialArray", {{"count", 100000000}}),
      // 3 x (2^31 - 1)^2 wraps a signed 64-bit product around to a small number.
      Pattern("rectangularGrid", {{"rows", 2147483647}, {"columns", 2147483647}},
              {"c", "c2", "c3"}),
  };
  for (const json& pattern : patterns) {
    vexamanifold::VexaPipeline p;
    try {
      p.Build(Document({kCube5, CubeObject("c2", 1, 1, 1), CubeObject("c3", 2, 2, 2), pattern}).dump(),
              "g");
      ADD_FAILURE() << "no error for " << pattern.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("copies exceed the limit"), std::string::npos) << e.what();
    }
  }
}

TEST(CopyBound, OnlyOperandsThatBuildCount) {
  // 10000 copies of the one cube; the unknown and the empty operand add none.
  const kernel::Manifold s = BuildDoc(
      Document({CubeObject("c", 1, 1, 1), {{"vid", "e"}, {"type", "fdm"}},
                Pattern("rectangularGrid", {{"rows", 100}, {"columns", 100}, {"x", 2}, {"y", 2}},
                        {"nope", "c", "e"})}),
      "g");
  EXPECT_NEAR(s.Volume(), 10000, 1e-6);
}

TEST(CopyBound, DetailedPartsMayNotFillTheMemory) {
  // 10000 copies of a 2048-triangle sphere: over the triangle limit, refused before copying.
  const json sphere = {{"vid", "c"}, {"type", "sphere"}, {"size", 1}};
  vexamanifold::VexaPipeline p;
  try {
    p.Build(Document({sphere, Pattern("rectangularGrid", {{"rows", 100}, {"columns", 100}})}).dump(), "g");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("triangles exceed the limit"), std::string::npos) << e.what();
  }
}

TEST(CopyBound, LargestAllowedGridStillBuilds) {
  // 100 x 100 disjoint cubes: the limit itself is no error.
  const kernel::Manifold s = BuildDoc(
      Document({CubeObject("c", 1, 1, 1), Pattern("rectangularGrid", {{"rows", 100}, {"columns", 100}, {"x", 2}, {"y", 2}})}),
      "g");
  EXPECT_NEAR(s.Volume(), 10000, 1e-6);
}

// Grids that were once refused, with manifold-3d's volume (its union of the same parts,
// figures from its 3.x WebAssembly build). Rings (ring 20, tube 5) that touch their
// neighbours in single points and overlap around them: corefinement of such copies leaves
// points a hair apart, which rounding can turn into a crossing. Every way of putting them
// together builds. The nudges that part touching copies (at most 1e-6 mm) move the volume
// by a few 1e-8; where tall walls touch along a line, by up to 1e-6.
struct RingCase {
  std::string name;
  std::vector<json> objects;
  std::string vid;
  int segments;
  double manifoldVolume;
};
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

json Ring(const std::string& vid, double x = 0, double y = 0) {
  return {{"vid", vid}, {"type", "torus"}, {"visible", false}, {"move", {{"x", x}, {"y", y}}}};
}

std::vector<json> RingGrid(int rows, int columns) {
  return {Ring("t"), {{"vid", "g"},
                      {"type", "rectangularGrid"},
                      {"name", "Raster"},
                      {"baseObjects", {"t"}},
                      {"grid", {{"rows", rows}, {"columns", columns}, {"x", 10}, {"y", 5}}}}};
}

// Cylinders (diameter 20, height 100) with a turned part in a 2 x 3 grid at 0.5 x 20: the
// rows touch along the cylinders' side edges, so the union has to part them, and the first
// move rounded the moved operand into a crossing of its own.
std::vector<json> CylinderGrid() {
  return {{{"vid", "c"}, {"type", "cylinder"}, {"size", {{"diameter", 20}, {"height", 100}}}},
          {{"vid", "profile"}, {"type", "rectangle"}, {"size", {{"x", 8}, {"y", 25}}}},
          {{"vid", "groove"}, {"type", "circle"}, {"size", {{"diameter", 4}}}, {"move", {{"x", 8}, {"y", 12.5}}}},
          {{"vid", "turned"},
           {"type", "lathe"},
           {"outcut", {"profile"}},
           {"innercuts", {{{"vid", "groove"}}}},
           {"size", {{"segments", 48}}},
           {"move", {{"x", 0}, {"y", -7.5}}}},
          {{"vid", "g"},
           {"type", "rectangularGrid"},
           {"baseObjects", {"c", "turned"}},
           {"grid", {{"rows", 2}, {"columns", 3}, {"x", 0.5}, {"y", 20}}}}};
}

// Nine rings at the places of the 3 x 3 grid, moved one by one; `chain` unites them two at
// a time, each union an object of its own that the next one takes as an operand.
std::vector<json> NineRings(bool chain) {
  std::vector<json> objs;
  std::vector<std::string> vids;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      vids.push_back("t" + std::to_string(objs.size()));
      objs.push_back(Ring(vids.back(), 10.0 * c, 5.0 * r));
    }
  if (!chain) {
    objs.push_back({{"vid", "u"}, {"type", "union"}, {"name", "Ringe"}, {"baseObjects", vids}});
    return objs;
  }
  std::string last = vids[0];
  for (size_t k = 1; k < vids.size(); ++k) {
    const std::string vid = k + 1 == vids.size() ? "u" : "c" + std::to_string(k);
    objs.push_back({{"vid", vid}, {"type", "union"}, {"name", "Kette " + std::to_string(k)}, {"baseObjects", {last, vids[k]}}});
    last = vid;
  }
  return objs;
}

std::vector<RingCase> RingCases() {
  return {
      {"Grid3x3At8Segments", RingGrid(3, 3), "g", 8, 5293.0849672305385},
      {"Grid3x3At12Segments", RingGrid(3, 3), "g", 12, 5782.0437619838713},
      {"Grid4x4At8Segments", RingGrid(4, 4), "g", 8, 7932.155757808755},
      {"CylindersTouchingAlongEdges", CylinderGrid(), "g", 24, 68857.60346180252},
      {"NineMovedRingsInOneUnion", NineRings(false), "u", 8, 5293.0849672305385},
      {"ChainOfUnionsOfNineRings", NineRings(true), "u", 8, 5293.0849672305385},
  };
}

class RingGrids : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingGrids, BuildWithTheVolumeOfManifold) {
  const RingCase& c = GetParam();
  vexamanifold::VexaPipeline p;
  p.segments = c.segments;
  kernel::Manifold solid;
  ASSERT_NO_THROW(solid = p.Build(Document(c.objects).dump(), c.vid));
  // The retries part touching faces by a few float steps, which moves the volume by about
  // their area times that gap.
  EXPECT_NEAR(solid.Volume(), c.manifoldVolume, 1e-6 * c.manifoldVolume);
  // What leaves the engine is a clean operand: the solid takes part in one more boolean.
  const kernel::Manifold more = solid + kernel::Manifold::Cube({1, 1, 1}).Translate({-12, -12, 0});
  EXPECT_NEAR(more.Volume(), solid.Volume() + 1, 1e-7 * c.manifoldVolume);
}

INSTANTIATE_TEST_SUITE_P(Table, RingGrids, ::testing::ValuesIn(RingCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace combinetest
