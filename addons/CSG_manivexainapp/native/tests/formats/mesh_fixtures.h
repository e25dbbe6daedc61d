// Small meshes for the 3MF writer tests, in the form the kernel exports them.
#pragma once

#include <array>
#include <vector>

#include "kernel/types.h"

namespace formats_test {

using Rgb = std::array<double, 3>;

// The cube [0, s]^3 with 8 vertices and 12 outward triangles; with a colour, numProp is 6.
inline kernel::MeshGL64 CubeMesh(double s = 10, const Rgb* color = nullptr) {
  const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  kernel::MeshGL64 m;
  m.numProp = color ? 6 : 3;
  for (int i = 0; i < 8; ++i) {
    m.vertProperties.insert(m.vertProperties.end(),
                            {double(i & 1) * s, double(i >> 1 & 1) * s, double(i >> 2 & 1) * s});
    if (color) m.vertProperties.insert(m.vertProperties.end(), color->begin(), color->end());
  }
  for (const auto& f : faces) m.triVerts.insert(m.triVerts.end(), {uint64_t(f[0]), uint64_t(f[1]), uint64_t(f[2])});
  return m;
}

// Two disjoint tetrahedra, the first in colour a, the second in colour b (numProp 6):
// 8 vertices, 8 triangles, triangles 0-3 in a and 4-7 in b.
inline kernel::MeshGL64 TwoColorMesh(const Rgb& a, const Rgb& b) {
  kernel::MeshGL64 m;
  m.numProp = 6;
  const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  for (int t = 0; t < 2; ++t) {
    const Rgb& c = t == 0 ? a : b;
    for (const auto& p : corners)
      m.vertProperties.insert(m.vertProperties.end(), {p[0] + 5 * t, p[1], p[2], c[0], c[1], c[2]});
  }
  for (int t = 0; t < 2; ++t)
    for (const auto& f : faces)
      m.triVerts.insert(m.triVerts.end(), {uint64_t(f[0] + 4 * t), uint64_t(f[1] + 4 * t), uint64_t(f[2] + 4 * t)});
  return m;
}

}  // namespace formats_test
