// Prisms with 45-degree bevels along the edges of a region, for chamfers of any simple
// outline with holes. Every edge of the region moves in parallel (inward or outward) as
// the bevel rises, so each bevel face is planar and corners stay sharp; concave corners
// need no special case. The region is taken by the positive fill rule.
#pragma once

#include "kernel/manifold.h"

namespace kernel {

// The region extruded from z = 0 to `height`, its top edges bevelled by `size`: at the top
// the region is inset by `size`, below z = height - size it is the region itself. A size
// of at least the height bevels the whole prism (its top is the inset at `height`).
Manifold ChamferedPrism(const Polygons& region, double height, double size);

// The region extruded from z = 0 to `height`, its top widened by `size`: at z = height the
// region is grown by `size`, below z = height - size it is the region itself.
Manifold FlaredPrism(const Polygons& region, double height, double size);

// The band that a bevel of `size` removes along the region's edges, as one solid: nothing
// at z = 0, at z = size the part of the plane within `size` of the region's edges (the
// region grown by `size` minus the region inset by `size`).
Manifold BevelCollar(const Polygons& region, double size);

}  // namespace kernel
