// Index-level checks and repairs behind the mesh constructors and the booleans.
#include "mesh_checks/mesh_topology.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/manifold.h"

namespace {

using kernel::MeshData;
using kernel::Tri;
using kernel::vec3;

MeshData CubeData() {
  const kernel::MeshGL64 g = kernel::Manifold::Cube({1, 1, 1}).GetMeshGL64();
  MeshData d;
  for (size_t i = 0; i < g.NumVert(); ++i)
    d.verts.push_back({g.vertProperties[i * 3], g.vertProperties[i * 3 + 1], g.vertProperties[i * 3 + 2]});
  for (size_t t = 0; t < g.NumTri(); ++t)
    d.tris.push_back({uint32_t(g.triVerts[t * 3]), uint32_t(g.triVerts[t * 3 + 1]), uint32_t(g.triVerts[t * 3 + 2])});
  return d;
}

double Volume(const MeshData& d) {
  double v = 0;
  for (const Tri& t : d.tris) {
    const vec3 a = d.verts[t[0]], b = d.verts[t[1]], c = d.verts[t[2]];
    v += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
  }
  return v / 6;
}

// Exact for the small binary fractions used here.
bool Collinear(const vec3& a, const vec3& b, const vec3& c) {
  const vec3 u = b - a, w = c - a;
  return u.y * w.z - u.z * w.y == 0 && u.z * w.x - u.x * w.z == 0 && u.x * w.y - u.y * w.x == 0;
}
bool Between(const vec3& a, const vec3& m, const vec3& b) {
  auto in = [](double p, double q, double r) { return (p < q && q < r) || (r < q && q < p) || (p == q && q == r); };
  return Collinear(a, m, b) && in(a.x, m.x, b.x) && in(a.y, m.y, b.y) && in(a.z, m.z, b.z) && !(a == m) && !(m == b);
}

// The unit cube with `p` put on its edge 0-1: both faces along that edge are split at p,
// and the zero-area cap (0, 1, p) closes the gap as the last triangle.
MeshData CubeWithPointOnEdge01(const vec3& p) {
  MeshData d = CubeData();
  const uint32_t m = static_cast<uint32_t>(d.verts.size());
  d.verts.push_back(p);
  std::vector<Tri> tris;
  for (const Tri& t : d.tris) {
    int k = 0;
    while (k < 3 && !(t[k] == 0 && t[(k + 1) % 3] == 1)) ++k;
    if (k == 3) {
      tris.push_back(t);
      continue;
    }
    const uint32_t c = t[(k + 2) % 3];
    tris.push_back({0, m, c});
    tris.push_back({m, 1, c});
  }
  tris.push_back({0, 1, m});
  d.tris = tris;
  return d;
}

TEST(MeshTopology, ClosedOrientedNeedsEveryEdgeOnceEachWay) {
  const std::vector<Tri> cube = CubeData().tris;
  EXPECT_TRUE(kernel::IsClosedOriented(cube));
  std::vector<Tri> t = cube;
  std::swap(t[0][1], t[0][2]);
  EXPECT_FALSE(kernel::IsClosedOriented(t));
  t = cube;
  t.pop_back();
  EXPECT_FALSE(kernel::IsClosedOriented(t));
  t = cube;
  t.push_back(t[0]);
  EXPECT_FALSE(kernel::IsClosedOriented(t));
}

TEST(MeshTopology, PinchedVertexGetsOneCopyPerFan) {
  MeshData d;
  d.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  d.tris = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 5}, {0, 6, 4}, {0, 5, 6}, {4, 6, 5}};
  kernel::SplitPinchedVertices(d);
  ASSERT_EQ(d.verts.size(), 8u);
  EXPECT_EQ(d.verts[7], (vec3{0, 0, 0}));
  for (size_t f = 0; f < 4; ++f)
    for (uint32_t i : d.tris[f]) EXPECT_NE(i, 7u);
  for (size_t f = 4; f < 8; ++f)
    for (uint32_t i : d.tris[f]) EXPECT_NE(i, 0u);
  EXPECT_TRUE(kernel::IsClosedOriented(d.tris));

  MeshData cube = CubeData();
  kernel::SplitPinchedVertices(cube);
  EXPECT_EQ(cube.verts.size(), 8u);  // nothing pinched, nothing added
}

TEST(MeshTopology, ZeroAreaCapIsFlippedAway) {
  // A unit cube whose edge 0-1 carries its midpoint m, with the cap (0, 1, m) closing the gap.
  const MeshData cube = CubeData();
  MeshData d = CubeWithPointOnEdge01((cube.verts[0] + cube.verts[1]) * 0.5);
  d.numProp = 1;
  for (size_t f = 0; f < d.tris.size(); ++f) d.faceProps.push_back(f + 1.0 == d.tris.size() ? 9 : 1);
  ASSERT_TRUE(kernel::IsClosedOriented(d.tris));

  EXPECT_EQ(kernel::FlipCaps(d, Collinear, Between), 1u);
  EXPECT_TRUE(kernel::IsClosedOriented(d.tris));
  for (const Tri& t : d.tris) EXPECT_FALSE(Collinear(d.verts[t[0]], d.verts[t[1]], d.verts[t[2]]));
  EXPECT_DOUBLE_EQ(Volume(d), 1);
  for (double p : d.faceProps) EXPECT_EQ(p, 1);  // the cap's value went with its area: none
  EXPECT_EQ(kernel::FlipCaps(d, Collinear, Between), 0u);

  // Many caps in one mesh, each flipped once: the edges of each flip are found after the
  // flips before it.
  const MeshData one = CubeWithPointOnEdge01((cube.verts[0] + cube.verts[1]) * 0.5);
  MeshData row;
  for (int k = 0; k < 200; ++k) {
    const uint32_t base = static_cast<uint32_t>(row.verts.size());
    for (const vec3& v : one.verts) row.verts.push_back(v + vec3{2.0 * k, 0, 0});
    for (const Tri& t : one.tris) row.tris.push_back({t[0] + base, t[1] + base, t[2] + base});
  }
  EXPECT_EQ(kernel::FlipCaps(row, Collinear, Between), 200u);
  EXPECT_TRUE(kernel::IsClosedOriented(row.tris));
  EXPECT_DOUBLE_EQ(Volume(row), 200);
  for (const Tri& t : row.tris) EXPECT_FALSE(Collinear(row.verts[t[0]], row.verts[t[1]], row.verts[t[2]]));
}

TEST(MeshTopology, ShortEdgesCollapseButPartsThatMeetStayApart) {
  // A unit cube whose edge 0-1 carries a point a hair from corner 0, and a second cube that
  // meets the first in its corner (1, 1, 1) with a vertex of its own there.
  const MeshData cube = CubeData();
  MeshData d = CubeWithPointOnEdge01(cube.verts[0] + (cube.verts[1] - cube.verts[0]) * 1e-12);
  const MeshData other = CubeData();
  const uint32_t base = static_cast<uint32_t>(d.verts.size());
  for (const vec3& v : other.verts) d.verts.push_back(v + vec3{1, 1, 1});
  for (const Tri& t : other.tris) d.tris.push_back({t[0] + base, t[1] + base, t[2] + base});
  ASSERT_TRUE(kernel::IsClosedOriented(d.tris));

  EXPECT_EQ(kernel::CollapseShortEdges(d, 1e-9), 1u);
  EXPECT_EQ(d.verts.size(), 16u);  // the shared corner keeps both copies
  EXPECT_EQ(d.tris.size(), 24u);
  EXPECT_TRUE(kernel::IsClosedOriented(d.tris));
  EXPECT_NEAR(Volume(d), 2, 1e-9);
  EXPECT_EQ(kernel::CollapseShortEdges(d, 1e-9), 0u);
}

TEST(MeshTopology, ConcatenatePadsMissingChannels) {
  MeshData a = CubeData(), b = CubeData();
  b.numProp = 2;
  b.faceProps.assign(b.tris.size() * 2, 0.5);
  const kernel::Manifold both = kernel::Concatenate({&a, &b});
  EXPECT_EQ(both.NumTri(), 24u);
  EXPECT_EQ(both.NumProp(), 2);
  const auto& props = both.Data()->faceProps;
  ASSERT_EQ(props.size(), 48u);
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(props[i], 0);
  for (size_t i = 24; i < 48; ++i) EXPECT_EQ(props[i], 0.5);
}

TEST(MeshTopology, FoldedPairsGoAndChannelsStayWithTheirFaces) {
  // Faces on the corners 0, 1, 2: "+" as written (or turned round its corners), "-" facing
  // the other way. Each face's channel is its number in the list.
  struct Row {
    const char* what;
    std::vector<Tri> faces;
    size_t pairs;
    std::vector<double> left;  // channels of the faces that stay
  } rows[] = {
      {"+ -", {{0, 1, 2}, {2, 1, 0}}, 1, {}},
      {"turned - +", {{1, 0, 2}, {1, 2, 0}}, 1, {}},
      {"+ +", {{0, 1, 2}, {1, 2, 0}}, 0, {0, 1}},
      {"+ + -: the later + goes", {{0, 1, 2}, {0, 1, 2}, {0, 2, 1}}, 1, {0}},
      {"+ + - -: all go", {{0, 1, 2}, {0, 1, 2}, {0, 2, 1}, {2, 1, 0}}, 2, {}},
      {"+ - + on another face", {{0, 1, 2}, {0, 2, 1}, {0, 1, 3}}, 1, {2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MeshData d;
    d.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    d.tris = r.faces;
    d.numProp = 1;
    for (size_t f = 0; f < r.faces.size(); ++f) d.faceProps.push_back(static_cast<double>(f));
    EXPECT_EQ(kernel::DropFoldedPairs(d), r.pairs);
    EXPECT_EQ(d.faceProps, r.left);
    EXPECT_EQ(d.tris.size(), r.left.size());
  }
}

TEST(MeshTopology, WeldingTwoCopiesOntoTwoTurnedCopiesLeavesNoFold) {
  // A cube, two copies of a top face lying on it, and two copies turned round, a hair above:
  // welded onto the top, the four pair off and the cube is closed as before.
  MeshData d = CubeData();
  const MeshData cube = CubeData();
  std::vector<Tri> top;
  for (const Tri& t : cube.tris)
    if (cube.verts[t[0]].z == 1 && cube.verts[t[1]].z == 1 && cube.verts[t[2]].z == 1) top.push_back(t);
  ASSERT_EQ(top.size(), 2u);
  const Tri face = top[0];
  const uint32_t base = static_cast<uint32_t>(d.verts.size());
  for (uint32_t v : face) d.verts.push_back(d.verts[v] + vec3{0, 0, 1e-12});
  d.tris.push_back(face);
  d.tris.push_back(face);
  d.tris.push_back({base, base + 2, base + 1});
  d.tris.push_back({base + 1, base, base + 2});
  ASSERT_FALSE(kernel::IsClosedOriented(d.tris));
  EXPECT_EQ(kernel::WeldCloseVertices(d, 1e-9), 3u);
  EXPECT_EQ(d.tris.size(), 12u);
  EXPECT_TRUE(kernel::IsClosedOriented(d.tris));
  EXPECT_NEAR(Volume(d), 1, 1e-12);
}

TEST(MeshTopology, WeldingTakesMinusZeroForZero) {
  // The cube as loose triangles, every corner its own vertex, the zeros of every other
  // triangle written as -0 (a mirrored copy has them): one position all the same, so the
  // weld joins them, with no tolerance as with one.
  for (double eps : {0.0, 1e-9}) {
    SCOPED_TRACE(eps);
    const MeshData cube = CubeData();
    MeshData d;
    for (size_t f = 0; f < cube.tris.size(); ++f) {
      const uint32_t base = static_cast<uint32_t>(d.verts.size());
      for (uint32_t v : cube.tris[f]) {
        vec3 p = cube.verts[v];
        if (f % 2)
          for (double* c : {&p.x, &p.y, &p.z})
            if (*c == 0) *c = -0.0;
        d.verts.push_back(p);
      }
      d.tris.push_back({base, base + 1, base + 2});
    }
    ASSERT_FALSE(kernel::IsClosedOriented(d.tris));
    kernel::WeldCloseVertices(d, eps);
    EXPECT_EQ(d.verts.size(), 8u);
    EXPECT_EQ(d.tris.size(), 12u);
    EXPECT_TRUE(kernel::IsClosedOriented(d.tris));
    EXPECT_NEAR(Volume(d), 1, 1e-12);
  }
}

TEST(MeshTopology, WeldingFarBeyondTheCellRangeStillJoins) {
  // 1e10 mm from the origin in cells of 1e-9: more cells than a 64-bit number holds, which
  // once overflowed the neighbouring cells' numbers (seen with -fsanitize=undefined). The
  // cube's loose triangles still weld into the cube.
  const MeshData cube = CubeData();
  MeshData d;
  for (const Tri& t : cube.tris) {
    const uint32_t base = static_cast<uint32_t>(d.verts.size());
    for (uint32_t v : t) d.verts.push_back(cube.verts[v] + vec3{1e10, 0, 0});
    d.tris.push_back({base, base + 1, base + 2});
  }
  kernel::WeldCloseVertices(d, 1e-9);
  EXPECT_EQ(d.verts.size(), 8u);
  EXPECT_TRUE(kernel::IsClosedOriented(d.tris));
}

// A box of the given sides at `at`, appended to `d` as a part of its own (turned inside out
// for a cavity).
void AddBox(MeshData& d, const vec3& at, const vec3& size, bool cavity = false) {
  const MeshData c = CubeData();
  const uint32_t base = static_cast<uint32_t>(d.verts.size());
  for (const vec3& v : c.verts) d.verts.push_back({at.x + v.x * size.x, at.y + v.y * size.y, at.z + v.z * size.z});
  for (const Tri& t : c.tris) d.tris.push_back(cavity ? Tri{base + t[0], base + t[2], base + t[1]} : Tri{base + t[0], base + t[1], base + t[2]});
}

TEST(MeshTopology, PartsThinnerThanTheResolutionGo) {
  // Mean thickness (2 V / A) against 1e-6: a cube of side s has s / 3, a slab of thickness t
  // a little under t.
  struct Row {
    const char* what;
    vec3 size;
    bool cavity, kept;
  } rows[] = {
      {"cube of 5e-10", {5e-10, 5e-10, 5e-10}, false, false},
      {"sheet 2e-12 thick", {30, 20, 2e-12}, false, false},
      {"flat box 1e-6 thick", {1, 1, 1e-6}, false, false},
      {"cube of 1e-5", {1e-5, 1e-5, 1e-5}, false, true},
      {"plate 3e-6 thick", {1, 1, 3e-6}, false, true},
      {"cavity 1e-9 wide", {0.5, 0.5, 1e-9}, true, false},
      {"cavity 0.1 wide", {0.5, 0.5, 0.1}, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MeshData d;
    AddBox(d, {0, 0, 0}, {4, 4, 4});
    AddBox(d, r.cavity ? vec3{1, 1, 1} : vec3{10, 0, 0}, r.size, r.cavity);
    const double whole = Volume(d);
    EXPECT_EQ(kernel::DropThinParts(d, kernel::kResolution), r.kept ? 0u : 12u);
    EXPECT_EQ(d.tris.size(), r.kept ? 24u : 12u);
    EXPECT_EQ(d.verts.size(), r.kept ? 16u : 8u);
    EXPECT_NEAR(Volume(d), r.kept ? whole : 64.0, 1e-12);
  }
}

}  // namespace
