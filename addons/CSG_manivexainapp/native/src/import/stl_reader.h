// Reading STL files (binary and ASCII) into solids, with vertex welding on a fixed grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/manifold.h"

namespace vexamanifold {

// A vertex position snapped to a grid of 0.00001 length units; equal keys are one vertex.
struct VertexKey {
  int32_t x = 0, y = 0, z = 0;
  bool operator==(const VertexKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct VertexKeyHash {
  size_t operator()(const VertexKey& k) const;
};

// Largest |coordinate| that still has a key: the scaled value must fit 32 bits.
constexpr double kMaxStlCoordinate = 2147483647.0 / 100000.0;

// Fills *key and returns true when all three coordinates are finite and within
// +-kMaxStlCoordinate; returns false (key untouched) otherwise.
bool MakeVertexKey(float x, float y, float z, VertexKey* key);

// Decodes a binary or ASCII STL file into a solid. Rejected input gives the empty solid;
// a mesh that is not a closed manifold gives a solid with an error status. A mesh whose
// closed shells touch, overlap or repeat once welded is split into them at its edges of
// more than two faces and gives their union. One line starting "[Manivexa STL] " is
// printed to standard output per call; when the file gives nothing for a reason (rejected
// or not a solid), `refusal` (if given) receives that line without the prefix, else "".
kernel::Manifold StlBufferToManifold(const uint8_t* data, size_t size, int unused = 0,
                                     std::string* refusal = nullptr);
kernel::Manifold StlBufferToManifold(const std::vector<uint8_t>& bytes, int unused = 0,
                                     std::string* refusal = nullptr);

}  // namespace vexamanifold
