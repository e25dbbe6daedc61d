// Booleans of prisms on their outlines: each case is computed both ways, on the outlines
// and in 3D, and the results must agree in volume, extents and where each colour lies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "slabs/slab_boolean.h"
#include "mesh_checks.h"

namespace {

using kernel::Manifold;
using kernel::OpType;
using kernel::vec3;
using kernel_test::Coloured;
using kernel_test::IsClosed;
using kernel_test::SurfaceArea;

Manifold Box(vec3 lo, vec3 hi) { return Manifold::Cube(hi - lo).Translate(lo); }
Manifold Red(const Manifold& m) { return Coloured(m, 1, 0, 0); }
Manifold Blue(const Manifold& m) { return Coloured(m, 0, 0, 1); }
Manifold Green(const Manifold& m) { return Coloured(m, 0, 1, 0); }

// Sends every boolean down the 3D path while alive.
struct ThreeDOnly {
  ThreeDOnly() : was(Manifold::GetBooleanMode()) { Manifold::SetBooleanMode(Manifold::BooleanMode::NoPrisms); }
  ~ThreeDOnly() { Manifold::SetBooleanMode(was); }
  Manifold::BooleanMode was;
};

// Area and area-weighted centre of the faces of one colour facing up, down or sideways.
struct Patch {
  double area = 0;
  vec3 moment;
};
using Look = std::map<std::tuple<std::vector<double>, int>, Patch>;

Look LookOf(const Manifold& m) {
  const kernel::MeshGL64 g = m.GetMeshGL64();
  Look out;
  for (size_t t = 0; t < g.NumTri(); ++t) {
    vec3 p[3];
    for (int k = 0; k < 3; ++k) {
      const double* v = &g.vertProperties[g.triVerts[t * 3 + k] * g.numProp];
      p[k] = {v[0], v[1], v[2]};
    }
    const vec3 u = p[1] - p[0], w = p[2] - p[0];
    const vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    const double area = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) / 2;
    const double* first = &g.vertProperties[g.triVerts[t * 3] * g.numProp];
    std::vector<double> colour(first + 3, first + g.numProp);
    const int side = n.z > 1e-9 * area ? 1 : n.z < -1e-9 * area ? -1 : 0;
    Patch& patch = out[{colour, side}];
    patch.area += area;
    patch.moment = patch.moment + (p[0] + p[1] + p[2]) * (area / 3);
  }
  // Slivers that rounding leaves in the 3D path have no side worth comparing.
  for (auto it = out.begin(); it != out.end();) it = it->second.area < 1e-9 ? out.erase(it) : std::next(it);
  return out;
}

// seam: how far, in mm of wall or cap, a colour boundary may lie from the 3D path's.
void ExpectSameSolid(const Manifold& got, const Manifold& want, double seam = 1e-6) {
  ASSERT_TRUE(IsClosed(got));
  const double v = want.Volume();
  EXPECT_NEAR(got.Volume(), v, 1e-7 * std::fabs(v) + 1e-9);
  const kernel::Box a = got.BoundingBox(), b = want.BoundingBox();
  for (auto [x, y] : {std::pair{a.min.x, b.min.x}, std::pair{a.min.y, b.min.y}, std::pair{a.min.z, b.min.z},
                      std::pair{a.max.x, b.max.x}, std::pair{a.max.y, b.max.y}, std::pair{a.max.z, b.max.z}})
    EXPECT_NEAR(x, y, 1e-6);
  EXPECT_EQ(got.NumProp(), want.NumProp());
  const Look lg = LookOf(got), lw = LookOf(want);
  ASSERT_EQ(lg.size(), lw.size());
  for (const auto& [key, w] : lw) {
    auto it = lg.find(key);
    ASSERT_NE(it, lg.end()) << "colour missing on side " << std::get<1>(key);
    const Patch& g = it->second;
    const double tol = seam * (w.area + 1);
    EXPECT_NEAR(g.area, w.area, tol) << "side " << std::get<1>(key);
    if (w.area > 1e-9) {
      const vec3 cg = g.moment * (1 / g.area), cw = w.moment * (1 / w.area);
      EXPECT_NEAR(cg.x, cw.x, 10 * seam) << "side " << std::get<1>(key);
      EXPECT_NEAR(cg.y, cw.y, 10 * seam) << "side " << std::get<1>(key);
      EXPECT_NEAR(cg.z, cw.z, 10 * seam) << "side " << std::get<1>(key);
    }
  }
}

struct Case {
  std::string name;
  std::function<std::vector<Manifold>()> operands;
  OpType op;
  bool batch;  // BatchBoolean, or one two-operand boolean
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Manifold> Grid(int n, double radius, double z0, double height, bool colour) {
  std::vector<Manifold> out;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      Manifold c = Manifold::Cylinder(height, radius, radius, 24).Translate({1.0 + 2 * i, 1.0 + 2 * j, z0});
      if (colour) c = (i + j) % 3 == 0 ? Red(c) : (i + j) % 3 == 1 ? Blue(c) : Green(c);
      out.push_back(c);
    }
  return out;
}

Manifold Ring() {
  const kernel::Polygons frame{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}};
  return Manifold::Extrude(frame, 2);
}

class PrismBooleans : public testing::TestWithParam<Case> {};

TEST_P(PrismBooleans, AgreeWithThe3DPath) {
  const Case& c = GetParam();
  const std::vector<Manifold> ops = c.operands();
  auto run = [&] {
    return c.batch ? Manifold::BatchBoolean(ops, c.op) : ops[0].Boolean(ops[1], c.op);
  };
  // The case must really take the outline path, or the comparison shows nothing.
  {
    std::vector<const kernel::MeshData*> meshes;
    for (const Manifold& m : ops) meshes.push_back(m.Data().get());
    if (!c.batch) meshes.resize(2);
    Manifold direct;
    ASSERT_TRUE(kernel::PrismBoolean(meshes, c.op, &direct));
  }
  const Manifold outline = run();
  Manifold solid;
  {
    ThreeDOnly only;
    solid = run();
  }
  ExpectSameSolid(outline, solid);
  // The result is a valid operand for the 3D path.
  const Manifold cut = outline - Manifold::Sphere(1.5, 16).Translate({1, 1, 1});
  EXPECT_TRUE(IsClosed(cut));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrismBooleans,
    testing::Values(
        Case{"coplanar_caps_first_wins", [] { return std::vector{Red(Box({0, 0, 0}, {2, 2, 2})), Blue(Box({1, 1, 0}, {3, 3, 2}))}; },
             OpType::Add, false},
        Case{"coplanar_caps_other_order", [] { return std::vector{Blue(Box({1, 1, 0}, {3, 3, 2})), Red(Box({0, 0, 0}, {2, 2, 2}))}; },
             OpType::Add, false},
        Case{"walls_on_one_line", [] { return std::vector{Red(Box({0, 0, 0}, {2, 2, 1})), Blue(Box({1, 0, 0}, {3, 2, 1}))}; },
             OpType::Add, false},
        Case{"uncoloured_gives_zeros", [] { return std::vector{Red(Box({0, 0, 0}, {2, 2, 2})), Box({1, 1, 0}, {3, 3, 2})}; },
             OpType::Add, false},
        Case{"faces_touching", [] { return std::vector{Red(Box({0, 0, 0}, {1, 2, 1})), Blue(Box({1, 0.5, 0}, {2, 1.5, 1}))}; },
             OpType::Add, false},
        Case{"ring_and_bar", [] { return std::vector{Green(Ring()), Red(Box({-1, 1.5, 0}, {5, 2.5, 2}))}; }, OpType::Add, false},
        Case{"ring_fills_with_a_plug", [] { return std::vector{Ring(), Blue(Box({0.5, 0.5, 0}, {3.5, 3.5, 2}))}; }, OpType::Add, false},
        Case{"coloured_cylinder_grid", [] { return Grid(4, 1.2, 0, 3, true); }, OpType::Add, true},
        Case{"grid_uncoloured", [] { return Grid(4, 1.2, 0, 3, false); }, OpType::Add, true},
        Case{"cap_priority_follows_the_groups",
             [] {
               // a and b share a group (boxes apart); c overlaps both and goes to the next one.
               return std::vector{Red(Box({0, 0, 0}, {2, 2, 1})), Blue(Box({1.5, 1.5, 0}, {4, 4, 1})),
                                  Green(Box({3, 3, 0}, {5, 5, 1}))};
             },
             OpType::Add, true},
        Case{"flat_2d_solids",
             [] {
               const kernel::Polygons star{{{0, 0}, {6, 1}, {10, 0}, {9, 4}, {10, 6}, {5, 5}, {0, 6}, {1, 3}}};
               return std::vector{Red(Manifold::Extrude(star, 0.2)),
                                  Blue(Manifold::Cylinder(0.2, 3, 3, 32).Translate({9, 5, 0}))};
             },
             OpType::Add, false},
        Case{"plate_through_cut_by_taller_cylinders",
             [] {
               std::vector<Manifold> v{Red(Box({0, 0, 0}, {8, 8, 1}))};
               for (Manifold& c : Grid(4, 0.6, -1, 3, true)) v.push_back(c);
               return v;
             },
             OpType::Subtract, true},
        Case{"cut_with_coplanar_caps", [] { return std::vector{Red(Box({0, 0, 0}, {4, 4, 1})), Blue(Box({1, 1, 0}, {3, 5, 1}))}; },
             OpType::Subtract, false},
        Case{"uncoloured_cut_gives_zeros", [] { return std::vector{Red(Box({0, 0, 0}, {4, 4, 1})), Box({-1, 1, -1}, {2, 2, 2})}; },
             OpType::Subtract, false},
        Case{"cut_along_a_wall", [] { return std::vector{Red(Box({0, 0, 0}, {4, 4, 1})), Blue(Box({2, 0, 0}, {5, 4, 1}))}; },
             OpType::Subtract, false},
        // Cuts that end inside the plate: the result steps in height.
        Case{"pocket_not_through", [] { return std::vector{Red(Box({0, 0, 0}, {4, 4, 2})), Blue(Box({1, 1, 1}, {3, 3, 3}))}; },
             OpType::Subtract, false},
        Case{"pockets_of_one_depth_tops_coplanar",
             [] {
               std::vector<Manifold> v{Red(Box({0, 0, 0}, {8, 8, 3}))};
               for (Manifold& c : Grid(4, 0.6, 1, 2, true)) v.push_back(c);
               return v;
             },
             OpType::Subtract, true},
        Case{"steps_from_both_sides_and_a_hole",
             [] {
               return std::vector{Red(Box({0, 0, 0}, {6, 6, 3})), Blue(Box({1, 1, -1}, {3, 3, 1})),
                                  Green(Box({2, 2, 2}, {5, 5, 4})), Manifold::Cylinder(5, 0.6, -1, 16).Translate({4.5, 1.5, -1}),
                                  Blue(Box({-1, 4, 1.5}, {2, 7, 4}))};
             },
             OpType::Subtract, true},
        Case{"overlapping_pockets_first_colour_on_the_floor",
             [] {
               return std::vector{Red(Box({0, 0, 0}, {5, 5, 2})), Blue(Box({1, 1, 1}, {3, 3, 3})), Green(Box({2, 2, 1}, {4, 4, 3}))};
             },
             OpType::Subtract, true},
        Case{"blind_hole_from_below_in_a_ring",
             [] { return std::vector{Green(Ring()), Red(Box({-1, 1.5, -1}, {5, 2.5, 1}))}; }, OpType::Subtract, false},
        // Unions of prisms of several heights: slabs of united outlines.
        Case{"box_and_taller_cylinder_share_the_bottom",
             [] { return std::vector{Box({0, 0, 0}, {6, 4, 2}), Manifold::Cylinder(3.5, 1, -1, 32).Translate({1.5, 2, 0})}; },
             OpType::Add, false},
        Case{"overlapping_stack", [] { return std::vector{Red(Box({0, 0, 0}, {4, 4, 2})), Red(Box({1, 1, 1}, {3, 5, 3}))}; },
             OpType::Add, false},
        Case{"three_heights",
             [] {
               return std::vector{Box({0, 0, 0}, {5, 5, 1}), Manifold::Cylinder(2, 1.5, -1, 24).Translate({4.5, 4.5, 0}),
                                  Box({1, 3, 0.5}, {7, 4, 3}), Box({2, -1, -1}, {3, 6, 0.5})};
             },
             OpType::Add, true},
        Case{"prism_inside_another", [] { return std::vector{Box({0, 0, 0}, {4, 4, 4}), Box({1, 1, 1}, {3, 3, 3})}; },
             OpType::Add, false},
        Case{"ring_on_a_taller_plug", [] { return std::vector{Ring(), Box({0.5, 0.5, 0}, {3.5, 3.5, 3})}; }, OpType::Add, false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Random scenes of boxes and cylinders, coloured or not, united or cut: wherever the outline
// path takes a scene, it must agree with the 3D path.
TEST(PrismBooleans, RandomScenesAgreeWithThe3DPath) {
  std::mt19937 rng(1812);
  // Every other scene on a coarse grid, where walls coincide and caps touch.
  int steps = 1024;
  auto grid = [&](double lo, double hi) { return lo + (hi - lo) * (rng() % steps) / steps; };
  const int scenes = 12;
  int taken = 0;
  for (int s = 0; s < scenes; ++s) {
    SCOPED_TRACE("scene " + std::to_string(s));
    const OpType op = s % 3 == 2 ? OpType::Subtract : OpType::Add;
    steps = s % 2 ? 4 : 1024;
    std::vector<Manifold> ops;
    const int n = 3 + static_cast<int>(rng() % 5);
    for (int i = 0; i < n; ++i) {
      const bool cut = op == OpType::Subtract && i > 0;
      const double z0 = cut ? -1 : 0, z1 = cut ? 2 : 1;
      Manifold m;
      if (rng() % 2) {
        const double x = grid(0, 6), y = grid(0, 6);
        m = Box({x, y, z0}, {x + grid(0.5, 4), y + grid(0.5, 4), z1});
      } else {
        m = Manifold::Cylinder(z1 - z0, grid(0.3, 2), -1, 8 + static_cast<int>(rng() % 20))
                .Translate({grid(1, 7), grid(1, 7), z0});
      }
      if (op == OpType::Subtract && i == 0) m = Box({0, 0, 0}, {8, 8, 1});
      switch (rng() % 4) {
        case 0: m = Red(m); break;
        case 1: m = Blue(m); break;
        case 2: m = Green(m); break;
        default: break;
      }
      ops.push_back(m);
    }
    std::vector<const kernel::MeshData*> meshes;
    for (const Manifold& m : ops) meshes.push_back(m.Data().get());
    Manifold outline;
    if (!kernel::PrismBoolean(meshes, op, &outline)) continue;
    ++taken;
    Manifold solid;
    {
      ThreeDOnly only;
      Manifold acc = ops[0];
      for (size_t i = 1; i < ops.size(); ++i) acc = acc.Boolean(ops[i], op);
      solid = acc;
    }
    // Where two walls cross at a shallow angle, rounding the crossing to the grid moves it
    // along them by up to one step over the sine of the angle, and the colour seam with it.
    ExpectSameSolid(outline, solid, 1e-4);
  }
  EXPECT_GT(taken, 0);
}

// Random cuts of any depth from either side, or closed inside: the plate steps in height
// wherever a cut starts or ends, and must agree with the 3D path. Heights on a coarse grid,
// so floors and ceilings of several cuts share a level; every other scene has its walls on
// one too, so that walls of several cuts coincide.
TEST(PrismBooleans, RandomPocketsAgreeWithThe3DPath) {
  std::mt19937 rng(2026);
  auto grid = [&](double lo, double hi, int steps = 1024) { return lo + (hi - lo) * (rng() % steps) / steps; };
  int taken = 0;
  for (int s = 0; s < 10; ++s) {
    SCOPED_TRACE("scene " + std::to_string(s));
    std::vector<Manifold> ops{s % 3 ? Red(Box({0, 0, 0}, {8, 8, 3})) : Box({0, 0, 0}, {8, 8, 3})};
    const int n = 2 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
      const double z0 = grid(-1, 2.5, 4), z1 = z0 + grid(0.5, 4, 4);
      Manifold m;
      if (rng() % 2) {
        const int xy = s % 2 ? 4 : 1024;
        const double x = grid(-1, 6, xy), y = grid(-1, 6, xy);
        m = Box({x, y, z0}, {x + grid(0.5, 4, xy), y + grid(0.5, 4, xy), z1});
      } else {
        m = Manifold::Cylinder(z1 - z0, grid(0.3, 2), -1, 8 + static_cast<int>(rng() % 20)).Translate({grid(0, 8), grid(0, 8), z0});
      }
      switch (rng() % 3) {
        case 0: m = Blue(m); break;
        case 1: m = Green(m); break;
        default: break;
      }
      ops.push_back(m);
    }
    Manifold outline;
    {
      std::vector<const kernel::MeshData*> meshes;
      for (const Manifold& m : ops) meshes.push_back(m.Data().get());
      if (!kernel::PrismBoolean(meshes, OpType::Subtract, &outline)) continue;
    }
    ++taken;
    Manifold solid;
    {
      ThreeDOnly only;
      solid = Manifold::BatchBoolean(ops, OpType::Subtract);
    }
    ExpectSameSolid(outline, solid, 1e-4);
  }
  EXPECT_GT(taken, 5);
}

// Solids that are not prisms of one range, or whose outline result would be doubtful,
// are left to the 3D path, which still gives its result.
TEST(PrismBooleans, OtherSolidsTakeThe3DPath) {
  struct Pair {
    std::string name;
    Manifold a, b;
    OpType op;
  };
  const Manifold plate = Box({0, 0, 0}, {4, 4, 2});
  const Pair pairs[] = {
      {"pocket in a sphere", Manifold::Sphere(3, 16), Box({1, 1, 1}, {3, 3, 3}), OpType::Subtract},
      {"sphere", plate, Manifold::Sphere(1, 16).Translate({2, 2, 1}), OpType::Add},
      {"tilted box", plate, Box({1, 1, 0}, {3, 3, 2}).Rotate(0, 0.5, 0), OpType::Add},
      {"corners touching", plate, Box({4, 4, 0}, {6, 6, 2}).Translate({0, 0, 0}), OpType::Add},
      {"refined walls have points between the planes", Box({0, 0, 0}, {4, 4, 0.2}).RefineToLength(0.5),
       Box({1, 1, 0}, {5, 5, 0.2}), OpType::Add},
      {"intersection", plate, Box({1, 1, 0}, {5, 5, 2}), OpType::Intersect},
      {"several colours on one cap",
       Manifold::BatchBoolean({Red(Box({0, 0, 0}, {2, 2, 1})), Blue(Box({1, 1, 0}, {3, 3, 1}))}, OpType::Add),
       Box({2, 0, 0}, {4, 2, 1}), OpType::Add},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    Manifold r;
    EXPECT_FALSE(kernel::PrismBoolean({p.a.Data().get(), p.b.Data().get()}, p.op, &r));
    EXPECT_TRUE(r.IsEmpty());
  }
  // Corners touching has no manifold union in 3D either; the 3D path's answer stands.
  const Manifold u = plate + Box({1, 1, 0}, {3, 3, 2}).Rotate(0, 0.5, 0);
  EXPECT_TRUE(IsClosed(u));
}

// In a union with other solids the prisms are united first; colours that differ keep the
// order of the 3D path.
TEST(PrismBooleans, PrismsOfAUnionGoFirst) {
  const Manifold sphere = Manifold::Sphere(1.5, 32).Translate({5, 1, 2});
  const Manifold tilted = Manifold::Cylinder(5, 0.8, -1, 32).Rotate(90, 0, 0).Translate({4, 4.5, 1});
  const std::vector<std::vector<Manifold>> scenes{
      {Box({0, 0, 0}, {6, 4, 2}), Manifold::Cylinder(3.5, 1, -1, 32).Translate({1.5, 2, 0}), tilted, sphere},
      {Red(Box({0, 0, 0}, {6, 4, 2})), Blue(Manifold::Cylinder(3.5, 1, -1, 32).Translate({1.5, 2, 0})), sphere},
  };
  for (size_t k = 0; k < scenes.size(); ++k) {
    SCOPED_TRACE("scene " + std::to_string(k));
    const Manifold outline = Manifold::BatchBoolean(scenes[k], OpType::Add);
    Manifold solid;
    {
      ThreeDOnly only;
      solid = Manifold::BatchBoolean(scenes[k], OpType::Add);
    }
    ExpectSameSolid(outline, solid, 1e-4);
  }
}

// A wall that runs past the height where a pocket starts stays one face from bottom to top:
// the result has the corners of the operands that show, nothing more.
TEST(PrismBooleans, WallsPastAPocketStayWhole) {
  struct Row {
    std::string name;
    Manifold a, b;
    OpType op;
    size_t verts;
    double volume;
  };
  const Row rows[] = {
      {"pocket", Box({0, 0, 0}, {4, 4, 2}), Box({1, 1, 1}, {3, 3, 3}), OpType::Subtract, 16, 32 - 4},
      {"cavity closed inside", Box({0, 0, 0}, {4, 4, 4}), Box({1, 1, 1}, {3, 3, 3}), OpType::Subtract, 16, 64 - 8},
      {"prism inside a union adds nothing", Box({0, 0, 0}, {4, 4, 4}), Box({1, 1, 1}, {3, 3, 3}), OpType::Add, 8, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Manifold r;
    ASSERT_TRUE(kernel::PrismBoolean({row.a.Data().get(), row.b.Data().get()}, row.op, &r));
    ASSERT_TRUE(IsClosed(r));
    EXPECT_EQ(r.NumVert(), row.verts);
    EXPECT_NEAR(r.Volume(), row.volume, 1e-12);
  }
}

TEST(PrismBooleans, CutThatRemovesEverythingIsEmpty) {
  const Manifold plate = Red(Box({0, 0, 0}, {2, 2, 1}));
  Manifold r = Box({5, 5, 5}, {6, 6, 6});
  ASSERT_TRUE(kernel::PrismBoolean({plate.Data().get(), Box({-1, -1, -1}, {3, 3, 2}).Data().get()},
                                   OpType::Subtract, &r));
  EXPECT_TRUE(r.IsEmpty());
}

}  // namespace

// Solids of boxes at several heights, which no prism range fits: read as slabs and combined
// slab by slab, they must agree with the 3D path.
TEST(SlabBooleans, AgreeWithThe3DPath) {
  const Manifold plate = Box({0, 0, 0}, {6, 4, 1});
  const Manifold tower = Box({0, 0, 0}, {2, 2, 2}) + Box({0.5, 0.5, 2}, {1.5, 1.5, 4});  // stacked
  const Manifold tunnels = Box({-1, 1, 0.25}, {7, 1.5, 0.75}) + Box({-1, 2.5, 0.25}, {7, 3, 0.75});  // along x
  const struct {
    const char* name;
    Manifold a, b;
    OpType op;
  } rows[] = {
      {"plate less tunnels along x", plate, tunnels, OpType::Subtract},
      {"plate with tunnels, less a tower", plate - tunnels, tower.Translate({2, 1, -1}), OpType::Subtract},
      {"tower on a plate with tunnels", plate - tunnels, tower.Translate({3, 1, 0.5}), OpType::Add},
      {"tower within a plate with tunnels", tower.Translate({0.5, 0.5, -1}), plate - tunnels, OpType::Intersect},
      {"two towers", tower, tower.Translate({1, 0.5, 1}), OpType::Add},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Manifold slabs;
    ASSERT_TRUE(kernel::SlabBoolean(r.a, r.b, r.op, &slabs));
    Manifold solid;
    {
      ThreeDOnly only;
      solid = r.a.Boolean(r.b, r.op);
    }
    ExpectSameSolid(slabs, solid);
  }
}

// Solids with a slanted face, or faces that look different, are left to the 3D path.
TEST(SlabBooleans, OtherSolidsDecline) {
  const Manifold tower = Box({0, 0, 0}, {2, 2, 2}) + Box({0.5, 0.5, 2}, {1.5, 1.5, 4});
  const struct {
    const char* name;
    Manifold a, b;
  } rows[] = {
      {"sphere", tower, Manifold::Sphere(1, 16).Translate({1, 1, 2})},
      {"turned box", tower, Box({0, 0, 0}, {1, 1, 1}).Rotate(0, 30, 0).Translate({1, 1, 1.5})},
      {"two colours", tower, Red(Box({1, 1, 1}, {3, 3, 3}))},
  };
  for (const auto& r : rows) {
    Manifold out;
    EXPECT_FALSE(kernel::SlabBoolean(r.a, r.b, OpType::Subtract, &out)) << r.name;
  }
}

// The sponge of boxes: a cube less three orthogonal grids of bars, every step on slabs.
// Volume (20/27)^n and the genus manifold-3d gives for this sponge. From level 3 on, parts
// of the last cut's result meet along edges: they are moved apart, and the result is closed
// by position, its volume off by the hair they moved.
TEST(SlabBooleans, SpongeOfBoxesNeverCorefines) {
  // Level 4 reads solids of many cap triangles, whose strictly simple outlines went wrong.
  for (const auto& [level, genus, tolerance] :
       {std::tuple{2, 81L, 1e-12}, std::tuple{3, 1409L, 1e-7}, std::tuple{4, 26433L, 1e-7}}) {
    SCOPED_TRACE(level);
    std::vector<Manifold> bars;
    const std::function<void(double, double, double, int)> holes = [&](double w, double x, double y, int depth) {
      w /= 3;
      bars.push_back(Manifold::Cube({w, w, 1}, true).Translate({x, y, 0}));
      if (depth == level) return;
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
          if (i || j) holes(w, x + i * w, y + j * w, depth + 1);
    };
    holes(1, 0, 0, 1);
    const Manifold hole = Manifold::BatchBoolean(bars, OpType::Add);
    Manifold r = Manifold::Cube({1, 1, 1}, true);
    for (const Manifold& h : {hole, hole.Rotate(90, 0, 0), hole.Rotate(0, 90, 0)}) {
      Manifold next;
      ASSERT_TRUE(kernel::SlabBoolean(r, h, OpType::Subtract, &next));
      r = next;
    }
    ASSERT_TRUE(IsClosed(r));
    EXPECT_NEAR(r.Volume(), std::pow(20.0 / 27, level), tolerance);
    const long chi = static_cast<long>(r.NumVert()) - static_cast<long>(r.NumTri()) / 2;
    EXPECT_EQ(1 - chi / 2, genus);
  }
}

// The one entry of the 2.5D path: prisms take it as given; solids that touch, and blocks of
// several heights, only once they passed the operand check (a solid whose faces cross goes
// to the general path first); everything else, and every outline case with the outline
// booleans turned off, declines there, leaving the result alone.
TEST(SlabPath, TakesEachCaseWhereItMayAndDeclinesTheRest) {
  const Manifold plate = Box({0, 0, 0}, {2, 2, 1});
  const Manifold tower = Box({0, 0, 0}, {2, 2, 2}) + Box({0.5, 0.5, 2}, {1.5, 1.5, 4});
  const struct {
    const char* name;
    Manifold a, b;
    OpType op;
    bool resolved, taken, withoutOutlines;
    double volume;
  } rows[] = {
      {"overlapping prisms", plate, Box({1, 1, 0}, {3, 3, 1}), OpType::Add, false, true, false, 7},
      {"a pocket", Box({0, 0, 0}, {4, 4, 2}), Box({1, 1, 1}, {3, 3, 3}), OpType::Subtract, false, true, false, 28},
      {"a box on a box, unchecked", plate, Box({0.5, 0.5, 1}, {1.5, 1.5, 2}), OpType::Add, false, false, false, 0},
      {"a box on a box", plate, Box({0.5, 0.5, 1}, {1.5, 1.5, 2}), OpType::Add, true, true, true, 5},
      {"a tower cut, unchecked", tower, Box({1, -1, -1}, {3, 3, 5}), OpType::Subtract, false, false, false, 0},
      {"a tower cut", tower, Box({1, -1, -1}, {3, 3, 5}), OpType::Subtract, true, true, false, 5},
      {"prisms intersected, unchecked", plate, Box({1, 1, 0}, {3, 3, 1}), OpType::Intersect, false, false, false, 0},
      {"prisms intersected", plate, Box({1, 1, 0}, {3, 3, 1}), OpType::Intersect, true, true, false, 1},
      {"a sphere on a plate", plate, Manifold::Sphere(1, 16).Translate({1, 1, 1}), OpType::Add, true, false, false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Manifold untouched = Box({5, 5, 5}, {6, 6, 6});
    Manifold out = untouched;
    ASSERT_EQ(kernel::SlabPath({r.a, r.b}, r.op, r.resolved, &out), r.taken);
    if (r.taken) {
      EXPECT_TRUE(IsClosed(out));
      EXPECT_NEAR(out.Volume(), r.volume, 1e-9 * r.volume);
    } else {
      EXPECT_EQ(out.Data(), untouched.Data());
    }
    ThreeDOnly only;
    Manifold without = untouched;
    EXPECT_EQ(kernel::SlabPath({r.a, r.b}, r.op, r.resolved, &without), r.withoutOutlines);
  }
}

namespace {

// A straight extrusion of a counter-clockwise outline, as an STL holds it: in floats.
Manifold FloatPrism(const std::vector<std::pair<float, float>>& outline, float z0, float z1) {
  kernel::MeshGL g;
  const uint32_t n = static_cast<uint32_t>(outline.size());
  for (float z : {z0, z1})
    for (const auto& [x, y] : outline) g.vertProperties.insert(g.vertProperties.end(), {x, y, z});
  for (uint32_t i = 1; i + 1 < n; ++i) g.triVerts.insert(g.triVerts.end(), {0, i + 1, i, n, n + i, n + i + 1});
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = (i + 1) % n;
    g.triVerts.insert(g.triVerts.end(), {i, j, n + j, i, n + j, n + i});
  }
  return Manifold(g);
}

}  // namespace

// Prisms that share a tilted wall, turned about z: their union has no wall inside.
TEST(PrismBooleans, PrismsSharingATiltedWallUniteWhole) {
  const Manifold bar = FloatPrism({{0, 0}, {1, 0}, {8.5f, 7.5f}, {7.5f, 7.5f}}, 0, 1);
  const Manifold beside = FloatPrism({{1, 0}, {8.5f, 0}, {8.5f, 7.5f}}, 0, 1);
  for (double turn : {0.0, 30.0}) {
    SCOPED_TRACE(turn);
    const Manifold u = bar.Rotate(0, 0, turn).Translate({0.1, 0.2, 0.3}) + beside.Rotate(0, 0, turn).Translate({0.1, 0.2, 0.3});
    EXPECT_TRUE(IsClosed(u));
    EXPECT_NEAR(u.Volume(), 35.625, 1e-9);
    EXPECT_NEAR(SurfaceArea(u), 2 * 35.625 + 17 + 7.5 * std::sqrt(2.0), 1e-9);
  }
}
