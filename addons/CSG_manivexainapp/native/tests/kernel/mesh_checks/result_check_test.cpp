// The result check against the operands gives the full check's verdict, or leaves it to it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "booleans/boolean_stages.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "mesh_checks/result_check.h"

namespace {

using kernel::Manifold;
using kernel::MeshData;
using kernel::vec3;

Manifold Box(vec3 lo, vec3 hi) { return Manifold::Cube(hi - lo).Translate(lo); }

// The faces of both in one mesh, as they are.
MeshData Together(const MeshData& a, const MeshData& b) {
  MeshData d = kernel::CopyOf(a);
  const uint32_t n = static_cast<uint32_t>(a.verts.size());
  d.verts.insert(d.verts.end(), b.verts.begin(), b.verts.end());
  for (const auto& t : b.tris) d.tris.push_back({t[0] + n, t[1] + n, t[2] + n});
  return d;
}

MeshData Clean(const Manifold& m) {
  MeshData d = kernel::CopyOf(*m.Data());
  kernel::CheckOperand(d);
  return d;
}

TEST(ResultCheck, GivesTheFullChecksVerdict) {
  const Manifold sphere = Manifold::Sphere(10, 64), moved = sphere.Translate({5, 0, 0});
  const Manifold torus = Manifold::Revolve({{{8, -2}, {12, -2}, {12, 2}, {8, 2}}}, 48);
  const Manifold post = Manifold::Cylinder(20, 3, 3, 40).Translate({10, 0, -10});
  const MeshData ring = Clean(torus), rod = Clean(post);
  const MeshData box = Clean(Box({0, 0, 0}, {2, 2, 2})), other = Clean(Box({1, 1, 1}, {3, 3, 3}));
  MeshData pushed = kernel::CopyOf(box);  // a top corner pushed down through the bottom face
  for (vec3& v : pushed.verts)
    if (v.x == 2 && v.y == 2 && v.z == 2) v = {1.9, 1.9, -1};
  MeshData crossing = Together(box, other);
  kernel::CheckOperand(crossing);  // found crossing: it vouches for none of its pairs
  MeshData empty;
  const struct {
    const char* name;
    MeshData result;
    const MeshData& a;
    const MeshData& b;
    kernel::Verdict verdict;
  } rows[] = {
      {"sphere minus moved sphere", kernel::CopyOf(*(sphere - moved).Data()), *sphere.Data(), *moved.Data(), kernel::Verdict::Clean},
      {"torus and post", kernel::CopyOf(*(torus + post).Data()), ring, rod, kernel::Verdict::Clean},
      // Every face kept, but from different operands: their pairs are tested.
      {"faces of two boxes that overlap", Together(box, other), box, other, kernel::Verdict::Crossing},
      {"a corner pushed through a kept face", kernel::CopyOf(pushed), box, empty, kernel::Verdict::Crossing},
      {"an operand found crossing", kernel::CopyOf(crossing), crossing, empty, kernel::Verdict::Crossing},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(kernel::CheckResultAgainstOperands(r.result, r.a, r.b), r.verdict) << r.name;
    EXPECT_EQ(kernel::CheckOperand(r.result), r.verdict) << r.name << ": the full check";
  }
}

// Two vertices at one position are told apart by the full check alone.
TEST(ResultCheck, PositionsHeldTwiceAreLeftToTheFullCheck) {
  const MeshData a = Clean(Box({0, 0, 0}, {1, 1, 1})), b = Clean(Box({1, 1, 1}, {2, 2, 2}));
  EXPECT_EQ(kernel::CheckResultAgainstOperands(Together(a, b), a, b), kernel::Verdict::Unknown);
}

}  // namespace

// The quick look at the faces around some faces finds what the whole float check would find
// there, and passes over what joining positions removes.
TEST(ResultCheck, CrossesAtFacesLooksAtTheFacesAroundThem) {
  struct Row {
    const char* name;
    std::vector<vec3> verts;
    std::vector<std::array<uint32_t, 3>> tris;
    bool crosses;
  };
  const vec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
  const std::vector<Row> rows = {
      {"EdgeSharedLyingOpen", {a, b, c, {2, 2, 0}}, {{0, 1, 2}, {1, 3, 2}}, false},
      {"EdgeSharedFoldedOver", {a, b, c, {0.5, 0.5, 0}}, {{0, 1, 2}, {1, 3, 2}}, true},
      {"EdgeSharedByPositionFoldedOver", {a, b, c, b, {0.5, 0.5, 0}, c}, {{0, 1, 2}, {3, 4, 5}}, true},
      {"CornerSharedReachingIn", {a, b, c, {0.5, 0.5, 0}, {-1, 1, -1}}, {{0, 1, 2}, {0, 3, 4}}, true},
      {"CornerSharedLeaningAway", {a, b, c, {-1, -1, 0}, {-1, 1, -1}}, {{0, 1, 2}, {0, 3, 4}}, false},
      {"NeighbourWithoutArea", {a, b, c, {4, 0, 0}}, {{0, 1, 2}, {0, 3, 1}}, true},
      {"FoldedOntoItsTwin", {a, b, c}, {{0, 1, 2}, {0, 2, 1}}, false},
      {"CrossingAFaceItDoesNotTouch", {a, b, c, {0.5, 0.2, 1}, {0.5, 0.2, -1}, {0.6, 0.8, 0.5}}, {{0, 1, 2}, {3, 4, 5}},
       false},
  };
  for (const Row& r : rows) {
    MeshData d;
    d.verts = r.verts;
    d.tris = r.tris;
    EXPECT_EQ(kernel::CrossesAtFaces(d, {0}), r.crosses) << r.name;
  }
}
