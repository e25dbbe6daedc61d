// Copy patterns of already placed operands, about the document origin: rectangular and
// hexagonal grids and radial arrays (with the legacy `grid` and `array`). Each builder
// has the signature of the dispatch table.
#pragma once

#include <string>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// One object may not ask for more copies than this (over all its operands): a larger
// pattern fails the request with a message instead of running out of time or memory.
constexpr long long kMaxCopies3D = 10000;
// Nor may its copies hold more triangles than this, so that a pattern of a detailed part
// fails with a message before it fills the memory.
constexpr long long kMaxCopyTriangles = 20000000;

// rows x columns copies of every operand, moved by (c * dx, r * dy, 0).
kernel::Manifold BuildRectangularGrid(VexaPipeline& pipeline, const json& doc, const json& obj,
                                      const std::string& vid,
                                      const VexaPipeline::VisitSet* visiting);
// As the rectangular grid (4 x 4 by default); odd rows are shifted by dx / 2.
kernel::Manifold BuildHexagonalGrid(VexaPipeline& pipeline, const json& doc, const json& obj,
                                    const std::string& vid,
                                    const VexaPipeline::VisitSet* visiting);
// n copies turned about z from 0 to the full angle inclusive, each moved out by the radius
// along its angle and up by its share of the height.
kernel::Manifold BuildRadialArray(VexaPipeline& pipeline, const json& doc, const json& obj,
                                  const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
