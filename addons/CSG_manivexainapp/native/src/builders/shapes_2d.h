// The 2D building blocks every outline of a design is made from. Inputs are never
// changed; degenerate input gives an empty or degenerate outline, not an exception.
#pragma once

#include <string>
#include <vector>

#include "kernel/cross_section.h"

namespace vexamanifold {

using kernel::CrossSection;

// x by y centred on the origin, corners rounded with radius r (r <= 0: sharp corners).
CrossSection Rectangle(double x, double y, double r, int segments);
// Diameter d centred on the origin; fewer than 3 segments means the kernel's default.
CrossSection Circle(double d, int segments);
// Right triangle (0,0), (x,0), (0,y); with w > 0 the right trapezoid (0,0), (x,0), (w,y), (0,y).
CrossSection Triangle2D(double x, double y, double w);
// One contour from the entries that hold at least two numbers.
CrossSection Polygon2D(const std::vector<std::vector<double>>& points);

CrossSection Union2D(const std::vector<CrossSection>& sections);
// Base minus the union of the list; an empty list leaves the base.
CrossSection Difference2D(const CrossSection& base, const std::vector<CrossSection>& sections);
CrossSection Intersection2D(const CrossSection& a, const CrossSection& b);
// What lies inside the base and inside every member; an empty list leaves the base.
CrossSection Intersection2DMulti(const CrossSection& base,
                                 const std::vector<CrossSection>& sections);

CrossSection Scale2D(const CrossSection& cs, double sx, double sy);
CrossSection Translate2D(const CrossSection& cs, double dx, double dy);
CrossSection Rotate2D(const CrossSection& cs, double degrees);
// Join type 0 square, 1 round, 2 miter, 3 bevel; anything else is round.
CrossSection Offset2D(const CrossSection& cs, double delta, int joinType, double miterLimit,
                      int segments);
// "x" negates x, "y" negates y; any other axis text returns the input.
CrossSection Mirror2D(const CrossSection& cs, const std::string& axis);

}  // namespace vexamanifold
