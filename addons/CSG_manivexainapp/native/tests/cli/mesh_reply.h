// Reads a mesh reply of the tool back into a mesh and measures it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace clitest {

std::vector<uint8_t> Base64Decode(const std::string& text);

struct DecodedMesh {
  uint32_t numProp = 0;
  bool flipWinding = false;
  std::vector<float> props;       // numProp per vertex
  std::vector<uint32_t> indices;  // three per triangle
  size_t vpBytes = 0, tvBytes = 0;

  size_t NumVert() const { return numProp ? props.size() / numProp : 0; }
  size_t NumTri() const { return indices.size() / 3; }
  std::array<double, 3> Min() const;
  std::array<double, 3> Max() const;
  double Volume() const;  // signed, with flipWinding applied
  double Area() const;
  // Joined by float position (as an STL reader joins corners), every edge is used as often
  // in each direction (twice each where parts touch along it) and every triangle has three
  // distinct corners: closed and consistently oriented. Needs IndicesValid.
  bool IsClosed() const;
  // The same with every edge used once each way: a slicer that pairs the triangles at an edge
  // in file order cannot pair two that face the same way.
  bool IsPairedByPosition() const;
  // Joined by float position, no two faces meet beyond the corner or edge they share and no
  // face lies flat on a line (kernel::CrossingsByFloatPosition): a slicer gets no folds.
  bool IsUncrossedByPosition() const;
  // The same by the reply's own indices (which split positions at colour seams).
  bool IsClosedByIndex() const;
  // All indices name existing vertices.
  bool IndicesValid() const;
};

// Decodes `vp` and `tv` of a parsed reply; throws when a field is missing.
DecodedMesh DecodeMeshReply(const nlohmann::json& reply);

}  // namespace clitest
