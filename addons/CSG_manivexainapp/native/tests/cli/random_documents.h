// Random design documents made only of documented keys: a few primitives of very
// different sizes, turned and coloured, now and then a workshop part (a plate with threaded
// holes, a screw, a turned part), with booleans, modifiers and patterns over them.
// The same seed always gives the same document, on every machine.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace clitest {

struct RandomRequest {
  nlohmann::json doc;
  std::string vid;  // the object to build, or "_all_"
  int segments = 16;
  bool wantColors = false;

  // The tool's `build` request for it.
  nlohmann::json Request() const;
};

RandomRequest RandomDocument(uint64_t seed);

}  // namespace clitest
