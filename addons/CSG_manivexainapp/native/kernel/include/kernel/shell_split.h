// Meshes whose closed shells touch or repeat once their vertices are joined: edges with
// four (or six, ...) faces and vertices where shells meet. Kernel-internal callers and the
// STL import use it; nothing here includes CGAL.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/manifold.h"

namespace kernel {

struct ShellSplit {
  // Closed, oriented shells, each valid on its own; empty when the mesh cannot be split.
  std::vector<Manifold> shells;
  size_t splitEdges = 0;   // edges that carried more than two faces
  size_t foldedPairs = 0;  // pairs of faces on the same corners, facing apart, dropped
  // Why the mesh could not be split, when it could not.
  Status status = Status::NoError;
  size_t openEdges = 0;  // edges whose faces run one way more often than the other
};

// Splits the mesh (triangles with repeated corners dropped, and pairs of faces on the same
// corners that face apart) at every edge of more than two faces into shells that each
// bound their own wedge of material: around such an edge, each
// face is paired with the next face on the side where its solid lies, so two cubes sharing
// an edge become two cubes, and a shell written twice becomes two copies of itself. Only a
// mesh whose every edge has as many faces one way as the other can be split; the shells
// count as the region they enclose, which the caller makes by uniting them.
ShellSplit SplitIntoShells(const MeshGL& mesh);

// The region that closed shells enclose together: shells whose bounding boxes share a
// volume or a face are united, and the groups that meet at most along an edge or in a point
// are kept side by side as they lie (a union would have to move one of them apart, which the
// next boolean would see as a gap). Throws KernelError when a union cannot be computed.
Manifold UniteShells(const std::vector<Manifold>& shells);

}  // namespace kernel
