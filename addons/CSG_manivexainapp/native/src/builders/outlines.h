// Outlines that come from elsewhere than the shape builders: the contours of text and
// SVG objects that the page lays out and hands over in `_polygons`, and cuts through
// solids; with the solids of text and SVG objects.
#pragma once

#include <string>
#include <vector>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// Contours as the page hands them over: points of (x, y) in millimetres, the first point
// not repeated.
using Contours = std::vector<std::vector<std::vector<double>>>;

// One object may not hand over more contour points than this: a larger `_polygons` fails
// the request with a message instead of running out of time or memory.
constexpr size_t kMaxOutlinePoints = 1000000;

// The object's `_polygons`: every array element an array of points, every point an array
// of at least two entries read as numbers (a coordinate that is no number fails the
// request); other elements and shorter points are skipped, and contours left without a
// point. Nothing when the key is missing or not an array.
Contours ReadPolygons(const json& obj);

// The contours of at least 3 points (of at least two values each) under the kernel's
// positive fill rule, so overlapping contours unite; empty when none is left.
kernel::CrossSection PolygonsToCS(const Contours& contours);
kernel::CrossSection TextToCrossSection(const Contours& contours);
// PolygonsToCS, then scaled about the origin when `scale` is not 1.
kernel::CrossSection SvgToCrossSection(const Contours& contours, double scale);
// The contours PolygonsToCS would keep, as polygons.
kernel::Polygons SvgToPolygons(const Contours& contours);

// Where the plane at height z cuts the solid, under the positive fill rule. A vertex at
// exactly z counts as below, so a cut at a top face is empty and one at a bottom face
// is that face's outline.
kernel::CrossSection SliceToCrossSection(const kernel::Manifold& solid, double z);

// The outlines of the string entries of a list of vids (other entries are skipped), in
// list order, the empty ones left out; nothing when `list` is not an array.
std::vector<kernel::CrossSection> ResolveOutlines(VexaPipeline& pipeline, const json& doc,
                                                  const json& list,
                                                  const VexaPipeline::VisitSet* visiting);

// Outlines of `text` (mirrored in y: the page lays text out with y pointing down) and
// `svg` objects, offset by `size.offset` with round joins at `segments`.
kernel::CrossSection TextOutline(const json& obj, int segments);
kernel::CrossSection SvgOutline(const json& obj, int segments);

// Solids of `text` and `svg` objects: the outline's region (overlapping contours united)
// extruded to `size.z`, text turned over about x so that its letters stand on z = 0.
kernel::Manifold BuildText(VexaPipeline& pipeline, const json& doc, const json& obj,
                           const std::string& vid, const VexaPipeline::VisitSet* visiting);
kernel::Manifold BuildSvg(VexaPipeline& pipeline, const json& doc, const json& obj,
                          const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
