// Walls set into prism holes: a solid, and for each hole the part of the hole's prism that
// stays (a threaded wall), joined into one mesh without a boolean. Nothing here includes CGAL.
#pragma once

#include <vector>

#include "kernel/manifold.h"

namespace kernel {

// One hole: the vertical prism over the convex, counter-clockwise outline `rim` from z = lo
// to z = hi, open where it ends in the body's top face (hi) or bottom face (lo) and closed
// elsewhere: by a floor at lo (floor -1), a ceiling at hi (+1), open at both ends (0).
// `wall` is the part of that prism that the result keeps: it lies within the prism, and its
// faces on the prism's side (and on the floor or ceiling) are those of the prism.
struct HoleWall {
  SimplePolygon rim;
  double lo = 0, hi = 0;
  int floor = 0;
  Manifold wall;
  // What was taken from the prism to leave the wall, where known (a screw): it lies within
  // the prism's column, so the solid less exactly these doubles is the solid itself.
  Manifold cut;
};

// The solid minus the prisms plus their walls, without a boolean: the walls' faces on the
// prisms' sides, floors and open ends are dropped, and the faces of the solid in which the
// prisms open are triangulated anew around the rims the walls are left with. False, leaving
// *out alone, unless every prism lies wholly inside the solid, apart from the others, and the
// result closes: the caller then cuts by booleans. Faces keep their channels; the faces
// triangulated anew take those of the faces they replace, which must agree. `tolerance` decides what lies on a prism's faces. The result remembers its
// parts, so a later boolean can be done on the solid and the walls set in again.
bool SetWallsIntoHoles(const Manifold& solid, const std::vector<HoleWall>& holes,
                       double tolerance, Manifold* out);

// The vertical prism over a convex, counter-clockwise outline from z = lo to z = hi.
Manifold ConvexPrism(const SimplePolygon& rim, double lo, double hi);

// Where the hole's prism lies against a solid: wholly outside it, wholly inside it, or
// neither (a face of the solid reaches into the prism, within tolerance).
enum class PrismSide { Outside, Inside, Reaches };
PrismSide SideOfPrism(const HoleWall& h, const Manifold& solid, double tolerance);

}  // namespace kernel
