// Triangulation of a region bounded by closed contours, for the flat caps of swept solids.
// Kernel-internal; the implementation keeps CGAL to itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "kernel/types.h"

namespace kernel {

// points: distinct positions. contours: closed loops of indices into points, outer loops
// counter-clockwise and holes clockwise (last index not repeated). Returns counter-clockwise
// triangles over the original indices covering exactly the part with positive winding;
// no points are added. Throws KernelError when the contours cross each other.
std::vector<std::array<uint32_t, 3>> TriangulateContours(
    const std::vector<vec2>& points, const std::vector<std::vector<uint32_t>>& contours);

// The same over loops of a mesh's vertex numbers, v at at(v), triangles over those numbers;
// false when the loops cross each other.
bool TriangulateVertexLoops(const std::vector<std::vector<uint32_t>>& loops, const std::function<vec2(uint32_t)>& at,
                            std::vector<std::array<uint32_t, 3>>* out);

// Directed edges, as the ways on from each point, chained into closed loops, each begun at
// the least point with a way on left; a point with several ways on takes the last first.
// False where a chain comes to a point with no way on short of its start.
template <class P, class Less>
bool ChainLoops(std::map<P, std::vector<P>, Less> next, std::vector<std::vector<P>>* loops) {
  for (auto& [start, ways] : next)
    while (!ways.empty()) {
      std::vector<P>& loop = loops->emplace_back(1, start);
      for (P at = start;;) {
        auto it = next.find(at);
        if (it == next.end() || it->second.empty()) return false;
        at = it->second.back();
        it->second.pop_back();
        if (!Less()(at, start) && !Less()(start, at)) break;
        loop.push_back(at);
      }
    }
  return true;
}

}  // namespace kernel
