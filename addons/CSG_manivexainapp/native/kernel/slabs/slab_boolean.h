// The 2.5D path: booleans of solids of vertical walls and horizontal caps (cubes, cylinders,
// straight extrusions, flat 2D solids, blocks of several heights), done on their outlines
// slab by slab, of solids that only touch on planes across an axis, and of solids with walls
// set into prism holes. Kernel-internal.
//
// Every solid is read once as slabs between the heights of its vertices and kept with its
// mesh (kernel/slabs/prism_outline.h); the outlines are united or cut on the outline grid with
// Clipper between the heights where an operand starts or ends, and the slabs meshed again.
// Faces take the channels the 3D booleans would give them: a wall those of the operand wall
// it lies on, a cap region those of the first operand that covers it (a cut's floors,
// ceilings and walls those of the cut).
#pragma once

#include <vector>

#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "walls/walled_boolean.h"

namespace kernel {

// The one entry of the path. ordered: Add unites all, the first operand that covers a cap
// region giving its channels; Subtract removes the rest from the first; Intersect takes two.
// `resolved`: the two operands passed the operand check (the general path's pieces), so two
// that touch or are blocks of several heights may take the path too, and with `step` an
// operand with walls set into holes has the boolean done by that step on the solids without
// their holes (WalledBoolean); unresolved operands take it only as prisms. Returns false,
// leaving *out alone, whenever the operands are not such solids or anything about the
// result is doubtful: the caller then takes the 3D path.
bool SlabPath(const std::vector<Manifold>& ordered, OpType op, bool resolved, Manifold* out, StepFn step = nullptr);

// The solids with the prisms among them united first on the path (through SlabPath), in
// place of the first of them, when any two of them meet and every face of every solid looks
// the same; otherwise the solids as they are.
std::vector<Manifold> PrismsUnitedFirst(const std::vector<Manifold>& solids);

// The cases of the path, each declining as SlabPath does.
// Prisms (one slab each, vertices on two planes): unions of any heights, and a prism less
// prisms that reach through it or end inside it (pockets, steps, blind holes).
bool PrismBoolean(const std::vector<const MeshData*>& ordered, OpType op, Manifold* out);
// Two solids of slabs at any heights (towers, perforated plates, the sponge of boxes) whose
// faces all look alike; parts of the result that meet along an edge are moved apart by a
// hair.
bool SlabBoolean(const Manifold& a, const Manifold& b, OpType op, Manifold* out);
// Two solids of any shape that meet only on planes across one axis (a seat on a leg, a lid
// on a box, blocks side by side): when every face of each stays out of the ranges that the
// other's faces across that axis span, their insides are apart, the difference is the first,
// the intersection empty, and the union both surfaces with the touching caps trimmed against
// each other on the outline grid and the walls standing on the plane split where the other
// side's points lie. Meeting in an edge or a point on such a plane declines. A chamfered
// plate's body under its collar is such a union: corefined instead, the thread grooves cut
// into it later leave other cavities and shells of no volume.
bool TouchingBoolean(const Manifold& a, const Manifold& b, OpType op, Manifold* out);

}  // namespace kernel
