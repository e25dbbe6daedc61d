// Objects made from other objects: union, subtract, intersect, and the modifiers stretch
// and mirror. Operands are built through the pipeline, so they arrive placed and coloured;
// each builder has the signature of the dispatch table.
#pragma once

#include <string>
#include <vector>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// The referenced objects in list order, built and with the empty ones left out.
std::vector<kernel::Manifold> BuildOperands(VexaPipeline& pipeline, const json& doc,
                                            const std::vector<std::string>& vids,
                                            const std::string& referrer,
                                            const VexaPipeline::VisitSet* visiting);

// Union of the referenced objects; empty when none builds to anything. A kernel failure
// propagates.
kernel::Manifold OperandUnion(VexaPipeline& pipeline, const json& doc,
                              const std::vector<std::string>& vids, const std::string& referrer,
                              const VexaPipeline::VisitSet* visiting);

// Solids with the vids of the objects they were built from.
struct NamedSolids {
  std::vector<kernel::Manifold> solids;
  std::vector<std::string> vids;
};

// The kernel's failure `e` of a boolean of `operands`, naming the objects found crossing
// themselves (and whether only by rounding); where none is but a solid crossed, the objects
// the crossing step was united from.
std::string NamingCrossings(const kernel::KernelError& e, const NamedSolids& operands);

// UniteSolids, whose failure names the objects found crossing themselves (and whether only
// by rounding).
kernel::Manifold UniteNamed(const NamedSolids& operands);

kernel::Manifold BuildUnion(VexaPipeline& pipeline, const json& doc, const json& obj,
                            const std::string& vid, const VexaPipeline::VisitSet* visiting);
// Base minus the union of `subtractObjects`; the base unchanged when either side is empty.
kernel::Manifold BuildSubtract(VexaPipeline& pipeline, const json& doc, const json& obj,
                               const std::string& vid, const VexaPipeline::VisitSet* visiting);
// Base intersected with the union of `intersectObjects`; the base when either is empty.
kernel::Manifold BuildIntersect(VexaPipeline& pipeline, const json& doc, const json& obj,
                                const std::string& vid, const VexaPipeline::VisitSet* visiting);
// Scales the base about the origin by `scale.x/y/z` percent (negative mirrors).
kernel::Manifold BuildStretch(VexaPipeline& pipeline, const json& doc, const json& obj,
                              const std::string& vid, const VexaPipeline::VisitSet* visiting);
// Mirrors the base across the plane through the origin normal to `mirror.axis`.
kernel::Manifold BuildMirror(VexaPipeline& pipeline, const json& doc, const json& obj,
                             const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
