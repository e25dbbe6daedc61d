// Ear cutting of a simple polygon in a plane, with the predicates left to the caller (exact
// ones in practice). Kernel-internal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kernel {

// The polygon of corners 0..n-1 cut into n-2 ears, in the order they are cut, each as its
// corners (a, b, c) with b the corner cut off. Each time the best shaped ear is cut:
// turn(a, b, c) must be `side`, no other corner q may lie in the closed ear (turn(a, b, q),
// turn(b, c, q) and turn(c, a, q) never -side, except where apart(a, b, c, q) already shows q
// outside), and allowed(a, c) must hold for its new edge while more than three corners
// are left. worstCos(a, b, c) rates its shape, smaller better. False where no ear is left.
template <class Turn, class Apart, class Allowed, class WorstCos>
bool CutEars(size_t n, int side, Turn&& turn, Apart&& apart, Allowed&& allowed, WorstCos&& worstCos,
             std::vector<std::array<size_t, 3>>* ears) {
  std::vector<size_t> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = i;
  while (left.size() >= 3) {
    const size_t r = left.size();
    size_t best = SIZE_MAX;
    double bestCos = 2;
    for (size_t i = 0; i < r; ++i) {
      const size_t a = left[(i + r - 1) % r], b = left[i], c = left[(i + 1) % r];
      if (turn(a, b, c) != side) continue;
      if (r > 3 && !allowed(a, c)) continue;
      bool empty = true;
      for (size_t j = 0; j < r && empty; ++j) {
        const size_t q = left[j];
        if (q == a || q == b || q == c || apart(a, b, c, q)) continue;
        // On an edge counts as inside: such an ear would leave a face without area.
        empty = turn(a, b, q) == -side || turn(b, c, q) == -side || turn(c, a, q) == -side;
      }
      if (!empty) continue;
      const double cs = worstCos(a, b, c);
      if (cs < bestCos) bestCos = cs, best = i;
    }
    if (best == SIZE_MAX) return false;
    ears->push_back({left[(best + r - 1) % r], left[best], left[(best + 1) % r]});
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return true;
}

}  // namespace kernel
