// The shared mesh behind a Manifold. Kernel-internal: only kernel/*.cpp include it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/manifold.h"
#include "kernel/types.h"

namespace kernel {

struct ExactMesh;  // defined by the boolean layer

struct MeshData {
  std::vector<vec3> verts;
  std::vector<std::array<uint32_t, 3>> tris;  // counter-clockwise seen from outside
  int numProp = 0;                             // extra channels per face
  std::vector<double> faceProps;               // numProp values per triangle

  // Cached result of the self-intersection check before the first boolean:
  // 0 unknown, 1 clean, 2 self-intersecting.
  mutable std::atomic<int> checked{0};

  // The exact mesh that a boolean result was rounded from. Rounding can make a valid
  // result touch or cross itself; the next boolean starts from this instead. Never copied:
  // a copy is made to be changed.
  std::shared_ptr<const ExactMesh> exact;

  MeshData() = default;
  MeshData(const MeshData& o)
      : verts(o.verts), tris(o.tris), numProp(o.numProp), faceProps(o.faceProps), checked(0) {}
  MeshData(MeshData&& o) noexcept
      : verts(std::move(o.verts)), tris(std::move(o.tris)), numProp(o.numProp),
        faceProps(std::move(o.faceProps)), checked(0), exact(std::move(o.exact)) {}
};

// Wraps a mesh that the kernel built itself and knows to be closed and oriented.
Manifold MakeManifold(MeshData&& mesh);

}  // namespace kernel
