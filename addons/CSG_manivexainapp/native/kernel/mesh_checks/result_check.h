// The self-intersection check of a boolean's result, sped up by what its operands' checks
// already showed. Kernel-internal.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "solids/mesh_data.h"

namespace kernel {

// The verdict CheckOperand would give these doubles, or unknown when this check cannot tell (two vertices at one position); then the full check decides.
// Faces of the result that are, corner for corner, two faces of one operand found clean
// are the very pair that operand's check passed, so they are not tested again; every other
// pair whose boxes meet is tested by the same exact predicates as the full check. With
// `corefined` (the result of an inexact corefinement of these doubles), a pair of a kept
// face of each operand is not tested either: corefinement splits, exactly, every face that
// the other operand's surface meets beyond a corner or edge they share, so two faces kept
// whole meet at most there. What can cross is the faces with a new corner.
Verdict CheckResultAgainstOperands(const MeshData& result, const MeshData& a, const MeshData& b, bool corefined = false);

// Whether one of `faces` crosses a face that shares a position with it, or has no area, as
// CrossingsByFloatPosition would count it (positions joined where they are equal). Faces
// that lie on the same three positions as another face are passed over, as joining the
// positions drops such pairs. A quick look before the whole mesh is tested.
bool CrossesAtFaces(const MeshData& mesh, const std::vector<uint32_t>& faces);

// Whether a face of `faces` (corners by index into `at`) has no area or crosses another, as
// CGAL's does_self_intersect finds it on these doubles: by the same exact predicates, pair
// by pair, with filters that settle most pairs before them. `what` names the step for the
// request's time limit.
bool CrossesByIndex(const std::vector<vec3>& at, const std::vector<std::array<uint32_t, 3>>& faces, const char* what);

// For each of `faces`, 1 where CrossesByIndex would find it without area or crossing another.
std::vector<char> CrossingFaces(const std::vector<vec3>& at, const std::vector<std::array<uint32_t, 3>>& faces, const char* what);

// Drops the boxes of each list that miss the box around all of the other's: none of them
// meets a box of the other list, so a scan of pairs between the two finds the same pairs.
// `box` gives an element's box (min_coord, max_coord); the order of what is kept stays.
template <class B, class BoxOf>
void DropBoxesApart(std::vector<B>& x, std::vector<B>& y, BoxOf&& box) {
  auto keepNear = [&](std::vector<B>& v, const std::vector<B>& other) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const B& o : other)
      for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], box(o).min_coord(a)), hi[a] = std::max(hi[a], box(o).max_coord(a));
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const B& e) {
                             for (int a = 0; a < 3; ++a)
                               if (box(e).min_coord(a) > hi[a] || box(e).max_coord(a) < lo[a]) return true;
                             return false;
                           }),
            v.end());
  };
  keepNear(x, y);
  keepNear(y, x);
}

}  // namespace kernel
