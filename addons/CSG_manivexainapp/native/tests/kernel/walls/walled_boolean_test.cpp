// Plates with walls set into their holes, united with or cut by copies and blocks: the result
// done on the plates without their holes must be the solid the 3D path gives, closed and
// accepted by the booleans' own check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "booleans/boolean_stages.h"
#include "kernel/hole_walls.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "mesh_checks.h"

namespace {

using kernel::Manifold;
using kernel::OpType;
using kernel::vec3;

constexpr int kSegments = 24;

// A hole of radius 1.6 through a plate 3 thick at (x, y), its wall a tapered bore (not a
// prism, so that the 3D path has to do the work the walls spare).
kernel::HoleWall Bore(double x, double y) {
  kernel::HoleWall h;
  const Manifold prism = Manifold::Cylinder(3, 1.6, 1.6, kSegments).Translate({x, y, 0});
  for (const vec3& v : prism.Data()->verts)
    if (v.z == 0) h.rim.push_back({v.x, v.y});
  std::sort(h.rim.begin(), h.rim.end(), [&](kernel::vec2 a, kernel::vec2 b) {
    return std::atan2(a.y - y, a.x - x) < std::atan2(b.y - y, b.x - x);
  });
  h.lo = 0, h.hi = 3;
  h.wall = prism - Manifold::Cylinder(3.02, 1.0, 1.3, kSegments).Translate({x, y, -0.01});
  return h;
}

// A plate 40 x 20 x 3 with holes at (5, 5) and (15, 5).
Manifold Plate() {
  Manifold out;
  EXPECT_TRUE(kernel::SetWallsIntoHoles(Manifold::Cube({40, 20, 3}), {Bore(5, 5), Bore(15, 5)}, 4e-8, &out));
  return out;
}

// The same doubles without the parts they remember: the booleans take them as any solid.
Manifold Plain(const Manifold& m) { return kernel::MakeManifold(kernel::CopyOf(*m.Data())); }

struct Case {
  const char* name;
  bool copy;     // the second operand is a copy of the plate, else a block
  vec3 move;     // of the copy, or the block's corner
  double turn;   // of the copy about z, in degrees
  vec3 size;     // of the block
  OpType op;
  bool walled;   // done on the plates without their holes
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class WalledBooleans : public ::testing::TestWithParam<Case> {};

TEST_P(WalledBooleans, MatchTheBooleansOfTheWholeSolids) {
  const Case& c = GetParam();
  const Manifold plate = Plate();
  ASSERT_FALSE(plate.IsEmpty());
  const Manifold other = c.copy ? plate.Rotate(0, 0, c.turn).Translate(c.move)
                                : Manifold::Cube(c.size).Translate(c.move);
  const Manifold result = plate.Boolean(other, c.op);
  const Manifold want = Plain(plate).Boolean(Plain(other), c.op);
  ASSERT_FALSE(result.IsEmpty());
  EXPECT_EQ(result.Data()->walled != nullptr, c.walled);
  EXPECT_TRUE(kernel_test::IsClosed(result));
  EXPECT_EQ(kernel::CheckOperand(*result.Data()), kernel::Verdict::Clean);
  EXPECT_NEAR(result.Volume(), want.Volume(), 1e-9 * want.Volume());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalledBooleans,
    ::testing::Values(
        // The copy's holes lie in the plate's solid and are filled; the plate's lie outside it.
        Case{"copy_fills_the_holes_it_covers", true, {20, 0, 0}, 0, {}, OpType::Add, true},
        // Holes of the two meet: one prism around them takes a small union.
        Case{"holes_that_meet", true, {7, 0, 0}, 0, {}, OpType::Add, true},
        // The copy's edge runs through one of the plate's holes.
        Case{"edge_through_a_hole", true, {14, 0, 0}, 0, {}, OpType::Add, true},
        Case{"turned_copy", true, {30, -10, 0}, 90, {}, OpType::Add, true},
        // A lid on a box: the copy raised by the plate's depth, holes over holes, each pair
        // one hole through both; and raised with its holes half over the plate's.
        Case{"copy_stacked_face_to_face", true, {0, 0, 3}, 0, {}, OpType::Add, true},
        Case{"copy_stacked_holes_half_over", true, {1.6, 0, 3}, 0, {}, OpType::Add, true},
        Case{"block_beside_the_holes", false, {20, 0, 0}, 0, {10, 20, 3}, OpType::Add, true},
        Case{"block_through_a_hole", false, {14, -1, 0}, 0, {4, 10, 3}, OpType::Add, true},
        Case{"cut_beside_the_holes", false, {20, 0, 0}, 0, {10, 20, 3}, OpType::Subtract, true},
        Case{"cut_taking_a_hole", false, {12, 0, 0}, 0, {7, 20, 3}, OpType::Subtract, true},
        // What is left of the copy's holes inside the plate is the bores' cores: the 3D path.
        Case{"copy_cut_from_the_plate", true, {20, 0, 0}, 0, {}, OpType::Subtract, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A solid less exactly what was cut from one of its holes is the solid itself.
TEST(WalledBooleans, LessItsOwnCutIsItself) {
  kernel::HoleWall h = Bore(5, 5);
  h.cut = Manifold::Cylinder(3.02, 1.0, 1.3, kSegments).Translate({5, 5, -0.01});
  Manifold plate;
  ASSERT_TRUE(kernel::SetWallsIntoHoles(Manifold::Cube({40, 20, 3}), {h}, 4e-8, &plate));
  const Manifold again = Manifold::Cylinder(3.02, 1.0, 1.3, kSegments).Translate({5, 5, -0.01});
  EXPECT_EQ((plate - again).Data(), plate.Data());
  // Not the same doubles: cut as any solid.
  const Manifold wider = Manifold::Cylinder(3.02, 1.0, 1.4, kSegments).Translate({5, 5, -0.01});
  EXPECT_LT((plate - wider).Volume(), plate.Volume());
}

}  // namespace
