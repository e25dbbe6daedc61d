// A prism cut by prisms that reach only part of its height (pockets, steps, blind holes
// from either side), done on outlines: the solid becomes slabs between the heights where
// a cut starts or ends, each slab the base outline minus the cuts through it. Faces take
// the channels the 3D difference would give them: the base's on its own caps and walls, a
// cut's on the floors, ceilings and walls it leaves. Kernel-internal.
#pragma once

#include <vector>

#include "kernel/mesh_data.h"

namespace kernel {

// ordered[0] is the base, the rest are cut from it. Returns false, leaving *out alone,
// whenever an operand is not a prism or anything about the outline result is doubtful:
// the caller then takes the 3D path.
bool TerracedCut(const std::vector<const MeshData*>& ordered, Manifold* out);

}  // namespace kernel
