// A prism cut by prisms that reach only part of its height (pockets, steps, blind holes
// from either side), done on outlines: the solid becomes slabs between the heights where
// a cut starts or ends, each slab the base outline minus the cuts through it. Faces take
// the channels the 3D difference would give them: the base's on its own caps and walls, a
// cut's on the floors, ceilings and walls it leaves. Kernel-internal.
#pragma once

#include <vector>

#include "solids/mesh_data.h"

namespace kernel {

// Subtract (not `unite`): ordered[0] is the base, the rest are cut from it. `unite`: the
// union of prisms of any heights, as slabs the same way, each slab the union of the
// outlines through it; at several heights only where every face of every operand has the
// same channels. Returns false, leaving *out alone, whenever an operand is not a prism or
// anything about the outline result is doubtful: the caller then takes the 3D path.
bool TerracedBoolean(const std::vector<const MeshData*>& ordered, bool unite, Manifold* out);

// The boolean of two solids of vertical walls and horizontal caps at any heights (blocks,
// towers, perforated plates, the sponge of boxes), each read as slabs between the heights
// of its vertices and combined slab by slab. Only where every face of both looks the same;
// false otherwise, when anything is doubtful, as above, or when parts of the result would
// meet along an edge, which the 3D path moves apart.
bool SlabBoolean(const Manifold& a, const Manifold& b, OpType op, Manifold* out);

}  // namespace kernel
