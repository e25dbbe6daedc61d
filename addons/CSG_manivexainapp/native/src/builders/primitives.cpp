/*
 * Builds basic solids from plain numbers, mostly by handing halved diameters to the kernel's own
 * shapes. The tapered box is written out as a mesh, while the torus and the triangle prism come
 * from a 2D profile that is revolved or extruded.
 */
#include "builders/primitives.h"

#include <algorithm>
#include <utility>

#include "kernel/cross_section.h"

namespace vexamanifold {

using kernel::Manifold;

namespace {

int KernelSegments(int segments) { return segments < 3 ? 0 : segments; }

}  // namespace

Manifold Cube(double x, double y, double z, double offset, bool center, int /*segments*/) {
  if (offset <= 0) return Manifold::Cube({x, y, z}, center);

  // Tapered box: the top keeps at least 0.0002 in its smaller direction.
  const double t = std::min(offset, std::min(x, y) / 2 - 0.0001);
  kernel::MeshGL64 mesh;
  mesh.numProp = 3;
  // With x = 10, y = 4 and offset 3, t is 1.9999, so the top runs from y = 1.9999 to 2.0001.
  mesh.vertProperties = {
      0, 0, 0,          x, 0, 0,          0, y, 0,          x, y, 0,
      t, t, z,          x - t, t, z,      t, y - t, z,      x - t, y - t, z,
  };
  // Corners run counter-clockwise seen from outside; the reverse order would give a negative
  // volume.
  mesh.triVerts = {
      0, 2, 3, 0, 3, 1,  // bottom
      4, 5, 7, 4, 7, 6,  // top
      0, 1, 5, 0, 5, 4,  // y = 0
      2, 6, 7, 2, 7, 3,  // y = max
      0, 4, 6, 0, 6, 2,  // x = 0
      1, 3, 7, 1, 7, 5,  // x = max
  };
  Manifold solid(mesh);
  if (center) solid = solid.Translate({-x / 2, -y / 2, 0});
  return solid;
}

Manifold Cylinder(double diameter, double height, double tapering, int segments) {
  // Diameter 10 with tapering 4 gives a top radius of 3.
  const double top = std::max(0.0, (diameter - tapering) / 2);
  return Manifold::Cylinder(height, diameter / 2, top, KernelSegments(segments), false);
}

Manifold Cone(double diameter, double height, int segments) {
  return Manifold::Cylinder(height, diameter / 2, 0, KernelSegments(segments), false);
}

Manifold Sphere(double diameter, int segments) {
  return Manifold::Sphere(diameter / 2, KernelSegments(segments));
}

Manifold Torus(double majorDiameter, double tubeDiameter, int segments) {
  const int n = KernelSegments(segments);
  // The major diameter runs between tube centres: 40 with a tube of 10 reaches from radius 15 to
  // 25.
  const kernel::CrossSection tube =
      kernel::CrossSection::Circle(tubeDiameter / 2, n).Translate({majorDiameter / 2, 0});
  return Manifold::Revolve(tube.ToPolygons(), n, 360);
}

Manifold Triangle3D(double width, double height, double depth, int /*segments*/) {
  // Height points to negative y because the turn by -90 degrees about x maps y to -z, and the
  // extrusion from z to y.
  const kernel::Polygons profile = {{{0, 0}, {0, -height}, {width, 0}}};
  return Manifold::Extrude(profile, depth).Rotate(-90, 0, 0);
}

Manifold EnsurePositiveWinding(const Manifold& solid) {
  if (solid.IsEmpty() || solid.Volume() >= 0) return solid;
  kernel::MeshGL64 mesh = solid.GetMeshGL64();
  // Swapping two corners of each triangle flips its facing and leaves the vertices alone.
  for (size_t i = 0; i + 2 < mesh.triVerts.size(); i += 3)
    std::swap(mesh.triVerts[i + 1], mesh.triVerts[i + 2]);
  return Manifold(mesh);
}

}  // namespace vexamanifold
