// The 2D evaluator: outlines of the flat object kinds (and of the kinds that only have
// an outline), their copies and placement in the plane, and the thin solids that stand
// for flat objects in 3D builds. VexaPipeline::Resolve2DCrossSection and
// Resolve2DCrossSectionInner are defined with these.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// The outline with the radial, grid or hex copies that `size` asks for.
kernel::CrossSection ApplyCopies2D(const kernel::CrossSection& cs, const json& size);

// Rotates by `move.rotate` degrees about the origin, then moves by `move.x`, `move.y`.
void Apply2DMove(kernel::CrossSection& cs, const json& obj);

// Height of the flat solid of a 2D object: 0.05 mm per place among the document's 2D
// objects (the first at 0.05), so that overlapping flat objects do not share a plane.
// 0 when the object is not in the document.
double ZOffsetFor2DObject(const json& doc, const std::string& vid);

// A flat object as a thin solid for 3D builds: its outline, moved in the plane, extruded
// to the pipeline's flatThickness and lifted by ZOffsetFor2DObject. At view resolutions
// its refinement to short edges is noted in pipeline.flatRefinements and done by
// RefineFlatFaces on the request's result, so that booleans see the plain slab. Has the
// signature of the object builders.
kernel::Manifold Build2DObject(VexaPipeline& pipeline, const json& doc, const json& obj,
                               const std::string& vid, const VexaPipeline::VisitSet* visiting);

// Refines the faces of `solid` that lie in the slab of a flat object built in this request
// (between its two planes) to that object's edge length. The solid does not change; faces
// of other solids in a slab's planes are refined too. Slabs that an object moved in z or
// turned out of the plane keep their long edges.
kernel::Manifold RefineFlatFaces(const VexaPipeline& pipeline, const kernel::Manifold& solid);

// The contours of an outline as the tool answers them: one flat array x0, y0, x1, y1, ...
// per contour, in the kernel's order, the first point not repeated.
json OutlineRings(const kernel::CrossSection& cs);

// Copies of one outline beyond this many fail the request instead of exhausting memory.
constexpr long long kMaxCopies2D = 10000;

// The chain of references for the objects that `vid` names: the current one plus `vid`;
// throws past kMaxReferenceDepth.
VexaPipeline::VisitSet ExtendChain(const VexaPipeline::VisitSet* visiting, const std::string& vid);

}  // namespace vexamanifold
