// Bevelled prisms over convex and concave outlines, with and without holes: closed solids
// whose volumes follow from the outline. While no corner's front meets another, the region
// inset (or grown) by t with parallel edges has the area A -/+ P t + K t^2, where P is the
// perimeter and K the sum of tan(turn / 2) over the corners, so the bevels' volumes are
// known exactly.
#include "kernel/bevel.h"
#include "walls/bevel_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh_checks.h"

namespace {

using kernel::Manifold;
using kernel::Polygons;
using kernel::vec2;
using kernel_test::IsClosed;

constexpr double kPi = 3.14159265358979323846;

struct Shape {
  double area = 0, perimeter = 0, corners = 0;  // A, P, K
};

Shape Measure(const Polygons& region) {
  Shape s;
  for (const auto& c : region) {
    const size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
      const vec2 a = c[(i + n - 1) % n], b = c[i], d = c[(i + 1) % n];
      s.area += (b.x * d.y - d.x * b.y) / 2;
      s.perimeter += std::hypot(d.x - b.x, d.y - b.y);
      const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - b.x, vy = d.y - b.y;
      s.corners += std::tan(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) / 2);
    }
  }
  return s;
}

Polygons Rect(double x0, double y0, double x1, double y1) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}
Polygons L() { return {{{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}}}; }
Polygons Star() {
  Polygons p(1);
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 5 : 12, a = kPi / 2 + i * kPi / 5;
    p[0].push_back({r * std::cos(a), r * std::sin(a)});
  }
  return p;
}
Polygons LWithHole() {
  Polygons p = L();
  p.push_back({{3, 20}, {3, 30}, {7, 30}, {7, 20}});  // clockwise: a hole
  return p;
}

// A letter o: an ellipse with a counter, far enough from the origin that skeleton points
// meeting on its axis differ in their last bits.
Polygons LetterO(double x) {
  Polygons p(2);
  for (int i = 0; i < 48; ++i) {
    const double a = 2 * kPi * i / 48;
    p[0].push_back({x + 4.5 * std::cos(a), 6 * std::sin(a)});
  }
  for (int i = 0; i < 32; ++i) {
    const double a = -2 * kPi * i / 32;
    p[1].push_back({x + 2.5 * std::cos(a), 3.5 * std::sin(a)});
  }
  return p;
}

struct Case {
  std::string name;
  Polygons region;
  double height, size;
};

std::vector<Case> Cases() {
  return {
      {"square", Rect(0, 0, 10, 10), 3, 1},
      {"concave L", L(), 5, 1},
      {"star", Star(), 3, 0.5},
      {"L with a hole", LWithHole(), 3, 0.5},
      {"letter o far out", LetterO(164.5), 2, 0.5},
  };
}

TEST(Bevel, VolumesFollowTheOutline) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Shape s = Measure(c.region);
    const double h = c.height, b = c.size;
    const Manifold chamfered = kernel::ChamferedPrism(c.region, h, b);
    EXPECT_TRUE(IsClosed(chamfered));
    EXPECT_NEAR(chamfered.Volume(), s.area * h - s.perimeter * b * b / 2 + s.corners * b * b * b / 3, 1e-6);
    EXPECT_NEAR(chamfered.BoundingBox().max.z, h, 1e-12);

    const Manifold flared = kernel::FlaredPrism(c.region, h, b);
    EXPECT_TRUE(IsClosed(flared));
    EXPECT_NEAR(flared.Volume(), s.area * h + s.perimeter * b * b / 2 + s.corners * b * b * b / 3, 1e-6);

    const Manifold collar = kernel::BevelCollar(c.region, b);
    EXPECT_TRUE(IsClosed(collar));
    EXPECT_NEAR(collar.Volume(), s.perimeter * b * b, 1e-6);
    EXPECT_NEAR(collar.BoundingBox().max.z, b, 1e-12);
  }
}

// A bevel larger than half the width meets itself: the top is a ridge, not a face, and the
// prism below it keeps its walls. The collar follows the same rule: at height h it holds
// the points within h of the edges, the outline grown by h less the outline inset by h,
// all of the grown outline once the inset is gone.
TEST(Bevel, BevelWiderThanTheOutlineEndsInARidge) {
  const Manifold ridge = kernel::ChamferedPrism(Rect(0, 0, 10, 2), 3, 2);
  EXPECT_TRUE(IsClosed(ridge));
  // Walls 1 high, then a hip roof whose ridge lies at z = 1 + 1 (the half width): a roof
  // of width W and length L holds W^2 L / 4 - W^3 / 12.
  EXPECT_NEAR(ridge.BoundingBox().max.z, 2, 1e-12);
  EXPECT_NEAR(ridge.Volume(), 20 * 1 + (4 * 10 / 4.0 - 8 / 12.0), 1e-6);
  // The integral of (10 + 2h)(2 + 2h) over h in [0, 2] less that of (10 - 2h)(2 - 2h) over [0, 1].
  const Manifold collar = kernel::BevelCollar(Rect(0, 0, 10, 2), 2);
  EXPECT_TRUE(IsClosed(collar));
  EXPECT_NEAR(collar.Volume(), (40 + 48 + 32 / 3.0) - (20 - 12 + 4 / 3.0), 1e-6);
}

// Contours that touch have no straight skeleton of their own; they are parted at the
// touching point, and each side is bevelled as if alone.
TEST(Bevel, ContoursThatTouchAreParted) {
  const struct {
    const char* name;
    Polygons contours;
    bool apart;
  } cases[] = {
      {"separate squares", {Rect(0, 0, 1, 1)[0], Rect(2, 0, 3, 1)[0]}, true},
      {"L with a hole", LWithHole(), true},
      {"squares sharing a corner", {Rect(0, 0, 1, 1)[0], Rect(1, 1, 2, 2)[0]}, false},
      {"hole corner on the outer edge", {L()[0], {{0, 20}, {5, 25}, {5, 20}}}, false},
      {"contour touching itself", {{{0, 0}, {4, 0}, {2, 2}, {4, 4}, {0, 4}, {2, 2}}}, false},
      {"bow-tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, false},
      {"corners in a row", {{{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}}, true},
      {"edge folding back onto its neighbour", {{{0, 0}, {4, 0}, {4, 4}, {2, 4}, {3, 4}, {0, 4}}}, false},
      {"squares sharing part of an edge", {Rect(0, 0, 2, 2)[0], Rect(2, 1, 4, 3)[0]}, false},
      {"corner on an upright edge", {Rect(0, 0, 2, 2)[0], {{2, 1}, {3, 0}, {3, 2}}}, false},
      {"corner repeated", {{{0, 0}, {4, 0}, {4, 0}, {4, 4}}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(kernel::ContoursApart(c.contours), c.apart) << c.name;

  const Polygons squares{Rect(0, 0, 10, 10)[0], Rect(10, 10, 20, 20)[0]};
  const Shape s = Measure(squares);
  const Manifold chamfered = kernel::ChamferedPrism(squares, 3, 1);
  EXPECT_TRUE(IsClosed(chamfered));
  // Parting moves the edges by four float steps at 20 mm (7.7e-6): the volume holds to about
  // the perimeter times the height times that.
  EXPECT_NEAR(chamfered.Volume(), s.area * 3 - s.perimeter / 2 + s.corners / 3, 3e-3);
  const Manifold flared = kernel::FlaredPrism(squares, 3, 1);
  EXPECT_TRUE(IsClosed(flared));
  const Manifold collar = kernel::BevelCollar(squares, 1);
  EXPECT_TRUE(IsClosed(collar));
}

TEST(Bevel, NothingToBevelIsEmpty) {
  EXPECT_TRUE(kernel::ChamferedPrism({}, 3, 1).IsEmpty());
  EXPECT_TRUE(kernel::ChamferedPrism(Rect(0, 0, 1, 1), 0, 1).IsEmpty());
  EXPECT_TRUE(kernel::FlaredPrism(Rect(0, 0, 1, 1), 3, 0).IsEmpty());
  EXPECT_TRUE(kernel::BevelCollar(Rect(0, 0, 1, 1), -1).IsEmpty());
}

}  // namespace
