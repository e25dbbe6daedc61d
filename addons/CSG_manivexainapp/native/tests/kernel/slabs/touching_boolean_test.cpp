// Solids stacked face to face (or set side by side): the union takes no corefinement, and must still be a closed,
// outward solid that the booleans' own check accepts, with the volumes added up.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "booleans/boolean_stages.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"
#include "slabs/slab_boolean.h"
#include "mesh_checks.h"

namespace {

using kernel::Manifold;
using kernel::OpType;
using kernel::vec3;
using kernel_test::Coloured;
using kernel_test::IsClosed;

constexpr int kSegments = 96;

Manifold Box(vec3 lo, vec3 hi) { return Manifold::Cube(hi - lo).Translate(lo); }
// A cylinder of kSegments standing on z0, and its exact volume.
Manifold Rod(double d, double z0, double h, double x = 0, double y = 0) {
  return Manifold::Cylinder(h, d / 2, d / 2, kSegments).Translate({x, y, z0});
}
double RodVolume(double d, double h) { return 0.5 * kSegments * d * d / 4 * std::sin(2 * M_PI / kSegments) * h; }
double BoxVolume(vec3 lo, vec3 hi) { return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z); }

void ExpectCleanSolid(const Manifold& m, double volume) {
  ASSERT_FALSE(m.IsEmpty());
  EXPECT_TRUE(IsClosed(m));
  EXPECT_TRUE(kernel::IsClosedOriented(m.Data()->tris));
  EXPECT_NEAR(m.Volume(), volume, 1e-9 * volume);
  // What the booleans check every operand and result with.
  EXPECT_EQ(kernel::CheckOperand(*m.Data()), kernel::Verdict::Clean);
}

struct Case {
  std::string name;
  std::function<std::vector<Manifold>()> operands;  // united in this order
  double volume;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Touching : public testing::TestWithParam<Case> {};

TEST_P(Touching, UnionTakesTheContactPath) {
  const std::vector<Manifold> ops = GetParam().operands();
  ASSERT_EQ(ops.size(), 2u);
  Manifold direct;
  ASSERT_TRUE(kernel::TouchingBoolean(ops[0], ops[1], OpType::Add, &direct));
  ExpectCleanSolid(direct, GetParam().volume);
  const kernel::Box box = direct.BoundingBox(), a = ops[0].BoundingBox(), b = ops[1].BoundingBox();
  EXPECT_EQ(box.min.z, std::fmin(a.min.z, b.min.z));
  EXPECT_EQ(box.max.z, std::fmax(a.max.z, b.max.z));
  // The public union comes the same way, and its result is a sound operand for the 3D path.
  const Manifold united = ops[0] + ops[1];
  ExpectCleanSolid(united, GetParam().volume);
  const Manifold cut = united - Manifold::Sphere(1, 16).Translate({0.5, 0.5, box.min.z});
  EXPECT_TRUE(IsClosed(cut));
  EXPECT_LT(cut.Volume(), united.Volume());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Touching,
    testing::Values(
        Case{"seat_inside_the_legs_top", [] { return std::vector{Rod(3, 20, 5), Rod(6, 0, 20)}; },
             RodVolume(3, 5) + RodVolume(6, 20)},
        Case{"leg_inside_the_seats_bottom", [] { return std::vector{Rod(34, 20, 5), Rod(6, 0, 20)}; },
             RodVolume(34, 5) + RodVolume(6, 20)},
        Case{"seat_of_one_millimetre", [] { return std::vector{Rod(1, 20, 5), Rod(6, 0, 20)}; },
             RodVolume(1, 5) + RodVolume(6, 20)},
        Case{"equal_outlines", [] { return std::vector{Rod(6, 20, 5), Rod(6, 0, 20)}; }, RodVolume(6, 25)},
        Case{"equal_squares", [] { return std::vector{Box({0, 0, 0}, {2, 2, 1}), Box({0, 0, 1}, {2, 2, 3})}; }, 12},
        Case{"crossing_squares",
             [] { return std::vector{Box({0, 0, 0}, {2, 2, 1}), Box({1, 0.5, 1}, {3, 1.5, 2})}; }, 6},
        Case{"square_crossing_a_circle",
             // The corners stand out of the circle and its sides cut into the square: eight crossings.
             [] { return std::vector{Rod(5, 0, 2), Box({-2, -2, 2}, {2, 2, 3})}; }, RodVolume(5, 2) + 16},
        Case{"off_centre", [] { return std::vector{Rod(10, 20, 5, 4, 1), Rod(6, 0, 20)}; },
             RodVolume(10, 5) + RodVolume(6, 20)},
        Case{"side_by_side_across_x",
             [] { return std::vector{Box({0, 0, 0}, {1, 1, 1}), Box({1, -0.5, 0}, {2, 0.5, 2})}; }, 3},
        Case{"side_by_side_across_y",
             [] { return std::vector{Box({0, 0, 0}, {2, 1, 1}), Box({0.5, 1, 0.5}, {1.5, 3, 1.5})}; }, 4},
        Case{"lower_operand_first", [] { return std::vector{Rod(6, 0, 20), Rod(34, 20, 5)}; },
             RodVolume(34, 5) + RodVolume(6, 20)},
        Case{"apart_on_the_plane",
             [] { return std::vector{Box({0, 0, 0}, {1, 1, 1}), Box({2, 0, 1}, {3, 1, 2})}; }, 2},
        Case{"lid_on_a_ring",
             [] {
               const kernel::Polygons frame{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}};
               return std::vector{Manifold::Extrude(frame, 2), Box({-1, -1, 2}, {5, 5, 3})};
             },
             12 * 2 + 36}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Random blocks on a coarse grid, one on top of the other: where their footprints share an
// area or stay apart the union comes this way and adds up; where they touch only along a
// side or in a corner it is left to the 3D path. Cylinders placed off the grid cross them.
TEST(Touching, RandomStacksAddUp) {
  std::mt19937 rng(3203);
  auto coarse = [&](int lo, int hi) { return 0.5 * std::uniform_int_distribution<int>(2 * lo, 2 * hi)(rng); };
  int united = 0, declined = 0;
  for (int i = 0; i < 300; ++i) {
    const vec3 lo{coarse(0, 3), coarse(0, 3), 0}, hi{lo.x + coarse(1, 3), lo.y + coarse(1, 3), coarse(1, 2)};
    Manifold below = Box(lo, hi);
    double volume = BoxVolume(lo, hi);
    Manifold above;
    bool edgeOnly = false;
    if (i % 4 == 3) {
      const double d = coarse(1, 4), x = std::uniform_real_distribution<double>(0, 5)(rng), y = std::uniform_real_distribution<double>(0, 5)(rng);
      above = Rod(d, hi.z, 1, x, y);
      volume += RodVolume(d, 1);
    } else {
      const vec3 l{coarse(0, 4), coarse(0, 4), hi.z}, h{l.x + coarse(1, 3), l.y + coarse(1, 3), hi.z + coarse(1, 2)};
      above = Box(l, h);
      volume += BoxVolume(l, h);
      const double w = std::fmin(hi.x, h.x) - std::fmax(lo.x, l.x), d = std::fmin(hi.y, h.y) - std::fmax(lo.y, l.y);
      edgeOnly = w >= 0 && d >= 0 && w * d == 0;
    }
    Manifold r;
    const bool took = kernel::TouchingBoolean(i % 2 ? below : above, i % 2 ? above : below, OpType::Add, &r);
    if (edgeOnly) {
      EXPECT_FALSE(took) << "case " << i;
      ++declined;
      continue;
    }
    ASSERT_TRUE(took) << "case " << i;
    ++united;
    ExpectCleanSolid(r, volume);
  }
  EXPECT_GT(united, 200);
  EXPECT_GT(declined, 5);
}

// Three stacked cylinders: one union after another, and all at once, where the two outer
// ones share a group and meet the middle one at its top and its bottom in one step.
TEST(Touching, StackOfThree) {
  const Manifold a = Rod(6, 0, 10), b = Rod(20, 10, 2), c = Rod(3, 12, 4, 1, 1);
  const double volume = RodVolume(6, 10) + RodVolume(20, 2) + RodVolume(3, 4);
  Manifold ab;
  ASSERT_TRUE(kernel::TouchingBoolean(a, b, OpType::Add, &ab));
  Manifold abc;
  ASSERT_TRUE(kernel::TouchingBoolean(ab, c, OpType::Add, &abc));
  ExpectCleanSolid(abc, volume);
  const Manifold outer = kernel::Concatenate({a.Data().get(), c.Data().get()});
  Manifold both;
  ASSERT_TRUE(kernel::TouchingBoolean(outer, b, OpType::Add, &both));
  ExpectCleanSolid(both, volume);
  ExpectCleanSolid(Manifold::BatchBoolean({a, b, c}, OpType::Add), volume);
}

// What a difference and an intersection of parts that only touch are.
TEST(Touching, CutAndCommonPartOfTouchingSolids) {
  const Manifold seat = Rod(34, 20, 5), leg = Rod(6, 0, 20);
  Manifold r;
  ASSERT_TRUE(kernel::TouchingBoolean(seat, leg, OpType::Subtract, &r));
  EXPECT_EQ(r.Data(), seat.Data());
  ASSERT_TRUE(kernel::TouchingBoolean(seat, leg, OpType::Intersect, &r));
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_NEAR((seat - leg).Volume(), seat.Volume(), 1e-9);
  EXPECT_TRUE((seat ^ leg).IsEmpty());
}

// The caps that come out keep the channels of the cap they are left of.
TEST(Touching, CapsKeepTheirColours) {
  const Manifold seat = Coloured(Rod(34, 20, 5), 1, 0, 0), leg = Coloured(Rod(6, 0, 20), 0, 0, 1);
  Manifold r;
  ASSERT_TRUE(kernel::TouchingBoolean(leg, seat, OpType::Add, &r));
  ExpectCleanSolid(r, RodVolume(34, 5) + RodVolume(6, 20));
  const kernel::MeshData& d = *r.Data();
  double redUnder = 0;
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const vec3 &p = d.verts[d.tris[f][0]], &q = d.verts[d.tris[f][1]], &s = d.verts[d.tris[f][2]];
    if (p.z != 20 || q.z != 20 || s.z != 20) continue;
    EXPECT_EQ(d.faceProps[f * 3], 1) << "the seat's underside is red";
    redUnder += -((q.x - p.x) * (s.y - p.y) - (q.y - p.y) * (s.x - p.x)) / 2;
  }
  EXPECT_NEAR(redUnder, RodVolume(34, 1) - RodVolume(6, 1), 1e-9);
  EXPECT_EQ(kernel_test::Colours(r).size(), 2u);
}

// Contacts that are not face to face, or insides that meet, are left to the 3D path.
TEST(Touching, OtherContactsFallBack) {
  Manifold r;
  struct Pair {
    const char* name;
    Manifold a, b;
  };
  const std::vector<Pair> pairs{
      {"overlapping", Rod(6, 0, 20), Rod(34, 19, 5)},
      {"side_by_side_overlapping", Box({0, 0, 0}, {1, 1, 1}), Box({0.5, 0, 0}, {2, 1, 2})},
      {"along_an_edge", Box({0, 0, 0}, {1, 1, 1}), Box({1, 0, 1}, {2, 1, 2})},
      {"in_a_corner", Box({0, 0, 0}, {1, 1, 1}), Box({1, 1, 1}, {2, 2, 2})},
      {"ball_on_a_block", Box({-2, -2, -1}, {2, 2, 0}), Manifold::Sphere(1, 16).Translate({0, 0, 1})},
      {"sitting_inside", Box({0, 0, 0}, {4, 4, 4}), Box({1, 1, 0}, {2, 2, 1})},
  };
  for (const Pair& p : pairs) {
    EXPECT_FALSE(kernel::TouchingBoolean(p.a, p.b, OpType::Add, &r)) << p.name;
    EXPECT_TRUE(r.IsEmpty()) << p.name;
  }
  // The 3D path then unites the overlapping stool as before.
  const Manifold united = Rod(6, 0, 20) + Rod(34, 19, 5);
  EXPECT_TRUE(IsClosed(united));
  EXPECT_NEAR(united.Volume(), RodVolume(6, 19) + RodVolume(34, 5), 1e-6);
}

}  // namespace
