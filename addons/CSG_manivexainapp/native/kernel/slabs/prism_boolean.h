// Booleans of prisms, done on their outlines. Kernel-internal.
//
// A prism here is a solid whose vertices all lie on two planes z = lo and z = hi and whose
// faces are horizontal caps or vertical walls (cubes, cylinders, straight extrusions, flat
// 2D solids). Unions of prisms, and a prism minus prisms, are outlines united or cut on the
// outline grid slab by slab, between the heights where an operand starts or ends, and the
// slabs meshed again (kernel/slabs/terraced_cut.h). Faces take the channels the 3D booleans would
// give them: a wall the channels of the operand wall it lies on, a cap region those of the
// first operand that covers it.
#pragma once

#include <vector>

#include "solids/mesh_data.h"

namespace kernel {

// ordered: Add unites all, the first operand that covers a cap region giving its channels;
// Subtract removes the rest from the first. Returns false, leaving *out alone, whenever
// the operands are not all such prisms or anything about the outline result is doubtful:
// the caller then takes the 3D path.
bool PrismBoolean(const std::vector<const MeshData*>& ordered, OpType op, Manifold* out);

// The solids with the prisms among them united first on the outline path, in place of the
// first of them, when any two of them meet and every face of every solid looks the same;
// otherwise the solids as they are.
std::vector<Manifold> PrismsUnitedFirst(const std::vector<Manifold>& solids);

}  // namespace kernel
