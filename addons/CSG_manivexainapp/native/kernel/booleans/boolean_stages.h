// The stages of one boolean, as the plan (kernel/booleans/boolean_plan.cpp) calls them. Kernel-
// internal and free of CGAL, so that only kernel/booleans/corefine.cpp pays for its headers.
#pragma once

#include <string>

#include "solids/mesh_data.h"

namespace kernel {

// The outcome of one corefinement try (kernel/booleans/corefine.cpp): checked doubles, and no exact
// construction leaves the call. Done: the result, closed, outward and free of
// self-intersections (parts that meet in a single point aside, which its verdict records).
// Declined: no manifold result of these doubles, so moving an operand may help; where only
// rounding the exact result made it cross itself, `mesh` holds those doubles, marked as
// crossing. Failed: the reason no move mends.
struct Corefined {
  enum Kind { Done, Declined, Failed } kind;
  MeshData mesh;
  std::string reason;  // why it was declined or failed, when known
};

// One try. With inexact constructions anything doubtful declines or fails, and only Done
// counts. `shift` moves the second operand; `separate` moves apart the parts of an operand
// that meet in one point (by 1e-6 mm or four float steps each, kernel/booleans/corefine.cpp).
Corefined Corefine(const MeshData& a, const MeshData& b, OpType op, bool exact, vec3 shift, bool separate);

// The verdict on exactly these doubles, found once and cached: clean or crossing.
Verdict CheckOperand(const MeshData& d);
// Doubles that cross themselves only where rounding left points or corners a hair apart,
// mended by joining and flipping within 1e-8 of MendingSize: true with the mended,
// checked doubles in `out` (empty when the solid was thinner than that everywhere). With
// `layFlat`, faces of one plane still folded over each other are then laid anew from their
// outline (kernel/mesh_checks/flat_patches.h).
bool RepairRounding(const MeshData& d, MeshData* out, bool layFlat = false);
// The doubles with edges shorter than `tol` collapsed and slivers whose corner lies within
// `tol` of the edge across it flipped, as RepairRounding mends them, but judged by the caller:
// false when the result is not closed and oriented (empty when nothing is left).
bool CollapseSlivers(const MeshData& d, double tol, MeshData* out);
// Doubles whose surface crosses itself, as the surface of the region it encloses (the
// union of the volumes it wraps): refined at the crossings, the patches inside dropped,
// rounded and checked. False where no such surface comes out.
bool ResolveCrossings(const MeshData& d, MeshData* out);
// The doubles round an exact solid that Corefine takes in their place (MeshData::exact).
bool HasExactForm(const MeshData& d);
// Some face of one operand lies on the plane of a face of the other but for rounding (within
// 1e-12 of their size), so only the exact path, which puts them onto one plane, merges them.
// `facingOnly` counts only faces that face each other.
bool NearlyCoplanar(const MeshData& a, const MeshData& b, bool facingOnly = false);
// Parts of the surface meet in one point: at one position, or at one shared vertex.
bool MeetsInAPoint(const MeshData& d);
// What every stage accepts as an operand or a result: doubles free of self-intersections,
// or touching themselves only where parts meet in a point that moving apart resolves.
bool AcceptedAsClean(const MeshData& d);
// What a stage keeps as a solid: AcceptedAsClean, and a closed, outward surface.
bool AcceptedAsSolid(const MeshData& d);
// The size the mending tolerances are relative to: the largest side of the bounding box,
// at least 1 mm (rounding grows with the coordinates, but a solid's printable features
// with its size).
double MendingSize(const MeshData& d);

// "3D union" and so on, for messages.
const char* OpName(OpType op);

}  // namespace kernel
