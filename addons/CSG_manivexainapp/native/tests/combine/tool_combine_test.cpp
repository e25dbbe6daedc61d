// Combined objects through the tool as a process: colours in the mesh reply, the copy
// limit as an exit code, the STL diagnostics, and the 3MF model XML read back.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "mesh_reply.h"
#include "solid_measure.h"
#include "tool_runner.h"
#include "xml_tree.h"

namespace combinetest {
namespace {

using clitest::RunTool;
using formats_test::XmlElement;

// The design travels as a string inside the request, so it is serialised on its own first. Keys in
// extra are merged last and replace any of the same name.
std::string BuildRequest(const json& doc, const std::string& vid, json extra = json::object()) {
  json r = {{"jsonStr", doc.dump()}, {"vid", vid}};
  r.update(extra);
  return r.dump();
}

// A successful run exits with 0 and ends its JSON with a line feed. The tool's standard error is
// added to the failure message, since that is where it explains itself.
json Reply(const clitest::RunResult& r) {
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  return json::parse(r.out);
}

// Red and blue cubes 20 mm apart under a union that shows their colours; "two" is a
// union of two overlapping cubes in those colours with no colour of its own.
json ColouredDoc() {
  // Cube g has no colour and is no operand of u, so it matters only to a test that asks for it by
  // name.
  return Document({CubeObject("r", 10, 10, 10, {0, 0, 0}, "#ff0000"),
                   CubeObject("b", 10, 10, 10, {20, 0, 0}, "#0000ff"),
                   CubeObject("g", 10, 10, 10, {0, 0, 0}),
                   {{"vid", "u"}, {"type", "union"}, {"baseObjects", {"r", "b"}},
                    {"color", {{"color", "#ff000000"}}}}});
}

// Reads properties 3 to 5 of each row without a check, so the mesh must have at least six
// properties per vertex.
std::set<std::array<int, 3>> ReplyColours(const clitest::DecodedMesh& m) {
  std::set<std::array<int, 3>> out;
  for (size_t v = 0; v < m.NumVert(); ++v) {
    const float* p = &m.props[v * m.numProp];
    out.insert({static_cast<int>(std::lround(p[3] * 255)), static_cast<int>(std::lround(p[4] * 255)),
                static_cast<int>(std::lround(p[5] * 255))});
  }
  return out;
}

TEST(ToolBuild, ReplyCarriesTheOperandColours) {
  const json reply = Reply(RunTool({"build"}, BuildRequest(ColouredDoc(), "u", {{"wantColors", true}})));
  const clitest::DecodedMesh m = clitest::DecodeMeshReply(reply);
  EXPECT_EQ(m.numProp, 6u);
  EXPECT_FALSE(m.flipWinding);
  EXPECT_TRUE(m.IsClosed());
  // Two separate cubes of 10 x 10 x 10 give 2000.
  EXPECT_NEAR(m.Volume(), 2000, 1e-3);
  EXPECT_EQ(ReplyColours(m), (std::set<std::array<int, 3>>{{255, 0, 0}, {0, 0, 255}}));
  // Eight vertices per cube: each cube has a single colour, so no corner has to be split to hold
  // two.
  EXPECT_EQ(m.NumVert(), 16u);
}

TEST(ToolBuild, NoColoursUnlessAsked) {
  const json reply = Reply(RunTool({"build"}, BuildRequest(ColouredDoc(), "u")));
  // Three properties are the position alone; the 24 triangles are 12 for each of the two cubes.
  EXPECT_EQ(reply["numProp"], 3);
  EXPECT_EQ(reply["numTri"], 24);
}

TEST(ToolBuild, TenByTenGridAnswers) {
  const json doc = Document({{{"vid", "c"}, {"type", "cylinder"}, {"size", {{"diameter", 4}, {"height", 2}}}},
                             {{"vid", "g"}, {"type", "rectangularGrid"}, {"baseObjects", {"c"}},
                              {"grid", {{"rows", 10}, {"columns", 10}}}}});
  const clitest::DecodedMesh m =
      clitest::DecodeMeshReply(Reply(RunTool({"build"}, BuildRequest(doc, "g", {{"segments", 96}}))));
  // 96 segments: 192 vertices and 380 triangles per cylinder.
  EXPECT_EQ(m.NumTri(), 100u * 380u);
  // The cylinder has radius 2 about the origin, hence -2 at the low side. Ten copies make nine
  // steps of 10, so the last centre is at 90 and the far side at 92. The triangle count above is 2
  // x 96 on the wall and 94 on each cap: 192 + 188 = 380.
  EXPECT_NEAR(m.Min()[0], -2, 1e-4);
  EXPECT_NEAR(m.Max()[0], 92, 1e-4);
  EXPECT_NEAR(m.Max()[1], 92, 1e-4);
}

// Rows are given as a string and columns as a number, and both must count: 5000 x 5000 is the
// 25000000 in the message. Asked for by its own vid, the grid fails the whole request, with
// nothing on standard output.
TEST(ToolBuild, CopyLimitFailsTheRequest) {
  const json doc = Document({CubeObject("c", 1, 1, 1),
                             {{"vid", "g"}, {"type", "grid"}, {"baseObjects", {"c"}},
                              {"grid", {{"rows", "5000"}, {"columns", 5000}}}}});
  const clitest::RunResult r = RunTool({"build"}, BuildRequest(doc, "g"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("25000000 copies exceed the limit of 10000"), std::string::npos) << r.err;
}

// The same grid under "_all_" does not fail the request: Reply expects exit code 0, and the volume
// of 1 is the single cube that remains.
TEST(ToolBuild, AllDropsOnlyTheObjectOverTheLimit) {
  const json doc = Document({CubeObject("c", 1, 1, 1),
                             {{"vid", "g"}, {"type", "grid"}, {"baseObjects", {"c"}},
                              {"grid", {{"rows", 5000}, {"columns", 5000}}}}});
  const clitest::DecodedMesh m = clitest::DecodeMeshReply(Reply(RunTool({"build"}, BuildRequest(doc, "_all_"))));
  EXPECT_NEAR(m.Volume(), 1, 1e-6);
}

// Encodes without "=" padding at the end. For example the one byte "a" (01100001) gives 011000,
// which is "Y", then the left-over 01 filled up to 010000, which is "Q".
std::string Base64(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  uint32_t bits = 0;
  int n = 0;
  for (unsigned char c : bytes) {
    // Old bits are never cleared and drop off the top. At most 4 are left over from the byte
    // before, so only the low 12 are ever needed.
    bits = (bits << 8) | c;
    n += 8;
    while (n >= 6) b64 += abc[(bits >> (n -= 6)) & 63];
  }
  // Two or four bits can be left; they are shifted up to fill the last group of six.
  if (n) b64 += abc[(bits << (6 - n)) & 63];
  return b64;
}

// An ASCII STL of the given triangles.
std::string AsciiStl(const std::vector<std::array<std::array<double, 3>, 3>>& tris) {
  std::string stl = "solid t\n";
  for (const auto& t : tris) {
    stl += "facet normal 0 0 0\n outer loop\n";
    // std::to_string writes six decimals, which is exact for the whole-number corners used here.
    for (const auto& v : t)
      stl += "  vertex " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
    stl += " endloop\nendfacet\n";
  }
  return stl + "endsolid t\n";
}

TEST(ToolBuild, StlDiagnosticsGoToStandardError) {
  // An ASCII STL of one closed tetrahedron.
  const std::string stl =
      "solid t\n"
      "facet normal 0 0 0\n outer loop\n  vertex 0 0 0\n  vertex 0 10 0\n  vertex 10 0 0\n endloop\nendfacet\n"
      "facet normal 0 0 0\n outer loop\n  vertex 0 0 0\n  vertex 0 0 10\n  vertex 0 10 0\n endloop\nendfacet\n"
      "facet normal 0 0 0\n outer loop\n  vertex 0 0 0\n  vertex 10 0 0\n  vertex 0 0 10\n endloop\nendfacet\n"
      "facet normal 0 0 0\n outer loop\n  vertex 10 0 0\n  vertex 0 10 0\n  vertex 0 0 10\n endloop\nendfacet\n"
      "endsolid t\n";
  const std::string b64 = Base64(stl);
  const json doc = Document({json{{"vid", "p"}, {"type", "polygons"}, {"attachmentVids", {"t"}}}},
                            {json{{"vid", "t"}, {"filetype", "model/stl"}, {"content", b64}}});
  const clitest::RunResult r = RunTool({"build"}, BuildRequest(doc, "p"));
  const clitest::DecodedMesh m = clitest::DecodeMeshReply(Reply(r));
  // A corner tetrahedron with three edges of 10 holds 10 x 10 x 10 / 6. Its 12 written corners
  // weld to the 4 vertices in the line below.
  EXPECT_NEAR(m.Volume(), 1000.0 / 6, 1e-3);
  EXPECT_NE(r.err.find("[Manivexa STL] OK (ASCII): 4 tris, 4 verts (dedup) -> manifold"), std::string::npos)
      << r.err;
  // Standard output carries the JSON reply, so the diagnostics must stay out of it or the reply
  // could not be parsed.
  EXPECT_EQ(r.out.find("Manivexa"), std::string::npos);
}

// A mesh file whose triangles all face inwards bounds the same volume: every boolean with
// it gives what the outward file gives.
TEST(ToolBuild, InsideOutStlAttachmentCombinesLikeTheOutwardOne) {
  // The cube [0, 10]^3, outward.
  std::vector<std::array<std::array<double, 3>, 3>> cube;
  const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  // Bits 0, 1 and 2 of the index choose x, y and z: corner 5 is binary 101, so (10, 0, 10).
  auto corner = [](int i) { return std::array<double, 3>{10.0 * (i & 1), 10.0 * (i >> 1 & 1), 10.0 * (i >> 2 & 1)}; };
  for (const auto& f : faces) cube.push_back({corner(f[0]), corner(f[1]), corner(f[2])});
  auto reversed = cube;
  // Swapping two corners turns a triangle's facing round and leaves its positions as they were.
  for (auto& t : reversed) std::swap(t[1], t[2]);

  // Cube k spans 7 to 12 on each axis and overlaps the mesh in [7, 10]^3, which is 27. That leaves
  // 1098 for the union, 973 for the difference and 27 for the intersection.
  const struct {
    const char* type;
    const char* key;
    double volume;
  } ops[] = {{"union", "baseObjects", 1000 + 125 - 27}, {"subtract", "subtractObjects", 1000 - 27},
             {"intersect", "intersectObjects", 27}};
  for (const auto& op : ops) {
    // NAN marks that no extent is stored yet. The outward mesh runs first and sets it; the
    // inside-out one must then match it exactly, not just closely.
    double outward = NAN;
    for (const auto* tris : {&cube, &reversed}) {
      SCOPED_TRACE(std::string(op.type) + (tris == &cube ? ", outward" : ", inside out"));
      json combine = {{"vid", "r"}, {"type", op.type}, {"baseObjects", {"m"}}};
      // A union lists both operands as base objects, while the other two keep m as the base and
      // name k under their own key.
      if (std::string(op.key) == "baseObjects") combine["baseObjects"] = {"m", "k"};
      else combine[op.key] = {"k"};
      const json doc = Document({json{{"vid", "m"}, {"type", "polygons"}, {"attachmentVids", {"t"}}},
                                 CubeObject("k", 5, 5, 5, {7, 7, 7}), combine},
                                {json{{"vid", "t"}, {"filetype", "model/stl"}, {"content", Base64(AsciiStl(*tris))}}});
      const kernel::Manifold solid = BuildDoc(doc, "r");
      EXPECT_NEAR(solid.Volume(), op.volume, 1e-9);
      const Extent e = ExtentOf(solid);
      if (std::isnan(outward)) outward = e.max[0];
      EXPECT_EQ(e.max[0], outward);
    }
  }
}

// "_all_" builds what it can; an object it leaves out is named on standard error.
TEST(ToolBuild, AllNamesTheObjectsItLeavesOut) {
  const json doc = Document({CubeObject("c", 2, 2, 2),
                             json{{"vid", "far"}, {"type", "cube"}, {"move", {{"x", 1e308}}}}});
  const clitest::RunResult r = RunTool({"build"}, BuildRequest(doc, "_all_"));
  const clitest::DecodedMesh m = clitest::DecodeMeshReply(Reply(r));
  // Only the cube of edge 2 is left in the mesh; the far one adds nothing and does not fail the
  // request.
  EXPECT_NEAR(m.Volume(), 8, 1e-9);
  EXPECT_NE(r.err.find("_all_: far left out: object far: coordinates beyond"), std::string::npos) << r.err;
}

// The tree is returned by value, and Child and FindAll give pointers to elements, so callers keep
// the result in a local for as long as they use them.
XmlElement ParseModel(const std::string& xml) {
  XmlElement root;
  std::string error;
  EXPECT_TRUE(formats_test::ParseXml(xml, &root, &error)) << error;
  return root;
}

TEST(ToolBuildXml, UniformObjectHasOneColourGroup) {
  const json reply = Reply(RunTool({"build_xml"}, BuildRequest(ColouredDoc(), "r", {{"name", "Rot"}})));
  const XmlElement model = ParseModel(reply.at("xml").get<std::string>());
  const XmlElement* res = model.Child("resources");
  ASSERT_NE(res, nullptr);
  const auto groups = res->Children("m:colorgroup");
  ASSERT_EQ(groups.size(), 1u);
  // Groups and objects draw their ids from one sequence: the colour group takes 1, so the object
  // gets 2 and points back with pid 1. The pindex counts from 0 within the group.
  EXPECT_EQ(groups[0]->Attr("id"), "1");
  ASSERT_EQ(groups[0]->Children("m:color").size(), 1u);
  EXPECT_EQ(groups[0]->Children("m:color")[0]->Attr("color"), "#FF0000");
  const XmlElement* obj = res->Child("object");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Attr("id"), "2");
  EXPECT_EQ(obj->Attr("name"), "Rot");
  EXPECT_EQ(obj->Attr("pid"), "1");
  EXPECT_EQ(obj->Attr("pindex"), "0");
  EXPECT_EQ(obj->FindAll("vertex").size(), 8u);
  EXPECT_EQ(obj->FindAll("triangle").size(), 12u);
}

TEST(ToolBuildXml, TwoColoursGoOnTheTriangles) {
  const json reply = Reply(RunTool({"build_xml"}, BuildRequest(ColouredDoc(), "u")));
  const XmlElement model = ParseModel(reply.at("xml").get<std::string>());
  const XmlElement* obj = model.Child("resources")->Child("object");
  ASSERT_NE(obj, nullptr);
  // The request gives no name, so the default one is written.
  EXPECT_EQ(obj->Attr("name"), "model");
  // The object's default colour, which strict readers ask for: its first triangle's.
  EXPECT_EQ(obj->Attr("pid"), "1");
  EXPECT_EQ(obj->Attr("pindex"), obj->FindAll("triangle").at(0)->Attr("p1"));
  // Counts the triangles per colour index. Each cube has 12 of a single colour, so both indices
  // must come out at 12.
  std::map<std::string, int> perIndex;
  for (const XmlElement* t : obj->FindAll("triangle")) {
    EXPECT_EQ(t->Attr("pid"), "1");
    ++perIndex[t->Attr("p1")];
  }
  EXPECT_EQ(perIndex, (std::map<std::string, int>{{"0", 12}, {"1", 12}}));
}

TEST(ToolMultiXml, PartsGetTheirOwnObjectsAndGroups) {
  // A part is a vid, a name and optionally a colour. The three-element entry also keeps "parts" an
  // array: nlohmann::json turns a braced list made up only of pairs that start with a string into
  // an object.
  const json request = {{"partsJson", ColouredDoc().dump()},
                        {"parts", {{"u", "Beide"}, {"g", "Gruen", "#ff00ffff"}, {"nope", "Nichts"}}}};
  const json reply = Reply(RunTool({"multi_xml"}, request.dump()));
  const XmlElement model = ParseModel(reply.at("xml").get<std::string>());
  const XmlElement* res = model.Child("resources");
  ASSERT_NE(res, nullptr);
  // The uncoloured cube is built green (colours are on for the export): one single-colour
  // group for it, then the palette of the two-coloured union.
  const auto groups = res->Children("m:colorgroup");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->Attr("id"), "1");
  EXPECT_EQ(groups[0]->Children("m:color")[0]->Attr("color"), "#00FF00");
  EXPECT_EQ(groups[1]->Attr("id"), "2");
  EXPECT_EQ(groups[1]->Children("m:color").size(), 3u);
  const auto objects = res->Children("object");
  ASSERT_EQ(objects.size(), 2u);  // the part that builds nothing is left out
  EXPECT_EQ(objects[0]->Attr("id"), "3");
  EXPECT_EQ(objects[0]->Attr("name"), "Beide");
  // Objects follow the order of the request but their groups do not: the union comes first with id
  // 3 and uses group 2, while the cube has id 4 and uses group 1. Matching them by position would
  // swap the colours.
  EXPECT_EQ(objects[0]->Attr("pid"), "2");
  EXPECT_EQ(objects[0]->Attr("pindex"), objects[0]->FindAll("triangle").at(0)->Attr("p1"));
  for (const XmlElement* t : objects[0]->FindAll("triangle")) EXPECT_EQ(t->Attr("pid"), "2");
  EXPECT_EQ(objects[1]->Attr("id"), "4");
  EXPECT_EQ(objects[1]->Attr("pid"), "1");
  // In 3MF an object is printed only if a build item refers to it, so both ids must be listed
  // here.
  std::vector<std::string> items;
  for (const XmlElement* i : model.Child("build")->Children("item")) items.push_back(i->Attr("objectid"));
  EXPECT_EQ(items, (std::vector<std::string>{"3", "4"}));
}

}  // namespace
}  // namespace combinetest
