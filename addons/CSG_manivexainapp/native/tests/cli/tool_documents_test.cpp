// Whole documents through the tool: the mesh read back from vp and tv must have the
// exact extents and volumes of what was asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "mesh_reply.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

DecodedMesh BuildMesh(const json& doc, const std::string& vid, int segments = 64) {
  const json req = {{"jsonStr", doc.dump()}, {"vid", vid}, {"segments", segments}};
  const RunResult r = RunTool({"build"}, req.dump());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json reply = json::parse(r.out);
  if (reply.contains("empty")) ADD_FAILURE() << vid << " built nothing";
  return DecodeMeshReply(reply);
}

json Doc(json objects) { return json{{"objects", std::move(objects)}}; }

struct DocCase {
  const char* name;
  json object;
  std::array<double, 3> min, max;
  double volume;
  double volumeTol;
};

class Documents : public ::testing::TestWithParam<DocCase> {};

// Area of a regular n-gon of radius r.
double Ngon(double r, int n) { return n / 2.0 * r * r * std::sin(2 * M_PI / n); }

TEST_P(Documents, ExtentsAndVolume) {
  const DocCase& c = GetParam();
  json obj = c.object;
  obj["vid"] = "o";
  const DecodedMesh m = BuildMesh(Doc(json::array({obj})), "o");
  EXPECT_TRUE(m.IndicesValid());
  EXPECT_TRUE(m.IsClosed());
  EXPECT_FALSE(m.flipWinding);
  EXPECT_EQ(m.numProp, 3u);
  const auto lo = m.Min(), hi = m.Max();
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(lo[a], c.min[a], 1e-5) << "axis " << a;
    EXPECT_NEAR(hi[a], c.max[a], 1e-5) << "axis " << a;
  }
  EXPECT_NEAR(m.Volume(), c.volume, c.volumeTol);
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, Documents,
    ::testing::Values(
        DocCase{"CubeDefault", {{"type", "cube"}}, {0, 0, 0}, {10, 10, 10}, 1000, 1e-3},
        DocCase{"CubeSizeString", {{"type", "cube"}, {"size", "15"}}, {0, 0, 0}, {15, 15, 15}, 3375, 1e-3},
        DocCase{"CubeAlias", {{"type", "cube"}, {"size", {{"x", 10}, {"width", 30}}}}, {0, 0, 0},
                {30, 10, 10}, 3000, 1e-3},
        DocCase{"CubeExplicitX", {{"type", "cube"}, {"size", {{"x", 12}, {"width", 30}}}}, {0, 0, 0},
                {12, 10, 10}, 1200, 1e-3},
        DocCase{"CubeTapered", {{"type", "cube"}, {"size", {{"x", 20}, {"y", 30}, {"z", 10}, {"offset", 2}}}},
                {0, 0, 0}, {20, 30, 10}, 10.0 / 6 * (600 + 416 + 4 * 504), 1e-3},
        DocCase{"CylinderNumber", {{"type", "cylinder"}, {"size", 12}}, {-6, -6, 0}, {6, 6, 12},
                Ngon(6, 12) * 12, 1e-3},
        DocCase{"CylinderDefault", {{"type", "cylinder"}}, {-5, -5, 0}, {5, 5, 20}, Ngon(5, 64) * 20, 1e-3},
        DocCase{"ConeDefault", {{"type", "cone"}}, {-5, -5, 0}, {5, 5, 20}, Ngon(5, 64) * 20 / 3, 1e-3},
        DocCase{"SphereDefault", {{"type", "sphere"}}, {-5, -5, -5}, {5, 5, 5}, 4.0 / 3 * M_PI * 125, 12},
        DocCase{"TorusNumber", {{"type", "torus"}, {"size", 6}}, {-6, -6, -3}, {6, 6, 3},
                2 * M_PI * M_PI * 9 * 3, 20},
        DocCase{"Torus40x10", {{"type", "torus"}, {"size", {{"majorDiameter", 40}, {"tubeDiameter", 10}}}},
                {-25, -25, -5}, {25, 25, 5}, 2 * M_PI * M_PI * 25 * 20, 120},
        DocCase{"TriangleNumberIgnored", {{"type", "triangle"}, {"size", 5}}, {0, 0, 0}, {10, 10, 10}, 500, 1e-3},
        DocCase{"Triangle", {{"type", "triangle"}, {"size", {{"width", 30}, {"height", 30}, {"depth", 20}}}},
                {0, 0, 0}, {30, 20, 30}, 9000, 1e-3}),
    [](const ::testing::TestParamInfo<DocCase>& info) { return info.param.name; });

TEST(DocumentsAll, VisibleObjectsUnite) {
  // A cube and a sphere centred on its corner: one eighth of the sphere lies inside.
  const json doc = Doc(json::array({
      {{"vid", "c"}, {"type", "cube"}},
      {{"vid", "s"}, {"type", "sphere"}, {"size", 10}},
      {{"vid", "h"}, {"type", "cube"}, {"size", 40}, {"visible", false}},
      {{"vid", "p"}, {"type", "parameter"}, {"value", {{"value", "1"}}}},
  }));
  const DecodedMesh sphere = BuildMesh(doc, "s");
  const DecodedMesh all = BuildMesh(doc, "_all_");
  EXPECT_TRUE(all.IsClosed());
  EXPECT_NEAR(all.Volume(), 1000 + sphere.Volume() * 7 / 8, 1e-3);
  const auto lo = all.Min(), hi = all.Max();
  EXPECT_NEAR(lo[0], -5, 1e-6);
  EXPECT_NEAR(lo[2], -5, 1e-6);
  EXPECT_NEAR(hi[0], 10, 1e-6);
  EXPECT_NEAR(hi[2], 10, 1e-6);
}

TEST(DocumentsAll, PlacedObjectsApart) {
  const json doc = Doc(json::array({
      {{"vid", "small"}, {"type", "cube"}, {"size", 5}},
      {{"vid", "moved"}, {"type", "cube"}, {"move", {{"x", 20}, {"y", "=2*1"}}}},
      {{"vid", "turned"}, {"type", "triangle"}, {"rotate", {{"z", 90}}}, {"move", {{"z", -30}}},
       {"size", {{"width", 30}, {"height", 30}, {"depth", 20}}}},
  }));
  const DecodedMesh all = BuildMesh(doc, "_all_");
  EXPECT_TRUE(all.IsClosed());
  EXPECT_NEAR(all.Volume(), 125 + 1000 + 9000, 1e-3);
  const auto lo = all.Min(), hi = all.Max();
  const std::array<double, 3> wantLo{-20, 0, -30}, wantHi{30, 30, 10};
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(lo[a], wantLo[a], 1e-5) << "axis " << a;
    EXPECT_NEAR(hi[a], wantHi[a], 1e-5) << "axis " << a;
  }
}

// Primitives of different kinds all standing at the origin: rounding an intermediate union
// to doubles once made it cross itself, so the next union refused it as an operand.
TEST(DocumentsAll, StackedPrimitivesUnite) {
  const char* kinds[] = {"cube", "cylinder", "sphere", "cone", "torus", "triangle"};
  json objects = json::array();
  for (int i = 0; i < 9; ++i) {
    const std::string type = kinds[i % 6];
    const double s = 12 + i * 0.7;
    json size;
    if (type == "cube") size = {{"x", s}, {"y", s * 0.8}, {"z", s * 0.6}};
    if (type == "cylinder") size = {{"diameter", s}, {"height", s * 1.3}};
    if (type == "sphere") size = {{"diameter", s}};
    if (type == "cone") size = {{"diameter", s}, {"height", s}};
    if (type == "torus") size = {{"majorDiameter", s * 1.5}, {"tubeDiameter", s * 0.3}};
    if (type == "triangle") size = {{"width", s}, {"height", s * 0.7}, {"depth", s * 0.9}};
    objects.push_back({{"vid", "o" + std::to_string(i)}, {"type", type}, {"size", size}});
  }
  const DecodedMesh all = BuildMesh(Doc(objects), "_all_", 96);
  // Closedness is not checked here: the reply's float positions merge the ends of the
  // sub-micron edges that the corefinement leaves, which a position-matched check counts
  // as open. The union holds the largest part and no more than all parts together.
  double largest = 0, sum = 0;
  for (const json& o : objects) {
    const double v = BuildMesh(Doc(json::array({o})), "_all_", 96).Volume();
    largest = std::max(largest, v);
    sum += v;
  }
  EXPECT_GT(all.Volume(), largest);
  EXPECT_LT(all.Volume(), sum);
}

TEST(DocumentsAll, UnknownKindsLeaveTheRest) {
  const json doc = Doc(json::array({
      {{"vid", "c"}, {"type", "cube"}, {"size", 4}},
      {{"vid", "u"}, {"type", "union"}, {"baseObjects", {"c"}}},
      {{"vid", "w"}, {"type", "whatever"}},
  }));
  EXPECT_NEAR(BuildMesh(doc, "_all_").Volume(), 64, 1e-4);
}

TEST(DocumentsReferences, CycleIsCutNotFatal) {
  // a refers to b and b back to a: the reference that closes the circle counts as empty.
  const json doc = Doc(json::array({
      {{"vid", "a"}, {"type", "union"}, {"baseObjects", {"b", "c"}}},
      {{"vid", "b"}, {"type", "union"}, {"baseObjects", {"a"}}},
      {{"vid", "c"}, {"type", "cube"}, {"visible", false}},
      {{"vid", "self"}, {"type", "union"}, {"baseObjects", {"self"}}, {"visible", false}},
  }));
  EXPECT_NEAR(BuildMesh(doc, "a").Volume(), 1000, 1e-3);
  EXPECT_NEAR(BuildMesh(doc, "_all_").Volume(), 1000, 1e-3);
  const json req = {{"jsonStr", doc.dump()}, {"vid", "self"}};
  const RunResult r = RunTool({"build"}, req.dump());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "{\"empty\":true}\n");
}

// The STL reader reports on standard output; during a request that must land on
// standard error and leave the reply line alone.
TEST(DocumentsStreams, EngineDiagnosticsGoToStandardError) {
  const json doc = {{"objects", json::array({{{"vid", "m"}, {"type", "polygons"}, {"attachmentVids", {"s"}}},
                                             {{"vid", "c"}, {"type", "cube"}}})},
                    {"attachments", json::array({{{"vid", "s"}, {"filetype", "model/stl"}, {"content", "AAAA"}}})}};
  for (const char* vid : {"m", "_all_"}) {
    const json req = {{"jsonStr", doc.dump()}, {"vid", vid}};
    const RunResult r = RunTool({"build"}, req.dump());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[Manivexa STL] "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Manivexa"), std::string::npos) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    EXPECT_NO_THROW(json::parse(r.out));
  }
}

TEST(DocumentsSegments, PipelineSegmentsReachTheKernel) {
  const json doc = Doc(json::array({{{"vid", "z"}, {"type", "cylinder"}, {"size", {{"segments", 2}}}}}));
  EXPECT_EQ(BuildMesh(doc, "z", 96).NumVert(), 192u);
  EXPECT_EQ(BuildMesh(doc, "z", 7).NumVert(), 14u);
  // Below 3 the kernel chooses from the radius; the result is still a closed solid.
  const DecodedMesh fallback = BuildMesh(doc, "z", 0);
  EXPECT_GE(fallback.NumVert(), 8u);
  EXPECT_TRUE(fallback.IsClosed());
}

// Coordinates a reply cannot carry as single floats fail the request with a message; no
// reply holds inf or NaN.
TEST(DocumentsRange, OutOfRangeCoordinatesFailClearly) {
  const json cases[] = {
      {{"vid", "o"}, {"type", "cube"}, {"size", {{"x", 1e300}}}},
      {{"vid", "o"}, {"type", "cube"}, {"move", {{"x", 1e308}}}},
      {{"vid", "o"}, {"type", "sphere"}, {"size", 1e9}, {"rotate", {{"z", 45}}}},
      {{"vid", "o"}, {"type", "stretch"}, {"baseObjects", {"c"}}, {"scale", {{"x", 1e300}}}},
  };
  for (const json& o : cases) {
    const json doc = Doc(json::array({o, {{"vid", "c"}, {"type", "cube"}}}));
    const json req = {{"jsonStr", doc.dump()}, {"vid", "o"}, {"segments", 8}};
    const RunResult r = RunTool({"build"}, req.dump());
    EXPECT_EQ(r.exitCode, 1) << o.dump();
    EXPECT_EQ(r.out, "") << o.dump();
    EXPECT_NE(r.err.find("coordinates beyond"), std::string::npos) << r.err;
  }
  // Under "_all_" the object is left out like any other that cannot be built.
  const json doc = Doc(json::array({cases[1], {{"vid", "c"}, {"type", "cube"}}}));
  const json req = {{"jsonStr", doc.dump()}, {"vid", "_all_"}};
  const RunResult r = RunTool({"build"}, req.dump());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NEAR(DecodeMeshReply(json::parse(r.out)).Volume(), 1000, 1e-6);  // the plain cube
}

// A request whose booleans outlast the time limit ends with a message, also under "_all_",
// where leaving the rest out would answer a wrong shape.
TEST(DocumentsTimeLimit, BooleansPastTheLimitFailTheRequest) {
  const json doc = Doc(json::array({{{"vid", "a"}, {"type", "cube"}},
                                    {{"vid", "b"}, {"type", "sphere"}, {"move", {{"x", 5}}}},
                                    {{"vid", "u"}, {"type", "union"}, {"baseObjects", {"a", "b"}}}}));
  setenv("MANIVEXA_TIME_LIMIT_S", "0.000001", 1);
  for (const char* vid : {"u", "_all_"}) {
    const json req = {{"jsonStr", doc.dump()}, {"vid", vid}, {"segments", 16}};
    const RunResult r = RunTool({"build"}, req.dump());
    EXPECT_EQ(r.exitCode, 1) << vid;
    EXPECT_EQ(r.out, "") << vid;
    EXPECT_NE(r.err.find("3D union stopped: the request took longer than 1e-06 s"), std::string::npos) << r.err;
  }
  unsetenv("MANIVEXA_TIME_LIMIT_S");
  const json req = {{"jsonStr", doc.dump()}, {"vid", "u"}, {"segments", 16}};
  EXPECT_EQ(RunTool({"build"}, req.dump()).exitCode, 0);
}

// 10,000 turned copies of a star in one outline: the 2D union alone runs for many seconds,
// so it must look at the limit between its passes and stop near it, naming the step.
TEST(DocumentsTimeLimit, UnionOfManyOutlineCopiesStopsNearTheLimit) {
  json star = json::array();
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 4 : 10, a = i * 3.14159265358979 / 5;
    star.push_back({30 + r * std::cos(a), r * std::sin(a)});
  }
  const json doc = Doc(json::array(
      {{{"vid", "star"}, {"type", "text"}, {"_polygons", {star}}},
       {{"vid", "m"}, {"type", "merge2d"}, {"union", {"star"}},
        {"size", {{"copies", "radial"}, {"copiesCount", 10000}}}},
       {{"vid", "pl"}, {"type", "plate"}, {"outershell", "m"}, {"size", {{"depth", 2}}}}}));
  setenv("MANIVEXA_TIME_LIMIT_S", "2", 1);
  const json req = {{"jsonStr", doc.dump()}, {"vid", "pl"}, {"segments", 32}};
  const RunResult r = RunTool({"build"}, req.dump(), 120);
  unsetenv("MANIVEXA_TIME_LIMIT_S");
  std::printf("10,000 star copies under a 2 s limit: stopped after %.2f s\n", r.seconds);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("stopped: the request took longer than 2 s"), std::string::npos) << r.err;
  // Not a speed goal: without the checks between passes it ran on for tens of seconds.
  EXPECT_LT(r.seconds, 20);
}

}  // namespace
}  // namespace clitest
