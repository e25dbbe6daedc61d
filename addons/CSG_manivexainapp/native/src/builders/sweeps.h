// Solids swept from outlines: the twist extrusion (`extrudetwist`) and the lathe
// (`lathe`). Outlines come from the 2D evaluator in document coordinates.
#pragma once

#include <string>
#include <vector>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// A sweep with more triangles than this fails the request with a message instead of
// filling the memory (thousands of slices, or a detailed profile at many segments).
constexpr long long kMaxSweepTriangles = 20000000;

// The outline lifted to `height` while turning by `twist` degrees about the z axis through
// the origin, in `slices` equal steps (1 when slices is below 2). Empty for an empty
// outline or a height that is not positive. `segments` has no effect.
kernel::Manifold ExtrudeTwist(const kernel::CrossSection& cs, double height, double twist,
                              int slices, int segments = 0);

// Every profile revolved through a full turn about the outline's y axis (which becomes z;
// x is the radius), united, with the revolved cuts taken away. Fewer than 3 segments means
// the kernel's default for the radius.
kernel::Manifold Lathe(const std::vector<kernel::CrossSection>& profiles,
                       const std::vector<kernel::CrossSection>& cuts, int segments);

kernel::Manifold BuildExtrudeTwist(VexaPipeline& pipeline, const json& doc, const json& obj,
                                   const std::string& vid, const VexaPipeline::VisitSet* visiting);
kernel::Manifold BuildLathe(VexaPipeline& pipeline, const json& doc, const json& obj,
                            const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
