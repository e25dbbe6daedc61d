// The self-intersection check of a boolean's result, sped up by what its operands' checks
// already showed. Kernel-internal.
#pragma once

#include <cstdint>
#include <vector>

#include "solids/mesh_data.h"

namespace kernel {

// The verdict CheckOperand would give these doubles, or unknown when this check cannot tell (two vertices at one position); then the full check decides.
// Faces of the result that are, corner for corner, two faces of one operand found clean
// are the very pair that operand's check passed, so they are not tested again; every other
// pair whose boxes meet is tested by the same exact predicates as the full check.
Verdict CheckResultAgainstOperands(const MeshData& result, const MeshData& a, const MeshData& b);

// Whether one of `faces` crosses a face that shares a position with it, or has no area, as
// CrossingsByFloatPosition would count it (positions joined where they are equal). Faces
// that lie on the same three positions as another face are passed over, as joining the
// positions drops such pairs. A quick look before the whole mesh is tested.
bool CrossesAtFaces(const MeshData& mesh, const std::vector<uint32_t>& faces);

}  // namespace kernel
