// The primitive builders on their own: extents, tapers and the winding fix.
#include <gtest/gtest.h>

#include <cmath>

#include "builders/primitives.h"

namespace {

using namespace vexamanifold;
using kernel::Manifold;

void ExpectBox(const Manifold& m, kernel::vec3 lo, kernel::vec3 hi, double tol = 1e-9) {
  // A fatal failure returns from this helper only; the calling test carries on.
  ASSERT_FALSE(m.IsEmpty());
  const kernel::Box b = m.BoundingBox();
  EXPECT_NEAR(b.min.x, lo.x, tol);
  EXPECT_NEAR(b.min.y, lo.y, tol);
  EXPECT_NEAR(b.min.z, lo.z, tol);
  EXPECT_NEAR(b.max.x, hi.x, tol);
  EXPECT_NEAR(b.max.y, hi.y, tol);
  EXPECT_NEAR(b.max.z, hi.z, tol);
}

// Extent in x and y of the vertices that lie at height z.
kernel::Rect FaceAt(const Manifold& m, double z) {
  const kernel::MeshGL64 mesh = m.GetMeshGL64();
  // The default Rect has to start inverted, with min above max, so that the first matching vertex
  // sets both corners. Starting at zero would pin min to 0 and hide the inset of a tapered top.
  kernel::Rect r;
  for (size_t v = 0; v < mesh.NumVert(); ++v) {
    const double* p = &mesh.vertProperties[v * mesh.numProp];
    if (std::fabs(p[2] - z) > 1e-12) continue;
    r.min = {std::fmin(r.min.x, p[0]), std::fmin(r.min.y, p[1])};
    r.max = {std::fmax(r.max.x, p[0]), std::fmax(r.max.y, p[1])};
  }
  return r;
}

TEST(Primitives, CubeBoxAndCentre) {
  const Manifold c = Cube(20, 30, 10, 0, false, 64);
  ExpectBox(c, {0, 0, 0}, {20, 30, 10});
  EXPECT_NEAR(c.Volume(), 6000, 1e-9);
  EXPECT_EQ(c.NumVert(), 8u);
  EXPECT_EQ(c.NumTri(), 12u);
  // Without a taper, centring moves the box along all three axes, z included.
  ExpectBox(Cube(20, 30, 10, 0, true, 64), {-10, -15, -5}, {10, 15, 5});
}

TEST(Primitives, TaperedCube) {
  const Manifold t = Cube(20, 30, 10, 2, false, 64);
  ExpectBox(t, {0, 0, 0}, {20, 30, 10});
  // The taper is taken off each side, so 2 turns the 20 x 30 top into 16 x 26, running from 2 to
  // 18 and from 2 to 28.
  const kernel::Rect top = FaceAt(t, 10);
  EXPECT_DOUBLE_EQ(top.min.x, 2);
  EXPECT_DOUBLE_EQ(top.min.y, 2);
  EXPECT_DOUBLE_EQ(top.max.x, 18);
  EXPECT_DOUBLE_EQ(top.max.y, 28);
  // Prismatoid: h/6 * (bottom + top + 4 * middle).
  EXPECT_NEAR(t.Volume(), 10.0 / 6 * (600 + 16 * 26 + 4 * 18 * 28), 1e-9);
  EXPECT_EQ(t.NumTri(), 12u);

  // A taper of 50 is more than the top can lose. The inset stops 0.0001 short of half the shorter
  // side, at 9.9999, and applies to both axes: x keeps a sliver 0.0002 wide, while y still runs
  // from 9.9999 to 30 - 9.9999 = 20.0001.
  const kernel::Rect pinched = FaceAt(Cube(20, 30, 10, 50, false, 64), 10);
  EXPECT_NEAR(pinched.min.x, 9.9999, 1e-12);
  EXPECT_NEAR(pinched.max.x, 10.0001, 1e-12);
  EXPECT_NEAR(pinched.min.y, 9.9999, 1e-12);
  EXPECT_NEAR(pinched.max.y, 20.0001, 1e-12);

  ExpectBox(Cube(20, 30, 10, 2, true, 64), {-10, -15, 0}, {10, 15, 10});  // stays on z = 0
}

TEST(Primitives, CylinderAndCone) {
  const int n = 64;
  const Manifold c = Cylinder(10, 20, 0, n);
  // With 64 segments, a multiple of four, vertices fall on both axes, so the box reaches the full
  // radius exactly.
  ExpectBox(c, {-5, -5, 0}, {5, 5, 20});
  EXPECT_EQ(c.NumVert(), 2u * n);
  EXPECT_NEAR(c.Volume(), n / 2.0 * 25 * std::sin(2 * M_PI / n) * 20, 1e-6);

  // Here the taper comes off the diameter, not off each side: 10 - 4 = 6 across.
  const Manifold tapered = Cylinder(10, 20, 4, n);  // top radius 3
  EXPECT_NEAR(FaceAt(tapered, 20).max.x, 3, 1e-12);

  const Manifold pointed = Cylinder(10, 20, 30, n);  // tapering beyond the diameter
  // The top ring collapses into a single apex, leaving n base vertices plus one, and the volume
  // drops to a third of the straight prism's.
  EXPECT_EQ(pointed.NumVert(), n + 1u);
  EXPECT_NEAR(pointed.Volume(), n / 2.0 * 25 * std::sin(2 * M_PI / n) * 20 / 3, 1e-6);

  const Manifold cone = Cone(10, 20, n);
  EXPECT_EQ(cone.NumVert(), n + 1u);
  ExpectBox(cone, {-5, -5, 0}, {5, 5, 20});
}

TEST(Primitives, SphereOnTheAxes) {
  const Manifold s = Sphere(20, 64);
  ExpectBox(s, {-10, -10, -10}, {10, 10, 10});
  // The faceted sphere must stay below the round one of radius 10, about 4188.8, yet within 2 % of
  // it.
  EXPECT_LT(s.Volume(), 4.0 / 3 * M_PI * 1000);
  EXPECT_GT(s.Volume(), 0.98 * 4.0 / 3 * M_PI * 1000);
}

TEST(Primitives, Torus) {
  const Manifold t = Torus(40, 10, 64);
  // The arguments are diameters: 40 gives a ring radius of 20 and 10 a tube radius of 5, so the
  // outside reaches 20 + 5 = 25.
  ExpectBox(t, {-25, -25, -5}, {25, 25, 5}, 1e-9);
  // Below the round torus 2 pi^2 R r^2, and close to it.
  EXPECT_GT(t.Volume(), 0.98 * 2 * M_PI * M_PI * 20 * 25);
  EXPECT_LT(t.Volume(), 2 * M_PI * M_PI * 20 * 25);
}

TEST(Primitives, Triangle3D) {
  const Manifold t = Triangle3D(30, 30, 20, 64);
  // The second argument is the height along z and the third the depth along y.
  ExpectBox(t, {0, 0, 0}, {30, 20, 30});
  EXPECT_NEAR(t.Volume(), 30 * 30 / 2.0 * 20, 1e-9);
  // The vertical face is at x = 0 and reaches the full height.
  const kernel::MeshGL64 mesh = t.GetMeshGL64();
  bool apexAtX0 = false;
  for (size_t v = 0; v < mesh.NumVert(); ++v) {
    const double* p = &mesh.vertProperties[v * 3];
    if (p[0] == 0 && p[2] == 30) apexAtX0 = true;
  }
  EXPECT_TRUE(apexAtX0);
}

TEST(Primitives, EnsurePositiveWinding) {
  // Swapping two corners of every triangle turns all faces inward, which makes the signed volume
  // negative while the shape stays the same.
  kernel::MeshGL64 inverted = Cube(10, 20, 30, 0, false, 0).GetMeshGL64();
  for (size_t i = 0; i < inverted.triVerts.size(); i += 3)
    std::swap(inverted.triVerts[i + 1], inverted.triVerts[i + 2]);
  const Manifold inside(inverted);
  ASSERT_LT(inside.Volume(), 0);
  const Manifold fixed = EnsurePositiveWinding(inside);
  EXPECT_NEAR(fixed.Volume(), 6000, 1e-9);
  ExpectBox(fixed, {0, 0, 0}, {10, 20, 30});

  const Manifold outward = Cube(1, 1, 1, 0, false, 0);
  EXPECT_EQ(EnsurePositiveWinding(outward).Data(), outward.Data());  // unchanged
  EXPECT_TRUE(EnsurePositiveWinding(Manifold()).IsEmpty());
}

}  // namespace
