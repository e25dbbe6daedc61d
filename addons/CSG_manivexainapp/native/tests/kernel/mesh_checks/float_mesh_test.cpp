// A finished solid as readers of single floats see it: rounded, its zero-length edges
// collapsed, and judged closed by float position and by index.
#include "kernel/float_mesh.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"
#include "kernel/self_intersection.h"

namespace {

using kernel::Closedness;
using kernel::MeshData;
using kernel::Tri;
using kernel::vec3;

// The unit cube moved to `at`, as kernel doubles.
MeshData CubeAt(vec3 at) {
  const kernel::MeshGL64 g = kernel::Manifold::Cube({1, 1, 1}).GetMeshGL64();
  MeshData d;
  for (size_t i = 0; i < g.NumVert(); ++i)
    d.verts.push_back(vec3{g.vertProperties[i * 3], g.vertProperties[i * 3 + 1], g.vertProperties[i * 3 + 2]} + at);
  for (size_t t = 0; t < g.NumTri(); ++t)
    d.tris.push_back({uint32_t(g.triVerts[t * 3]), uint32_t(g.triVerts[t * 3 + 1]), uint32_t(g.triVerts[t * 3 + 2])});
  return d;
}

void Append(MeshData& d, const MeshData& other) {
  const uint32_t base = static_cast<uint32_t>(d.verts.size());
  d.verts.insert(d.verts.end(), other.verts.begin(), other.verts.end());
  for (const Tri& t : other.tris) d.tris.push_back({t[0] + base, t[1] + base, t[2] + base});
}

// The edge a-b of `d` split at p, with the triangles on both sides split to match.
void SplitEdge(MeshData& d, uint32_t a, uint32_t b, vec3 p) {
  const uint32_t m = static_cast<uint32_t>(d.verts.size());
  d.verts.push_back(p);
  std::vector<Tri> out;
  for (const Tri& t : d.tris) {
    int k = 0;
    for (; k < 3; ++k)
      if ((t[k] == a && t[(k + 1) % 3] == b) || (t[k] == b && t[(k + 1) % 3] == a)) break;
    if (k == 3) {
      out.push_back(t);
      continue;
    }
    const uint32_t u = t[k], v = t[(k + 1) % 3], w = t[(k + 2) % 3];
    out.push_back({u, m, w});
    out.push_back({m, v, w});
  }
  d.tris = out;
}

std::vector<uint64_t> Indices(const std::vector<Tri>& tris) {
  std::vector<uint64_t> out;
  for (const Tri& t : tris) out.insert(out.end(), t.begin(), t.end());
  return out;
}

TEST(FloatMesh, ClosednessCountsCollapsedTrianglesAndUnpairedEdges) {
  const MeshData cube = CubeAt({0, 0, 0});
  EXPECT_TRUE(kernel::ClosednessByIndex(Indices(cube.tris)).Closed());

  std::vector<Tri> open = cube.tris;
  open.pop_back();
  const Closedness o = kernel::ClosednessByIndex(Indices(open));
  EXPECT_EQ(o.unpairedEdges, 3u);
  EXPECT_EQ(o.collapsedTriangles, 0u);

  std::vector<uint64_t> repeated = Indices(cube.tris);
  repeated.insert(repeated.end(), {0, 0, 1});
  EXPECT_EQ(kernel::ClosednessByIndex(repeated).collapsedTriangles, 1u);

  // Two cubes on one edge (joined by position): that edge is used twice each way.
  MeshData two = CubeAt({0, 0, 0});
  Append(two, CubeAt({1, 1, 0}));
  const kernel::Manifold both = kernel::MakeManifold(std::move(two));
  const Closedness shared = kernel::ClosednessByFloatPosition(both.GetMeshGL());
  EXPECT_TRUE(shared.Closed());
  EXPECT_EQ(shared.sharedEdges, 1u);
  EXPECT_FALSE(shared.Paired());
}

TEST(FloatMesh, MinusZeroAndZeroAreOnePosition) {
  kernel::MeshGL mesh = kernel::Manifold::Cube({1, 1, 1}).GetMeshGL();
  // A copy of vertex 0 at (-0, -0, -0), used by the triangles of one side of it.
  mesh.vertProperties.insert(mesh.vertProperties.end(), {-0.0f, -0.0f, -0.0f});
  const uint32_t copy = static_cast<uint32_t>(mesh.NumVert() - 1);
  for (size_t i = 0; i < 6; ++i)
    if (mesh.triVerts[i] == 0) mesh.triVerts[i] = copy;
  EXPECT_TRUE(kernel::ClosednessByFloatPosition(mesh).Closed());
}

TEST(FloatMesh, RoundingCollapsesEdgesShorterThanFloatsAndKeepsTouchingPartsApart) {
  // A cube at 10 mm whose edge 0-1 carries a point 1e-9 from corner 0 (one float there), and
  // a second cube meeting it in a corner with its own vertex there, 1e-9 off.
  MeshData d = CubeAt({10, 10, 10});
  const vec3 c0 = d.verts[0], c1 = d.verts[1];
  SplitEdge(d, 0, 1, c0 + (c1 - c0) * 1e-9);
  Append(d, CubeAt(vec3{11, 11, 11} + vec3{1e-9, 0, 0}));
  ASSERT_TRUE(kernel::IsClosedOriented(d.tris));
  const kernel::Manifold solid = kernel::MakeManifold(std::move(d));
  EXPECT_FALSE(kernel::ClosednessByFloatPosition(solid.GetMeshGL()).Closed());

  const kernel::Manifold rounded = kernel::RoundToFloat(solid);
  const kernel::MeshGL mesh = rounded.GetMeshGL();
  EXPECT_TRUE(kernel::ClosednessByFloatPosition(mesh).Closed());
  EXPECT_TRUE(kernel::IsClosedOriented(rounded.Data()->tris));
  EXPECT_EQ(rounded.NumTri(), 24u);
  EXPECT_EQ(rounded.NumVert(), 16u);  // the shared corner keeps both copies
  for (float f : mesh.vertProperties) EXPECT_EQ(static_cast<double>(f), static_cast<double>(static_cast<float>(f)));
  for (const vec3& v : rounded.Data()->verts)
    EXPECT_EQ(v.x, static_cast<double>(static_cast<float>(v.x)));
  EXPECT_NEAR(rounded.Volume(), 2, 1e-4);
}

TEST(FloatMesh, RoundingStepsPartsThatShareAnEdgeByFloatsAFloatApart) {
  // Two cubes at 10 mm along one edge, the second moved off it by 1e-9 on x and y (less than
  // a float step there): in floats they share the edge again.
  MeshData d = CubeAt({10, 10, 10});
  Append(d, CubeAt(vec3{11, 11, 10} + vec3{1e-9, 1e-9, 0}));
  const kernel::Manifold solid = kernel::MakeManifold(std::move(d));
  ASSERT_EQ(kernel::ClosednessByFloatPosition(solid.GetMeshGL()).sharedEdges, 1u);

  const kernel::Manifold rounded = kernel::RoundToFloat(solid);
  EXPECT_TRUE(kernel::ClosednessByFloatPosition(rounded.GetMeshGL()).Paired());
  EXPECT_TRUE(kernel::IsClosedOriented(rounded.Data()->tris));
  EXPECT_FALSE(kernel::SelfIntersects(rounded));
  EXPECT_NEAR(rounded.Volume(), 2, 1e-4);
  // The second cube's ends of the edge went one float step the way it lay, nothing else moved.
  const float step = std::nextafter(11.0f, 12.0f);
  size_t stepped = 0;
  for (const vec3& v : rounded.Data()->verts) {
    const bool off = v.x == step && v.y == step;
    stepped += off;
    if (!off) {
      EXPECT_EQ(v.x, std::round(v.x));
      EXPECT_EQ(v.y, std::round(v.y));
    }
  }
  EXPECT_EQ(stepped, 2u);
}

// The cube at `at` (size 1) whose edge from corner a to corner b carries a sliver on the face
// of the triangle that runs b to a: that triangle split at a point p near the middle of the
// edge, and the sliver (b, a, p) between the edge and the two halves. `inward` moves p off
// the edge towards that triangle's third corner (into its face; negative: out of it).
MeshData CubeWithSliver(vec3 at, double inward) {
  MeshData d = CubeAt(at);
  const uint32_t a = 0, b = 1;
  for (Tri& t : d.tris)
    for (int k = 0; k < 3; ++k) {
      if (t[k] != b || t[(k + 1) % 3] != a) continue;
      const uint32_t w = t[(k + 2) % 3];
      const vec3 mid = (d.verts[a] + d.verts[b]) * 0.5;
      const uint32_t p = static_cast<uint32_t>(d.verts.size());
      d.verts.push_back(mid + (d.verts[w] - mid) * inward);
      t = {b, p, w};
      d.tris.push_back({p, a, w});
      d.tris.push_back({b, a, p});
      return d;
    }
  ADD_FAILURE() << "no face runs from b to a";
  return d;
}

kernel::MeshGL FloatMesh(MeshData d) { return kernel::MakeManifold(std::move(d)).GetMeshGL(); }

TEST(FloatMesh, CrossingsCountFacesThatMeetBeyondWhatTheyShare) {
  struct Row {
    const char* name;
    MeshData mesh;
    bool crossing;
    size_t flat;
  };
  MeshData overlapping = CubeAt({0, 0, 0}), corner = CubeAt({0, 0, 0}), edge = CubeAt({0, 0, 0});
  Append(overlapping, CubeAt({0.5, 0.5, 0.5}));
  Append(corner, CubeAt({1, 1, 1}));
  Append(edge, CubeAt({1, 1, 0}));
  std::vector<Row> rows;
  rows.push_back({"Cube", CubeAt({0, 0, 0}), false, 0});
  rows.push_back({"OverlappingCubes", std::move(overlapping), true, 0});
  rows.push_back({"CubesMeetingInACorner", std::move(corner), false, 0});
  rows.push_back({"CubesSharingAnEdge", std::move(edge), false, 0});
  rows.push_back({"SliverInItsFace", CubeWithSliver({0, 0, 0}, 1e-3), false, 0});
  // Its corner lies on the edge of the face across it, which it meets there.
  rows.push_back({"SliverOnItsEdge", CubeWithSliver({0, 0, 0}, 0), true, 1});
  rows.push_back({"SliverTurnedOver", CubeWithSliver({0, 0, 0}, -1e-3), true, 0});
  // Many small faces beside a few large ones, and faces a grid cell apart: each pair whose
  // boxes meet is looked at, whichever way pairs are found.
  const MeshData ball = kernel::CopyOf(*kernel::Manifold::Sphere(1, 64).Data());
  MeshData ballThroughCube = kernel::CopyOf(ball), ballInBigCube = kernel::CopyOf(ball), ballsApart = kernel::CopyOf(ball);
  Append(ballThroughCube, CubeAt({0.5, 0.5, 0.5}));
  MeshData big = CubeAt({0, 0, 0});
  for (vec3& v : big.verts) v = v * 100 + vec3{-50, -50, -0.5};
  Append(ballInBigCube, big);
  for (int k = 1; k < 4; ++k) {
    MeshData other = kernel::CopyOf(ball);
    for (vec3& v : other.verts) v = v + vec3{2.0 * k, 0.5 * k, 0};
    Append(ballsApart, other);
  }
  rows.push_back({"Ball", kernel::CopyOf(ball), false, 0});
  rows.push_back({"BallThroughACube", std::move(ballThroughCube), true, 0});
  rows.push_back({"BallThroughTheFaceOfABigCube", std::move(ballInBigCube), true, 0});
  rows.push_back({"BallsInARowTouchingNot", std::move(ballsApart), false, 0});
  for (Row& r : rows) {
    ASSERT_TRUE(kernel::IsClosedOriented(r.mesh.tris)) << r.name;
    const kernel::MeshGL mesh = FloatMesh(std::move(r.mesh));
    const kernel::FloatCrossings x = kernel::CrossingsByFloatPosition(mesh);
    EXPECT_EQ(x.crossingPairs > 0, r.crossing) << r.name;
    EXPECT_EQ(x.flatFaces, r.flat) << r.name;
    EXPECT_TRUE(kernel::ClosednessByFloatPosition(mesh).Closed()) << r.name;
  }
}

// The pairs the whole check counts are the pairs that cross when looked at two by two:
// however pairs of faces are found, none is missed or taken twice. Two balls through each
// other and a box of other sizes through both.
TEST(FloatMesh, CrossingsCountEachCrossingPairOnce) {
  MeshData d = kernel::CopyOf(*kernel::Manifold::Sphere(1, 12).Data());
  Append(d, kernel::CopyOf(*kernel::Manifold::Sphere(0.8, 10).Translate({0.9, 0.35, 0.2}).Data()));
  MeshData box = CubeAt({0, 0, 0});
  for (vec3& v : box.verts) v = vec3{v.x * 3 - 1.2, v.y * 0.4 - 0.1, v.z * 2.5 - 1.1};
  Append(d, box);
  const kernel::MeshGL whole = FloatMesh(kernel::CopyOf(d));
  const size_t counted = kernel::CrossingsByFloatPosition(whole).crossingPairs;
  size_t byPairs = 0;
  const size_t n = whole.NumTri();
  for (size_t f = 0; f < n; ++f)
    for (size_t g = f + 1; g < n; ++g) {
      kernel::MeshGL two;
      two.vertProperties = whole.vertProperties;
      two.numProp = whole.numProp;
      for (size_t t : {f, g}) two.triVerts.insert(two.triVerts.end(), &whole.triVerts[3 * t], &whole.triVerts[3 * t + 3]);
      byPairs += kernel::CrossingsByFloatPosition(two).crossingPairs;
    }
  EXPECT_GT(counted, 0u);
  EXPECT_EQ(counted, byPairs);
}

// Faces in one plane normal to an axis: a plane point (u, w) lies at `depth` on `axis`.
struct PlaneFaces {
  std::vector<std::array<double, 2>> points;
  std::vector<std::array<uint32_t, 3>> tris;
};

kernel::MeshGL InPlane(const PlaneFaces& f, int axis, double depth) {
  kernel::MeshGL g;
  const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
  for (const auto& q : f.points) {
    float at[3];
    at[axis] = static_cast<float>(depth);
    at[u] = static_cast<float>(q[0]);
    at[w] = static_cast<float>(q[1]);
    g.vertProperties.insert(g.vertProperties.end(), at, at + 3);
  }
  for (const auto& t : f.tris) g.triVerts.insert(g.triVerts.end(), t.begin(), t.end());
  return g;
}

// A fan round the point 0 at the origin: its rim at these angles (degrees) and radii.
PlaneFaces Fan(const std::vector<std::pair<double, double>>& rim) {
  PlaneFaces f;
  f.points.push_back({0, 0});
  for (const auto& [degrees, r] : rim)
    f.points.push_back({r * std::cos(degrees * M_PI / 180), r * std::sin(degrees * M_PI / 180)});
  const uint32_t n = static_cast<uint32_t>(rim.size());
  for (uint32_t k = 0; k < n; ++k) f.tris.push_back({0, 1 + k, 1 + (k + 1) % n});
  return f;
}

// A strip of quads round the origin through `degrees` in `steps`, widening outwards as it
// turns (inner radius 1 + turn / 2), open at both ends.
PlaneFaces Spiral(double degrees, int steps) {
  PlaneFaces f;
  for (int k = 0; k <= steps; ++k) {
    const double turn = degrees * k / steps, a = turn * M_PI / 180, r = 1 + turn / 720;
    f.points.push_back({r * std::cos(a), r * std::sin(a)});
    f.points.push_back({(r + 1) * std::cos(a), (r + 1) * std::sin(a)});
  }
  for (uint32_t k = 0; k < static_cast<uint32_t>(steps); ++k) {
    f.tris.push_back({2 * k, 2 * k + 1, 2 * k + 3});
    f.tris.push_back({2 * k, 2 * k + 3, 2 * k + 2});
  }
  return f;
}

TEST(FloatMesh, FacesInOnePlaneCrossWhereTheyOverlap) {
  struct Row {
    const char* name;
    PlaneFaces faces;
    bool crossing;
  };
  const std::vector<Row> rows = {
      {"FanOnceRound", Fan({{0, 1}, {60, 1}, {120, 1}, {180, 1}, {240, 1}, {300, 1}}), false},
      // Every wedge edge to edge with the next, but twice round the centre.
      {"FanTwiceRound", Fan({{0, 1}, {120, 1}, {240, 1}, {360, 2}, {480, 2}, {600, 2}}), true},
      // One rim point pushed past the next: its two faces fold over each other.
      {"FanWithAFold", Fan({{0, 1}, {130, 1}, {120, 1}, {180, 1}, {240, 1}, {300, 1}}), true},
      {"OpenFanOnceRound", {{{0, 0}, {1, 0}, {0, 1}, {-1, 0}}, {{0, 1, 2}, {0, 2, 3}}}, false},
      {"ApartSharingACorner", {{{0, 0}, {1, 0}, {1, 1}, {-1, 0}, {-1, -1}}, {{0, 1, 2}, {0, 3, 4}}}, false},
      {"OverlappingSharingACorner", {{{0, 0}, {2, 0}, {2, 2}, {2, 1}, {0, 2}}, {{0, 1, 2}, {0, 3, 4}}}, true},
      {"OverlappingApart", {{{0, 0}, {2, 0}, {0, 2}, {1, 1.5}, {0.5, 0.1}, {1.5, 0.4}}, {{0, 1, 2}, {3, 4, 5}}}, true},
      {"ApartByAHair", {{{0, 0}, {2, 0}, {0, 2}, {1.01, 1.01}, {3, 1}, {1, 3}}, {{0, 1, 2}, {3, 4, 5}}}, false},
      {"FoldedOverTheirEdge", {{{0, 0}, {2, 0}, {1, 1}, {1, 2}}, {{0, 1, 2}, {1, 0, 3}}}, true},
      {"UnfoldedAtTheirEdge", {{{0, 0}, {2, 0}, {1, 1}, {1, -2}}, {{0, 1, 2}, {1, 0, 3}}}, false},
      // Both run their edge the same way: facing one way, they lie folded.
      {"FoldedOverTheirEdgeRunningItOneWay", {{{0, 0}, {2, 0}, {1, 1}, {1, 2}}, {{0, 1, 2}, {0, 1, 3}}}, true},
      // Edge to edge at every corner, each corner less than once round, but the strip runs
      // on over where it began: its rim crosses itself.
      {"StripWindingOverItself", Spiral(540, 12), true},
      {"StripOnceRound", Spiral(330, 11), false},
  };
  for (const Row& r : rows)
    for (int axis = 0; axis < 3; ++axis) {
      const kernel::FloatCrossings x = kernel::CrossingsByFloatPosition(InPlane(r.faces, axis, 0.5));
      EXPECT_EQ(x.crossingPairs > 0, r.crossing) << r.name << " normal to axis " << axis;
      EXPECT_EQ(x.flatFaces, 0u) << r.name;
    }
}

// A face in the plane normal to an axis, with corners 0-2, and one standing on that plane or
// through it, corners 3-5: points (u, w, height above the plane).
kernel::MeshGL AtPlane(const std::vector<std::array<double, 3>>& points, int axis) {
  kernel::MeshGL g;
  const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
  for (const auto& q : points) {
    float at[3];
    at[axis] = static_cast<float>(0.5 + q[2]);
    at[u] = static_cast<float>(q[0]);
    at[w] = static_cast<float>(q[1]);
    g.vertProperties.insert(g.vertProperties.end(), at, at + 3);
  }
  const uint32_t b = static_cast<uint32_t>(points.size()) - 3;
  g.triVerts = {0, 1, 2, b, b + 1, b + 2};
  return g;
}

TEST(FloatMesh, AFaceStandingOnAnAxisPlaneCrossesAFaceThereWhereItMeetsIt) {
  struct Row {
    const char* name;
    std::vector<std::array<double, 3>> points;
    bool crossing;
  };
  const std::array<double, 3> a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
  const std::vector<Row> rows = {
      {"EdgeOnThePlaneBesideIt", {a, b, c, {3, 0, 0}, {3, 2, 0}, {3, 1, -1}}, false},
      {"EdgeOnThePlaneAcrossIt", {a, b, c, {0.5, -1, 0}, {0.5, 3, 0}, {0.5, 1, -1}}, true},
      {"CornerOnThePlaneInIt", {a, b, c, {0.5, 0.5, 0}, {3, 3, 1}, {3, 0.5, 1}}, true},
      {"CornerOnThePlaneBesideIt", {a, b, c, {1.5, 1.5, 0}, {3, 3, 1}, {3, 0.5, 1}}, false},
      {"SharedCornerLeaningAway", {a, b, c, {-1, -1, 0}, {-1, 1, -1}}, false},
      {"SharedCornerReachingIn", {a, b, c, {0.5, 0.5, 0}, {-1, 1, -1}}, true},
      {"ThroughThePlaneInIt", {a, b, c, {0.5, 0.2, 1}, {0.5, 0.2, -1}, {0.6, 0.8, 0.5}}, true},
      {"ThroughThePlaneBesideIt", {a, b, c, {3, 0.2, 1}, {3, 0.2, -1}, {3.1, 0.8, 0.5}}, false},
  };
  for (const Row& r : rows)
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<std::array<double, 3>> points = r.points;
      // The shared-corner rows name the first face's corner 0 as their first corner.
      if (points.size() == 5) points.insert(points.begin() + 3, a);
      const kernel::FloatCrossings x = kernel::CrossingsByFloatPosition(AtPlane(points, axis));
      EXPECT_EQ(x.crossingPairs > 0, r.crossing) << r.name << " normal to axis " << axis;
      EXPECT_EQ(x.flatFaces, 0u) << r.name;
    }
}

// A face standing on a square of two faces in the plane: along an edge of the square or its
// diagonal it meets them only there, across the other diagonal it crosses both.
TEST(FloatMesh, AFaceStandingOnFacesInAPlaneCrossesThemOffTheirEdges) {
  const struct {
    const char* name;
    std::array<double, 3> from, to, apex;  // (u, w, height above the plane)
    bool crossing;
  } rows[] = {
      {"OnAnEdge", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, false},
      {"OnTheDiagonal", {0, 0, 0}, {2, 2, 0}, {1, 1, 1}, false},
      {"OnTheOtherDiagonal", {2, 0, 0}, {0, 2, 0}, {1, 1, 1}, true},
      {"OnACornerLeaningAway", {2, 2, 0}, {3, 3, 1}, {3, 2, 1}, false},
  };
  for (const auto& r : rows)
    for (int axis = 0; axis < 3; ++axis) {
      kernel::MeshGL g = AtPlane({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, r.from, r.to, r.apex}, axis);
      const kernel::MeshGL square = AtPlane({{0, 0, 0}, {2, 2, 0}, {0, 2, 0}, r.from, r.to, r.apex}, axis);
      g.vertProperties.insert(g.vertProperties.end(), square.vertProperties.begin(), square.vertProperties.begin() + 9);
      g.triVerts.insert(g.triVerts.end(), {6, 7, 8});
      const kernel::FloatCrossings x = kernel::CrossingsByFloatPosition(g);
      EXPECT_EQ(x.crossingPairs > 0, r.crossing) << r.name << " normal to axis " << axis;
      EXPECT_EQ(x.flatFaces, 0u) << r.name;
    }
}

// A face standing on the corner of a tilted face, its second corner over the tilted face's
// middle, at or a float step from its plane. The check passes over pairs whose corners lie
// clearly on one side of the other's plane; a corner that rounding puts onto the plane, or
// through it, is not clearly on one side.
TEST(FloatMesh, ACornerRoundedOntoATiltedFaceCrossesIt) {
  const float step = std::nextafter(0.5f, 1.0f) - 0.5f;
  const struct {
    const char* name;
    double height;  // of the second corner over (1, 1), where the tilted face lies at 0.5
    bool crossing;
  } rows[] = {
      {"OnThePlane", 0.5, true},
      {"AStepAbove", 0.5 + step, false},
      {"AStepBelow", 0.5 - step, true},
      {"AboveInDoublesOnItInFloats", 0.5 + 1e-12, true},
      {"BelowInDoublesOnItInFloats", 0.5 - 1e-12, true},
  };
  for (const auto& r : rows) {
    kernel::MeshGL g;
    g.vertProperties = {0, 0, 0, 4, 0, 1, 0, 4, 1, 1, 1, static_cast<float>(r.height), 1, 1, 3};
    g.triVerts = {0, 1, 2, 0, 3, 4};
    const kernel::FloatCrossings x = kernel::CrossingsByFloatPosition(g);
    EXPECT_EQ(x.crossingPairs > 0, r.crossing) << r.name;
    EXPECT_EQ(x.flatFaces, 0u) << r.name;
  }
}

TEST(FloatMesh, RoundingMendsASliverThatFloatsLayFlat) {
  // At 30 mm a float step is 1.9e-6: the sliver, 4e-7 inside its face in doubles, lies on
  // its edge once rounded.
  MeshData d = CubeWithSliver({30, 30, 30}, 4e-7);
  const kernel::Manifold solid = kernel::MakeManifold(std::move(d));
  ASSERT_FALSE(kernel::SelfIntersects(solid));
  // Each position rounded on its own lays it flat.
  ASSERT_EQ(kernel::CrossingsByFloatPosition(solid.GetMeshGL()).flatFaces, 1u);

  const kernel::Manifold rounded = kernel::RoundToFloat(solid);
  const kernel::MeshGL mesh = rounded.GetMeshGL();
  EXPECT_TRUE(kernel::ClosednessByFloatPosition(mesh).Closed());
  EXPECT_TRUE(kernel::CrossingsByFloatPosition(mesh).None());
  EXPECT_NEAR(rounded.Volume(), 1, 1e-4);
}

TEST(FloatMesh, FloatStepIsTheSpacingOfFloatsThere) {
  EXPECT_EQ(kernel::FloatStep(1), std::ldexp(1.0, -23));
  EXPECT_EQ(kernel::FloatStep(-40), std::ldexp(1.0, -18));
  EXPECT_EQ(kernel::FloatStep(3e7), 2.0);
  EXPECT_EQ(kernel::LargestCoordinate(kernel::Manifold::Cube({1, 1, 1}).Translate({-5, 2, 3})), 5);
}

}  // namespace
