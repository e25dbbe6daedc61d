// Primitives, transforms, mesh construction, properties and refinement of solids.
#include "kernel/manifold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "mesh_checks.h"

namespace {

using kernel::Box;
using kernel::Manifold;
using kernel::MeshGL;
using kernel::MeshGL64;
using kernel::Status;
using kernel::vec3;
using kernel_test::Coloured;
using kernel_test::Colours;
using kernel_test::IsClosed;

constexpr double kPi = 3.14159265358979323846;

// Area of a regular polygon with its corners on the circle of radius r, as n triangles from the
// centre. For n = 4 and r = 3 it gives 0.5 * 4 * 9 * 1 = 18.
double PolygonArea(int n, double r) { return 0.5 * n * r * r * std::sin(2 * kPi / n); }

// The comparison is exact on purpose for all callers: primitives, quarter turns and reflections
// must put their extremes on the given numbers without rounding.
void ExpectBox(const Box& b, vec3 lo, vec3 hi) {
  EXPECT_EQ(b.min.x, lo.x);
  EXPECT_EQ(b.min.y, lo.y);
  EXPECT_EQ(b.min.z, lo.z);
  EXPECT_EQ(b.max.x, hi.x);
  EXPECT_EQ(b.max.y, hi.y);
  EXPECT_EQ(b.max.z, hi.z);
}

// One row of the shape table. The solid is given as a function, so it is built inside its own test
// and a failure there is reported under that row's name.
struct ShapeCase {
  std::string name;
  std::function<Manifold()> make;
  vec3 lo, hi;
  double volume;
  size_t verts, tris;
};
// GoogleTest finds this overload by the argument's type and prints the name for a failing row
// instead of the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, ExactBoxCountsVolumeAndClosed) {
  const ShapeCase& c = GetParam();
  const Manifold m = c.make();
  ASSERT_FALSE(m.IsEmpty());
  EXPECT_EQ(m.GetStatus(), Status::NoError);
  ExpectBox(m.BoundingBox(), c.lo, c.hi);
  // The tolerance is relative: 6e-6 for the cube of volume 6000.
  EXPECT_NEAR(m.Volume(), c.volume, 1e-9 * std::fabs(c.volume));
  // Counts are read from the exported mesh as well as from the solid. Without properties the
  // export must not split any vertices.
  const MeshGL g = m.GetMeshGL();
  EXPECT_EQ(g.NumVert(), c.verts);
  EXPECT_EQ(g.NumTri(), c.tris);
  EXPECT_EQ(m.NumTri(), c.tris);
  EXPECT_TRUE(IsClosed(m));
  // A closed genus-0 surface: V - E + F = 2 with E = 3F / 2.
  EXPECT_EQ(2 * static_cast<long>(c.verts) - static_cast<long>(c.tris), 4);
}

// The kernel's default segment count for radius 5 is asked for, not written down, so the rows that
// use it follow a change of the default.
const int kDefaultFive = kernel::Quality::GetCircularSegments(5);

// A cylinder with n segments has 2n vertices and 4n - 4 triangles: 2n in the wall and n - 2 in
// each cap, which is 60 for n = 16. A cone has one apex instead of the upper ring: 17 vertices, 16
// + 14 triangles. The segment counts written out are multiples of four, so circle points lie on
// both axes and the boxes can be exact. A negative upper radius means the same as the lower one,
// and fewer than 3 segments mean the default.
INSTANTIATE_TEST_SUITE_P(
    Kernel, Shapes,
    testing::Values(
        ShapeCase{"cube", [] { return Manifold::Cube({20, 30, 10}); }, {0, 0, 0}, {20, 30, 10}, 6000, 8, 12},
        ShapeCase{"cube_centred", [] { return Manifold::Cube({2, 4, 6}, true); }, {-1, -2, -3}, {1, 2, 3}, 48, 8, 12},
        ShapeCase{"cylinder16", [] { return Manifold::Cylinder(10, 5, 5, 16); }, {-5, -5, 0}, {5, 5, 10},
                  PolygonArea(16, 5) * 10, 32, 60},
        ShapeCase{"cylinder_rhigh_default", [] { return Manifold::Cylinder(10, 5, -1, 16); }, {-5, -5, 0},
                  {5, 5, 10}, PolygonArea(16, 5) * 10, 32, 60},
        ShapeCase{"cylinder_centred", [] { return Manifold::Cylinder(4, 1, 1, 8, true); }, {-1, -1, -2},
                  {1, 1, 2}, PolygonArea(8, 1) * 4, 16, 28},
        ShapeCase{"cone", [] { return Manifold::Cylinder(9, 5, 0, 16); }, {-5, -5, 0}, {5, 5, 9},
                  PolygonArea(16, 5) * 9 / 3, 17, 30},
        ShapeCase{"frustum", [] { return Manifold::Cylinder(6, 4, 2, 8); }, {-4, -4, 0}, {4, 4, 6},
                  6.0 / 3 * (PolygonArea(8, 4) + PolygonArea(8, 2) + std::sqrt(PolygonArea(8, 4) * PolygonArea(8, 2))),
                  16, 28},
        ShapeCase{"cylinder_default_segments", [] { return Manifold::Cylinder(2, 5, 5, 0); }, {-5, -5, 0},
                  {5, 5, 2}, PolygonArea(kDefaultFive, 5) * 2, size_t(2 * kDefaultFive), size_t(4 * kDefaultFive - 4)},
        ShapeCase{"cylinder_two_segments_means_default", [] { return Manifold::Cylinder(2, 5, 5, 2); }, {-5, -5, 0},
                  {5, 5, 2}, PolygonArea(kDefaultFive, 5) * 2, size_t(2 * kDefaultFive), size_t(4 * kDefaultFive - 4)},
        // k = 1: the octahedron itself.
        ShapeCase{"sphere_octahedron", [] { return Manifold::Sphere(3, 4); }, {-3, -3, -3}, {3, 3, 3}, 36, 6, 8}),
    [](const testing::TestParamInfo<ShapeCase>& i) { return i.param.name; });

TEST(Sphere, SubdividedOctahedronOnTheAxes) {
  for (int n : {8, 16, 30, 64}) {
    // The segment count is divided by 4 and rounded up, giving the number of pieces per octahedron
    // edge: 30 becomes k = 8, so the sphere has 32 segments around. For k = 2 the formulas below
    // give 18 vertices and 32 triangles.
    const int k = (n + 3) / 4;
    const Manifold s = Manifold::Sphere(10, n);
    EXPECT_EQ(s.GetMeshGL().NumVert(), size_t(4 * k * k + 2)) << n;
    EXPECT_EQ(s.NumTri(), size_t(8 * k * k)) << n;
    ExpectBox(s.BoundingBox(), {-10, -10, -10}, {10, 10, 10});
    EXPECT_TRUE(IsClosed(s));
    const double ball = 4.0 / 3 * kPi * 1000;
    EXPECT_LT(s.Volume(), ball);
    // With its corners on the sphere the solid is smaller than the ball. Coarse spheres lose much
    // of the volume, so the strict bound of 99% applies only from 64 segments on.
    EXPECT_GT(s.Volume(), ball * (n >= 64 ? 0.99 : 0.6));
    const MeshGL64 g = s.GetMeshGL64();
    for (size_t i = 0; i < g.NumVert(); ++i) {
      const double* p = &g.vertProperties[i * 3];
      // New points must be moved out onto the sphere. Left on the flat octahedron faces they would
      // lie inside the radius.
      EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 10, 1e-12);
    }
  }
  // The default resolution follows the circle default for the radius.
  const int k = (kernel::Quality::GetCircularSegments(1) + 3) / 4;
  EXPECT_EQ(Manifold::Sphere(1).NumTri(), size_t(8 * k * k));
}

TEST(Primitives, DegenerateSizesGiveEmpty) {
  const double nan = std::nan("");
  // A lower radius of 0 gives an empty solid even when the upper one is positive, whereas an upper
  // radius of 0 is a valid cone.
  const Manifold cases[] = {
      Manifold::Cube({-1, 1, 1}),        Manifold::Cube({0, 0, 0}),
      Manifold::Cube({1, 0, 1}),         Manifold::Cube({nan, 1, 1}),
      Manifold::Cylinder(0, 1),          Manifold::Cylinder(-1, 1),
      Manifold::Cylinder(1, 0, 1),       Manifold::Cylinder(1, -2, 1),
      Manifold::Cylinder(nan, 1),        Manifold::Sphere(0),
      Manifold::Sphere(-1),              Manifold::Sphere(nan),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(cases[i].IsEmpty()) << i;
    EXPECT_EQ(cases[i].NumTri(), 0u) << i;
    EXPECT_EQ(cases[i].Volume(), 0) << i;
  }
}

TEST(Primitives, CylinderCirclePointsStartOnXCounterClockwise) {
  // The first four vertices are the lower ring. The values are compared exactly, so a plain 2 *
  // cos(pi / 2), which is about 1e-16 in doubles, would fail here.
  const MeshGL64 g = Manifold::Cylinder(1, 2, 2, 4).GetMeshGL64();
  ASSERT_EQ(g.NumVert(), 8u);
  const double expect[4][2] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g.vertProperties[i * 3], expect[i][0]);
    EXPECT_EQ(g.vertProperties[i * 3 + 1], expect[i][1]);
    EXPECT_EQ(g.vertProperties[i * 3 + 2], 0);
  }
}

// ---- transforms ----

TEST(Transforms, QuarterTurnsAreExactAndApplyXThenYThenZ) {
  // Three different side lengths make each wrong axis, sign or order visible in the box. About x,
  // y goes to z and z to -y, so heights 0 to 3 become y from -3 to 0.
  const Manifold c = Manifold::Cube({1, 2, 3});
  ExpectBox(c.Rotate(90).BoundingBox(), {0, -3, 0}, {1, 0, 2});
  ExpectBox(c.Rotate(0, 0, 90).BoundingBox(), {-2, 0, 0}, {0, 1, 3});
  ExpectBox(c.Rotate(-90, 0, 0).BoundingBox(), {0, 0, -2}, {1, 3, 0});
  // The x turn comes first and leaves a box of 1 by 3 by 2. The y turn then sends z to x and x to
  // -z, which gives x up to 2 and z down to -1. The reverse order would give another box.
  ExpectBox(c.Rotate(90, 90, 0).BoundingBox(), {0, -3, -1}, {2, 0, 0});
  ExpectBox(c.Rotate(180, 0, 0).BoundingBox(), {0, -2, -3}, {1, 0, 0});
  ExpectBox(c.Rotate(0, 0, 450).BoundingBox(), {-2, 0, 0}, {0, 1, 3});
  EXPECT_DOUBLE_EQ(c.Rotate(30, 45, 60).Volume(), 6);
}

TEST(Transforms, ReflectionsKeepTheSolidOutward) {
  const Manifold c = Manifold::Cube({10, 10, 10}).Translate({5, 0, 0});
  // A reflection reverses the direction of the triangles, so their corners must be reordered as
  // well. Without that the volume would come out as -1000.
  const Manifold m = c.Mirror({1, 0, 0});
  ExpectBox(m.BoundingBox(), {-15, 0, 0}, {-5, 10, 10});
  EXPECT_DOUBLE_EQ(m.Volume(), 1000);
  EXPECT_TRUE(IsClosed(m));

  const Manifold flipped = c.Scale({1, 1, -1});
  ExpectBox(flipped.BoundingBox(), {5, 0, -10}, {15, 10, 0});
  EXPECT_DOUBLE_EQ(flipped.Volume(), 1000);

  // Only the upper left 2 by 2 block is changed. The remaining entries must already be those of
  // the identity, or the volume below would not stay 6.
  kernel::mat3x4 t;  // swap x and y: determinant -1
  t.m[0][0] = 0, t.m[0][1] = 1, t.m[1][0] = 1, t.m[1][1] = 0;
  EXPECT_DOUBLE_EQ(Manifold::Cube({1, 2, 3}).Transform(t).Volume(), 6);
  // Mirror across an oblique plane.
  EXPECT_NEAR(Manifold::Sphere(2, 16).Mirror({1, 1, 1}).Volume(), Manifold::Sphere(2, 16).Volume(), 1e-9);
}

TEST(Transforms, DegenerateMapsGiveEmpty) {
  const Manifold c = Manifold::Cube({1, 1, 1});
  // A scale of 0 along one axis flattens the solid, and a mirror plane with a zero normal has no
  // direction. Both give an empty solid and do not throw.
  EXPECT_TRUE(c.Scale({1, 0, 1}).IsEmpty());
  EXPECT_TRUE(c.Mirror({0, 0, 0}).IsEmpty());
  EXPECT_TRUE(c.Translate({std::nan(""), 0, 0}).IsEmpty());
  EXPECT_TRUE(Manifold().Rotate(90).IsEmpty());
}

TEST(Transforms, TranslateScaleAndWarpAgree) {
  const Manifold c = Manifold::Cube({1, 2, 3});
  ExpectBox(c.Translate({1, -2, 3}).BoundingBox(), {1, -2, 3}, {2, 0, 6});
  ExpectBox(c.Scale({2, 3, 0.5}).BoundingBox(), {0, 0, 0}, {2, 6, 1.5});
  EXPECT_DOUBLE_EQ(c.Scale({2, 3, 0.5}).Volume(), 18);
  // The callback moves each vertex in place. Points at x = 1 rise by 1, so the top of the box goes
  // from 3 to 4 while the triangles stay the same.
  const Manifold w = c.Warp([](vec3& p) { p.z += p.x; });
  EXPECT_EQ(w.NumTri(), 12u);
  EXPECT_DOUBLE_EQ(w.Volume(), 6);  // a shear keeps the volume
  ExpectBox(w.BoundingBox(), {0, 0, 0}, {1, 2, 4});
}

// ---- properties ----

TEST(Properties, ConstantColourAndOldChannelsReachTheCallback) {
  const Manifold red = Coloured(Manifold::Cube({1, 1, 1}), 1, 0, 0);
  EXPECT_EQ(red.NumProp(), 3);
  // The solid counts only its extra channels, while the exported mesh counts the three coordinates
  // too: 3 + 3 = 6.
  EXPECT_EQ(red.GetMeshGL().numProp, 6u);
  EXPECT_EQ(red.GetMeshGL().NumVert(), 8u);  // uniform colour: no split vertices
  EXPECT_EQ(Colours(red), (std::set<std::vector<double>>{{1, 0, 0}}));

  int calls = 0;
  // The new channel count replaces the old one: three channels go in through old and a single one
  // comes out through p.
  const Manifold redder = red.SetProperties(1, [&](double* p, vec3 pos, const double* old) {
    ++calls;
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old[0], 1);
    EXPECT_GE(pos.x, 0);
    p[0] = old[0] + 1;
  });
  // One call per triangle, not per vertex: a cube has 12.
  EXPECT_EQ(calls, 12);
  EXPECT_EQ(Colours(redder), (std::set<std::vector<double>>{{2}}));

  // Per-face values split export vertices only where they differ, and survive transforms.
  const Manifold halves = Manifold::Cube({2, 2, 2}).SetProperties(3, [](double* p, vec3 c, const double*) {
    p[0] = c.x > 1 ? 1 : 0, p[1] = 0, p[2] = c.x > 1 ? 0 : 1;
  });
  // A corner where faces of both colours meet needs one exported vertex per colour, so there are
  // more than the cube's eight.
  EXPECT_GT(halves.GetMeshGL().NumVert(), 8u);
  EXPECT_EQ(Colours(halves.Rotate(0, 0, 90).Mirror({0, 1, 0})).size(), 2u);
  EXPECT_EQ(Manifold::Cube({1, 1, 1}).NumProp(), 0);
}

// ---- construction from meshes ----

MeshGL64 CubeMesh() { return Manifold::Cube({1, 1, 1}).GetMeshGL64(); }

TEST(MeshConstruction, RoundTripAndInsideOut) {
  const Manifold back(CubeMesh());
  EXPECT_EQ(back.GetStatus(), Status::NoError);
  EXPECT_EQ(back.NumTri(), 12u);
  EXPECT_EQ(back.GetMeshGL().NumVert(), 8u);
  EXPECT_DOUBLE_EQ(back.Volume(), 1);

  // Swapping two corners of each triangle turns the entire surface inside out. Neighbours still
  // run opposite ways along their shared edge, so the mesh is accepted. Flipping a single face is
  // not, as the one_face_flipped row shows.
  MeshGL64 inv = CubeMesh();
  for (size_t t = 0; t < inv.NumTri(); ++t) std::swap(inv.triVerts[t * 3 + 1], inv.triVerts[t * 3 + 2]);
  const Manifold inside(inv);
  EXPECT_EQ(inside.GetStatus(), Status::NoError);
  EXPECT_DOUBLE_EQ(inside.Volume(), -1);  // kept as given

  // A colour seam splits vertices on export; construction joins them again.
  const Manifold halves = Manifold::Cube({2, 2, 2}).SetProperties(3, [](double* p, vec3 c, const double*) {
    p[0] = c.x > 1 ? 1 : 0, p[1] = 0.5, p[2] = 0;
  });
  // The exported seam vertices have equal positions but different colours. They must be joined by
  // position while the colours stay with the faces, or the seam would read as an open edge.
  const Manifold again(halves.GetMeshGL64());
  EXPECT_EQ(again.GetStatus(), Status::NoError);
  EXPECT_EQ(again.NumProp(), 3);
  EXPECT_EQ(Colours(again), Colours(halves));
  EXPECT_DOUBLE_EQ(again.Volume(), 8);
}

// One way to damage a valid mesh. The spoil function edits a fresh unit cube in place, so the
// damage is the only cause of the expected status.
struct BadMesh {
  std::string name;
  std::function<void(MeshGL64&)> spoil;
  Status status;
};
void PrintTo(const BadMesh& c, std::ostream* os) { *os << c.name; }

class BadMeshes : public testing::TestWithParam<BadMesh> {};

// A bad mesh does not throw: the constructor yields an empty solid, and the status tells the
// reason.
TEST_P(BadMeshes, GiveEmptyWithStatus) {
  MeshGL64 g = CubeMesh();
  GetParam().spoil(g);
  const Manifold m(g);
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.GetStatus(), GetParam().status) << kernel::StatusName(m.GetStatus());
}

// The cube has 8 vertices with 3 values each and 12 triangles. Two channels come with 16 values,
// so the length still fits and only the missing coordinate is wrong. One value more makes 25,
// which 3 does not divide. Index 8 is one past the last vertex. Cutting the indices to 33 removes
// one triangle and leaves a hole. A value at position 4 belongs to the second vertex, which the
// cube's faces use.
INSTANTIATE_TEST_SUITE_P(
    Kernel, BadMeshes,
    testing::Values(
        BadMesh{"two_channels", [](MeshGL64& g) { g.numProp = 2; g.vertProperties.resize(16); }, Status::MissingPositionProperties},
        BadMesh{"ragged_properties", [](MeshGL64& g) { g.vertProperties.push_back(1); }, Status::PropertiesWrongLength},
        BadMesh{"index_out_of_range", [](MeshGL64& g) { g.triVerts[5] = 8; }, Status::VertexOutOfBounds},
        BadMesh{"open", [](MeshGL64& g) { g.triVerts.resize(33); }, Status::NotManifold},
        BadMesh{"face_used_twice", [](MeshGL64& g) {
                  // The copy repeats three directed edges, so each of them has two faces on the
                  // same side.
                  g.triVerts.insert(g.triVerts.end(), g.triVerts.begin(), g.triVerts.begin() + 3);
                }, Status::NotManifold},
        BadMesh{"one_face_flipped", [](MeshGL64& g) { std::swap(g.triVerts[1], g.triVerts[2]); }, Status::NotManifold},
        BadMesh{"nan_vertex", [](MeshGL64& g) { g.vertProperties[4] = std::nan(""); }, Status::NonFiniteVertex},
        BadMesh{"infinite_vertex", [](MeshGL64& g) { g.vertProperties[0] = INFINITY; }, Status::NonFiniteVertex}),
    [](const testing::TestParamInfo<BadMesh>& i) { return i.param.name; });

TEST(MeshConstruction, RepeatedIndexTrianglesAreDropped) {
  MeshGL64 g = CubeMesh();
  // Adds (0, 0, 1) and (2, 3, 3). Each has only two different corners and no area, so leaving them
  // out opens no gap.
  g.triVerts.insert(g.triVerts.end(), {0, 0, 1, 2, 3, 3});
  const Manifold m(g);
  EXPECT_EQ(m.GetStatus(), Status::NoError);
  EXPECT_EQ(m.NumTri(), 12u);
  EXPECT_DOUBLE_EQ(m.Volume(), 1);
}

TEST(MeshConstruction, VerticesNoKeptFaceUsesAreNotJudged) {
  // A vertex that is no number, used only by a triangle that collapses, and an infinite one
  // that no triangle uses: the solid is the cube, without them.
  MeshGL64 g = CubeMesh();
  // Taken before the insert, this is the index of the first added vertex, the one that is no
  // number. The infinite one gets the index after it.
  const uint64_t n = g.NumVert();
  g.vertProperties.insert(g.vertProperties.end(), {std::nan(""), 0, 0, INFINITY, 1, 1});
  g.triVerts.insert(g.triVerts.end(), {n, n, 0});
  const Manifold m(g);
  EXPECT_EQ(m.GetStatus(), Status::NoError);
  EXPECT_EQ(m.NumTri(), 12u);
  EXPECT_EQ(m.NumVert(), 8u);
  EXPECT_DOUBLE_EQ(m.Volume(), 1);
}

// Every triangle with its own three vertices, as STL files store them.
MeshGL Soup(const Manifold& m, float jitter) {
  const MeshGL g = m.GetMeshGL();
  MeshGL s;
  for (size_t t = 0; t < g.NumTri(); ++t)
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = g.triVerts[t * 3 + k];
      // The shift depends on triangle and coordinate: 0, 1 or 2 steps of jitter. Copies of one
      // corner from different triangles therefore end up slightly apart, by at most 2 steps in
      // each coordinate. With a jitter of 0 they are identical.
      for (int c = 0; c < 3; ++c) s.vertProperties.push_back(g.vertProperties[v * 3 + c] + jitter * ((t + c) % 3));
      s.triVerts.push_back(static_cast<uint32_t>(t * 3 + k));
    }
  return s;
}

TEST(MeshConstruction, FloatSoupIsJoinedWithinTolerance) {
  const Manifold cube = Manifold::Cube({10, 10, 10});
  // Corners at equal positions are joined even though no tolerance was set.
  const Manifold exact(Soup(cube, 0));
  EXPECT_EQ(exact.GetStatus(), Status::NoError);
  EXPECT_EQ(exact.GetMeshGL().NumVert(), 8u);

  MeshGL close = Soup(cube, 2e-6f);
  // Shifted copies no longer match exactly, so each triangle stands alone and its edges have no
  // partner.
  EXPECT_EQ(Manifold(close).GetStatus(), Status::NotManifold);
  // With steps of 2e-6 two copies of a corner are at most about 5e-6 apart, which is below this
  // tolerance, while the cube's true corners are 10 apart and stay separate.
  close.tolerance = 1e-5f;
  const Manifold joined(close);
  EXPECT_EQ(joined.GetStatus(), Status::NoError);
  EXPECT_EQ(joined.GetMeshGL().NumVert(), 8u);
  EXPECT_NEAR(joined.Volume(), 1000, 1e-2);
}

TEST(MeshConstruction, SolidsMeetingInOnePointAreSplitThere) {
  // Two tetrahedra sharing vertex 0 only.
  MeshGL64 g;
  // Vertex 0 is the origin, 1 to 3 lie on the positive axes and 4 to 6 on the negative ones.
  g.vertProperties = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0, 0, -1};
  g.triVerts = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 0, 4, 5, 0, 6, 4, 0, 5, 6, 4, 6, 5};
  const Manifold m(g);
  EXPECT_EQ(m.GetStatus(), Status::NoError);
  EXPECT_EQ(m.NumTri(), 8u);
  // Seven vertices go in and eight come out: the shared point is doubled so that each tetrahedron
  // has its own. Each of them has a volume of 1/6.
  EXPECT_EQ(m.NumVert(), 8u);
  EXPECT_NEAR(m.Volume(), 2.0 / 6, 1e-12);
}

TEST(MeshConstruction, ColourChannelsBecomeFaceProperties) {
  MeshGL64 g = Coloured(Manifold::Cube({1, 1, 1}), 0.25, 0.5, 0.75).GetMeshGL64();
  ASSERT_EQ(g.numProp, 6u);
  const Manifold m(g);
  // The channels after the three coordinates are taken as properties, 6 - 3 = 3.
  EXPECT_EQ(m.NumProp(), 3);
  EXPECT_EQ(Colours(m), (std::set<std::vector<double>>{{0.25, 0.5, 0.75}}));
  // A mesh without any data is a valid empty solid, not an error, so the status alone does not
  // tell whether there is a solid.
  EXPECT_TRUE(Manifold(MeshGL64{}).IsEmpty());
  EXPECT_EQ(Manifold(MeshGL64{}).GetStatus(), Status::NoError);
}

// ---- refinement and simplification ----

size_t VertsOnLine(const Manifold& m, double y, double z) {
  // The fixed step of 3 values per vertex holds only for solids without properties. The comparison
  // with y and z is exact, so the line must lie along x at coordinates that refinement does not
  // round.
  const MeshGL64 g = m.GetMeshGL64();
  size_t n = 0;
  for (size_t i = 0; i < g.NumVert(); ++i)
    if (g.vertProperties[i * 3 + 1] == y && g.vertProperties[i * 3 + 2] == z) ++n;
  return n;
}

// Looks at the edges of all triangles, so diagonals inside a face count too. It steps by numProp
// and therefore also works for coloured solids, such as the refined sphere.
double LongestEdge(const Manifold& m) {
  const MeshGL64 g = m.GetMeshGL64();
  double longest = 0;
  for (size_t t = 0; t < g.NumTri(); ++t)
    for (int k = 0; k < 3; ++k) {
      const double* p = &g.vertProperties[g.triVerts[t * 3 + k] * g.numProp];
      const double* q = &g.vertProperties[g.triVerts[t * 3 + (k + 1) % 3] * g.numProp];
      longest = std::max(longest, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
    }
  return longest;
}

TEST(Refine, EdgesAreCutIntoFloorLengthPlusOnePieces) {
  const Manifold c = Manifold::Cube({2, 2, 2});
  const Manifold r = c.RefineToLength(1);
  EXPECT_TRUE(IsClosed(r));
  EXPECT_NEAR(r.Volume(), 8, 1e-12);
  ExpectBox(r.BoundingBox(), {0, 0, 0}, {2, 2, 2});
  EXPECT_EQ(VertsOnLine(r, 0, 0), 4u);  // 2 / 1 -> 3 pieces
  EXPECT_EQ(VertsOnLine(c.RefineToLength(0.7), 0, 0), 4u);  // floor(2.86) + 1 = 3 pieces
  // floor(2 / 3) + 1 = 1 piece: an edge already shorter than the length keeps only its two ends.
  EXPECT_EQ(VertsOnLine(c.RefineToLength(3), 0, 0), 2u);
  EXPECT_GT(r.NumTri(), 12u);

  // Curved input keeps its shape, colour is kept, bad lengths change nothing.
  const Manifold s = Coloured(Manifold::Sphere(5, 16), 0, 1, 0);
  const Manifold rs = s.RefineToLength(0.3);
  EXPECT_TRUE(IsClosed(rs));
  // New points stay on the flat facets and are not pushed out to the true sphere, so the volume
  // does not grow.
  EXPECT_NEAR(rs.Volume(), s.Volume(), 1e-9 * s.Volume());
  EXPECT_EQ(Colours(rs), (std::set<std::vector<double>>{{0, 1, 0}}));
  // No edge, inside a face or on its border, is longer than asked.
  EXPECT_LE(LongestEdge(rs), 0.3);
  EXPECT_LE(LongestEdge(c.RefineToLength(0.7)), 0.7);
  EXPECT_LE(LongestEdge(Manifold::Cylinder(3, 7, 2, 40).RefineToLength(0.5)), 0.5);
  EXPECT_EQ(c.RefineToLength(0).NumTri(), 12u);
  EXPECT_EQ(c.RefineToLength(-1).NumTri(), 12u);
  EXPECT_EQ(c.RefineToLength(std::nan("")).NumTri(), 12u);
}

TEST(Refine, FlatPlateAndRunawayRequests) {
  const Manifold plate = Manifold::Cube({100, 50, 0.001});
  const Manifold r = plate.RefineToLength(0.5);
  EXPECT_TRUE(IsClosed(r));
  EXPECT_NEAR(r.Volume(), 5, 1e-9);
  // A regular grid with 201 by 101 cells on both large faces would take about 81,000 triangles.
  // The bounds leave room for other layouts but catch a count that runs away.
  EXPECT_GT(r.NumTri(), 40000u);
  EXPECT_LT(r.NumTri(), 200000u);
  EXPECT_LE(LongestEdge(r), 0.5);
  // At 1e-6 the long edge alone would need a hundred million pieces. Such a request must throw and
  // not try to build the mesh.
  EXPECT_THROW(plate.RefineToLength(1e-6), kernel::KernelError);
}

TEST(Refine, OnlyTheChosenFacesAndTheEdgesTheyShare) {
  // The top of a coloured box is refined; its walls take the points on their top edges only
  // and the bottom stays two triangles.
  const Manifold box = Manifold::Cube({6, 4, 2});
  // The filter gets the three corners of a triangle. Only the top lies entirely at z = 2, as each
  // wall triangle also has a corner at z = 0.
  const Manifold::FaceFilter top = [](const vec3& a, const vec3& b, const vec3& c) {
    return a.z == 2 && b.z == 2 && c.z == 2;
  };
  const Manifold r = box.RefineToLength(0.5, top);
  EXPECT_TRUE(IsClosed(r));
  EXPECT_NEAR(r.Volume(), 48, 1e-12);
  ExpectBox(r.BoundingBox(), {0, 0, 0}, {6, 4, 2});
  const Manifold red = Coloured(box, 1, 0, 0).RefineToLength(0.5, top);
  // Colour must not influence how faces are cut, and the new triangles inherit the colour of the
  // one they came from.
  EXPECT_EQ(red.NumTri(), r.NumTri());
  EXPECT_EQ(Colours(red), (std::set<std::vector<double>>{{1, 0, 0}}));
  EXPECT_EQ(VertsOnLine(r, 0, 2), 14u);  // top edge along x: floor(6 / 0.5) + 1 = 13 pieces
  EXPECT_EQ(VertsOnLine(r, 0, 0), 2u);   // bottom edge along x: untouched
  const MeshGL64 g = r.GetMeshGL64();
  size_t bottom = 0, wallsInside = 0;
  double longestTop = 0;
  for (size_t t = 0; t < g.NumTri(); ++t) {
    const double* p[3];
    for (int k = 0; k < 3; ++k) p[k] = &g.vertProperties[g.triVerts[t * 3 + k] * g.numProp];
    if (p[0][2] == 0 && p[1][2] == 0 && p[2][2] == 0) ++bottom;
    for (int k = 0; k < 3; ++k) {
      // A point strictly between the two levels would mean that a wall was cut in its inside and
      // not just along its top edge.
      if (p[k][2] > 0 && p[k][2] < 2) ++wallsInside;  // no point inside a wall
      if (p[k][2] == 2 && p[(k + 1) % 3][2] == 2)
        longestTop = std::max(longestTop, std::hypot(p[k][0] - p[(k + 1) % 3][0], p[k][1] - p[(k + 1) % 3][1]));
    }
  }
  EXPECT_EQ(bottom, 2u);
  EXPECT_EQ(wallsInside, 0u);
  EXPECT_LE(longestTop, 0.5);
  // No face chosen: the same solid back.
  EXPECT_EQ(box.RefineToLength(0.5, [](const vec3&, const vec3&, const vec3&) { return false; }).NumTri(), 12u);
}

TEST(Simplify, JoinsVerticesCloserThanTheToleranceWithoutChangingShape) {
  // A unit cube whose edge from (0,0,0) to (1,0,0) carries an extra point 1e-5 from the corner.
  MeshGL64 g = CubeMesh();
  // The index the extra point will get. It is used below to cut the two triangles that share the
  // edge.
  const uint64_t m = g.NumVert();
  g.vertProperties.insert(g.vertProperties.end(), {1e-5, 0, 0});
  std::vector<uint64_t> tris;
  for (size_t t = 0; t < g.NumTri(); ++t) {
    uint64_t v[3] = {g.triVerts[t * 3], g.triVerts[t * 3 + 1], g.triVerts[t * 3 + 2]};
    // Looks for the side that joins vertices 0 and 1 in either direction, as the two triangles at
    // an edge run along it in opposite ways. k stays 3 when the triangle does not have that side.
    int k = 0;
    while (k < 3 && !((v[k] == 0 && v[(k + 1) % 3] == 1) || (v[k] == 1 && v[(k + 1) % 3] == 0))) ++k;
    if (k == 3) {
      tris.insert(tris.end(), v, v + 3);
      continue;
    }
    const uint64_t a = v[k], b = v[(k + 1) % 3], c = v[(k + 2) % 3];
    // Both halves keep the direction of the original triangle, so the mesh stays closed. Two
    // triangles become four, which gives the 14 below.
    tris.insert(tris.end(), {a, m, c, m, b, c});
  }
  g.triVerts = tris;
  const Manifold r(g);
  ASSERT_EQ(r.GetStatus(), Status::NoError);
  ASSERT_EQ(r.NumTri(), 14u);
  const Manifold s = r.Simplify(1e-3);
  EXPECT_TRUE(IsClosed(s));
  EXPECT_EQ(s.NumTri(), 12u);
  EXPECT_DOUBLE_EQ(s.Volume(), 1);
  // The box is exact, so the join must keep the true corner at (0, 0, 0) and drop the added point
  // beside it.
  ExpectBox(s.BoundingBox(), {0, 0, 0}, {1, 1, 1});
  // Nothing short enough: the same solid.
  EXPECT_EQ(r.Simplify(1e-6).Data(), r.Data());
}

// A 0.6 mm rod drawn with 2048 sides has edges of 0.0009 mm: joining them in one chain
// would shrink the rod to a line. Each join stays within the tolerance of where it started.
TEST(Simplify, ChainsOfShortEdgesMoveNoVertexFurtherThanTheTolerance) {
  // One contour, filled counterclockwise so that it counts as solid.
  kernel::Polygons ring(1);
  for (int i = 0; i < 2048; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / 2048;
    ring[0].push_back({0.3 * std::cos(a), 0.3 * std::sin(a)});
  }
  const Manifold rod = Manifold::Extrude(ring, 1);
  // Each side is 2 * 0.3 * sin(pi / 2048), about 0.00092 long and below the tolerance of 0.001, so
  // any side of the ring may be joined on its own. Only the limit on the total movement ends a
  // chain.
  const Manifold s = rod.Simplify(1e-3);
  EXPECT_TRUE(IsClosed(s));
  EXPECT_LT(s.NumTri(), rod.NumTri());
  EXPECT_NEAR(s.Volume(), rod.Volume(), rod.Volume() * 1e-3);
  const MeshGL64 m = s.GetMeshGL64();
  for (size_t v = 0; v < m.NumVert(); ++v) {
    const double* p = &m.vertProperties[v * m.numProp];
    // Joined vertices must stay on the original circle. The middle of one short side already lies
    // about 3.5e-7 inside it, so replacing two points with their average would fail this check.
    ASSERT_NEAR(std::hypot(p[0], p[1]), 0.3, 1e-7) << "vertex " << v;
  }
}

}  // namespace
