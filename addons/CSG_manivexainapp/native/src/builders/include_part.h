// An embedded design document (an attachment of filetype "vexa") built as one part.
#pragma once

#include <string>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// Takes the attachment named by `attachmentVid`, applies the object's `partvalues` to a
// copy of it, solves that copy and unites its visible objects. The embedded objects are
// built with the pipeline's caches set aside, so their vids never meet the including
// document's; the caches are put back also when the build throws.
kernel::Manifold BuildIncludePart(VexaPipeline& pipeline, const json& doc, const json& obj,
                                  const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
