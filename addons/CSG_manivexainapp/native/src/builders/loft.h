// The loft: a ruled skin from a bottom outline at height 0 to a top outline above it,
// closed at both ends, with its mesh written point by point and checked by the kernel.
#pragma once

#include <stdexcept>
#include <string>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// A loft with more triangles than this fails the request with a message instead of
// filling the memory (an outline of thousands of loops, each subdivided).
constexpr long long kMaxLoftTriangles = 20000000;

// Thrown when the skin of a loft crosses itself: the outlines are paired point by point, and
// outlines of unlike shape (a concave outline and its offset, say) can pair corners whose
// walls cut through each other. Such a mesh only looks closed; nothing built from it holds.
class LoftCrossesItself : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pairs the loops of bottom and top (largest with largest; loops of equal area with the
// nearest one), brings each pair to one point count, turns the top loop to the start that
// fits best and joins them. The top is moved by (dx, dy), then tilted by `tilt` degrees
// about the line parallel to X through (0, 0, height). Empty for empty outlines, a height
// that is not positive, or a mesh the kernel does not accept; throws LoftCrossesItself when
// the skin crosses itself. `segments` has no effect.
kernel::Manifold Loft(const kernel::CrossSection& bottom, const kernel::CrossSection& top,
                      double height, double dx, double dy, double tilt, int segments = 0);

// The `loft` object: the united `bottom` and `top` outlines, `size.height`, `size.x`,
// `size.y`, `size.rotate`, and a hollow skin of `size.wall` (inwards when positive).
kernel::Manifold BuildLoft(VexaPipeline& pipeline, const json& doc, const json& obj,
                           const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
