// A table row of a solid built through the tool, and what it must measure.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mesh_reply.h"

namespace sweepstest {

using nlohmann::json;

struct SolidCase {
  std::string name;
  // The document's objects; a vector, so that a single object stays a list.
  std::vector<json> objects;
  std::string vid;       // the object built
  int segments = 96;     // request segments
  bool empty = false;    // the reply must be {"empty": true}
  long vertices = -1;    // exact counts when not negative
  long triangles = -1;
  std::optional<std::array<double, 6>> box;  // min x, y, z, max x, y, z
  std::optional<double> volume;
  double tolerance = 1e-4;  // for the box and the volume
};

// Builds the case through the tool and checks it; every solid that is not empty must be
// closed, consistently oriented and of positive volume.
void CheckSolidCase(const SolidCase& c);

// Runs `build` for vid of a document with these objects; the decoded mesh, or nothing
// for an empty reply. Fails the test on an exit code other than 0.
std::optional<clitest::DecodedMesh> BuildThroughTool(const std::vector<json>& objects, const std::string& vid,
                                                     int segments = 96);

// Shorthands for the 2D members of the fixtures.
json Rect(const std::string& vid, double x, double y, double mx = 0, double my = 0);
json Disc(const std::string& vid, double d, int segments, double mx = 0, double my = 0);
json Merge(const std::string& vid, const json& unite, const json& subtract = json::array());

}  // namespace sweepstest
