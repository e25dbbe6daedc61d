// 3D booleans: fast paths, touching and coplanar operands, colours and a volume identity.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "booleans/boolean_stages.h"
#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "kernel/shell_split.h"
#include "solids/mesh_data.h"
#include "mesh_checks.h"

namespace {

using kernel::KernelError;
using kernel::Manifold;
using kernel::OpType;
using kernel::vec3;
using kernel_test::Coloured;
using kernel_test::Colours;
using kernel_test::IsClosed;
using kernel_test::SurfaceArea;

Manifold Box(vec3 lo, vec3 hi) { return Manifold::Cube(hi - lo).Translate(lo); }

struct Case {
  std::string name;
  std::function<Manifold()> a, b;
  double add, subtract, intersect;  // expected volumes
  double tol;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Corners : public testing::TestWithParam<Case> {};

TEST_P(Corners, VolumesAndClosedResults) {
  const Case& c = GetParam();
  const Manifold a = c.a(), b = c.b();
  const std::pair<OpType, double> ops[] = {
      {OpType::Add, c.add}, {OpType::Subtract, c.subtract}, {OpType::Intersect, c.intersect}};
  for (const auto& [op, volume] : ops) {
    SCOPED_TRACE(static_cast<int>(op));
    Manifold r;
    ASSERT_NO_THROW(r = a.Boolean(b, op));
    EXPECT_NEAR(r.Volume(), volume, c.tol);
    if (volume > c.tol) {
      EXPECT_TRUE(IsClosed(r));
      EXPECT_GT(r.NumTri(), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, Corners,
    testing::Values(
        Case{"overlapping", [] { return Box({0, 0, 0}, {2, 2, 2}); }, [] { return Box({1, 1, 1}, {3, 3, 3}); },
             15, 7, 1, 1e-12},
        // The cutter shares the top face: a pocket.
        Case{"coplanar_pocket", [] { return Box({0, 0, 0}, {2, 2, 2}); },
             [] { return Box({0.5, 0.5, 1}, {1.5, 1.5, 2}); }, 8, 7, 1, 1e-12},
        // Shares top and bottom faces: a through hole.
        Case{"coplanar_through_hole", [] { return Box({0, 0, 0}, {2, 2, 2}); },
             [] { return Box({0.5, 0.5, 0}, {1.5, 1.5, 2}); }, 8, 6, 2, 1e-12},
        Case{"face_touching", [] { return Box({0, 0, 0}, {1, 1, 1}); }, [] { return Box({1, 0, 0}, {2, 1, 1}); },
             2, 1, 0, 1e-12},
        Case{"face_touching_partly", [] { return Box({0, 0, 0}, {1, 1, 1}); },
             [] { return Box({1, 0.5, 0.5}, {2, 1.5, 1.5}); }, 2, 1, 0, 1e-12},
        Case{"edge_touching", [] { return Box({0, 0, 0}, {1, 1, 1}); }, [] { return Box({1, 1, 0}, {2, 2, 1}); },
             2, 1, 0, 1e-5},
        Case{"vertex_touching", [] { return Box({0, 0, 0}, {1, 1, 1}); }, [] { return Box({1, 1, 1}, {2, 2, 2}); },
             2, 1, 0, 1e-5},
        Case{"identical", [] { return Manifold::Sphere(2, 16); }, [] { return Manifold::Sphere(2, 16); },
             Manifold::Sphere(2, 16).Volume(), 0, Manifold::Sphere(2, 16).Volume(), 1e-9},
        Case{"inside", [] { return Box({0, 0, 0}, {4, 4, 4}); }, [] { return Manifold::Sphere(1, 16).Translate({2, 2, 2}); },
             64, 64 - Manifold::Sphere(1, 16).Volume(), Manifold::Sphere(1, 16).Volume(), 1e-9},
        Case{"thin_sliver", [] { return Box({0, 0, 0}, {1, 1, 1}); }, [] { return Box({1e-4, -1, -1}, {2, 2, 2}); },
             (2 - 1e-4) * 9 + 1e-4, 1e-4, 1 - 1e-4, 1e-9},
        Case{"disjoint", [] { return Box({0, 0, 0}, {1, 1, 1}); }, [] { return Box({3, 0, 0}, {4, 2, 1}); },
             3, 1, 0, 1e-12},
        Case{"cylinder_through_cube", [] { return Box({-2, -2, 0}, {2, 2, 4}); },
             [] { return Manifold::Cylinder(6, 1, 1, 32).Translate({0, 0, -1}); },
             16 * 4 + Manifold::Cylinder(2, 1, 1, 32).Volume(),
             16 * 4 - Manifold::Cylinder(4, 1, 1, 32).Volume(), Manifold::Cylinder(4, 1, 1, 32).Volume(), 1e-9}),
    [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(BooleanFastPaths, EmptyAndDisjointOperands) {
  const Manifold a = Box({0, 0, 0}, {1, 1, 1}), b = Box({2, 0, 0}, {3, 1, 1}), none;
  EXPECT_EQ(a.Boolean(none, OpType::Add).Data(), a.Data());
  EXPECT_EQ(none.Boolean(a, OpType::Add).Data(), a.Data());
  EXPECT_EQ(a.Boolean(none, OpType::Subtract).Data(), a.Data());
  EXPECT_TRUE(none.Boolean(a, OpType::Subtract).IsEmpty());
  EXPECT_TRUE(a.Boolean(none, OpType::Intersect).IsEmpty());
  EXPECT_TRUE(none.Boolean(none, OpType::Add).IsEmpty());

  const Manifold sum = a + b;
  EXPECT_EQ(sum.NumVert(), 16u);
  EXPECT_EQ(sum.NumTri(), 24u);
  EXPECT_EQ((a - b).Data(), a.Data());
  EXPECT_TRUE((a ^ b).IsEmpty());
}

TEST(BooleanResults, AreUsableInFurtherBooleans) {
  Manifold r = Box({0, 0, 0}, {10, 10, 2});
  for (int i = 0; i < 5; ++i) r -= Manifold::Cylinder(4, 1, 1, 24).Translate({2.0 + 1.5 * i, 5, -1});
  r += Manifold::Sphere(3, 24).Translate({5, 5, 2});
  EXPECT_TRUE(IsClosed(r));
  const Manifold again = r ^ Box({0, 0, 0}, {10, 10, 2});
  EXPECT_TRUE(IsClosed(again));
  EXPECT_LT(again.Volume(), 200);
  EXPECT_GT(again.Volume(), 150);
}

TEST(BooleanColours, TravelWithTheirFacesAndUncolouredGivesZeros) {
  const Manifold red = Coloured(Box({0, 0, 0}, {2, 2, 2}), 1, 0, 0);
  const Manifold blue = Coloured(Box({1, 1, 1}, {3, 3, 3}), 0, 0, 1);
  const Manifold u = red + blue;
  EXPECT_EQ(u.NumProp(), 3);
  EXPECT_EQ(Colours(u), (std::set<std::vector<double>>{{1, 0, 0}, {0, 0, 1}}));
  EXPECT_NEAR(u.Volume(), 15, 1e-12);

  // The faces inside the pocket come from the cutter.
  const Manifold cut = red - Box({0.5, 0.5, 1}, {1.5, 1.5, 3});
  EXPECT_EQ(cut.NumProp(), 3);
  EXPECT_EQ(Colours(cut), (std::set<std::vector<double>>{{1, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(Colours(red ^ blue), (std::set<std::vector<double>>{{1, 0, 0}, {0, 0, 1}}));

  // Coplanar tops of different colours: the seam between them stays.
  const Manifold strip = Coloured(Box({0, 0, 0}, {2, 1, 1}), 1, 0, 0) + Coloured(Box({1, 0, 0}, {3, 1, 1}), 0, 0, 1);
  const kernel::MeshGL64 sg = strip.GetMeshGL64();
  for (size_t t = 0; t < sg.NumTri(); ++t) {
    double x = 0;
    for (int k = 0; k < 3; ++k) x += sg.vertProperties[sg.triVerts[t * 3 + k] * 6] / 3;
    const double* c = &sg.vertProperties[sg.triVerts[t * 3] * 6 + 3];
    if (x < 1) EXPECT_EQ(c[0], 1);
    if (x > 2) EXPECT_EQ(c[2], 1);
  }
  EXPECT_NEAR(strip.Volume(), 3, 1e-12);

  // Per-face colours survive: each face of the result keeps the colour of its source face.
  const Manifold pattern = Box({0, 0, 0}, {2, 2, 2}).SetProperties(1, [](double* p, vec3 c, const double*) {
    p[0] = c.z > 1.99 ? 7 : 3;
  });
  const kernel::MeshGL64 g = (pattern - Box({0.5, 0.5, 1}, {1.5, 1.5, 3})).GetMeshGL64();
  ASSERT_EQ(g.numProp, 4u);
  for (size_t t = 0; t < g.NumTri(); ++t) {
    double z = 0, p = g.vertProperties[g.triVerts[t * 3] * 4 + 3];
    for (int k = 0; k < 3; ++k) z += g.vertProperties[g.triVerts[t * 3 + k] * 4 + 2] / 3;
    if (z == 2) EXPECT_EQ(p, 7);  // what is left of the top face
    if (z == 0) EXPECT_EQ(p, 3);
  }
}

// A boolean asked again of the same operands gives the same result; the other order of a
// union gives its own where the faces that coincide differ in colour, and which stays
// follows the order.
TEST(BooleanColours, AUnionAskedAgainFollowsItsOrder) {
  auto ball = [](double r, double g, double b) { return Coloured(Manifold::Sphere(1, 24), r, g, b); };
  auto cut = [](const Manifold& m) { return m - Manifold::Sphere(1, 24).Translate({1.2, 0, 0}); };
  const Manifold red = cut(ball(1, 0, 0)), blue = cut(ball(0, 0, 1)).Translate({0.5, 0, 0});
  auto mesh = [](const Manifold& m) {
    const kernel::MeshGL64 g = m.GetMeshGL64();
    return std::make_pair(g.vertProperties, g.triVerts);
  };
  const auto once = mesh(red + blue);
  EXPECT_EQ(mesh(red + blue), once);
  const Manifold freshBlue = cut(ball(0, 0, 1)).Translate({0.5, 0, 0}), freshRed = cut(ball(1, 0, 0));
  EXPECT_EQ(mesh(blue + red), mesh(freshBlue + freshRed));
  EXPECT_NE(mesh(blue + red), once);
}

// Copies that share a plane, united one at a time, must not pile up the points where
// their flat faces crossed.
TEST(BooleanResults, FlatFacesStaySmallOverRepeatedUnions) {
  Manifold star;
  for (int k = 0; k < 12; ++k) star += Manifold::Cube({10, 1, 1}, true).Rotate(0, 0, 7.5 * k);
  EXPECT_TRUE(IsClosed(star));
  EXPECT_LT(star.NumTri(), 3000u);
  Manifold row;
  for (int i = 0; i < 10; ++i) row += Box({1.0 * i, 0, 0}, {1.0 * i + 1, 1, 1});
  EXPECT_NEAR(row.Volume(), 10, 1e-12);
  EXPECT_LT(row.NumTri(), 120u);  // grows with the seams, not with their square
}

// Neighbouring caps overlap in one plane, so the union has many flat vertices to take out
// and the holes they leave to fill.
TEST(BatchBoolean, OverlappingCylinderGridStaysClosedAndKeepsItsVolume) {
  std::vector<Manifold> grid;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const Manifold c = Manifold::Cylinder(10, 1.2, 1.2, 32).Translate({1.0 + 2 * i, 1.0 + 2 * j, 0});
      grid.push_back((i + j) % 2 ? Coloured(c, 1, 0, 0) : Coloured(c, 0, 0, 1));
    }
  const Manifold all = Manifold::BatchBoolean(grid, OpType::Add);
  ASSERT_TRUE(IsClosed(all));
  EXPECT_EQ(Colours(all), (std::set<std::vector<double>>{{1, 0, 0}, {0, 0, 1}}));
  const double v = all.Volume();
  EXPECT_GT(v, 0.8 * 16 * 10 * M_PI * 1.44);
  EXPECT_LT(v, 16 * 10 * M_PI * 1.44);
  size_t inputTris = 0;
  for (const Manifold& c : grid) inputTris += c.NumTri();
  EXPECT_LT(all.NumTri(), 2 * inputTris);

  // The result works as an operand, and the caps keep the area they had.
  const Manifold box = Box({-1, -1, -1}, {10, 10, 11});
  const Manifold rest = box - all;
  EXPECT_TRUE(IsClosed(rest));
  EXPECT_NEAR(rest.Volume() + v, box.Volume(), 1e-6);
  // Where the exact cut rounds to doubles that cross, the retry moves the box by 1e-6 mm.
  const Manifold lower = all ^ Box({-1, -1, -1}, {10, 10, 5});
  EXPECT_TRUE(IsClosed(lower));
  EXPECT_NEAR(lower.Volume(), v / 2, 1e-4);
}

TEST(BatchBoolean, GroupsDisjointOperandsAndUsesATree) {
  std::vector<Manifold> grid;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) grid.push_back(Box({10.0 * i, 10.0 * j, 0}, {10.0 * i + 5, 10.0 * j + 5, 5}));
  const Manifold all = Manifold::BatchBoolean(grid, OpType::Add);
  EXPECT_EQ(all.NumTri(), 9u * 12);
  EXPECT_NEAR(all.Volume(), 9 * 125, 1e-9);

  std::vector<Manifold> row;  // each overlaps its neighbours
  for (int i = 0; i < 7; ++i) row.push_back(Box({1.0 * i, 0, 0}, {1.0 * i + 2, 1, 1}));
  row.push_back(Manifold());
  const Manifold bar = Manifold::BatchBoolean(row, OpType::Add);
  EXPECT_NEAR(bar.Volume(), 8, 1e-12);
  EXPECT_TRUE(IsClosed(bar));

  const Manifold cut =
      Manifold::BatchBoolean({Box({0, 0, 0}, {4, 4, 1}), Box({1, 1, -1}, {2, 2, 2}), Box({2.5, 2.5, -1}, {3, 3, 2})},
                             OpType::Subtract);
  EXPECT_NEAR(cut.Volume(), 16 - 1 - 0.25, 1e-12);
  const Manifold common =
      Manifold::BatchBoolean({Box({0, 0, 0}, {4, 4, 4}), Box({1, 1, 1}, {5, 5, 5}), Box({2, 2, 2}, {6, 6, 6})},
                             OpType::Intersect);
  EXPECT_NEAR(common.Volume(), 8, 1e-12);
  EXPECT_TRUE(Manifold::BatchBoolean({Box({0, 0, 0}, {1, 1, 1}), Manifold()}, OpType::Intersect).IsEmpty());
  EXPECT_TRUE(Manifold::BatchBoolean({}, OpType::Add).IsEmpty());
}

TEST(BooleanInput, OverlappingPartsOfOneOperandCountAsTheRegionTheyEnclose) {
  // Two overlapping boxes in one mesh: valid topology, but the surfaces cross.
  const Manifold a = Box({0, 0, 0}, {2, 2, 2}), b = Box({1, 1, 1}, {3, 3, 3});
  kernel::MeshGL64 ga = a.GetMeshGL64(), gb = b.GetMeshGL64();
  for (auto i : gb.triVerts) ga.triVerts.push_back(i + ga.NumVert());
  ga.vertProperties.insert(ga.vertProperties.end(), gb.vertProperties.begin(), gb.vertProperties.end());
  const Manifold crossed(ga);
  ASSERT_EQ(crossed.GetStatus(), kernel::Status::NoError);
  const struct {
    const char* name;
    Manifold result;
    double volume;
  } cases[] = {
      {"union with a box that only touches", crossed + Box({2.5, 0, 0}, {4, 1, 1}), 15 + 1.5},
      {"difference", crossed - Box({-1, -1, -1}, {1.5, 4, 4}), 15 - (6 + 2 - 0.5)},
      {"intersection", crossed ^ Box({0.5, 0.5, 0.5}, {2.5, 2.5, 2.5}), 2 * 3.375 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IsClosed(c.result));
    // The touching box is moved by four float steps at 4 mm (2e-6) for the union.
    EXPECT_NEAR(c.result.Volume(), c.volume, 1e-5);
  }
}

TEST(BooleanInput, FacesThatRoundingFoldedOnOnePlaneAreLaidSideBySide) {
  // A pyramid of volume 50 over the triangle (0,0), (10,0), (5,-10) in z = 0, apex (5,5,3),
  // its edge along y = 0 split at five corners: a union's new corners on an edge, a hair off
  // it after a turn, the middle one to the inside. The base is the big triangle and a fan of
  // slivers between those corners, some now turned over onto it; no flip of theirs mends that,
  // and no refinement either (three faces overlap in one place).
  kernel::MeshData d;
  const double off[] = {1, 2, -3, 2, 4};
  d.verts.push_back({5, -10, 0});
  for (int i = 0; i <= 6; ++i) d.verts.push_back({10.0 * i / 6, i == 0 || i == 6 ? 0.0 : std::ldexp(off[i - 1], -50), 0});
  d.verts.push_back({5, 5, 3});
  auto p = [](int i) { return static_cast<uint32_t>(1 + i); };
  d.tris.push_back({p(0), p(6), 0});
  for (int i = 1; i < 6; ++i) d.tris.push_back({p(0), p(i), p(i + 1)});
  for (int i = 0; i < 6; ++i) d.tris.push_back({p(i + 1), p(i), 8});
  d.tris.push_back({p(0), 0, 8});
  d.tris.push_back({0, p(6), 8});
  const Manifold folded = kernel::MakeManifold(std::move(d));
  ASSERT_EQ(kernel::CheckOperand(*folded.Data()), kernel::Verdict::Crossing);
  const struct {
    const char* name;
    std::function<Manifold()> result;
    double volume;
  } cases[] = {
      // The box lies in the pyramid's bounding box but outside it.
      {"union with a box beside it", [&] { return folded + Box({8, -10, 0}, {12, -8, 1}); }, 50 + 8},
      // Without its top half: the pyramid less the one of half its size on top.
      {"difference", [&] { return folded - Box({-1, -11, 1.5}, {11, 6, 4}); }, 50 - 50.0 / 8},
      {"intersection", [&] { return folded ^ Box({-1, -11, -1}, {11, 6, 1.5}); }, 50 - 50.0 / 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Manifold r;
    ASSERT_NO_THROW(r = c.result());
    EXPECT_TRUE(IsClosed(r));
    EXPECT_EQ(kernel::CheckOperand(*r.Data()), kernel::Verdict::Clean);
    EXPECT_NEAR(r.Volume(), c.volume, 1e-9);
  }
}

TEST(BooleanInput, SolidsSharingOneVertexGiveAResultOrAClearError) {
  // Two tetrahedra meeting only in vertex 0 with coplanar faces there, as a kernel-built
  // mesh may hold them; the halfedge mesh needs that vertex split first.
  kernel::MeshData d;
  d.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  d.tris = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 5}, {0, 6, 4}, {0, 5, 6}, {4, 6, 5}};
  const Manifold pair = kernel::MakeManifold(std::move(d));
  ASSERT_NEAR(pair.Volume(), 2.0 / 6, 1e-12);
  try {
    const Manifold r = pair + Box({0.5, -1, -1}, {2, 2, 2});
    EXPECT_TRUE(IsClosed(r));
    // The box takes the tip x > 0.5; where CGAL sees the shared vertex as a crossing, the two
    // tetrahedra are moved apart by at most 1e-6 first.
    EXPECT_NEAR(r.Volume(), 13.5 + 2.0 / 6 - 0.125 / 6, 1e-5);
  } catch (const KernelError& e) {
    EXPECT_NE(std::string(e.what()).find("intersects itself"), std::string::npos) << e.what();
  }
  // Cubes touching in a corner: the result is usable in the next boolean, whose retry moves
  // the touching corners apart by at most 1e-6 mm.
  const Manifold corner = Box({0, 0, 0}, {1, 1, 1}) + Box({1, 1, 1}, {2, 2, 2});
  EXPECT_NEAR((corner + Box({0.5, 0.5, -0.5}, {1.5, 1.5, 0.5})).Volume(), 2.875, 1e-5);
}

TEST(BooleanInput, NonFiniteVerticesAreRefused) {
  const Manifold bad = Box({0, 0, 0}, {1, 1, 1}).Warp([](vec3& p) {
    if (p.x > 0 && p.y > 0 && p.z > 0) p.x = std::nan("");
  });
  EXPECT_THROW(bad - Box({0.5, 0.5, 0.5}, {2, 2, 2}), KernelError);
}

// vol(A u B) = vol(A) + vol(B) - vol(A n B) and vol(A - B) = vol(A) - vol(A n B).
TEST(BooleanIdentity, RandomSolids) {
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<double> pos(-2, 2), size(0.5, 3);
  std::uniform_int_distribution<int> kind(0, 2), seg(3, 40);
  auto solid = [&] {
    const vec3 at{pos(rng), pos(rng), pos(rng)};
    switch (kind(rng)) {
      case 0: return Manifold::Cube({size(rng), size(rng), size(rng)}, true).Rotate(pos(rng) * 40, pos(rng) * 40).Translate(at);
      case 1: return Manifold::Cylinder(size(rng), size(rng) / 2, size(rng) / 3, seg(rng)).Translate(at);
      default: return Manifold::Sphere(size(rng) / 2, seg(rng)).Translate(at);
    }
  };
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const Manifold a = solid(), b = solid();
    const Manifold u = a + b, n = a ^ b, d = a - b;
    const double tol = 1e-6 * (a.Volume() + b.Volume());
    EXPECT_NEAR(u.Volume(), a.Volume() + b.Volume() - n.Volume(), tol);
    EXPECT_NEAR(d.Volume(), a.Volume() - n.Volume(), tol);
    EXPECT_TRUE(IsClosed(u));
    if (d.Volume() > tol) EXPECT_TRUE(IsClosed(d));
  }
}

// Runs a test body on the exact path and restores the switch afterwards.
class ExactPath {
 public:
  ExactPath() : was_(Manifold::GetBooleanMode()) { Manifold::SetBooleanMode(Manifold::BooleanMode::Exact); }
  ~ExactPath() { Manifold::SetBooleanMode(was_); }

 private:
  Manifold::BooleanMode was_;
};

// A result leaves the exact path as doubles that were checked, so it serves as the next
// operand after any map: moved, turned, mirrored, coloured or put beside a copy.
TEST(BooleanExactPath, ResultsAreCheckedDoublesThatServeAfterMaps) {
  const ExactPath exactPath;
  const Manifold r = Manifold::Sphere(2, 24) - Manifold::Sphere(2, 24).Translate({1.1, 0.3, 0.7});
  ASSERT_FALSE(r.IsEmpty());
  EXPECT_EQ(r.Data()->checked, kernel::Verdict::Clean) << "a result must leave the boolean checked and clean";
  const Manifold red = Coloured(r, 1, 0, 0);
  const struct {
    const char* name;
    Manifold solid;
  } cases[] = {
      {"moved", r.Translate({5, -3, 2})},
      {"turned", r.Rotate(30, 45, 90)},
      {"mirrored", r.Mirror({1, 0, 0})},
      {"coloured", red},
      {"side by side", red + r.Translate({10, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kernel::Box box = c.solid.BoundingBox();
    const Manifold all = c.solid ^ Manifold::Cube(box.max - box.min + vec3{2, 2, 2}).Translate(box.min - vec3{1, 1, 1});
    EXPECT_TRUE(IsClosed(all));
    EXPECT_NEAR(all.Volume(), c.solid.Volume(), 1e-9 * c.solid.Volume());
    const kernel::Box got = all.BoundingBox();
    EXPECT_NEAR(got.min.x, box.min.x, 1e-9);
    EXPECT_NEAR(got.max.y, box.max.y, 1e-9);
    EXPECT_NEAR(got.max.z, box.max.z, 1e-9);
    if (c.solid.NumProp() > 0) EXPECT_TRUE(Colours(all).count({1, 0, 0}));
  }
}

// Nested booleans of turned solids: every level starts from the checked doubles of the level
// below, never from its constructions.
TEST(BooleanExactPath, NestedLevelsStartFromCheckedDoubles) {
  const ExactPath exactPath;
  Manifold r = Manifold::Cube({10, 10, 10}, true);
  for (int i = 1; i <= 8; ++i) {
    r = r ^ Manifold::Cube({10, 10, 10}, true).Rotate(7.5 * i, 30, 45 * i);
    ASSERT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.Data()->checked, kernel::Verdict::Clean);
  }
  EXPECT_TRUE(IsClosed(r));
  EXPECT_GT(r.Volume(), 0);
  EXPECT_LT(r.Volume(), 1000);
}

// Both paths give the same solids.
TEST(BooleanPaths, InexactAndExactAgree) {
  const std::function<Manifold()> makers[] = {
      [] { return Manifold::Sphere(2, 48) - Manifold::Sphere(2, 48).Translate({1.1, 0.3, 0.7}); },
      [] { return Box({0, 0, 0}, {4, 4, 1}) - Manifold::Cylinder(1, 1, 1, 32).Translate({2, 2, 0.5}); },
      [] {
        std::vector<Manifold> grid;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) grid.push_back(Manifold::Cylinder(2, 0.8, 0.8, 24).Translate({1.0 * i, 1.0 * j, 0}));
        return Manifold::BatchBoolean(grid, OpType::Add);
      },
      [] { return Manifold::Cube({3, 3, 3}, true).Rotate(10, 20, 30) ^ Manifold::Sphere(1.9, 32); },
  };
  const Manifold::BooleanMode was = Manifold::GetBooleanMode();
  for (size_t i = 0; i < std::size(makers); ++i) {
    SCOPED_TRACE(i);
    Manifold::SetBooleanMode(Manifold::BooleanMode::Planned);
    const Manifold fast = makers[i]();
    Manifold::SetBooleanMode(Manifold::BooleanMode::Exact);
    const Manifold exact = makers[i]();
    EXPECT_TRUE(IsClosed(fast));
    EXPECT_NEAR(fast.Volume(), exact.Volume(), 1e-9 * exact.Volume());
  }
  Manifold::SetBooleanMode(was);
}

// A mesh given in floats knows its planes only to its float steps: two boxes whose faces
// face each other one float step apart are one solid when they came as floats (an STL), and
// two when they came as doubles, which are taken as given. On the general path, where no
// shortcut puts them side by side.
TEST(BooleanReach, FacesOfAMeshGivenInFloatsAreOnePlaneWithinItsSteps) {
  const double step = std::nextafter(1.0f, 2.0f) - 1.0;
  const Manifold left = Box({0, 0, 0}, {1, 1, 1}), right = Box({1 + step, 0, 0}, {2, 1, 1});
  // A mesh file that holds its box twice: split into its shells, which are united.
  auto twice = [](const Manifold& m) {
    kernel::MeshGL g = m.GetMeshGL();
    const size_t nv = g.NumVert(), nt = g.triVerts.size();
    g.vertProperties.insert(g.vertProperties.end(), g.vertProperties.begin(), g.vertProperties.end());
    for (size_t i = 0; i < nt; ++i) g.triVerts.push_back(g.triVerts[i] + static_cast<uint32_t>(nv));
    return kernel::UniteShells(kernel::SplitIntoShells(g).shells);
  };
  const struct {
    const char* name;
    Manifold a, b;
    double volume, area;
  } cases[] = {
      {"given in floats", Manifold(left.GetMeshGL()), Manifold(right.GetMeshGL()), 2, 10},
      {"given in floats, each box twice", twice(left), twice(right), 2, 10},
      {"given in doubles", Manifold(left.GetMeshGL64()), Manifold(right.GetMeshGL64()), 2 - step, 12 - 4 * step},
      {"given in floats, turned", Manifold(left.GetMeshGL()).Rotate(17, 23, 41), Manifold(right.GetMeshGL()).Rotate(17, 23, 41), 2, 10},
  };
  const Manifold::BooleanMode was = Manifold::GetBooleanMode();
  Manifold::SetBooleanMode(Manifold::BooleanMode::General);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Manifold u = c.a + c.b;
    EXPECT_TRUE(IsClosed(u));
    EXPECT_NEAR(u.Volume(), c.volume, 1e-12);
    EXPECT_NEAR(SurfaceArea(u), c.area, 1e-9);
  }
  Manifold::SetBooleanMode(was);
}

// Operands the next boolean used to refuse or turn into their complement.
TEST(BooleanInput, PinchedAndInsideOutOperandsGiveTheirSolid) {
  // Cubes that meet in one corner, united: the corner vertex is split in two.
  const Manifold corner = Box({0, 0, 0}, {1, 1, 1}) + Box({1, 1, 1}, {2, 2, 2});
  // A torus whose hole closes to a point on the axis.
  const Manifold torus =
      Manifold::Revolve(kernel::CrossSection::Circle(3, 24).Translate({3, 0}).ToPolygons(), 24);
  // A cube with every triangle reversed, as an inside-out mesh file gives it.
  kernel::MeshGL64 g = Box({0, 0, 0}, {2, 2, 2}).GetMeshGL64();
  for (size_t t = 0; t < g.NumTri(); ++t) std::swap(g.triVerts[t * 3 + 1], g.triVerts[t * 3 + 2]);
  const Manifold insideOut(g);
  ASSERT_NEAR(insideOut.Volume(), -8, 1e-12);

  const Manifold atCorner = Box({0.75, 0.75, 0.75}, {1.25, 1.25, 1.25});
  const Manifold atAxis = Box({-1, -1, -1}, {1, 1, 1});
  const Manifold half = Box({1, 1, 1}, {3, 3, 3});
  const struct {
    const char* name;
    Manifold a, b;
    OpType op;
    double volume, tol;
  } cases[] = {
      {"corner minus a cube at the corner", corner, atCorner, OpType::Subtract, 2 - 2 * 0.015625, 1e-5},
      {"corner and a cube at the corner", corner, atCorner, OpType::Add, 2 + 0.125 - 2 * 0.015625, 1e-5},
      {"torus minus a cube at the axis", torus, atAxis, OpType::Subtract,
       torus.Volume() - (torus ^ atAxis).Volume(), 1e-5},
      {"inside-out cube and a cube", insideOut, half, OpType::Add, 15, 1e-9},
      {"inside-out cube minus a cube", insideOut, half, OpType::Subtract, 7, 1e-9},
      {"cube minus an inside-out cube", half, insideOut, OpType::Subtract, 7, 1e-9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Manifold r;
    ASSERT_NO_THROW(r = c.a.Boolean(c.b, c.op));
    EXPECT_TRUE(IsClosed(r));
    EXPECT_NEAR(r.Volume(), c.volume, c.tol);
    // ... and the result is a good operand again.
    EXPECT_NO_THROW(r - Box({0.9, 0.9, 0.9}, {1.1, 1.1, 1.1}).Translate({0.01, 0.02, 0.03}));
  }
}

// The one acceptance test every stage applies to operands and results.
TEST(BooleanAcceptance, CleanOrTouchingOnlyInAPoint) {
  auto twoBoxes = [] {
    const Manifold ma = Box({0, 0, 0}, {2, 2, 2}), mb = Box({1, 1, 1}, {3, 3, 3});
    const kernel::MeshData &a = *ma.Data(), &b = *mb.Data();
    kernel::MeshData d = kernel::CopyOf(a);
    for (const auto& t : b.tris) d.tris.push_back({t[0] + 8, t[1] + 8, t[2] + 8});
    d.verts.insert(d.verts.end(), b.verts.begin(), b.verts.end());
    return d;
  };
  auto tetrahedraSharingAVertex = [] {
    kernel::MeshData d;
    d.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    d.tris = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 5}, {0, 6, 4}, {0, 5, 6}, {4, 6, 5}};
    return d;
  };
  auto cornerPushedThrough = [] {
    // A box whose top corner is pushed down through the bottom face.
    kernel::MeshData d = kernel::CopyOf(*Box({0, 0, 0}, {2, 2, 2}).Data());
    for (vec3& v : d.verts)
      if (v.x == 2 && v.y == 2 && v.z == 2) v = {1.9, 1.9, -1};
    return d;
  };
  const struct {
    const char* name;
    kernel::MeshData mesh;
    bool accepted;
  } rows[] = {
      {"box", kernel::CopyOf(*Box({0, 0, 0}, {1, 1, 1}).Data()), true},
      {"two overlapping boxes in one mesh", twoBoxes(), false},
      {"tetrahedra sharing one vertex", tetrahedraSharingAVertex(), true},
      {"a corner pushed through a face", cornerPushedThrough(), false},
  };
  for (const auto& r : rows) EXPECT_EQ(kernel::AcceptedAsClean(r.mesh), r.accepted) << r.name;
}

// Primitives and maps of them carry the verdict the check would find, so no operand check
// repeats it; whatever else changes the doubles is checked anew.
TEST(BooleanAcceptance, PrimitiveVerdictsAreKnownAndSurviveMaps) {
  const Manifold cylinder = Manifold::Cylinder(5, 15, -1, 96);
  const struct {
    const char* name;
    Manifold solid;
    kernel::Verdict verdict;
  } rows[] = {
      {"cube", Manifold::Cube({60, 40, 20}), kernel::Verdict::Clean},
      {"cylinder moved", cylinder.Translate({-130, 0, 20}), kernel::Verdict::Clean},
      {"sphere turned and stretched", Manifold::Sphere(15, 96).Rotate(10, 20, 30).Scale({1, 2, 0.5}), kernel::Verdict::Clean},
      {"cone mirrored", Manifold::Cylinder(10, 5, 0, 32).Mirror({1, 0, 0}), kernel::Verdict::Clean},
      {"cylinder warped", cylinder.Warp([](vec3& v) { v.z += 0.01 * v.x; }), kernel::Verdict::Unknown},
      // Rounding at 1e7 mm is too coarse for corners 1e-3 mm apart: found by the check.
      {"small sphere far away", Manifold::Sphere(1e-3, 64).Translate({1e7, 0, 0}), kernel::Verdict::Unknown},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.solid.Data()->checked, r.verdict) << r.name;
    if (r.verdict == kernel::Verdict::Clean)
      EXPECT_EQ(kernel::CheckOperand(kernel::CopyOf(*r.solid.Data())), kernel::Verdict::Clean) << r.name;
  }
}

// Mending tolerances follow the solid, not its distance from the origin.
TEST(BooleanAcceptance, MendingSizeIsTheSolidsSize) {
  EXPECT_DOUBLE_EQ(kernel::MendingSize(*Box({1e5, 0, 0}, {1e5 + 10, 4, 2}).Data()), 10);
  EXPECT_DOUBLE_EQ(kernel::MendingSize(*Box({0, 0, 0}, {0.1, 0.1, 0.1}).Data()), 1);
}

// A solid the booleans found crossing says so, and whether only by rounding.
TEST(BooleanAcceptance, KnownCrossingAfterACheck) {
  const Manifold box = Box({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(box.KnownCrossing(), Manifold::Crossing::NotKnown);
  kernel::MeshData d = kernel::CopyOf(*Box({0, 0, 0}, {2, 2, 2}).Data());
  for (vec3& v : d.verts)
    if (v.x == 2 && v.y == 2 && v.z == 2) v = {1.9, 1.9, -1};
  const Manifold crossed = kernel::MakeManifold(std::move(d));
  EXPECT_THROW(crossed + Box({1, 1, 1}, {3, 3, 3}), KernelError);
  EXPECT_EQ(crossed.KnownCrossing(), Manifold::Crossing::Crosses);
}

}  // namespace

// Faces of two operands on one plane but for rounding are found, facing each other or (but
// for unions) the same way; faces exactly on one plane, or only nearly parallel, are not.
TEST(BooleanReach, NearlyCoplanarFacesAreFound) {
  auto face = [](vec3 a, vec3 b, vec3 c, double precision) {
    kernel::MeshData d;
    d.verts = {a, b, c};
    d.tris = {{0, 1, 2}};
    d.precision = precision;
    return d;
  };
  // A face through the origin tilted about x by t, up or (reversed) down.
  auto tilted = [&](double t, bool down, double precision) {
    const vec3 a{-1, -1, -std::tan(t)}, b{1, -1, -std::tan(t)}, c{0, 1, std::tan(t)};
    return down ? face(a, c, b, precision) : face(a, b, c, precision);
  };
  const double boundary = std::atan(1e-3 / std::sqrt(1 - 1e-6));  // the normal's y is 1e-3 there
  const struct {
    const char* name;
    kernel::MeshData a, b;
    bool facing, alike;  // found for a union (facing only), found otherwise
  } rows[] = {
      {"facing, a hair apart", tilted(0, false, 0), face({-1, -1, 1e-13}, {0, 1, 1e-13}, {1, -1, 1e-13}, 0), true, true},
      {"facing the same way, a hair apart", tilted(0, false, 0), face({-1, -1, 1e-13}, {1, -1, 1e-13}, {0, 1, 1e-13}, 0),
       false, true},
      {"exactly on one plane", tilted(0, false, 0), tilted(0, true, 0), false, false},
      {"normals on both sides of a cell's edge", tilted(boundary - 1e-7, false, 1e-6), tilted(boundary + 1e-7, true, 1e-6),
       true, true},
      {"within reach but not parallel", tilted(0, false, 1e-2), tilted(2e-3, true, 1e-2), false, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(kernel::NearlyCoplanar(r.a, r.b, true), r.facing) << r.name;
    EXPECT_EQ(kernel::NearlyCoplanar(r.a, r.b, false), r.alike) << r.name;
  }
}

// A solid united with a cutter and then cut by it again is the solid less the cutter. The
// union's new corners are rounded, and where two of them round into one float step (the
// cylinder's edge passing the plate's diagonal a hair beside it) the faces a hair off the
// cutter's once left the cutter's skin standing in the result, doubling its area. A sphere
// whose equator touches the plate's side in one point (on the side's diagonal): the point
// where the hollow meets the side was taken out of the side's flat fan, the hollow then
// touched the side off any corner, that result was refused as crossing, and a retry's
// nudge kept the sphere's skin. The figures are manifold-3d's for base - cutter on the
// same meshes.
TEST(BooleanReach, AUnionCutByItsOwnOperandLeavesNoSkin) {
  const Manifold plate = Box({0, 0, 0}, {10, 10, 2.5});
  const struct {
    const char* name;
    Manifold base, cutter;
    double volume, area;
  } rows[] = {
      {"cylinder through the plate", plate, Manifold::Cylinder(10, 3, -1, 32).Translate({5, 5, -1}), 179.767487797,
       290.862216349},
      {"cylinder standing in the plate's middle", plate, Manifold::Cylinder(10, 3, -1, 32).Translate({5, 5, 0}),
       179.767487797, 290.862216349},
      {"cylinder standing on the plate's corner", plate, Manifold::Cylinder(10, 3, -1, 32), 232.441870961,
       282.715553627},
      {"sphere touching the plate's side", plate, Manifold::Sphere(2.5, 32).Translate({2.5, 5, 1.25}), 205.717853849,
       310.449915226},
      {"sphere touching all four sides", plate, Manifold::Sphere(5, 32).Translate({5, 5, 1.25}), 60.302076636,
       233.404643990},
  };
  const Manifold::BooleanMode was = Manifold::GetBooleanMode();
  for (const Manifold::BooleanMode mode : {Manifold::BooleanMode::Planned, Manifold::BooleanMode::General}) {
    SCOPED_TRACE(mode == Manifold::BooleanMode::General ? "general path" : "planned path");
    Manifold::SetBooleanMode(mode);
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      const Manifold direct = r.base - r.cutter, again = (r.base + r.cutter) - r.cutter;
      EXPECT_TRUE(IsClosed(again));
      EXPECT_NEAR(again.Volume(), direct.Volume(), 1e-9);
      EXPECT_NEAR(SurfaceArea(again), SurfaceArea(direct), 1e-9);
      // manifold-3d takes the meshes as floats.
      EXPECT_NEAR(again.Volume(), r.volume, 1e-6 * r.volume);
      EXPECT_NEAR(SurfaceArea(again), r.area, 1e-6 * r.area);
      // A skin reaches the cutter's top; a step of the doubles above the base's is rounding.
      EXPECT_LE(again.BoundingBox().max.z, r.base.BoundingBox().max.z + 1e-9);
    }
  }
  Manifold::SetBooleanMode(was);
}
