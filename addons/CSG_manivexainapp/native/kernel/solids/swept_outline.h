// Outlines prepared for sweeping into solids. Kernel-internal.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/types.h"

namespace kernel {

// One vertex per contour point. Contours of a normalised outline may still touch at a
// point; there the region's corners are parted by a hair (an obtuse one cut off, any other
// pulled in) and the contours re-joined through the gap, so the swept mesh never touches
// itself.
struct SweptOutline {
  std::vector<vec2> points;
  std::vector<std::vector<uint32_t>> loops;  // outer CCW, holes CW, over points
};

// Expects contours as a normalised outline gives them.
SweptOutline MakeSweptOutline(const Polygons& polys);

// Counter-clockwise cap triangles over the outline's vertices, no points added.
std::vector<std::array<uint32_t, 3>> CapTriangles(const SweptOutline& o);

}  // namespace kernel
