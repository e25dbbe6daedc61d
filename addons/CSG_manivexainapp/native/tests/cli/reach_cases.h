// The rows of reach_cases.json (written by bench/reach_cases.js): design documents with the
// volume and surface area manifold-3d gives for the same trees.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace clitest {

struct ReachCase {
  std::string name;
  nlohmann::json doc;
  std::string vid;
  double volume = 0, area = 0;
  // A build request for the row's solid.
  nlohmann::json Request() const;
};

const std::vector<ReachCase>& ReachCaseTable();

}  // namespace clitest
