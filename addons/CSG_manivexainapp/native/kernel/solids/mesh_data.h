// The shared mesh behind a Manifold. Kernel-internal: only kernel/*.cpp include it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/manifold.h"
#include "kernel/types.h"
#include "mesh_checks/position_index.h"

namespace kernel {

struct MeshData;
struct ExactForm;    // kernel/booleans/corefine.cpp
struct WalledParts;  // kernel/walls/walled_boolean.h
namespace prism {
struct Prism;  // kernel/slabs/prism_outline.h
}

// What the self-intersection check says of a mesh's doubles.
enum class Verdict : uint8_t { Unknown, Clean, Crossing };

// One placed copy of a shared base solid: the base's doubles under an affine map.
struct Placement {
  std::shared_ptr<const MeshData> base;
  mat3x4 map;
};

struct MeshData {
  std::vector<vec3> verts;
  std::vector<std::array<uint32_t, 3>> tris;  // counter-clockwise seen from outside
  int numProp = 0;                             // extra channels per face
  std::vector<double> faceProps;               // numProp values per triangle

  // Cached verdict of the self-intersection check on exactly these doubles. Never copied: a
  // copy is new doubles and is checked anew. The kernel runs on one thread.
  mutable Verdict checked = Verdict::Unknown;
  // These doubles are a boolean's exact result rounded, crossing only where rounding left
  // them a hair apart; kept through moves and new channels, for messages.
  bool roundedCrossing = false;
  // When not empty, these doubles are the union of these clean solids, rounded into a
  // crossing no mending resolves: a later boolean takes the pieces in their place, so a
  // solid the kernel returned is always an operand. Moves and channels apply to them alike.
  std::vector<Manifold> pieces;
  // A convex solid made by the kernel (a primitive) or a map of one: its verdict is known
  // while rounding stays far below its corners' spacing (KeepConvexVerdict).
  bool convex = false;
  // How far these corners may lie off the surface they stand for: a mesh given in floats (an
  // STL) knows its planes only to a few float steps of its own coordinates, however it is
  // moved; 0 for solids given as doubles. Faces within it of one plane are one plane. A
  // boolean's result is known as its least precise operand, whichever path made it.
  mutable double precision = 0;

  // When set, the exact solid these doubles round: a boolean's exact result that rounding made
  // cross, moved or turned, beside other parts. A boolean takes it where the doubles cross and
  // no mending helps.
  std::shared_ptr<const ExactForm> exact;

  // When not empty, these doubles are the union of these placed copies (kernel/booleans/placements.h):
  // a pattern of a pattern then unites the composed copies of its bases at once, and copies
  // that coincide are left out before any boolean. Channels aside, which the placements share.
  std::vector<Placement> placements;

  // When set, these doubles are that solid with walls set into prism holes, so a boolean
  // can be done on the solid and the walls set in again (kernel/walls/walled_boolean.h).
  std::shared_ptr<const WalledParts> walled;

  // What the outline path read of these doubles, once (kernel/slabs/prism_outline.h): the prism
  // they are, or null when they are none. Never copied, as the verdict.
  mutable bool prismRead = false;
  mutable std::shared_ptr<const prism::Prism> prism;

  MeshData() = default;
  MeshData(MeshData&& o) noexcept = default;
  MeshData(const MeshData&) = delete;
  MeshData& operator=(const MeshData&) = delete;
  MeshData& operator=(MeshData&&) noexcept = default;
};

// For maps keyed by exact positions (-0 and 0 as one).
using PositionHash = PositionBits;

// The doubles, faces and channels of `o`, to be changed: neither its verdict nor its
// placements come along.
inline MeshData CopyOf(const MeshData& o) {
  MeshData m;
  m.verts = o.verts;
  m.tris = o.tris;
  m.numProp = o.numProp;
  m.faceProps = o.faceProps;
  m.precision = o.precision;
  return m;
}

// The enclosed volume: negative for an inside-out mesh.
double SignedVolume(const MeshData& d);

// Sets the cached verdict of a mesh marked convex (kernel/solids/manifold_ops.cpp): clean while
// rounding cannot have moved a corner across a face, unknown otherwise.
void KeepConvexVerdict(MeshData& m);

// The exact form of `d` under the map `t`, applied exactly: null where d has none
// (kernel/booleans/corefine.cpp).
std::shared_ptr<const ExactForm> MappedExactForm(const std::shared_ptr<const MeshData>& d, const mat3x4& t);
// The exact form of parts whose boxes are apart, side by side: null unless one has one.
std::shared_ptr<const ExactForm> SideBySideExactForm(const std::vector<std::shared_ptr<const MeshData>>& parts);

// Wraps a mesh that the kernel built itself and knows to be closed and oriented.
Manifold MakeManifold(MeshData&& mesh);

}  // namespace kernel
