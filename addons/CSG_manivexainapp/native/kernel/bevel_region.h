// The regions a straight skeleton can be built on. Kernel-internal.
#pragma once

#include "kernel/types.h"

namespace kernel {

// True when no two edges of the contours meet except neighbours at their shared corner:
// every contour simple, no corner shared or lying on another edge, so each hole lies
// strictly inside its outer contour. Compared exactly on the outline grid.
bool ContoursApart(const Polygons& contours);

// The region ready for a skeleton: unchanged when its contours are apart; otherwise
// contours that touch (at a shared corner, a corner on an edge, a bow-tie's crossing) are
// split apart there by shrinking the region by a few steps of the outline grid, which
// opens every point where it is zero wide. Throws KernelError when that does not part them.
Polygons SkeletonRegion(const Polygons& region);

}  // namespace kernel
