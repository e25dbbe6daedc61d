// Whether a straight skeleton can be built on a region. Kernel-internal; made in bevel_cgal.cpp.
#pragma once

#include "kernel/types.h"

namespace kernel {

// True when no two edges of the contours meet except neighbours at their shared corner:
// every contour simple, no corner shared or lying on another edge, so each hole lies
// strictly inside its outer contour. Compared exactly on the outline grid; false for a
// region beyond its range.
bool ContoursApart(const Polygons& contours);

}  // namespace kernel
