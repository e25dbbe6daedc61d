// STL attachments of a `polygons` object: lenient base64, the attachment walk, the union.
#include <gtest/gtest.h>

#include <cstring>

#include "builders/polygons.h"
#include "pipeline/vexa_pipeline.h"
#include "solid_measure.h"
#include "tool/base64.h"

namespace combinetest {
namespace {

// A binary STL of the cube with side `s` at `at`, base64 encoded: 12 triangles.
std::string CubeStl(double s, std::array<double, 3> at) {
  return StlBase64(kernel::Manifold::Cube({s, s, s}).Translate({at[0], at[1], at[2]}).GetMeshGL());
}

std::string B64(const std::vector<uint8_t>& bytes) {
  return vexamanifold::Base64Encode(bytes.data(), bytes.size());
}

json Polygons(json vids) { return {{"vid", "p"}, {"type", "polygons"}, {"attachmentVids", vids}}; }

TEST(AttachmentBase64, LenientDecoding) {
  const std::vector<uint8_t> bytes = {0, 1, 2, 250, 251, 252, 'a'};
  const std::string plain = B64(bytes);
  std::string broken;
  for (size_t i = 0; i < plain.size(); ++i) broken += plain.substr(i, 1) + (i % 3 ? "" : "\r\n ");
  EXPECT_EQ(vexamanifold::DecodeAttachmentBase64(plain), bytes);
  EXPECT_EQ(vexamanifold::DecodeAttachmentBase64(broken), bytes);
  // Decoding stops at the first "=", whatever follows.
  EXPECT_EQ(vexamanifold::DecodeAttachmentBase64("TWE=TWFu"), (std::vector<uint8_t>{'M', 'a'}));
  EXPECT_TRUE(vexamanifold::DecodeAttachmentBase64("").empty());
  EXPECT_TRUE(vexamanifold::DecodeAttachmentBase64("T").empty());  // 6 bits make no byte
}

TEST(PolygonsObject, UnitesTheListedStlAttachments) {
  const json doc = Document({Polygons({"s1", "s2"})},
                            {Stl("s1", CubeStl(10, {0, 0, 0})), Stl("s2", CubeStl(10, {5, 0, 0}))});
  const kernel::Manifold s = BuildDoc(doc, "p");
  EXPECT_NEAR(s.Volume(), 1500, 1e-6);
  EXPECT_NEAR(ExtentOf(s).max[0], 15, 1e-6);
}

TEST(PolygonsObject, LineBrokenContentReadsTheSame) {
  std::string text = CubeStl(10, {0, 0, 0});
  for (size_t i = 76; i < text.size(); i += 78) text.insert(i, "\n\n");
  const kernel::Manifold s = BuildDoc(Document({Polygons({"s1"})}, {Stl("s1", text)}), "p");
  EXPECT_NEAR(s.Volume(), 1000, 1e-6);
}

TEST(PolygonsObject, WhatContributesNothing) {
  const std::string cube = CubeStl(10, {0, 0, 0});
  const std::string other = CubeStl(2, {20, 0, 0});
  struct Case {
    std::string name;
    json object;
    std::vector<json> attachments;
    double volume;
  } cases[] = {
      {"WrongFiletype", Polygons({"s1", "s2"}), {Stl("s1", cube, "vexa"), Stl("s2", other)}, 8},
      {"UnknownVid", Polygons({"nope", "s2", 5}), {Stl("s2", other)}, 8},
      {"RejectedFile", Polygons({"bad", "s2"}), {Stl("bad", B64({1, 2, 3})), Stl("s2", other)}, 8},
      {"MissingContent", Polygons({"s1"}), {json{{"vid", "s1"}, {"filetype", "model/stl"}}}, 0},
      {"NoList", {{"vid", "p"}, {"type", "polygons"}}, {Stl("s1", cube)}, 0},
      {"ListNotAnArray", {{"vid", "p"}, {"type", "polygons"}, {"attachmentVids", "s1"}}, {Stl("s1", cube)}, 0},
  };
  for (const Case& c : cases) {
    const kernel::Manifold s = BuildDoc(Document({c.object}, c.attachments), "p");
    EXPECT_NEAR(s.IsEmpty() ? 0 : s.Volume(), c.volume, 1e-6) << c.name;
  }
}

TEST(PolygonsObject, PlacedByItsMove) {
  json obj = Polygons({"s1"});
  obj["move"] = {{"x", -5}};
  const kernel::Manifold s = BuildDoc(Document({obj}, {Stl("s1", CubeStl(10, {0, 0, 0}))}), "p");
  EXPECT_NEAR(ExtentOf(s).min[0], -5, 1e-6);
}

// An STL that gives no solid is never left out without a word: alone its object builds what
// is left and says why on standard error; anything that needs the object fails with those
// words, as does an embedded part that holds it; an object of the same vid elsewhere is not
// blamed.
TEST(PolygonsObject, AMeshThatGivesNoSolidIsSaidAndFailsWhatNeedsIt) {
  kernel::MeshGL open = kernel::Manifold::Cube({1, 1, 1}).GetMeshGL();
  open.triVerts.resize(open.triVerts.size() - 3);
  const json refused = Stl("bad", StlBase64(open));
  const json named = {{"vid", "p"}, {"name", "Ring"}, {"type", "polygons"}, {"attachmentVids", {"bad"}}, {"visible", false}};
  const std::string said = "object \"Ring\" (p): STL attachment \"bad.stl\" (bad) is left out: FAILED: Manifold status=2 (NotManifold)";
  json shown = named;
  shown["visible"] = true;
  const json embedded = {{"objects", {shown, CubeObject("c", 1, 1, 1)}}, {"attachments", {refused}}};
  const json inc = {{"vid", "inc"}, {"type", "includepart"}, {"attachmentVid", "att"}, {"visible", false}};
  const json part = {{"vid", "att"}, {"filetype", "vexa"}, {"filename", "part.lumo"}, {"content", embedded}};
  auto cut = [](const char* of) {
    return json{{"vid", "cut"}, {"type", "subtract"}, {"baseObjects", {"base"}}, {"subtractObjects", {of}}};
  };
  struct Case {
    std::string name;
    json doc;
    std::string vid;
    std::string fails;  // "" when it builds
  } cases[] = {
      {"Alone", Document({named}, {refused}), "p", ""},
      {"CutWithIt", Document({CubeObject("base", 4, 4, 4), named, cut("p")}, {refused}), "cut",
       "object cut cannot be built without it: " + said},
      {"CopiedInAGrid", Document({named, {{"vid", "g"}, {"type", "rectangularGrid"}, {"baseObjects", {"p"}}}}, {refused}), "g",
       "object g cannot be built without it: " + said},
      {"HeldByAnEmbeddedPart", Document({CubeObject("base", 4, 4, 4), inc, cut("inc")}, {part}), "cut",
       "object cut cannot be built without it: object inc holds a part that left out a mesh: " + said},
      // The embedded document's "p" is not this document's "p": the part alone says what it
      // left out, and the cut of the other "p" builds.
      {"SameVidOutside", Document({CubeObject("base", 4, 4, 4), CubeObject("p", 1, 1, 1), {{"vid", "inc"}, {"type", "includepart"}, {"attachmentVid", "att"}},
                                   cut("p")}, {part}), "_all_", ""},
  };
  for (const Case& c : cases) {
    vexamanifold::VexaPipeline p;
    testing::internal::CaptureStderr();
    std::string failure;
    try {
      p.Build(c.doc.dump(), c.vid);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.fails.empty()) {
      EXPECT_EQ(failure, "") << c.name;
      EXPECT_EQ(err.find("cannot be built without it"), std::string::npos) << c.name << ": " << err;
    } else {
      EXPECT_EQ(failure.rfind(c.fails, 0), 0u) << c.name << ": " << failure;
    }
    EXPECT_NE(err.find(said), std::string::npos) << c.name << ": " << err;
  }
}

}  // namespace
}  // namespace combinetest
