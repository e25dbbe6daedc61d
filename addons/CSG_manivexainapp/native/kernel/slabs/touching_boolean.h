// Booleans of two solids that meet only on planes across one axis, as stacked parts do (a
// seat on a leg, a lid on a box) or blocks set side by side. Kernel-internal.
//
// When every face of each solid stays out of the z ranges that the other's non-horizontal
// faces span, their insides are apart: the difference is the first solid, the intersection
// is empty, and the union is both surfaces with the touching caps taken out. On each plane
// where caps meet, what one cap leaves of the other is triangulated anew (facing up where
// the lower solid shows, down where the upper one overhangs), and the wall edges standing
// on the plane are split at every point of the other side that lies on them, so no
// corefinement runs. New points where outlines cross lie on the outline grid. The same
// holds across x and y, with the axes turned round.
#pragma once

#include "kernel/manifold.h"

namespace kernel {

// Returns false, leaving *out alone, whenever the operands do not meet that way, meet in
// an edge or a point on such a plane, or the union would not be a clean closed solid: the
// caller then takes the 3D path.
bool TouchingBoolean(const Manifold& a, const Manifold& b, OpType op, Manifold* out);

}  // namespace kernel
