// Height-map reliefs: a slab whose top follows a grey grid, and a body of revolution whose
// radius follows it. The grids come from the page as transient keys of the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// Grid points a relief's mesh may have: a flat relief is refined more coarsely to stay
// within them, a cylinder relief (one vertex per grey value) beyond them fails the request.
constexpr double kMaxReliefGridPoints = 4194304;  // 2048 x 2048

// The lowest the top of a flat relief may come: a negative relief deeper than the base
// stops here instead of pushing the top through the bottom.
constexpr double kMinReliefThickness = 0.001;

// A slab from (0, 0, 0) to (width, depth, base) whose top vertices are raised by
// relief * grey / 255, the grey taken from the cell at or below each vertex (the grid's
// first row lies at y = depth). `grey` holds w * h values row by row; empty when the grid
// or a size is unusable.
// Edge length of a flat relief's grid: one image cell (the smaller of its two sides), or
// longer when that grid would have more than kMaxReliefGridPoints points.
double FlatReliefStep(double width, double depth, int w, int h);

kernel::Manifold BumpMeshToManifold(const std::vector<uint8_t>& grey, int w, int h, double width,
                                    double depth, double base, double relief, int segments);

// A closed body of revolution with one angular step per grid column and one layer per grid
// row (the first row at the top), its radius from baseDiameter / 2 at black to
// diameter / 2 at white.
kernel::Manifold BumpMeshToCylinderManifold(const std::vector<uint8_t>& grey, int w, int h,
                                            double diameter, double height, double baseDiameter,
                                            int segments);

kernel::Manifold BuildBumpMesh(VexaPipeline& pipeline, const json& doc, const json& obj,
                               const std::string& vid, const VexaPipeline::VisitSet* visiting);
kernel::Manifold BuildBumpMeshCylinder(VexaPipeline& pipeline, const json& doc, const json& obj,
                                       const std::string& vid,
                                       const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
