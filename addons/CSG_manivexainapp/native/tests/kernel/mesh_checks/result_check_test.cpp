// The result check against the operands gives the full check's verdict, or leaves it to it.
#ifndef CGAL_HAS_NO_THREADS
#define CGAL_HAS_NO_THREADS 1  // as the kernel is built (kernel/manifold.h)
#endif
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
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
  // `corefined`: the result is taken for a corefinement of the two, whose pairs of a kept
  // face of each operand are not tested; faces with a new corner still are.
  const struct {
    const char* name;
    MeshData result;
    const MeshData& a;
    const MeshData& b;
    bool corefined;
    kernel::Verdict verdict;
  } rows[] = {
      {"sphere minus moved sphere", kernel::CopyOf(*(sphere - moved).Data()), *sphere.Data(), *moved.Data(), false, kernel::Verdict::Clean},
      {"sphere minus moved sphere, corefined", kernel::CopyOf(*(sphere - moved).Data()), *sphere.Data(), *moved.Data(), true, kernel::Verdict::Clean},
      {"torus and post", kernel::CopyOf(*(torus + post).Data()), ring, rod, false, kernel::Verdict::Clean},
      {"torus and post, corefined", kernel::CopyOf(*(torus + post).Data()), ring, rod, true, kernel::Verdict::Clean},
      // Every face kept, but from different operands: their pairs are tested.
      {"faces of two boxes that overlap", Together(box, other), box, other, false, kernel::Verdict::Crossing},
      // Faces that are no operand's are new, and tested against the kept ones.
      {"faces of two boxes that overlap, one not an operand", Together(box, other), box, empty, true, kernel::Verdict::Crossing},
      {"a corner pushed through a kept face", kernel::CopyOf(pushed), box, empty, true, kernel::Verdict::Crossing},
      {"an operand found crossing", kernel::CopyOf(crossing), crossing, empty, true, kernel::Verdict::Crossing},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(kernel::CheckResultAgainstOperands(r.result, r.a, r.b, r.corefined), r.verdict) << r.name;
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

// The kernel's own scan of a whole mesh gives CGAL's verdict on the same doubles: meshes
// that are clean, that touch or overlap themselves, folded patches and faces without area.
TEST(ResultCheck, CrossesByIndexGivesCGALsVerdict) {
  using Mesh = CGAL::Surface_mesh<CGAL::Exact_predicates_inexact_constructions_kernel::Point_3>;
  auto patch = [](std::vector<vec3> verts, std::vector<std::array<uint32_t, 3>> tris) {
    MeshData d;
    d.verts = std::move(verts);
    d.tris = std::move(tris);
    return d;
  };
  const MeshData box = kernel::CopyOf(*Box({0, 0, 0}, {2, 2, 2}).Data());
  MeshData pushed = kernel::CopyOf(box);
  for (vec3& v : pushed.verts)
    if (v.x == 2 && v.y == 2 && v.z == 2) v = {1.9, 1.9, -1};
  const vec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
  const struct {
    const char* name;
    MeshData mesh;
  } rows[] = {
      {"box", kernel::CopyOf(box)},
      {"sphere", kernel::CopyOf(*Manifold::Sphere(10, 32).Data())},
      {"torus", kernel::CopyOf(*Manifold::Revolve({{{8, -2}, {12, -2}, {12, 2}, {8, 2}}}, 48).Data())},
      {"cylinder, its caps fans in one plane", kernel::CopyOf(*Manifold::Cylinder(20, 3, 3, 40).Data())},
      {"two boxes that overlap", Together(box, *Box({1, 1, 1}, {3, 3, 3}).Data())},
      {"two boxes meeting in a corner", Together(box, *Box({2, 2, 2}, {3, 3, 3}).Data())},
      {"two boxes on one face", Together(box, *Box({2, 0, 0}, {4, 2, 2}).Data())},
      {"two boxes apart", Together(box, *Box({3, 0, 0}, {4, 2, 2}).Data())},
      {"a corner pushed through a face", std::move(pushed)},
      {"edge shared, lying open", patch({a, b, c, {2, 2, 0}}, {{0, 1, 2}, {1, 3, 2}})},
      {"edge shared, folded over", patch({a, b, c, {0.5, 0.5, 0}}, {{0, 1, 2}, {1, 3, 2}})},
      {"edge shared, folded up", patch({a, b, c, {1, 1, 1}}, {{0, 1, 2}, {1, 3, 2}})},
      {"corner shared, reaching in", patch({a, b, c, {0.5, 0.5, 0}, {-1, 1, -1}}, {{0, 1, 2}, {0, 3, 4}})},
      {"corner shared, leaning away", patch({a, b, c, {-1, -1, 0}, {-1, 1, -1}}, {{0, 1, 2}, {0, 3, 4}})},
      {"a face without area", patch({a, b, c, {4, 0, 0}}, {{0, 1, 2}, {0, 3, 1}})},
      {"through a face it does not touch",
       patch({a, b, c, {0.5, 0.2, 1}, {0.5, 0.2, -1}, {0.6, 0.8, 0.5}}, {{0, 1, 2}, {3, 4, 5}})},
      {"overlapping in one plane", patch({a, b, c, {0.5, 0.5, 0}, {3, 0.5, 0}, {0.5, 3, 0}}, {{0, 1, 2}, {3, 4, 5}})},
      {"one above the other", patch({a, b, c, {0.5, 0.5, 1e-9}, {3, 0.5, 1e-9}, {0.5, 3, 1e-9}}, {{0, 1, 2}, {3, 4, 5}})},
      // Each square a patch of its own: the two are tested face by face.
      {"squares in planes normal to two axes, one through the other",
       patch({a, b, {2, 2, 0}, c, {1, 0.5, -1}, {1, 1.5, -1}, {1, 1.5, 1}, {1, 0.5, 1}},
             {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}})},
  };
  for (const auto& r : rows) {
    Mesh m;
    std::vector<Mesh::Vertex_index> v;
    for (const vec3& p : r.mesh.verts) v.push_back(m.add_vertex({p.x, p.y, p.z}));
    for (const auto& t : r.mesh.tris) ASSERT_NE(m.add_face(v[t[0]], v[t[1]], v[t[2]]), Mesh::null_face()) << r.name;
    EXPECT_EQ(kernel::CrossesByIndex(r.mesh.verts, r.mesh.tris, "test"), CGAL::Polygon_mesh_processing::does_self_intersect(m))
        << r.name;
  }
}

// The same on meshes with a corner or two moved onto grid points: in the plane of its faces,
// onto another corner or the middle of an edge, anywhere. Such moves fold faces over, lay
// them onto others of their plane, or leave them touching only in a point or an edge, the
// cases where the scan decides a pair (or a patch of one plane) without CGAL's tests.
TEST(ResultCheck, CrossesByIndexGivesCGALsVerdictWithCornersMoved) {
  using Mesh = CGAL::Surface_mesh<CGAL::Exact_predicates_inexact_constructions_kernel::Point_3>;
  const MeshData box = kernel::CopyOf(*Box({0, 0, 0}, {2, 2, 2}).RefineToLength(1).Data());
  const MeshData bar = kernel::CopyOf(*Box({2, 0, 0}, {4, 2, 1}).RefineToLength(1).Data());
  const Manifold ell = Box({0, 0, 0}, {2, 2, 2}) + Box({1, 0, 0}, {4, 1, 2});
  const struct {
    const char* name;
    MeshData mesh;
  } bases[] = {
      {"refined box", kernel::CopyOf(box)},
      {"refined box beside a bar, face to face", Together(box, bar)},
      {"refined box on a box of its footprint", Together(box, *Box({0, 0, 2}, {2, 2, 3}).Data())},
      {"refined box and a box along an edge", Together(box, *Box({2, 2, 0}, {3, 3, 2}).Data())},
      {"union of two boxes", kernel::CopyOf(*ell.Data())},
      {"cylinder", kernel::CopyOf(*Manifold::Cylinder(2, 2, 2, 8).Data())},
  };
  uint32_t state = 12345;  // a fixed sequence, the same on every machine
  auto next = [&](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  auto grid = [&] { return -1 + 0.5 * next(13); };
  int cases = 0, mismatches = 0;
  for (const auto& base : bases)
    for (int round = 0; round < 600; ++round) {
      MeshData d = kernel::CopyOf(base.mesh);
      const uint32_t moves = 1 + next(2);
      for (uint32_t k = 0; k < moves; ++k) {
        vec3& v = d.verts[next(static_cast<uint32_t>(d.verts.size()))];
        const auto& t = d.tris[next(static_cast<uint32_t>(d.tris.size()))];
        const uint32_t how = next(20);
        if (how < 10) (how % 3 == 0 ? v.x : how % 3 == 1 ? v.y : v.z) += 0.25 * (1 + next(4)) * (next(2) ? 1 : -1);
        else if (how < 13) v = d.verts[next(static_cast<uint32_t>(d.verts.size()))];
        else if (how < 16) v = (d.verts[t[0]] + d.verts[t[1]]) * 0.5;
        else v = {grid(), grid(), grid()};
      }
      Mesh m;
      std::vector<Mesh::Vertex_index> vs;
      for (const vec3& p : d.verts) vs.push_back(m.add_vertex({p.x, p.y, p.z}));
      for (const auto& t : d.tris) ASSERT_NE(m.add_face(vs[t[0]], vs[t[1]], vs[t[2]]), Mesh::null_face()) << base.name;
      const bool mine = kernel::CrossesByIndex(d.verts, d.tris, "test");
      const bool cgal = CGAL::Polygon_mesh_processing::does_self_intersect(m);
      ++cases;
      if (mine != cgal && ++mismatches <= 5) {
        std::string where;
        for (size_t i = 0; i < d.verts.size(); ++i)
          if (!(d.verts[i] == base.mesh.verts[i]))
            where += " v" + std::to_string(i) + "=(" + std::to_string(d.verts[i].x) + "," + std::to_string(d.verts[i].y) +
                     "," + std::to_string(d.verts[i].z) + ")";
        ADD_FAILURE() << base.name << ", round " << round << ":" << where << ": scan says " << mine << ", CGAL " << cgal;
      }
    }
  EXPECT_EQ(mismatches, 0) << "of " << cases;
}
