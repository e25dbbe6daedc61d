// Flat objects as thin solids in 3D builds.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "pipeline/accessors.h"
#include "pipeline/resolve_2d.h"
#include "solver/solver.h"

namespace {

using namespace vexamanifold;
using kernel::Manifold;

// A null `size` leaves the key out altogether, which lets the builder use its default measures.
// The keys of `extra` are copied last and replace earlier ones of the same name.
json Obj(const std::string& vid, const std::string& type, json size = nullptr,
         json extra = json::object()) {
  json o = {{"vid", vid}, {"type", type}};
  if (!size.is_null()) o["size"] = std::move(size);
  for (auto& [k, v] : extra.items()) o[k] = v;
  return o;
}

// Runs the stages by hand instead of through VexaPipeline::Build. Solving and dropdown resolution
// change `doc` in place, so both come before the object is looked up and built.
Manifold BuildFlat(const json& objects, const std::string& vid, int segments = 96) {
  VexaPipeline p;
  p.segments = segments;
  json doc = {{"objects", objects}};
  SolveAllObjects(doc);
  ResolveDropdowns(doc);
  // Refined as the request's result is.
  return RefineFlatFaces(p, Build2DObject(p, doc, FindObject(doc, vid), vid, nullptr));
}

// Walks the three sides of every triangle. Sides shared by two triangles are measured twice, which
// does not matter for a maximum. The coordinates come from the single precision mesh, so callers
// need a tolerance of about 1e-6.
double LongestEdge(const Manifold& m) {
  const kernel::MeshGL mesh = m.GetMeshGL();
  double longest = 0;
  // Vertices lie numProp values apart, with x, y and z as the first three.
  auto at = [&](uint32_t v, int k) { return mesh.vertProperties[v * mesh.numProp + k]; };
  for (size_t t = 0; t < mesh.triVerts.size(); t += 3)
    for (int i = 0; i < 3; ++i) {
      const uint32_t a = mesh.triVerts[t + i], b = mesh.triVerts[t + (i + 1) % 3];
      const double dx = at(a, 0) - at(b, 0), dy = at(a, 1) - at(b, 1), dz = at(a, 2) - at(b, 2);
      longest = std::max(longest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
  return longest;
}

// The lift grows by 0.05 for each flat object in list order. Neither the cube nor the text "t"
// takes a step: r2 follows r1 directly with 0.10, and r3 gets 0.15 although "t" stands before it.
TEST(FlatSolid, LiftedByTheirPlaceAmongTheFlatObjects) {
  const json objects = {Obj("r1", "rectangle", {{"x", 10}, {"y", 10}}), Obj("cube", "cube"),
                        Obj("r2", "rectangle", {{"x", 10}, {"y", 10}}), Obj("t", "text"),
                        Obj("r3", "rectangle", {{"x", 10}, {"y", 10}})};
  const double lifts[] = {0.05, 0.10, 0.15};
  const char* vids[] = {"r1", "r2", "r3"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(vids[i]);
    const kernel::Box box = BuildFlat(objects, vids[i], 16).BoundingBox();
    EXPECT_NEAR(box.min.z, lifts[i], 1e-12);
    EXPECT_NEAR(box.max.z, lifts[i] + 0.001, 1e-12);
    EXPECT_NEAR(box.min.x, 0, 1e-12);
    EXPECT_NEAR(box.max.y, 10, 1e-12);
  }
}

TEST(FlatSolid, PlacedInThePlaneOnly) {
  // The 3D rotation of the record does not apply; move.rotate and move.x/y do.
  const json objects = {Obj("r", "rectangle", {{"x", 10}, {"y", 20}},
                            {{"rotate", {{"x", 90}}},
                             {"move", {{"rotate", 90}, {"x", 5}, {"y", 1}, {"z", 40}}}})};
  // A quarter turn takes the 10 x 20 rectangle to x from -20 to 0 and y from 0 to 10; the move by
  // (5, 1) then gives -15 to 5 and 1 to 11. Were the 3D rotation applied as well, the solid would
  // stand up and its height would no longer be 0.001.
  const Manifold m = BuildFlat(objects, "r", 16);
  const kernel::Box box = m.BoundingBox();
  EXPECT_NEAR(box.min.x, -15, 1e-9);
  EXPECT_NEAR(box.max.x, 5, 1e-9);
  EXPECT_NEAR(box.min.y, 1, 1e-9);
  EXPECT_NEAR(box.max.y, 11, 1e-9);
  EXPECT_NEAR(box.max.z - box.min.z, 0.001, 1e-12);
  EXPECT_NEAR(m.Volume(), 200 * 0.001, 1e-9);
}

TEST(FlatSolid, RefinedFromViewResolutionsOn) {
  const json objects = {Obj("r", "rectangle", {{"x", 10}, {"y", 5}}),
                        Obj("own", "circle", {{"diameter", 10}, {"segments", 16}}),
                        Obj("req", "circle", {{"diameter", 10}})};
  const Manifold coarse = BuildFlat(objects, "r", 16);
  // Twelve triangles are a plain box, two for each of its six faces, so at 16 segments nothing was
  // refined.
  EXPECT_EQ(coarse.NumTri(), 12u);
  // No edge, on the outline or inside the faces, is longer than 0.5.
  const Manifold fine = BuildFlat(objects, "r", 96);
  EXPECT_LE(LongestEdge(fine), 0.5 + 1e-6);  // exported as floats
  // Edges of at most 0.5 need about 20 steps along x and 10 along y, with two triangles a cell:
  // 400 for one face. The top and the bottom together must exceed that.
  EXPECT_GT(fine.NumTri(), 10u * 20u * 2u);
  EXPECT_NEAR(fine.Volume(), 50 * 0.001, 1e-9);
  // A circle's own segment count decides, not the request's.
  EXPECT_GT(LongestEdge(BuildFlat(objects, "own", 96)), 3);
  EXPECT_LE(LongestEdge(BuildFlat(objects, "req", 96)), 0.5 + 1e-6);
  // A 16-sided outline of diameter 10 has sides of about 1.95, so an edge longer than 3 must run
  // across the inside of an unrefined face.
  EXPECT_GT(LongestEdge(BuildFlat(objects, "req", 16)), 3);
}

// A metre-wide outline at 0.5 mm would be tens of millions of triangles: its refinement is
// bounded instead, and the solid stays whole.
TEST(FlatSolid, LargeOutlinesKeepToATriangleBudget) {
  // The upper limit shows that the budget holds, and the lower one that the face is still refined
  // and has not fallen back to the 12 triangles of a plain box. json::array is spelled out because
  // a braced list with one element can be taken as that element itself.
  const Manifold big = BuildFlat(json::array({Obj("r", "rectangle", {{"x", 1000}, {"y", 1000}})}), "r", 96);
  EXPECT_LT(big.NumTri(), 1500000u);
  EXPECT_GT(big.NumTri(), 100000u);
  EXPECT_NEAR(big.Volume(), 1e6 * 0.001, 1e-6);
}

// Four ways to an empty outline: a member that does not exist, a merge that lists only itself, a
// width given as 0, which is not replaced by the default, and a slice at 30, above the cube's top
// at 10.
TEST(FlatSolid, EmptyOutlinesBuildNothing) {
  const json objects = {Obj("m", "merge2d", nullptr, {{"union", {"nothing"}}}),
                        Obj("self", "merge2d", nullptr, {{"union", {"self"}}}),
                        Obj("zero", "rectangle", {{"x", 0}}),
                        Obj("s", "slice", {{"z", 30}}, {{"outershell", "c"}}),
                        Obj("c", "cube")};
  for (const char* vid : {"m", "self", "zero", "s"}) {
    SCOPED_TRACE(vid);
    EXPECT_TRUE(BuildFlat(objects, vid).IsEmpty());
  }
}

TEST(FlatSolid, MergeAndSliceBecomeFlatSolids) {
  const json objects = {Obj("c", "cube"),
                        Obj("a", "rectangle", {{"x", 4}, {"y", 4}}),
                        Obj("m", "merge2d", nullptr, {{"union", {"a", "m"}}}),
                        Obj("s", "slice", {{"z", 5}}, {{"outershell", "c"}})};
  // The merge also lists itself, which adds nothing, so only the 4 x 4 square remains. It is the
  // second flat object after "a" and therefore lies at 0.10.
  const Manifold merge = BuildFlat(objects, "m", 16);
  EXPECT_NEAR(merge.Volume(), 16 * 0.001, 1e-9);
  EXPECT_NEAR(merge.BoundingBox().min.z, 0.10, 1e-12);
  const Manifold slice = BuildFlat(objects, "s", 16);
  // A cube without a size is 10 x 10 x 10, so the cut has area 100. The slab lies at the slice's
  // own place in the list, 0.15, and not at the cutting height of 5.
  EXPECT_NEAR(slice.Volume(), 100 * 0.001, 1e-9);
  EXPECT_NEAR(slice.BoundingBox().min.z, 0.15, 1e-12);
}

TEST(FlatSolid, ThroughTheEvaluator) {
  const json doc = {{"objects",
                     {Obj("r1", "rectangle", {{"x", 10}, {"y", 10}}),
                      Obj("cube", "cube"),
                      Obj("r2", "rectangle", {{"x", 10}, {"y", 10}},
                          {{"rotate", {{"x", 90}, {"z", 45}}}, {"move", {{"z", 30}}}})}}};
  VexaPipeline p;
  p.segments = 16;
  const kernel::Box box = p.Build(doc.dump(), "r2").BoundingBox();
  EXPECT_NEAR(box.min.z, 0.10, 1e-12);
  EXPECT_NEAR(box.max.z, 0.101, 1e-12);
  EXPECT_NEAR(box.min.x, 0, 1e-12);
  EXPECT_NEAR(box.max.x, 10, 1e-12);
  EXPECT_NEAR(box.max.y, 10, 1e-12);
  // The whole document: the flat objects beside the cube.
  const kernel::Box all = p.Build(doc.dump(), "_all_").BoundingBox();
  // The cube's top at 10 is the highest point; a rectangle raised by its move.z of 30 would show
  // here.
  EXPECT_NEAR(all.max.z, 10, 1e-9);
}

// Booleans take the plain slabs; the result refines the slabs' faces once. The solid is the
// one that uniting or cutting the refined slabs gives, every face in a slab has short edges,
// and the faces of the other solids keep theirs.
TEST(FlatSolid, RefinedOnceOnTheResultOfUnionsAndCuts) {
  // Only r, c and cyl are visible, and these are the parts expected for "_all_". The cube, the
  // union and the cut are hidden and are built by vid. As first and second flat object, r lies at
  // 0.05 and c at 0.10.
  const json objects = {
      Obj("r", "rectangle", {{"x", 20}, {"y", 10}}),
      Obj("c", "circle", {{"diameter", 8}}, {{"move", {{"x", 10}, {"y", 5}}}}),
      Obj("cyl", "cylinder", {{"diameter", 6}, {"height", 4}}, {{"move", {{"x", 10}, {"y", 5}}}}),
      Obj("u", "union", nullptr, {{"baseObjects", {"cube", "r"}}, {"visible", false}}),
      Obj("cube", "cube", {{"x", 5}, {"y", 5}, {"z", 5}}, {{"visible", false}}),
      Obj("cut", "subtract", nullptr,
          {{"baseObjects", {"cube"}}, {"subtractObjects", {"r"}}, {"visible", false}})};
  const std::string doc = json{{"objects", objects}}.dump();
  struct Case {
    const char* vid;
    std::vector<std::string> parts;
    kernel::OpType op;
  } cases[] = {
      {"_all_", {"r", "c", "cyl"}, kernel::OpType::Add},
      {"u", {"cube", "r"}, kernel::OpType::Add},
      {"cut", {"cube", "r"}, kernel::OpType::Subtract},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vid);
    for (int segments : {16, 96}) {
      SCOPED_TRACE(segments);
      // A new pipeline for each build, so that no result or cache of one request can reach the
      // next.
      auto build = [&](const std::string& vid) {
        VexaPipeline p;
        p.segments = segments;
        return p.Build(doc, vid);
      };
      // Each part as its own request gives (refined), combined in the kernel.
      std::vector<Manifold> parts;
      for (const std::string& v : c.parts) parts.push_back(build(v));
      // The order of the parts matters for the cut: the first is the base and the rest are taken
      // from it, so the cube comes before r.
      const Manifold expected = Manifold::BatchBoolean(parts, c.op);
      const Manifold m = build(c.vid);
      EXPECT_NEAR(m.Volume(), expected.Volume(), 1e-9 * expected.Volume());
      const kernel::Box a = m.BoundingBox(), b = expected.BoundingBox();
      EXPECT_NEAR(a.min.z, b.min.z, 1e-9);
      EXPECT_NEAR(a.max.x, b.max.x, 1e-9);
      const kernel::MeshGL64 g = m.GetMeshGL64();
      double inSlab = 0, outside = 0;
      for (size_t t = 0; t < g.NumTri(); ++t) {
        const double* q[3];
        bool slab = true;
        for (int k = 0; k < 3; ++k) {
          q[k] = &g.vertProperties[g.triVerts[t * 3 + k] * g.numProp];
          // A triangle belongs to a slab when each corner has a height within one of the two
          // bands, 0.05 to 0.051 for r or 0.10 to 0.101 for c. One corner elsewhere, as on the
          // cube's or the cylinder's walls, counts it as outside.
          slab = slab && ((q[k][2] >= 0.05 - 1e-9 && q[k][2] <= 0.051 + 1e-9) ||
                          (q[k][2] >= 0.10 - 1e-9 && q[k][2] <= 0.101 + 1e-9));
        }
        // A reference, so that the loop below updates the maximum of the group this triangle fell
        // into.
        double& longest = slab ? inSlab : outside;
        for (int k = 0; k < 3; ++k)
          longest = std::max(longest, std::hypot(q[k][0] - q[(k + 1) % 3][0], q[k][1] - q[(k + 1) % 3][1],
                                                 q[k][2] - q[(k + 1) % 3][2]));
      }
      // At 96 segments the slab faces must be refined; at 16 they must still show long edges,
      // which proves that the first check is not met by chance.
      if (segments >= 32) EXPECT_LE(inSlab, 0.5 + 1e-9);
      else EXPECT_GT(inSlab, 3);
      EXPECT_GT(outside, 3);  // the cube and the cylinder are not refined
    }
  }
}

}  // namespace
