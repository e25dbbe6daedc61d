// Copies of copies as data: a solid that is the union of placed copies of shared base
// solids carries that list (MeshData::placements). Composing placements multiplies maps and
// never touches a mesh; Distinct drops a map that equals an earlier one of the same base,
// so a pattern of a pattern unites each distinct copy once. Kernel-internal, no CGAL.
#pragma once

#include <memory>
#include <vector>

#include "solids/mesh_data.h"

namespace kernel {

// A list longer than this is not kept: the solid then counts as one base of its own.
constexpr size_t kMaxPlacements = 4096;

mat3x4 Compose(const mat3x4& after, const mat3x4& before);
double Determinant(const mat3x4& m);

// The placed copies whose union `d` is: its own list, or itself unmoved.
std::vector<Placement> PlacementsOf(const std::shared_ptr<const MeshData>& d);

// The placed copies whose union the solids are, in their order.
std::vector<Placement> PlacementsOf(const std::vector<Manifold>& solids);

// The placements of `d` after the map `t` (empty when the list would be too long).
std::vector<Placement> MapPlacements(const std::shared_ptr<const MeshData>& d, const mat3x4& t);

// For each placement the index of the first one equal to it: the same base and the same map
// within 1e-9 in the linear part and 1e-9 mm (relative to the size of the move) in the move.
std::vector<size_t> FirstEqual(const std::vector<Placement>& ps);

// Whether every placed copy that `part` is made of is a copy of `among` (the same base and
// map, as FirstEqual takes them): `part` then lies inside the union of `among`.
bool CopiesAmong(const Manifold& part, const std::vector<Manifold>& among);

// Solids whose union is that of `pieces`, holding each distinct copy once. Copy i of `all`
// belongs to piece owner[i] (in piece order) and equals copy first[i] (FirstEqual). Pieces
// with the most copies come first: one whose copies no earlier one holds stays whole, one
// whose copies are all held goes, and of the others each new copy is placed on its own.
std::vector<Manifold> EachCopyOnce(const std::vector<Placement>& all, const std::vector<size_t>& owner,
                                   const std::vector<size_t>& first, const std::vector<Manifold>& pieces);

// One placed copy as a solid of its own.
Manifold Placed(const Placement& p);

}  // namespace kernel
