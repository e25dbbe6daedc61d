// The integer grid that outlines live on, and the one Clipper operation on it.
// Kernel-internal.
#pragma once

#include <polyclipping/clipper.hpp>

#include <cmath>

namespace kernel {

namespace CL = ClipperLib;

// Grid steps per millimetre: every outline coordinate is a whole number of steps, and
// converts back to millimetres by one division. 1e-7 mm is far below any printer.
constexpr double kOutlineGrid = 1e7;
// Largest magnitude accepted, in mm: scaled values stay far inside Clipper's range and
// exactly representable as doubles, so no conversion can overflow.
constexpr double kMaxOutlineCoord = 1e8;

// A point's place seen from above in grid steps; false beyond the range the outlines keep
// exact.
template <class Point>
bool OnGrid(const Point& v, CL::IntPoint* g) {
  if (!(std::fabs(v.x) <= kMaxOutlineCoord && std::fabs(v.y) <= kMaxOutlineCoord)) return false;
  g->X = static_cast<CL::cInt>(std::llround(v.x * kOutlineGrid));
  g->Y = static_cast<CL::cInt>(std::llround(v.y * kOutlineGrid));
  return true;
}

// Clipper's op on closed paths: touching parts as separate loops where `strictlySimple`,
// collinear corners kept where `collinear` (a wall's colour may change there), repeated
// points, spikes of no width and empty loops dropped. Throws Clipper's exception where it
// gives up.
CL::Paths ClipPaths(CL::ClipType op, const CL::Paths& subject, const CL::Paths* clip, bool strictlySimple = true,
                    bool collinear = true, CL::PolyFillType fill = CL::pftPositive);
// The paths' signed area, in square grid steps.
double TotalArea(const CL::Paths& paths);

}  // namespace kernel
