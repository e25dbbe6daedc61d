// Flat caps over closed loops, for callers that write their own meshes (the loft).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/types.h"

namespace kernel {

// Counter-clockwise triangles covering the region the loops bound (outer loops
// counter-clockwise, holes clockwise), over the loop points numbered loop after loop; no
// points are added. Every loop edge is an edge of exactly one triangle and runs in the
// loop's direction there, so the cap closes against walls built on the loops. Empty when
// the loops cannot be capped that way: they cross or touch, a hole lies outside every
// outer loop, or a loop has fewer than three points.
std::vector<std::array<uint32_t, 3>> TriangulateLoops(const Polygons& loops);

}  // namespace kernel
