// The object kinds the pipeline knows, and the builder of each.
#pragma once

#include <string>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// Builds the object's own geometry, before placement and colour.
using ObjectBuilder = kernel::Manifold (*)(VexaPipeline& pipeline, const json& doc,
                                           const json& obj, const std::string& vid,
                                           const VexaPipeline::VisitSet* visiting);

// The builder for `type`, or null for a type that builds nothing.
ObjectBuilder FindObjectBuilder(const std::string& type);

// The flat 2D kinds: placed in the plane by their own move instead of the 3D placement.
bool Is2DObjectType(const std::string& type);

}  // namespace vexamanifold
