// Triangulation of a region bounded by closed contours, for the flat caps of swept solids.
// Kernel-internal; the implementation keeps CGAL to itself.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/types.h"

namespace kernel {

// points: distinct positions. contours: closed loops of indices into points, outer loops
// counter-clockwise and holes clockwise (last index not repeated). Returns counter-clockwise
// triangles over the original indices covering exactly the part with positive winding;
// no points are added. Throws KernelError when the contours cross each other.
std::vector<std::array<uint32_t, 3>> TriangulateContours(
    const std::vector<vec2>& points, const std::vector<std::vector<uint32_t>>& contours);

}  // namespace kernel
