// Building documents in-process: "_all_", caching, dispatch and cycle cutting.
#include <gtest/gtest.h>

#include "pipeline/dispatch.h"
#include "pipeline/vexa_pipeline.h"

namespace {

using namespace vexamanifold;
using kernel::Manifold;

// Only "shown" belongs in the whole: the others are hidden (once by the text "no"), hold data, or
// lack a type or a vid. The cubes all differ in size, so one that slips in changes the volume.
const char* kDoc = R"({"objects":[
  {"vid":"shown","type":"cube","size":10},
  {"vid":"hidden","type":"cube","size":50,"visible":false},
  {"vid":"hidden2","type":"cube","size":60,"visible":"no"},
  {"vid":"p","type":"parameter","value":{"value":"3"}},
  {"vid":"f","type":"fdm"},
  {"vid":"notype"},
  {"type":"cube","size":70}
]})";

TEST(PipelineBuild, AllTakesVisibleObjectsOnly) {
  VexaPipeline p;
  const Manifold all = p.Build(kDoc, "_all_");
  ASSERT_FALSE(all.IsEmpty());
  // The cube of 10 alone gives 10 * 10 * 10 = 1000; the hidden one of 50 would bring 125000.
  EXPECT_NEAR(all.Volume(), 1000, 1e-9);
  EXPECT_EQ(p.solidCache.count("_all_"), 0u);  // the whole is not cached
  EXPECT_EQ(p.solidCache.count("hidden"), 0u);
}

// `visible` matters for "_all_" and not for an object named by its vid.
TEST(PipelineBuild, HiddenObjectsBuildWhenAskedFor) {
  VexaPipeline p;
  EXPECT_NEAR(p.Build(kDoc, "hidden").Volume(), 125000, 1e-6);
}

// Each of these gives an empty solid and not an exception, the unknown and the empty vid included.
TEST(PipelineBuild, DataOnlyAndUntypedBuildNothing) {
  VexaPipeline p;
  for (const char* vid : {"p", "f", "notype", "missing", ""}) EXPECT_TRUE(p.Build(kDoc, vid).IsEmpty()) << vid;
}

TEST(PipelineBuild, CacheHoldsOneEntryPerObject) {
  VexaPipeline p;
  p.Build(kDoc, "missing");
  // The count comes first because operator[] on the next line would itself add a missing entry. A
  // vid that is not found is cached too, as an empty solid.
  ASSERT_EQ(p.solidCache.count("missing"), 1u);
  EXPECT_TRUE(p.solidCache["missing"].IsEmpty());

  const json doc = json::parse(kDoc);
  // BuildInner is called directly because Build starts with a clean cache, so two Build calls
  // could not show that a solid is reused.
  const Manifold a = p.BuildInner(doc, "shown");
  const Manifold b = p.BuildInner(doc, "shown");
  EXPECT_EQ(a.Data(), b.Data());  // the second build is the cached solid
  // A new Build starts clean.
  p.Build(kDoc, "shown");
  EXPECT_EQ(p.solidCache.count("missing"), 0u);
}

TEST(PipelineBuild, ReferenceIntoTheCurrentChainIsEmpty) {
  VexaPipeline p;
  const json doc = json::parse(kDoc);
  // The chain holds the vids whose building is under way; meeting one of them again means a cycle.
  const VexaPipeline::VisitSet chain = {"shown"};
  EXPECT_TRUE(p.BuildInner(doc, "shown", &chain).IsEmpty());
  EXPECT_EQ(p.solidCache.count("shown"), 0u);  // a cut reference is not cached
  // The two names are the object wanted and the one that refers to it. An object naming itself is
  // cut even with no chain given.
  EXPECT_TRUE(p.BuildReference(doc, "shown", "shown", nullptr).IsEmpty());
  EXPECT_TRUE(p.BuildReference(doc, "a", "b", &chain).IsEmpty() );  // "a" is unknown
  // The same reference without the chain builds, so the empty result on the next line is due to
  // the chain alone.
  EXPECT_FALSE(p.BuildReference(doc, "shown", "other", nullptr).IsEmpty());
  EXPECT_TRUE(p.BuildReference(doc, "shown", "other", &chain).IsEmpty());
}

TEST(PipelineBuild, OverlongReferenceChainFailsInsteadOfOverflowing) {
  VexaPipeline p;
  const json doc = json::parse(kDoc);
  VexaPipeline::VisitSet chain;
  // None of these names is "shown" or "last", so no cycle is found and only the length of the
  // chain can cause the throw.
  for (size_t i = 0; i < kMaxReferenceDepth; ++i) chain.insert("o" + std::to_string(i));
  EXPECT_THROW(p.BuildReference(doc, "shown", "last", &chain), std::runtime_error);
}

// The member's key "k" differs from its vid "c", and the cube of 2 still arrives with volume 8.
TEST(PipelineBuild, ObjectsGivenAsKeyedObject) {
  VexaPipeline p;
  const Manifold all = p.Build(R"({"objects":{"k":{"vid":"c","type":"cube","size":2}}})", "_all_");
  EXPECT_NEAR(all.Volume(), 8, 1e-9);
}

TEST(PipelineBuild, ExpressionsAreSolvedBeforeBuilding) {
  VexaPipeline p;
  const char* doc = R"({"objects":[
    {"vid":"w","type":"parameter","value":{"value":"4"}},
    {"vid":"c","type":"cube","size":{"x":"={{w}}*2","y":"|1|*3|5","z":"=1/0"}}]})";
  const kernel::Box b = p.Build(doc, "c").BoundingBox();
  // The parameter w is 4, so "={{w}}*2" comes to 8.
  EXPECT_DOUBLE_EQ(b.max.x, 8);
  EXPECT_DOUBLE_EQ(b.max.y, 3);
  // A division by zero stays text; its number prefix is read, never an infinity.
  EXPECT_DOUBLE_EQ(b.max.z, 1);
}

// Names are matched by exact case, so "Cube" has no builder and "Rectangle" is no 2D type. "text"
// has a builder but does not count as 2D, and "triangle" and "triangle2d" are separate types.
TEST(Dispatch, KnownKindsAndTwoDimensionalTypes) {
  for (const char* t : {"cube", "cylinder", "cone", "sphere", "torus", "triangle", "union", "plate",
                        "text", "bumpmeshCylinder"})
    EXPECT_NE(FindObjectBuilder(t), nullptr) << t;
  for (const char* t : {"parameter", "fdm", "cncLathe", "Cube", ""})
    EXPECT_EQ(FindObjectBuilder(t), nullptr) << t;
  for (const char* t : {"rectangle", "circle", "triangle2d", "merge2d", "slice"})
    EXPECT_TRUE(Is2DObjectType(t)) << t;
  for (const char* t : {"text", "svg", "cube", "Rectangle"}) EXPECT_FALSE(Is2DObjectType(t)) << t;
}

}  // namespace
