// The shared mesh behind a Manifold. Kernel-internal: only kernel/*.cpp include it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/manifold.h"
#include "kernel/types.h"

namespace kernel {

struct MeshData;

// One placed copy of a shared base solid: the base's doubles under an affine map.
struct Placement {
  std::shared_ptr<const MeshData> base;
  mat3x4 map;
};

// Kept for callers that copy a mesh: no mesh carries more than its own doubles any more, so
// both kinds of copy are the same.
enum class ExactCopy { Keep, Drop };

struct MeshData {
  std::vector<vec3> verts;
  std::vector<std::array<uint32_t, 3>> tris;  // counter-clockwise seen from outside
  int numProp = 0;                             // extra channels per face
  std::vector<double> faceProps;               // numProp values per triangle

  // Cached verdict of the self-intersection check on exactly these doubles: 0 unknown,
  // 1 clean, 2 self-intersecting. Never copied: a copy is new doubles and is checked anew.
  // The kernel runs on one thread.
  mutable int checked = 0;

  // When not empty, these doubles are the union of these placed copies (kernel/placements.h):
  // a pattern of a pattern then unites the composed copies of its bases at once, and copies
  // that coincide are left out before any boolean. Channels aside, which the placements share.
  std::vector<Placement> placements;

  MeshData() = default;
  MeshData(const MeshData& o, ExactCopy)
      : verts(o.verts), tris(o.tris), numProp(o.numProp), faceProps(o.faceProps) {}
  MeshData(MeshData&& o) noexcept = default;
  MeshData(const MeshData&) = delete;
  MeshData& operator=(const MeshData&) = delete;
  MeshData& operator=(MeshData&&) noexcept = default;
};

// Wraps a mesh that the kernel built itself and knows to be closed and oriented.
Manifold MakeManifold(MeshData&& mesh);

}  // namespace kernel
