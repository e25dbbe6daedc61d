// Booleans of solids with walls set into prism holes (threaded holes in plates), done on the
// solids without their holes; the walls are then set in again. Kernel-internal, no CGAL.
//
// Copies of a threaded plate that overlap share their top and bottom planes, where the
// threads' many small faces meet the other copy's caps: the 3D path finds that slow. Here
// each hole is taken on its own: one wholly outside the other operand keeps its wall, one
// wholly inside the other operand's solid (and apart from its holes) is filled by it in a
// union and taken away with it in a difference. Holes that meet the other operand's holes
// or faces are grouped under one convex prism, whose wall is the boolean of what each
// operand holds within that prism: a small boolean in place of one of the whole plates.
// Through holes standing end to end (plates stacked face to face, holes over holes, as a
// lid on a box) are such a group too, its prism open at both ends.
#pragma once

#include <memory>

#include "kernel/hole_walls.h"
#include "kernel/manifold.h"

namespace kernel {

// A solid with walls set into prism holes, as the parts it was made of.
struct WalledParts {
  Manifold solid;
  std::vector<HoleWall> holes;
};

// Whether two convex outlines overlap (or touch) within tol, seen from above: no edge of
// either separates them.
bool ConvexOverlap(const std::vector<vec2>& a, const std::vector<vec2>& b, double tol);

// The parts of a solid under a map that keeps heights (turns and mirrors about vertical axes,
// moves), so its copies remember them too; null under any other map.
std::shared_ptr<const WalledParts> MapWalled(const std::shared_ptr<const WalledParts>& parts, const mat3x4& t);
// The parts with new channels, as Manifold::SetProperties gives them (a cut keeps its own).
std::shared_ptr<const WalledParts> PaintWalled(const std::shared_ptr<const WalledParts>& parts, int numProp,
                                               const Manifold::PropertyFn& f);

// The boolean of two solids, one of which remembers walls set into holes, or false,
// leaving *out alone, when the holes cannot be taken that way (or setting the walls in
// fails its checks): the caller then takes the 3D path. `step` is the boolean used for the
// solids without their holes and for the small groups.
using StepFn = Manifold (*)(const Manifold&, const Manifold&, OpType);
bool WalledBoolean(const Manifold& a, const Manifold& b, OpType op, StepFn step, Manifold* out);

}  // namespace kernel
