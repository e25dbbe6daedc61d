/*
 * Reads the table at REACH_CASES_JSON into rows and wraps a row's document, as text, in a build
 * request.
 */
#include "reach_cases.h"

#include <fstream>
#include <stdexcept>

namespace clitest {

nlohmann::json ReachCase::Request() const {
  return {{"jsonStr", doc.dump()}, {"vid", vid}, {"segments", 32}, {"wantColors", false}};
}

const std::vector<ReachCase>& ReachCaseTable() {
  // Parsed once, on the first call; if that throws, the next call tries again.
  static const std::vector<ReachCase> rows = [] {
    std::ifstream in(REACH_CASES_JSON);
    if (!in) throw std::runtime_error(std::string("cannot read ") + REACH_CASES_JSON);
    std::vector<ReachCase> out;
    for (const nlohmann::json& r : nlohmann::json::parse(in))
      out.push_back({r.at("name"), r.at("doc"), r.at("vid"), r.at("volume"), r.at("area")});
    return out;
  }();
  return rows;
}

}  // namespace clitest
