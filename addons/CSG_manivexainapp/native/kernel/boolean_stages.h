// The stages of one boolean, as the plan (kernel/boolean_plan.cpp) calls them. Kernel-
// internal and free of CGAL, so that only kernel/corefine.cpp pays for its headers.
//
// corefine.cpp: two operands' doubles in, checked doubles out. Done holds the result,
// closed, outward and free of self-intersections (parts that meet in a single point
// aside, which the result's verdict records). Declined means no manifold result of these
// doubles, so the plan may move an operand and try again; where the exact result was
// declined only because rounding it to doubles made it cross itself, the mesh holds those
// doubles, marked as crossing. Failed carries the reason no move can mend. Exact
// constructions never leave a call.
#pragma once

#include <string>

#include "kernel/mesh_data.h"

namespace kernel {

struct Corefined {
  enum Kind { Done, Declined, Failed } kind;
  MeshData mesh;
  std::string reason;  // why it was declined or failed, when known
};

// One try. With inexact constructions anything doubtful declines or fails, and only Done
// counts. `shift` moves the second operand; `separate` moves apart the parts of an operand
// that meet in one point (by at most 1e-6 mm each).
Corefined Corefine(const MeshData& a, const MeshData& b, OpType op, bool exact, vec3 shift, bool separate);

// The verdict on exactly these doubles, found once and cached: 1 clean, 2 self-intersecting.
int CheckOperand(const MeshData& d);
// Doubles that cross themselves only where rounding left points or corners a hair apart,
// mended by joining and flipping within 1e-8 of MendingSize: true with the mended,
// checked doubles in `out` (empty when the solid was thinner than that everywhere).
bool RepairRounding(const MeshData& d, MeshData* out);
// Parts of the surface meet in one point: at one position, or at one shared vertex.
bool MeetsInAPoint(const MeshData& d);
// What every stage accepts as an operand or a result: doubles free of self-intersections,
// or touching themselves only where parts meet in a point that moving apart resolves.
bool AcceptedAsClean(const MeshData& d);
// The size the mending tolerances are relative to: the largest side of the bounding box,
// at least 1 mm (rounding grows with the coordinates, but a solid's printable features
// with its size).
double MendingSize(const MeshData& d);

// "3D union" and so on, for messages.
const char* OpName(OpType op);
// The switch behind Manifold::SetExactBooleans.
bool& ForcedExactBooleans();

}  // namespace kernel
