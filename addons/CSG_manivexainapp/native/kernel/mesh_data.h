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

struct ExactMesh;  // defined by the boolean layer

// Whether a copy of a mesh takes the exact mesh along. Operations that move every point by
// a map the exact mesh can follow (translations, affine maps, new channels) keep it and
// update it themselves; operations that move points arbitrarily drop it.
enum class ExactCopy { Keep, Drop };

struct MeshData {
  std::vector<vec3> verts;
  std::vector<std::array<uint32_t, 3>> tris;  // counter-clockwise seen from outside
  int numProp = 0;                             // extra channels per face
  std::vector<double> faceProps;               // numProp values per triangle

  // Cached result of the self-intersection check of these doubles before their first
  // boolean: 0 unknown, 1 clean, 2 self-intersecting. The kernel runs on one thread.
  mutable int checked = 0;

  // The exact mesh that a boolean result was rounded from, while rounding may have made the
  // doubles touch or cross themselves. The next boolean checks the doubles first and drops
  // it when they are clean; otherwise it starts from this instead.
  mutable std::shared_ptr<const ExactMesh> exact;

  // Doubles made by an affine map of `source`'s doubles (face for face, channels aside).
  // Rounding the mapped points can make them cross; the same map applied exactly to clean
  // source doubles cannot, so the next boolean builds the exact mesh from this when needed.
  // The source has no source of its own: maps of maps are composed.
  mutable std::shared_ptr<const MeshData> source;
  mat3x4 sourceMap;
  // Parts put side by side into these doubles: when the doubles cross, the parts' exact
  // meshes make one. Dropped once the doubles are found clean.
  mutable std::vector<std::shared_ptr<const MeshData>> parts;

  MeshData() = default;
  MeshData(const MeshData& o, ExactCopy e)
      : verts(o.verts), tris(o.tris), numProp(o.numProp), faceProps(o.faceProps),
        exact(e == ExactCopy::Keep ? o.exact : nullptr) {}
  MeshData(MeshData&& o) noexcept = default;
  MeshData(const MeshData&) = delete;
  MeshData& operator=(const MeshData&) = delete;
  MeshData& operator=(MeshData&&) noexcept = default;
};

// Wraps a mesh that the kernel built itself and knows to be closed and oriented.
Manifold MakeManifold(MeshData&& mesh);

// The exact mesh under an affine map; `reverse` turns every face (maps that mirror).
std::shared_ptr<const ExactMesh> TransformExact(const ExactMesh& e, const mat3x4& m, bool reverse);
// The exact mesh with new channels: f is asked once per face at its centroid.
std::shared_ptr<const ExactMesh> RecolourExact(const ExactMesh& e, int numProp,
                                               const Manifold::PropertyFn& f);
// Parts side by side as one exact mesh, channels padded to numProp; parts without an exact
// mesh contribute their doubles.
std::shared_ptr<const ExactMesh> ConcatenateExact(const std::vector<const MeshData*>& parts, int numProp);

}  // namespace kernel
