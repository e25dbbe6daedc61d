// Solids whose kernel vertices lie closer than the written precision (tori crossing each
// other, cones meeting at their tips, holes sharing an edge): the 3MF of `build_xml` must be
// closed by its vertex indices with no triangle repeating one, and the float reply of
// `build` closed by position (as the page writes it to STL) and by index.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mesh_reply.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

struct XmlRow {
  const char* name;
  const char* objects;
  const char* vid;
  int segments;
};

constexpr const char* kTorusGrid =
    R"([{"vid":"t","type":"torus"},)"
    R"({"vid":"g","type":"rectangularGrid","baseObjects":["t"],"grid":{"rows":2,"columns":2,"x":10,"y":5}}])";
constexpr const char* kConeRing =
    R"([{"vid":"p","type":"cone"},{"vid":"a","type":"radialArray","baseObjects":["p"],"grid":{"count":4,"radius":5}}])";
// Two through-cuts that share an edge at (15, 15): the block keeps a solid edge there.
constexpr const char* kBlockMinusEdgeCubes =
    R"([{"vid":"b","type":"cube","size":{"x":30,"y":30,"z":10}},)"
    R"({"vid":"c1","type":"cube","size":{"x":10,"y":10,"z":20},"move":{"x":5,"y":5,"z":-5}},)"
    R"({"vid":"c2","type":"cube","size":{"x":10,"y":10,"z":20},"move":{"x":15,"y":15,"z":-5}},)"
    R"({"vid":"s","type":"subtract","baseObjects":["b"],"subtractObjects":["c1","c2"]}])";
// The same cubes as closed cavities inside the block.
constexpr const char* kBlockWithEdgeCavities =
    R"([{"vid":"b","type":"cube","size":{"x":30,"y":30,"z":10}},)"
    R"({"vid":"c1","type":"cube","size":{"x":10,"y":10,"z":6},"move":{"x":5,"y":5,"z":2}},)"
    R"({"vid":"c2","type":"cube","size":{"x":10,"y":10,"z":6},"move":{"x":15,"y":15,"z":2}},)"
    R"({"vid":"s","type":"subtract","baseObjects":["b"],"subtractObjects":["c1","c2"]}])";

// A turned plate with a chamfered top, a fine custom through thread and a pocket over the
// thread's mouth: its doubles hold edges of zero length (two corners at one position). In
// the second the strip of them lies between two sheets that then share an edge.
#define THREADED_POCKET_PLATE(tx, ty, px, py)                                                              \
  R"([{"vid":"o","type":"rectangle","size":{"x":37.171,"y":36.587}},)"                                      \
  R"({"vid":"h","type":"thread","size":{"standard":"custom","diameter":8.096,"screw":0.54},)"              \
  R"("move":{"x":)" #tx R"(,"y":)" #ty R"(}},)"                                                            \
  R"({"vid":"k","type":"rectangle","size":{"x":8.64,"y":8.89},"move":{"x":)" #px R"(,"y":)" #py R"(}},)" \
  R"({"vid":"p","type":"plate","outershell":"o","size":{"depth":3.89,"faseTopOuter":1.11},)"             \
  R"("innercuts":[{"vid":"h","depth":0},{"vid":"k","depth":1.29}],"rotate":{"x":-16.97,"z":-67.1}}])"
constexpr const char* kThreadedPocketPlate = THREADED_POCKET_PLATE(5, 5, 7.5, 1.5);
constexpr const char* kThreadedPocketPlateSharing = THREADED_POCKET_PLATE(10, 15, 12.5, 11.5);
#undef THREADED_POCKET_PLATE

class ModelXmlRows : public ::testing::TestWithParam<XmlRow> {};

json Request(const XmlRow& row) {
  const json doc = {{"objects", json::parse(row.objects)}};
  return {{"jsonStr", doc.dump()}, {"vid", row.vid}, {"segments", row.segments}};
}

// The value of attribute `name` in the tag starting at `tag`.
uint64_t Attr(const std::string& xml, size_t tag, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const size_t at = xml.find(key, tag);
  return std::stoull(xml.substr(at + key.size()));
}

// Triangles that repeat an index, and undirected edges not used as often in each direction.
std::pair<size_t, size_t> IndexFaults(const std::string& xml) {
  size_t repeated = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::pair<int, int>> uses;
  for (size_t at = xml.find("<triangle "); at != std::string::npos; at = xml.find("<triangle ", at + 1)) {
    const uint64_t v[3] = {Attr(xml, at, "v1"), Attr(xml, at, "v2"), Attr(xml, at, "v3")};
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) {
      ++repeated;
      continue;
    }
    for (int e = 0; e < 3; ++e) {
      const uint64_t a = v[e], b = v[(e + 1) % 3];
      auto& u = uses[{std::min(a, b), std::max(a, b)}];
      ++(a < b ? u.first : u.second);
    }
  }
  size_t open = 0;
  for (const auto& [edge, u] : uses) open += u.first != u.second;
  return {repeated, open};
}

TEST_P(ModelXmlRows, ClosedByIndexWithoutRepeatedIndices) {
  const XmlRow& row = GetParam();
  const RunResult r = RunTool({"build_xml"}, Request(row).dump(), 60);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string xml = json::parse(r.out).at("xml").get<std::string>();
  ASSERT_NE(xml.find("<triangle "), std::string::npos);
  const auto [repeated, open] = IndexFaults(xml);
  EXPECT_EQ(repeated, 0u);
  EXPECT_EQ(open, 0u);
}

// The same solids as the one part of a whole-document export (at the export's own 64
// segments): only rows whose doubles hold zero-length edges there too.
class MultiXmlRows : public ModelXmlRows {};

TEST_P(MultiXmlRows, OnePartExportClosedByIndex) {
  const XmlRow& row = GetParam();
  const json request = Request(row);
  const json multi = {{"partsJson", request.at("jsonStr")}, {"parts", json::array({json::array({row.vid, "Teil", ""})})}};
  const RunResult r = RunTool({"multi_xml"}, multi.dump(), 60);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string xml = json::parse(r.out).at("xml").get<std::string>();
  ASSERT_NE(xml.find("<triangle "), std::string::npos);
  const auto [repeated, open] = IndexFaults(xml);
  EXPECT_EQ(repeated, 0u);
  EXPECT_EQ(open, 0u);
}

TEST_P(ModelXmlRows, FloatReplyClosedByPositionAndIndex) {
  const XmlRow& row = GetParam();
  const RunResult r = RunTool({"build"}, Request(row).dump(), 60);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const DecodedMesh m = DecodeMeshReply(json::parse(r.out));
  ASSERT_TRUE(m.IndicesValid());
  EXPECT_TRUE(m.IsClosed());
  EXPECT_TRUE(m.IsClosedByIndex());
  EXPECT_GT(m.Volume(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelXmlRows,
    ::testing::Values(XmlRow{"TorusGrid8", kTorusGrid, "g", 8}, XmlRow{"TorusGrid64", kTorusGrid, "g", 64},
                      XmlRow{"FourConesInARing48", kConeRing, "a", 48},
                      XmlRow{"BlockMinusCubesSharingAnEdge", kBlockMinusEdgeCubes, "s", 32},
                      XmlRow{"BlockWithCavitiesSharingAnEdge", kBlockWithEdgeCavities, "s", 32},
                      XmlRow{"TurnedThreadedPlateWithPocket", kThreadedPocketPlate, "p", 96},
                      XmlRow{"TurnedThreadedPlateWithPocketSharingAnEdge", kThreadedPocketPlateSharing, "p", 96}),
    [](const ::testing::TestParamInfo<XmlRow>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Table, MultiXmlRows,
    ::testing::Values(XmlRow{"TurnedThreadedPlateWithPocket", kThreadedPocketPlate, "p", 64},
                      XmlRow{"TurnedThreadedPlateWithPocketSharingAnEdge", kThreadedPocketPlateSharing, "p", 64}),
    [](const ::testing::TestParamInfo<XmlRow>& info) { return info.param.name; });

}  // namespace
}  // namespace clitest
