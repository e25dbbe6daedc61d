// The six 3D primitives and the winding fix. Plain numbers in, a solid out; no JSON.
// Lengths in millimetres, z up. A segment count below 3 lets the kernel choose.
#pragma once

#include "kernel/manifold.h"

namespace vexamanifold {

// Box from the origin; offset > 0 tapers the top inwards by that inset on every side.
kernel::Manifold Cube(double x, double y, double z, double offset, bool center, int segments);
// Stands on z = 0; the top radius is (diameter - tapering) / 2, never below 0.
kernel::Manifold Cylinder(double diameter, double height, double tapering, int segments);
kernel::Manifold Cone(double diameter, double height, int segments);
kernel::Manifold Sphere(double diameter, int segments);  // centred on the origin
kernel::Manifold Torus(double majorDiameter, double tubeDiameter, int segments);
// Right-triangle prism: the vertical face of height `height` at x = 0 slopes down to
// z = 0 at x = width; it runs from y = 0 to y = depth.
kernel::Manifold Triangle3D(double width, double height, double depth, int segments);

// The same solid turned outside in when its signed volume is negative.
kernel::Manifold EnsurePositiveWinding(const kernel::Manifold& solid);

}  // namespace vexamanifold
