// The regions a straight skeleton can be built on. Kernel-internal; made in bevel_cgal.cpp.
#pragma once

#include "kernel/types.h"

namespace kernel {

// True when no two edges of the contours meet except neighbours at their shared corner:
// every contour simple, no corner shared or lying on another edge, so each hole lies
// strictly inside its outer contour. Compared exactly on the outline grid.
bool ContoursApart(const Polygons& contours);

// The region shrunk by `steps` of the outline grid, its corners kept sharp: that opens
// every point where it is zero wide, so contours that touch there (at a shared corner, a
// corner on an edge, a bow-tie's crossing) come apart.
Polygons PartContours(const Polygons& region, double steps);

}  // namespace kernel
