// Metric screws: the ISO thread swept along a helix, the cutter that plates subtract for a
// threaded hole, and the `thread` object itself.
#pragma once

#include <string>
#include <vector>

#include "pipeline/vexa_pipeline.h"

namespace vexamanifold {

// A screw finer than this many helix steps is built as its plain core cylinder: a pitch
// near zero would otherwise ask for millions of layers.
constexpr double kMaxThreadLayers = 100000;

struct ThreadSize {
  double diameter = 0;
  double pitch = 0;
};
// The nominal diameter and pitch of a standard name ("M3" .. "M20"); false for any other.
bool StandardThreadSize(const std::string& standard, ThreadSize* size);

// A right-hand ISO metric screw of major diameter D and pitch P from z = 0 to z = length,
// its axis on the z axis. Empty when a value is not positive; a pitch too coarse for the
// diameter gives a plain cylinder of radius D/2. Segments below 8 mean 64.
kernel::Manifold MetricScrew(double diameter, double length, double pitch, int segments);

// One copy of a screw on its own axis: turned about it by `turn` degrees, then raised by
// `rise`.
struct ScrewCopy {
  double turn = 0, rise = 0;
};

// The union of copies of MetricScrew(diameter, length, pitch, segments), each turned and
// raised on its own axis: at every height the screw whose turn is the outermost of the
// copies there. A turned thread is the thread moved along its axis, so where copies overlap
// they differ only in their turn. Where a turn and a rise move the thread by a multiple of
// pitch / segments the copy's corners are corners of this mesh; otherwise the two differ by
// less than the facets' own chord error. False (and *out untouched) for a screw that is a
// plain cylinder or its core.
bool TurnedScrewCopies(double diameter, double length, double pitch, int segments,
                       const std::vector<ScrewCopy>& copies, kernel::Manifold* out);

// The diameter, pitch and length of a `thread` object built as a solid.
ThreadSize ThreadSolidSize(const json& thread, double* length);

// The two parts of a threaded hole's cutter, each placed: the screw and the countersink
// cone (empty without a chamfer). Both are plain meshes, so the parts of many holes can be
// put side by side and subtracted at once.
struct ThreadCut {
  kernel::Manifold screw;
  kernel::Manifold countersink;
  // The same two parts on the z axis, and the move that places them: holes of one shape
  // share what they cut.
  kernel::Manifold screwOnAxis, countersinkOnAxis;
  double x = 0, y = 0;
  double radius = 0;   // major radius D/2
  double pitch = 0;
  double chamfer = 0;  // the countersink's height, 0 without one
  double mouth = 0;    // the reference plane
  double inner = 0;    // the hole's other end: mouth -/+ cut length
  int direction = -1;
  int screwSegments = 0, sinkSegments = 0;
};
ThreadCut ThreadCutterParts(const json& thread, double cutLength, double referenceZ,
                            double chamfer, int direction, int segments);

// `solid` with the threaded holes cut. Where the mouth of every hole lies in the solid's top
// (or, cut from below, its bottom) face, each hole is a plain prism cut on the outline path
// with the threaded wall set into it, built once per shape of hole; otherwise the cutters
// are subtracted, first every countersink, then every screw, each set in one boolean.
kernel::Manifold CutThreadedHoles(const kernel::Manifold& solid, const std::vector<ThreadCut>& cuts);

// The body a plate subtracts for one threaded hole of `thread` (its size and move.x/y):
// a screw 0.02 longer than the cut, overshooting both ends, with a countersink of
// min(cutLength, chamfer) at the mouth. direction < 0 cuts down from the reference plane,
// otherwise up from it. Empty when the cut length or a size is not positive.
kernel::Manifold ThreadCutter(const json& thread, double cutLength, double referenceZ,
                              double chamfer, int direction, int segments);

// The `thread` object as a solid of its own.
kernel::Manifold BuildThread(VexaPipeline& pipeline, const json& doc, const json& obj,
                             const std::string& vid, const VexaPipeline::VisitSet* visiting);

}  // namespace vexamanifold
