// Shared checks on exported meshes for the kernel tests.
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "kernel/manifold.h"

namespace kernel_test {

// Every directed edge appears once and its reverse once, after joining equal positions
// (colour seams split vertices on export).
inline bool IsClosed(const kernel::Manifold& m) {
  const kernel::MeshGL64 g = m.GetMeshGL64();
  if (g.NumTri() == 0) return false;
  std::map<std::tuple<double, double, double>, size_t> id;
  std::vector<size_t> rep(g.NumVert());
  for (size_t i = 0; i < g.NumVert(); ++i) {
    auto key = std::make_tuple(g.vertProperties[i * g.numProp], g.vertProperties[i * g.numProp + 1],
                               g.vertProperties[i * g.numProp + 2]);
    rep[i] = id.emplace(key, id.size()).first->second;
  }
  std::map<std::pair<size_t, size_t>, int> uses;
  for (size_t t = 0; t < g.NumTri(); ++t)
    for (int k = 0; k < 3; ++k) {
      size_t a = rep[g.triVerts[t * 3 + k]], b = rep[g.triVerts[t * 3 + (k + 1) % 3]];
      if (a == b) return false;
      ++uses[{a, b}];
    }
  for (const auto& e : uses) {
    if (e.second != 1) return false;
    auto r = uses.find({e.first.second, e.first.first});
    if (r == uses.end() || r->second != 1) return false;
  }
  return true;
}

// Sum of the triangle areas of the exported mesh.
inline double SurfaceArea(const kernel::Manifold& m) {
  const kernel::MeshGL64 g = m.GetMeshGL64();
  double sum = 0;
  for (size_t t = 0; t < g.NumTri(); ++t) {
    kernel::vec3 c[3];
    for (int k = 0; k < 3; ++k) {
      const double* v = &g.vertProperties[g.triVerts[t * 3 + k] * g.numProp];
      c[k] = {v[0], v[1], v[2]};
    }
    const kernel::vec3 n = kernel::Cross(c[1] - c[0], c[2] - c[0]);
    sum += std::sqrt(kernel::Dot(n, n)) / 2;
  }
  return sum;
}

// The distinct extra-channel tuples over all exported vertices.
inline std::set<std::vector<double>> Colours(const kernel::Manifold& m) {
  const kernel::MeshGL64 g = m.GetMeshGL64();
  std::set<std::vector<double>> out;
  for (size_t i = 0; i < g.NumVert(); ++i)
    out.insert(std::vector<double>(g.vertProperties.begin() + i * g.numProp + 3,
                                   g.vertProperties.begin() + (i + 1) * g.numProp));
  return out;
}

inline kernel::Manifold Coloured(const kernel::Manifold& m, double r, double g, double b) {
  return m.SetProperties(3, [=](double* p, kernel::vec3, const double*) {
    p[0] = r, p[1] = g, p[2] = b;
  });
}

}  // namespace kernel_test
