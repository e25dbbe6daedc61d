// Faces of one plane that rounding folded onto each other, laid side by side again.
// Kernel-internal.
#pragma once

#include <cstddef>
#include <vector>

#include "solids/mesh_data.h"

namespace kernel {

// A boolean's new corners on one line (where a face was split at the edges of others) lie
// on it only up to rounding, and a move or a turn rounds them again: the slivers between
// them turn over, and the faces of that plane overlap. About each face marked in `seeds`,
// the faces that lie within `reach` of one plane and look alike, joined across their edges
// out to a few rings, are taken as a patch; where the patch is a disk, its outline is
// triangulated afresh by cutting off ears, decided by exact orientation tests in that
// plane, so the new faces lie side by side. The corners stay where they are, but those
// inside a patch go (they lie within `reach` of the plane). A patch that is no disk, or
// whose outline gives no ear, stays as it was. Needs IsClosedOriented, and keeps it. Returns
// how many patches were laid anew.
size_t LayFlatPatches(MeshData& mesh, const std::vector<char>& seeds, double reach);

}  // namespace kernel
