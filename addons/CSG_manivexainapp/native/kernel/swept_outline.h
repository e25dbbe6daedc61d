// Outlines prepared for sweeping into solids. Kernel-internal.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/types.h"

namespace kernel {

// One vertex per contour point. Contours of a normalised outline may touch at a point; the
// region's corners there are told apart, so that every swept edge gets exactly two faces.
struct SweptOutline {
  std::vector<vec2> points;
  std::vector<std::vector<uint32_t>> loops;  // outer CCW, holes CW, over points
  // Vertex that ends the edge running into point v. It is v itself, except where contours
  // touch: there the edge ends at the vertex of the region corner that it bounds.
  std::vector<uint32_t> endOf;

  uint32_t EdgeEnd(uint32_t v) const { return endOf[v]; }
};

// Expects contours as a normalised outline gives them.
SweptOutline MakeSweptOutline(const Polygons& polys);

// Counter-clockwise cap triangles over the outline's vertices, no points added.
std::vector<std::array<uint32_t, 3>> CapTriangles(const SweptOutline& o);

}  // namespace kernel
