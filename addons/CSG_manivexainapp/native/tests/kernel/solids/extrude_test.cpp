// Extrusions and solids of revolution: shape, counts, volume and a closed, outward mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"

using kernel::Box;
using kernel::CrossSection;
using kernel::Manifold;
using kernel::OpType;
using kernel::Polygons;
using kernel::SimplePolygon;
using kernel::vec2;
using kernel::vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// One contour in counterclockwise order when x0 < x1 and y0 < y1, which counts as solid; the same
// corners taken clockwise act as a hole. It comes back as a list of contours, so tests can push
// more onto it.
Polygons RectP(double x0, double y0, double x1, double y1) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// Every directed edge has exactly one partner running the other way, no triangle repeats
// an index and, for the meshes built here, none has zero area.
void ExpectClosed(const Manifold& m, bool checkArea = true) {
  // The ASSERT checks here leave only this helper, not the test that called it. The caller goes on
  // with its next line after such a failure.
  kernel::MeshGL64 mesh = m.GetMeshGL64();
  ASSERT_GT(mesh.NumTri(), 0u);
  // Edges are keyed by vertex index, not by position. Two vertices at the same place count as
  // different, so a mesh that repeats a vertex along an edge is reported as open.
  std::map<std::pair<uint64_t, uint64_t>, int> edges;
  // The position is the first three of numProp values per vertex, so the index is multiplied by
  // numProp and not by 3.
  auto pos = [&](uint64_t i) {
    return vec3(mesh.vertProperties[i * mesh.numProp], mesh.vertProperties[i * mesh.numProp + 1],
                mesh.vertProperties[i * mesh.numProp + 2]);
  };
  for (size_t t = 0; t < mesh.NumTri(); ++t) {
    uint64_t v[3] = {mesh.triVerts[3 * t], mesh.triVerts[3 * t + 1], mesh.triVerts[3 * t + 2]};
    ASSERT_TRUE(v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) << "triangle " << t;
    vec3 a = pos(v[1]) - pos(v[0]), b = pos(v[2]) - pos(v[0]);
    // The cross product of two sides is as long as twice the triangle's area, so the limit below
    // also catches three distinct corners that lie on one line.
    vec3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    if (checkArea) {
      EXPECT_GT(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1e-12) << "triangle " << t;
    }
    for (int i = 0; i < 3; ++i) ++edges[{v[i], v[(i + 1) % 3]}];
  }
  // A count of 2 means two faces run along the edge in the same direction: a flipped neighbour or
  // an edge shared by more than two faces. The partner is looked up with find, since operator[]
  // would add missing edges to the map during the loop.
  for (const auto& [e, n] : edges) {
    EXPECT_EQ(n, 1) << "edge " << e.first << "-" << e.second;
    auto back = edges.find({e.second, e.first});
    EXPECT_TRUE(back != edges.end() && back->second == 1) << "edge " << e.first << "-" << e.second;
  }
}

// With the default tol of 0 the box must match exactly, because EXPECT_NEAR accepts only a
// difference of 0 then.
void ExpectBox(const Manifold& m, vec3 lo, vec3 hi, double tol = 0) {
  Box b = m.BoundingBox();
  EXPECT_NEAR(b.min.x, lo.x, tol);
  EXPECT_NEAR(b.min.y, lo.y, tol);
  EXPECT_NEAR(b.min.z, lo.z, tol);
  EXPECT_NEAR(b.max.x, hi.x, tol);
  EXPECT_NEAR(b.max.y, hi.y, tol);
  EXPECT_NEAR(b.max.z, hi.z, tol);
}

// Counts vertices whose x and y are exactly 0. A vertex that rounding left slightly off the axis
// is not counted, so this also checks that axis points stay exact.
size_t CountAxisVertices(const Manifold& m) {
  kernel::MeshGL64 mesh = m.GetMeshGL64();
  size_t n = 0;
  for (size_t i = 0; i < mesh.NumVert(); ++i)
    n += mesh.vertProperties[i * mesh.numProp] == 0 && mesh.vertProperties[i * mesh.numProp + 1] == 0;
  return n;
}

// Area of a regular n-gon inscribed in radius r, which is what an n-segment sweep sees.
double NGonFactor(int n) { return n / 2.0 * std::sin(2 * kPi / n); }

}  // namespace

TEST(Extrude, PrismsWithExactShape) {
  Polygons frame = RectP(0, 0, 4, 4);
  frame.push_back({{1, 1}, {1, 3}, {3, 3}, {3, 1}});  // clockwise hole
  Polygons overlapping = RectP(0, 0, 2, 1);
  overlapping.push_back({{1, 0}, {3, 0}, {3, 1}, {1, 1}});
  // The expected values are worked out by hand. The solids are built while the table is filled,
  // before the first check runs.
  struct Case {
    const char* name;
    Manifold m;
    double volume;
    vec3 lo, hi;
    size_t verts, tris;
  };
  // Vertices are rings times contour points; each band adds two triangles per contour edge, and
  // the caps add the rest. Two divisions make 3 bands and 4 rings: 4 * 4 = 16 vertices, 3 * 8 + 2
  // * 2 = 28 triangles. The frame has 16 wall triangles and 8 in each cap, 32 in all. A top scale
  // of 0 shrinks the last ring to one apex: 4 walls and 2 floor triangles. The frustum has end
  // areas 4 and 1, so its volume is 3 / 3 * (4 + 1 + 2) = 7.
  Case cases[] = {
      {"box", Manifold::Extrude(RectP(-1, -1.5, 1, 1.5), 5), 30, {-1, -1.5, 0}, {1, 1.5, 5}, 8, 12},
      {"frame with a hole", Manifold::Extrude(frame, 2), 24, {0, 0, 0}, {4, 4, 2}, 16, 32},
      {"three layers", Manifold::Extrude(RectP(0, 0, 1, 2), 3, 2), 6, {0, 0, 0}, {1, 2, 3}, 16, 28},
      {"overlaps merged first", Manifold::Extrude(overlapping, 1), 3, {0, 0, 0}, {3, 1, 1}, 8, 12},
      {"pyramid", Manifold::Extrude(RectP(-1, -1, 1, 1), 3, 0, 0, {0, 0}), 4, {-1, -1, 0}, {1, 1, 3}, 5, 6},
      {"pyramid in layers", Manifold::Extrude(RectP(-1, -1, 1, 1), 3, 2, 0, {0, 0}), 4, {-1, -1, 0},
       {1, 1, 3}, 13, 22},
      {"frustum", Manifold::Extrude(RectP(-1, -1, 1, 1), 3, 0, 0, {0.5, 0.5}), 7, {-1, -1, 0},
       {1, 1, 3}, 8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty solid ends the whole test here, so later cases are not run.
    ASSERT_FALSE(c.m.IsEmpty());
    EXPECT_NEAR(c.m.Volume(), c.volume, 1e-9);
    ExpectBox(c.m, c.lo, c.hi);
    EXPECT_EQ(c.m.NumVert(), c.verts);
    EXPECT_EQ(c.m.NumTri(), c.tris);
    ExpectClosed(c.m);
  }
}

TEST(Extrude, TwistTurnsEachLayerAboutTheOrigin) {
  // A quarter turn maps the centred square onto itself: the corners stay exact.
  Manifold m = Manifold::Extrude(RectP(-1, -1, 1, 1), 4, 0, 90);
  ExpectBox(m, {-1, -1, 0}, {1, 1, 4});
  ExpectClosed(m);
  // Volume is signed, and a mesh turned inside out gives a negative one. A positive value
  // therefore also shows that the faces look outwards.
  EXPECT_GT(m.Volume(), 0);
  // Layer k turns by twist * k / bands: with 3 divisions and 120 degrees the first layer
  // above the floor holds the corner (2, -0.5) turned by 30 degrees.
  Manifold layered = Manifold::Extrude(RectP(1, -0.5, 2, 0.5), 4, 3, 120);
  kernel::MeshGL64 mesh = layered.GetMeshGL64();
  bool found = false;
  for (size_t i = 0; i < mesh.NumVert(); ++i) {
    const double* p = &mesh.vertProperties[i * 3];
    // Turning (2, -0.5) by 30 degrees gives x = 2 cos + 0.5 sin = 1.982 and y = 2 sin - 0.5 cos =
    // 0.567, at height 1. A turn the other way or about the outline's own centre would miss this
    // point.
    if (std::fabs(p[2] - 1) < 1e-12 && std::fabs(p[0] - (2 * std::cos(kPi / 6) + 0.5 * std::sin(kPi / 6))) < 1e-9 &&
        std::fabs(p[1] - (2 * std::sin(kPi / 6) - 0.5 * std::cos(kPi / 6))) < 1e-9)
      found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(layered.NumVert(), 4u * 5);
  ExpectClosed(layered);
  // Straight facets between turned layers lose volume; fine layers approach area x height.
  Manifold fine = Manifold::Extrude(RectP(-1, -1, 1, 1), 4, 400, 90);
  // The untwisted volume is 4 * 4 = 16, and the result may differ from it by 0.048.
  EXPECT_NEAR(fine.Volume(), 16, 16 * 0.003);
  ExpectClosed(fine);
}

TEST(Extrude, TwistWithTaperToAnApex) {
  Manifold m = Manifold::Extrude(RectP(-1, -1, 1, 1), 2, 4, 60, {0, 0});
  ExpectClosed(m);
  // Four divisions make 5 bands. The floor and the four rings between have 4 corners each, and the
  // top ring becomes a single shared vertex: 21.
  EXPECT_EQ(m.NumVert(), 4u * 5 + 1);
  EXPECT_EQ(m.BoundingBox().max.z, 2);
  EXPECT_GT(m.Volume(), 0);
}

TEST(Extrude, CapsOfAShapeWithManyHoles) {
  // A plate with a grid of round holes: caps must keep every hole open.
  CrossSection plate = CrossSection::Square({40, 40});
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) plate = plate - CrossSection::Circle(3, 24).Translate({5.0 + 10 * i, 5.0 + 10 * j});
  Manifold m = Manifold::Extrude(plate.ToPolygons(), 2);
  ExpectClosed(m);
  EXPECT_NEAR(m.Volume(), plate.Area() * 2, 1e-6);
}

TEST(Extrude, ContoursTouchingAtAPoint) {
  // Where contours touch, the corners of the region there are pulled apart by a hair, so
  // the solid neither touches itself nor has an edge with four faces.
  const double hair = 1e-5;  // volume lost to the gap
  Polygons corner = RectP(0, 0, 1, 1);
  corner.push_back({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
  Manifold squares = Manifold::Extrude(corner, 1);
  EXPECT_NEAR(squares.Volume(), 2, hair);
  // The point (1, 1) belongs to both squares but is not shared: each keeps its own 4 corners on
  // both levels, 2 * 4 * 2 = 16. Sharing it would give 14 vertices and a vertical edge with four
  // faces.
  EXPECT_EQ(squares.NumVert(), 16u);
  EXPECT_EQ(squares.NumTri(), 24u);
  ExpectClosed(squares);

  // One contour passing through the same point twice.
  const Polygons bowTie{{{0, 0}, {2, 1}, {4, 0}, {4, 2}, {2, 1}, {0, 2}}};
  EXPECT_NEAR(Manifold::Extrude(bowTie, 1).Volume(), 4, hair);
  ExpectClosed(Manifold::Extrude(bowTie, 1));
  ExpectClosed(Manifold::Extrude(bowTie, 1, 2, 15));
  ExpectClosed(Manifold::Revolve({{{1, 0}, {3, 1}, {5, 0}, {5, 2}, {3, 1}, {1, 2}}}, 12));

  const Polygons square = RectP(0, 0, 4, 4);
  struct Case {
    const char* name;
    Polygons extra;
    double area;
  };
  // Each area starts from the 4 by 4 square. The first hole takes 2, the second 1.5, the two small
  // holes 1 each. The island case takes 4 and gives 1 back: 16 - 4 + 1 = 13. Holes run clockwise
  // and the island counterclockwise.
  Case cases[] = {
      {"hole touching the outer edge", {{{2, 0}, {1, 2}, {3, 2}}}, 14},
      {"hole touching an outer corner", {{{0, 0}, {1, 2}, {2, 1}}}, 14.5},
      {"two holes touching", {{{1, 1}, {1, 2}, {2, 2}, {2, 1}}, {{2, 2}, {2, 3}, {3, 3}, {3, 2}}}, 14},
      {"island touching its hole", {{{1, 1}, {1, 3}, {3, 3}, {3, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Polygons in = square;
    in.insert(in.end(), c.extra.begin(), c.extra.end());
    // The flat area must be exact to 1e-9, while the solid below is allowed the hair. The gap
    // belongs to the solid and not to the cross section.
    EXPECT_NEAR(CrossSection(in).Area(), c.area, 1e-9);
    Manifold straight = Manifold::Extrude(in, 2);
    EXPECT_NEAR(straight.Volume(), 2 * c.area, hair);
    // The box is compared exactly, so pulling corners apart must not move the outer border, not
    // even when the touching point is the corner (0, 0).
    ExpectBox(straight, {0, 0, 0}, {4, 4, 2});
    ExpectClosed(straight);
    Manifold twisted = Manifold::Extrude(in, 2, 1, 10);
    EXPECT_GT(twisted.Volume(), 0);
    ExpectClosed(twisted);
    // The shift by 1 keeps the profile off the axis. A quarter of 8 segments is 2 steps, and the
    // caps at both ends have the same touching contours as the outline.
    Manifold ring = Manifold::Revolve(CrossSection(in).Translate({1, 0}).ToPolygons(), 8, 90);
    ExpectClosed(ring);
  }
}

TEST(Extrude, EmptyAndBadInput) {
  // A clockwise contour is a hole, and with nothing around it there is no solid.
  SimplePolygon cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_TRUE(Manifold::Extrude({}, 1).IsEmpty());
  EXPECT_TRUE(Manifold::Extrude(RectP(0, 0, 1, 1), 0).IsEmpty());
  EXPECT_TRUE(Manifold::Extrude(RectP(0, 0, 1, 1), -2).IsEmpty());
  // A height that is no number gives an empty solid, as zero and negative heights do. An infinite
  // height throws instead, and so does a twist that is no number.
  EXPECT_TRUE(Manifold::Extrude(RectP(0, 0, 1, 1), std::nan("")).IsEmpty());
  EXPECT_TRUE(Manifold::Extrude({cw}, 1).IsEmpty());
  EXPECT_TRUE(Manifold::Extrude({{{0, 0}, {1, 1}, {2, 2}}}, 1).IsEmpty());
  EXPECT_THROW(Manifold::Extrude(RectP(0, 0, 1, 1), 1, 0, std::nan("")), kernel::KernelError);
  EXPECT_THROW(Manifold::Extrude(RectP(0, 0, 1, 1), std::numeric_limits<double>::infinity()),
               kernel::KernelError);
  // Runaway layer counts fail clearly instead of exhausting memory.
  EXPECT_THROW(Manifold::Extrude(RectP(0, 0, 1, 1), 1, std::numeric_limits<int>::max()),
               kernel::KernelError);
  // Negative division counts mean none.
  EXPECT_EQ(Manifold::Extrude(RectP(0, 0, 1, 1), 1, -3).NumVert(), 8u);
}

TEST(Revolve, RingsAndCylinders) {
  // A circle of n segments has the area factor * r^2. The factor is about 3.061 for 16 segments
  // and 2.828 for 8, so expected volumes use it in place of pi.
  const double f16 = NGonFactor(16), f8 = NGonFactor(8);
  struct Case {
    const char* name;
    Manifold m;
    double volume;
    vec3 lo, hi;
    size_t verts, tris, axisVerts;
  };
  // The profile's y becomes the solid's z. A profile off the axis gives one vertex per point and
  // segment, and two triangles per edge and segment: the ring has 4 * 16 = 64 and 4 * 16 * 2 =
  // 128. The solid cylinder has 16 wall triangles and 8 in each end, 32 in all, as the edge on the
  // axis sweeps no face. The cone has two axis points and one rim of 8, so 10 vertices, and 8
  // triangles each for floor and side.
  Case cases[] = {
      // Ring: volume = factor * (R^2 - r^2) * h.
      {"ring", Manifold::Revolve(RectP(1, 0, 2, 1), 16), f16 * 3, {-2, -2, 0}, {2, 2, 1}, 64, 128, 0},
      // A profile on the axis shares its axis vertices: 2 there plus 8 on the rim, twice.
      {"solid cylinder", Manifold::Revolve(RectP(0, 0, 1, 2), 8), f8 * 2, {-1, -1, 0}, {1, 1, 2}, 18, 32, 2},
      {"profile across the axis is clipped", Manifold::Revolve(RectP(-1, 0, 1, 2), 8), f8 * 2,
       {-1, -1, 0}, {1, 1, 2}, 18, 32, 2},
      {"cone", Manifold::Revolve({{{0, 0}, {1, 0}, {0, 1}}}, 8), f8 / 3, {-1, -1, 0}, {1, 1, 1}, 10, 16, 2},
      {"default segments", Manifold::Revolve(RectP(1, 0, 2, 1)), NGonFactor(12) * 3, {-2, -2, 0},
       {2, 2, 1}, 48, 96, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.m.IsEmpty());
    EXPECT_NEAR(c.m.Volume(), c.volume, 1e-9);
    ExpectBox(c.m, c.lo, c.hi, 1e-12);
    EXPECT_EQ(c.m.NumVert(), c.verts);
    EXPECT_EQ(c.m.NumTri(), c.tris);
    EXPECT_EQ(CountAxisVertices(c.m), c.axisVerts);
    ExpectClosed(c.m);
  }
}

TEST(Revolve, SeamAtAngleZero) {
  // The sweep must start exactly on the x axis: the outer corner of the profile has to appear at
  // (2, 0) without any rounding.
  Manifold m = Manifold::Revolve(RectP(1, 0, 2, 1), 6);
  kernel::MeshGL64 mesh = m.GetMeshGL64();
  bool onSeam = false;
  for (size_t i = 0; i < mesh.NumVert(); ++i)
    onSeam |= mesh.vertProperties[3 * i] == 2 && mesh.vertProperties[3 * i + 1] == 0;
  EXPECT_TRUE(onSeam);
}

TEST(Revolve, TorusFollowsPappus) {
  // For an n-segment sweep of a profile symmetric about x = c: V = 2 factor(n) A c.
  CrossSection profile = CrossSection::Circle(1, 20).Translate({3, 0});
  Manifold torus = Manifold::Revolve(profile.ToPolygons(), 32);
  ExpectClosed(torus);
  // This is Pappus' rule, 2 * pi * c * A, with the polygon's factor in place of pi. Here c is 3,
  // the distance of the circle's centre from the axis.
  EXPECT_NEAR(torus.Volume(), 2 * NGonFactor(32) * profile.Area() * 3, 1e-6);
  EXPECT_EQ(torus.NumVert(), 20u * 32);
  // A profile with a hole sweeps to a hollow ring.
  CrossSection holed = CrossSection::Square({2, 2}).Translate({2, 0}) -
                       CrossSection::Square({1, 1}).Translate({2.5, 0.5});
  Manifold hollow = Manifold::Revolve(holed.ToPolygons(), 16);
  ExpectClosed(hollow);
  // The outer square spans radii 2 to 4 and height 2, the hole radii 2.5 to 3.5 and height 1. That
  // leaves 12 * 2 - 6 * 1 = 18 times the factor.
  EXPECT_NEAR(hollow.Volume(), NGonFactor(16) * ((16 - 4) * 2 - (3.5 * 3.5 - 2.5 * 2.5) * 1), 1e-9);
}

TEST(Revolve, PartialTurnHasCaps) {
  // A quarter turn in 4 steps of a 16-segment circle: 5 rings and two caps.
  Manifold m = Manifold::Revolve(RectP(1, 0, 2, 1), 16, 90);
  ExpectClosed(m);
  EXPECT_EQ(m.NumVert(), 20u);
  // Four steps with 4 edges and 2 triangles each make 32, and the two rectangular caps add 2 each.
  EXPECT_EQ(m.NumTri(), 36u);
  // One step covers a triangle of area 0.5 * r^2 * sin(22.5 degrees). The difference between radii
  // 2 and 1 gives the 3, and the height is 1.
  EXPECT_NEAR(m.Volume(), 4 * 0.5 * std::sin(2 * kPi / 16) * 3, 1e-9);
  ExpectBox(m, {0, 0, 0}, {2, 2, 1}, 1e-12);
  // On the axis the caps share the axis vertices with the swept faces.
  Manifold wedge = Manifold::Revolve(RectP(0, 0, 1, 1), 8, 180);
  ExpectClosed(wedge);
  EXPECT_EQ(CountAxisVertices(wedge), 2u);
  EXPECT_GT(wedge.Volume(), 0);
}

TEST(Revolve, EmptyAndBadInput) {
  // Only the part of a profile at positive x is swept. A profile left of the axis, or one that
  // merely reaches it, leaves nothing. Zero and negative angles also give an empty solid, while an
  // angle that is no number throws.
  EXPECT_TRUE(Manifold::Revolve({}, 8).IsEmpty());
  EXPECT_TRUE(Manifold::Revolve(RectP(-3, 0, -1, 1), 8).IsEmpty());
  EXPECT_TRUE(Manifold::Revolve(RectP(-3, 0, 0, 1), 8).IsEmpty());
  EXPECT_TRUE(Manifold::Revolve(RectP(1, 0, 2, 1), 8, 0).IsEmpty());
  EXPECT_TRUE(Manifold::Revolve(RectP(1, 0, 2, 1), 8, -90).IsEmpty());
  EXPECT_THROW(Manifold::Revolve(RectP(1, 0, 2, 1), 8, std::nan("")), kernel::KernelError);
  // The angle just under a full turn takes the path for partial turns, where the number of steps
  // is derived from the segment count and must be limited too.
  EXPECT_THROW(Manifold::Revolve(RectP(1, 0, 2, 1), std::numeric_limits<int>::max(), 359.9),
               kernel::KernelError);
  // More than a full turn is a full turn.
  EXPECT_EQ(Manifold::Revolve(RectP(1, 0, 2, 1), 8, 720).NumVert(), 32u);
}

TEST(SweptBooleans, SweptSolidsAreAcceptedByBooleans) {
  // Slabs and bars built by extrusion; results have exact volumes.
  Polygons frame = RectP(0, 0, 4, 4);
  frame.push_back({{1, 1}, {1, 3}, {3, 3}, {3, 1}});
  // The solids are placed so that the results can be worked out by hand. The slot runs past both
  // sides of the frame and the post stands free inside its hole, touching no wall.
  Manifold framed = Manifold::Extrude(frame, 2);
  Manifold slot = Manifold::Extrude(RectP(-1, 1.5, 5, 2.5), 1).Translate({0, 0, 0.5});
  Manifold post = Manifold::Extrude(RectP(1.5, 1.5, 2.5, 2.5), 4).Translate({0, 0, -1});

  CrossSection plate = CrossSection::Square({40, 40});
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      plate = plate - CrossSection::Circle(3, 24).Translate({5.0 + 10 * i, 5.0 + 10 * j});
  Manifold drilled = Manifold::Extrude(plate.ToPolygons(), 2);
  Manifold corner = Manifold::Extrude(RectP(-1, -1, 20, 20), 1).Translate({0, 0, 1});

  Manifold torus =
      Manifold::Revolve(CrossSection::Circle(1, 20).Translate({3, 0}).ToPolygons(), 32);
  // Despite its name this is a finite block, just large enough to hold the torus's half with
  // positive x: the torus reaches radius 4 and heights -1 to 1.
  Manifold halfSpace = Manifold::Extrude(RectP(0, -5, 5, 5), 4).Translate({0, 0, -2});
  Manifold cylinder = Manifold::Revolve(RectP(0, 0, 2, 3), 16);
  // The part of the profile left of the axis is clipped, leaving a rod of radius 1. It reaches
  // from -1 to 4, beyond both ends of the cylinder, so the end faces do not coincide.
  Manifold bore = Manifold::Revolve(RectP(-1, -1, 1, 4), 16);
  Manifold wedge = Manifold::Revolve(RectP(0, 0, 1, 1), 8, 180);
  Manifold upperHalf = Manifold::Extrude(RectP(-2, -2, 2, 2), 1).Translate({0, 0, 0.5});

  // Outlines whose contours touch at a point lose a hair of volume at that point.
  Polygons corners = RectP(0, 0, 1, 1);
  corners.push_back({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
  Polygons notch = RectP(0, 0, 4, 4);
  notch.push_back({{2, 0}, {1, 2}, {3, 2}});
  CrossSection beads;
  // Discs of radius 5 with centres 10 apart meet in single points. The union keeps those touching
  // points, which the sweeps below must then pull apart.
  for (int i = 0; i < 4; ++i) beads = beads + CrossSection::Circle(5, 32).Translate({10.0 * i, 0});
  Manifold beadRow = Manifold::Extrude(beads.ToPolygons(), 2);
  Manifold lower = Manifold::Extrude(RectP(-10, -10, 50, 10), 1);
  Manifold beadRing = Manifold::Revolve(beads.Translate({6, 0}).ToPolygons(), 16);
  Manifold quadrant = Manifold::Extrude(RectP(0, 0, 50, 50), 10).Translate({0, 0, -5});

  struct Case {
    const char* name;
    Manifold a, b;
    OpType op;
    double volume, tol;
  };
  // The slot meets solid frame only for x from 0 to 1 and 3 to 4, so it removes 2 * 1 * 1 and
  // leaves 22. The drilled plate loses a layer of height 1 over its first 20 by 20 quarter. The
  // bored cylinder keeps factor * (4 - 1) * 3. The touching squares lose their upper half, 2 to 1,
  // and the notched plate goes from 14 to 7. The quadrant covers a quarter of the bead ring and
  // leaves three.
  Case cases[] = {
      {"slot through a frame", framed, slot, OpType::Subtract, 22, 1e-9},
      {"post through a frame's hole", framed, post, OpType::Add, 24 + 4, 1e-9},
      {"drilled plate minus a corner", drilled, corner, OpType::Subtract,
       2 * plate.Area() - (plate ^ CrossSection::Square({20, 20})).Area(), 1e-6},
      {"half a torus", torus, halfSpace, OpType::Intersect, torus.Volume() / 2, 1e-6},
      {"bored cylinder", cylinder, bore, OpType::Subtract, NGonFactor(16) * 3 * 3, 1e-9},
      {"half a wedge", wedge, upperHalf, OpType::Subtract, wedge.Volume() / 2, 1e-9},
      {"squares touching at a corner", Manifold::Extrude(corners, 1), upperHalf, OpType::Subtract, 1,
       1e-5},
      {"hole touching the edge", Manifold::Extrude(notch, 1),
       Manifold::Extrude(RectP(-1, -1, 5, 5), 1).Translate({0, 0, 0.5}), OpType::Subtract, 7, 1e-5},
      {"row of touching discs", beadRow, lower, OpType::Intersect, beadRow.Volume() / 2, 1e-5},
      {"ring of touching beads", beadRing, quadrant, OpType::Subtract, beadRing.Volume() * 0.75,
       1e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manifold r = c.a.Boolean(c.b, c.op);
    EXPECT_NEAR(r.Volume(), c.volume, c.tol);
    ExpectClosed(r, false);  // boolean output may hold slivers along cut lines
  }
}

TEST(SweptBooleans, TwistedAndTaperedSolidsAreAccepted) {
  // The cutter starts at 3.5 and is wider than both solids at any turn, so it takes off their tips
  // and leaves a flat top at 3.5.
  Manifold cutter = Manifold::Extrude(RectP(-2, -2, 2, 2), 1).Translate({0, 0, 3.5});
  Manifold twisted = Manifold::Extrude(RectP(-1, -1, 1, 1), 4, 20, 90);
  Manifold tapered = Manifold::Extrude(RectP(-1, -1, 1, 1), 4, 3, 45, {0, 0});
  for (const Manifold& m : {twisted, tapered}) {
    Manifold r = m - cutter;
    EXPECT_GT(r.Volume(), 0);
    EXPECT_LT(r.Volume(), m.Volume());
    EXPECT_NEAR(r.BoundingBox().max.z, 3.5, 1e-9);
    ExpectClosed(r, false);
  }
}
