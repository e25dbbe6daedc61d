// Outlines that come from elsewhere than the shape builders: cuts through solids.
#pragma once

#include "kernel/cross_section.h"
#include "kernel/manifold.h"

namespace vexamanifold {

// Where the plane at height z cuts the solid, under the positive fill rule. A vertex at
// exactly z counts as below, so a cut at a top face is empty and one at a bottom face
// is that face's outline.
kernel::CrossSection SliceToCrossSection(const kernel::Manifold& solid, double z);

}  // namespace vexamanifold
