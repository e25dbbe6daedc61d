// Outlines that come from elsewhere than the shape builders: cuts through solids.
#pragma once

#include <vector>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// Where the plane at height z cuts the solid, under the positive fill rule. A vertex at
// exactly z counts as below, so a cut at a top face is empty and one at a bottom face
// is that face's outline.
kernel::CrossSection SliceToCrossSection(const kernel::Manifold& solid, double z);

// The outlines of the string entries of a list of vids (other entries are skipped), in
// list order, the empty ones left out; nothing when `list` is not an array.
std::vector<kernel::CrossSection> ResolveOutlines(VexaPipeline& pipeline, const json& doc,
                                                  const json& list,
                                                  const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
