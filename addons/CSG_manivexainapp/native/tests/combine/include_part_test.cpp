// Embedded design documents: the attachment walk, part values, separate caches.
#include <gtest/gtest.h>

#include "pipeline/vexa_pipeline.h"
#include "solid_measure.h"

namespace combinetest {
namespace {

json Param(const std::string& vid, json value, json importance) {
  return {{"vid", vid}, {"type", "parameter"}, {"value", {{"value", value}}},
          {"info", {{"isimportant", importance}}}};
}

// Parameters A (rank 2), B and C (rank 5) size the cube "box"; "shared" also exists in the
// including document, at another place and size.
json Embedded() {
  return {{"objects",
           {Param("pA", 2, 2), Param("pB", 3, 5), Param("pC", 4, 5),
            {{"vid", "box"},
             {"type", "cube"},
             {"size", {{"x", "={{pA}}"}, {"y", "={{pB}}"}, {"z", "={{pC}}"}}}},
            CubeObject("shared", 1, 1, 1, {100, 0, 0}),
            [] {
              json hidden = CubeObject("hidden", 50, 50, 50, {-100, 0, 0});
              hidden["visible"] = false;
              return hidden;
            }()}}};
}

json Include(json extra = json::object()) {
  json o = {{"vid", "inc"}, {"type", "includepart"}, {"attachmentVid", "att"}};
  o.update(extra);
  return o;
}

json Attachment(const std::string& vid, const std::string& filetype, json content) {
  return {{"vid", vid}, {"filetype", filetype}, {"filename", "part.lumo"}, {"content", content}};
}

TEST(IncludePart, BuildsTheVisibleObjectsOfTheEmbeddedDocument) {
  const json doc = Document({Include()}, {Attachment("att", "vexa", Embedded())});
  const kernel::Manifold s = BuildDoc(doc, "inc");
  // box 2 x 3 x 4 plus the 1 mm cube at x = 100; the invisible cube is left out.
  EXPECT_NEAR(s.Volume(), 24 + 1, 1e-9);
  const Extent e = ExtentOf(s);
  EXPECT_NEAR(e.min[0], 0, 1e-9);
  EXPECT_NEAR(e.max[0], 101, 1e-9);
}

TEST(IncludePart, PartValuesGoToTheImportantParametersByRank) {
  // Ranks 5, 5, 2 take B, C, A: B = 10, C = 2 * outer P, A stays 2 (null keeps it).
  const json doc = Document(
      {Include({{"partvalues", {10, "={{outerP}}*2", nullptr}}}),
       {{"vid", "outerP"}, {"type", "parameter"}, {"value", {{"value", 3}}}}},
      {Attachment("att", "vexa", Embedded())});
  const kernel::Manifold s = BuildDoc(doc, "inc");
  EXPECT_NEAR(s.Volume(), 2 * 10 * 6 + 1, 1e-9);
}

TEST(IncludePart, EmbeddedVidsNeverMeetTheIncludingDocuments) {
  // The including document also has "shared", a 5 mm cube at the origin, built first.
  const json doc = Document({CubeObject("shared", 5, 5, 5), Include(),
                             {{"vid", "both"}, {"type", "union"}, {"baseObjects", {"shared", "inc"}}}},
                            {Attachment("att", "vexa", Embedded())});
  vexamanifold::VexaPipeline p;
  const kernel::Manifold s = p.Build(doc.dump(), "both");
  // outer shared (125) united with box (24, inside it) and the inner shared cube (1).
  EXPECT_NEAR(s.Volume(), 125 + 1, 1e-9);
  // Nothing of the embedded build stays in the cache but the includepart's own result.
  EXPECT_EQ(p.solidCache.count("box"), 0u);
  EXPECT_EQ(p.solidCache.count("inc"), 1u);
  EXPECT_NEAR(p.solidCache.at("shared").Volume(), 125, 1e-9);
}

TEST(IncludePart, BuildsNothingWithoutAFittingAttachment) {
  struct Case {
    std::string name;
    json include;
    std::vector<json> attachments;
    bool withAttachments = true;
  } cases[] = {
      {"StlAttachment", Include(), {Attachment("att", "model/stl", Embedded())}},
      {"NoAttachmentVid", Include({{"attachmentVid", ""}}), {Attachment("", "vexa", Embedded())}},
      {"UnknownVid", Include({{"attachmentVid", "other"}}), {Attachment("att", "vexa", Embedded())}},
      {"ContentNotAnObject", Include(), {Attachment("att", "vexa", "{\"objects\":[]}")}},
      {"NoAttachments", Include(), {}, false},
  };
  for (const Case& c : cases) {
    json doc = Document({c.include}, c.attachments);
    if (!c.withAttachments) doc.erase("attachments");
    EXPECT_TRUE(BuildDoc(doc, "inc").IsEmpty()) << c.name;
  }
}

TEST(IncludePart, FirstMatchingAttachmentWins) {
  json other = Embedded();
  other["objects"] = {CubeObject("x", 3, 3, 3)};
  const json doc = Document({Include()}, {Attachment("att", "model/stl", other),
                                          Attachment("att", "vexa", Embedded()),
                                          Attachment("att", "vexa", other)});
  EXPECT_NEAR(BuildDoc(doc, "inc").Volume(), 25, 1e-9);
}

TEST(IncludePart, PlacedAndColouredAsAWhole) {
  json embedded = Embedded();
  embedded["objects"][3]["color"] = {{"color", "#0000ff"}};
  const json doc = Document({Include({{"move", {{"z", 10}}}, {"color", {{"color", "#ff000000"}}}})},
                            {Attachment("att", "vexa", embedded)});
  const kernel::Manifold s = BuildDoc(doc, "inc", true);
  EXPECT_NEAR(ExtentOf(s).min[2], 10, 1e-9);
  // Alpha 00 keeps the embedded colours: the blue box and the green (uncoloured) cube.
  EXPECT_EQ(Colours(s), (std::set<std::array<int, 3>>{{0, 0, 255}, {0, 255, 0}}));
}

TEST(IncludePart, CachesComeBackWhenTheEmbeddedBuildFails) {
  // A pattern over the copy limit fails while the embedded objects are being built.
  json embedded = Embedded();
  embedded["objects"].push_back({{"vid", "huge"}, {"type", "rectangularGrid"}, {"baseObjects", {"box"}},
                                 {"grid", {{"rows", 100000}, {"columns", 100000}}}});
  const json doc = Document({CubeObject("c", 1, 1, 1), Include()}, {Attachment("att", "vexa", embedded)});
  vexamanifold::VexaPipeline p;
  p.BuildInner(doc, "c");
  EXPECT_THROW(p.BuildInner(doc, "inc"), std::runtime_error);
  EXPECT_EQ(p.solidCache.size(), 1u);
  EXPECT_EQ(p.solidCache.count("c"), 1u);
}

TEST(IncludePart, UnreadableImportanceFailsTheBuild) {
  json embedded = Embedded();
  embedded["objects"][0]["info"]["isimportant"] = "x";
  const json doc = Document({Include({{"partvalues", {1}}})}, {Attachment("att", "vexa", embedded)});
  EXPECT_THROW(BuildDoc(doc, "inc"), std::exception);
}

TEST(IncludePart, EachEmbeddedPartIsBuiltOncePerPartValues) {
  // Every level embeds the next one twice: 2^18 builds if each include built anew.
  json level = Document({CubeObject("c", 2, 2, 2)});
  for (int i = 0; i < 18; ++i) {
    level = Document({Include({{"vid", "a"}}), Include({{"vid", "b"}, {"move", {{"x", 1}}}}),
                      {{"vid", "u"}, {"type", "union"}, {"baseObjects", {"a", "b"}}}},
                     {Attachment("att", "vexa", level)});
  }
  vexamanifold::VexaPipeline p;
  const kernel::Manifold s = p.Build(level.dump(), "u");
  // Each level is its part and that part moved by 1 mm: 2 + 18 mm long.
  EXPECT_NEAR(ExtentOf(s).max[0], 20, 1e-9);
  EXPECT_EQ(p.embeddedBuilds, 18u);

  // Other part values build the part again.
  const json doc = Document({Include({{"vid", "a"}, {"partvalues", {3}}}),
                             Include({{"vid", "b"}, {"partvalues", {3}}}),
                             Include({{"vid", "c"}, {"partvalues", {4}}}),
                             {{"vid", "u"}, {"type", "union"}, {"baseObjects", {"a", "b", "c"}}}},
                            {Attachment("att", "vexa", Embedded())});
  vexamanifold::VexaPipeline q;
  q.Build(doc.dump(), "u");
  EXPECT_EQ(q.embeddedBuilds, 2u);
}

TEST(IncludePart, EmbeddedBuildsAreBounded) {
  std::vector<json> objects;
  json operands = json::array();
  for (int i = 0; i <= 1000; ++i) {
    const std::string vid = "i" + std::to_string(i);
    objects.push_back(Include({{"vid", vid}, {"partvalues", {i}}}));
    operands.push_back(vid);
  }
  objects.push_back({{"vid", "u"}, {"type", "union"}, {"baseObjects", operands}});
  json tiny = Document({CubeObject("c", 1, 1, 1)});
  const json doc = Document(objects, {Attachment("att", "vexa", tiny)});
  vexamanifold::VexaPipeline p;
  try {
    p.Build(doc.dump(), "u");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("embedded parts in one request"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace combinetest
