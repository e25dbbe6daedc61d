// Measures screws, plates and reliefs: extents, volume and closedness, either of a solid
// built in process or of the mesh the tool answers for a document.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/manifold.h"

namespace solidtest {

using nlohmann::json;

struct Measured {
  bool empty = true;
  std::array<double, 3> min{}, max{};
  double volume = 0;
  bool closed = false;
  size_t triangles = 0;
};

Measured Measure(const kernel::Manifold& solid);

// Builds `vid` of {"objects": objects} with the tool as a process, at `segments` when given.
Measured BuildWithTool(const std::vector<json>& objects, const std::string& vid,
                       std::optional<int> segments = std::nullopt);

// One document case of a table: what it builds to.
struct SolidCase {
  std::string name;
  std::vector<json> objects;
  std::string vid;
  bool empty = false;
  std::array<double, 3> min{}, max{};
  double volume = 0;
  double volumeTolerance = 1e-3;  // relative
  std::optional<int> segments;
};
inline void PrintTo(const SolidCase& c, std::ostream* os) { *os << c.name; }

// Expects the tool's mesh to match the case: empty, or closed with positive volume and
// the given extents (to 1e-4, the reply is single precision) and volume.
void ExpectCase(const SolidCase& c);

// Volume of a right prism over a regular n-gon inscribed in radius r.
double PrismVolume(double r, double height, int n);

}  // namespace solidtest
