// Plates: slabs cut from an outline with pockets, through-holes, threaded holes and
// chamfered top edges; the same object type also machines another plate from below or a
// lathe body from above.
#pragma once

#include <string>
#include <vector>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// One pocket or hole: its outline in plate coordinates and its depth as written.
struct PlateInnerCut {
  kernel::CrossSection outline;
  double depth = 0;
};

struct PlateParams {
  kernel::CrossSection outline;
  double depth = 3;
  double offset = 0;        // outward (positive) or inward offset of the outline
  double faseTopOuter = 0;  // chamfer of the outer top edge
  double faseTopInner = 0;  // chamfer of the mouths of cuts and threaded holes
  std::vector<PlateInnerCut> innerCuts;
  std::string object = "plate";  // who a note about a chamfer left out names (ObjectLabel)
};

// The depth a cut reaches against the reference height: its own when 0 < depth <= height,
// otherwise all the way through.
double EffectiveCutDepth(double depth, double height);

// A 45-degree band around the outline, `size` high, standing on z = base: nothing at its
// base and 2 * size wide at its top (topWide), or the other way round. Built in place:
// a boolean result is never moved afterwards, so the next boolean starts from its exact
// mesh rather than from rounded coordinates. Empty, with a note naming `object` on
// standard error, where no bevel can be built on the outline.
kernel::Manifold ChamferCollar(const kernel::CrossSection& outline, double size, bool topWide,
                               int segments, double base, const std::string& object);

// The outline extruded by h and lifted to z0; empty when h <= 0 or the outline is empty.
kernel::Manifold ExtrudeLayer(const kernel::CrossSection& outline, double z0, double h);

// The solid with its near-coincident vertices joined, or unchanged when that fails.
kernel::Manifold CleanupSmallFaces(const kernel::Manifold& solid);

// The plate solid, standing on z = 0 with its top at z = depth.
kernel::Manifold Plate(const PlateParams& params, int segments);

// `body` (between z = a and z = b) with the chamfer of `outline` and the inner cuts of
// `params` made from its underside. Only the chamfers and inner cuts of `params` are used.
kernel::Manifold PlateShellA(const PlateParams& params, const kernel::CrossSection& outline,
                             const kernel::Manifold& body, double a, double b, int segments);

// `solid` with every threaded hole in the plate object's `innercuts` cut, from the
// reference plane z downwards (direction -1) or upwards (+1), reaching at most `height`.
kernel::Manifold ApplyPlateThreadCuts(const json& doc, const json& plate,
                                      const kernel::Manifold& solid, double height,
                                      double referenceZ, double chamfer, int direction,
                                      int segments);

// Plate of the first parameters; the second are not used.
kernel::Manifold PlateShell(const PlateParams& params, const PlateParams& unused, int segments);

// The `plate` object: a plate on the outline that `outershell` names, or that plate or
// lathe body machined.
kernel::Manifold BuildPlate(VexaPipeline& pipeline, const json& doc, const json& obj,
                            const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
