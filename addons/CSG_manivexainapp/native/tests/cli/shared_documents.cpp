/*
 * Supplies the design documents that several tests share, in two forms. The fixed ones and the
 * generated chain are text holding a bare array of objects, which a caller parses and puts under
 * "objects". The import rows are read from a file, and a row becomes a whole document with its
 * attachments.
 */
#include "shared_documents.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace clitest {

// Tests append objects of their own that refer to "screw", "p4", "b1" and "b2", so these vids must
// stay.
const char* const kCrossingThreadCut = R"([
  {"rotate":{"y":7.5},"size":{"diameter":0.5},"type":"sphere","vid":"p0"},
  {"size":{"diameter":1.0,"height":20.0},"type":"cone","vid":"p1"},
  {"move":{"x":0.5,"y":-1.0,"z":0.0},"size":{"diameter":5.0},"type":"sphere","vid":"p2"},
  {"move":{"x":-7.5,"y":0.0,"z":0.0},"size":{"diameter":20.0,"height":2.5},"type":"cone","vid":"p4"},
  {"move":{"x":0.0,"y":10.0,"z":-5.0},"size":{"x":4.0,"y":4.0,"z":4.0},"type":"cube","vid":"c"},
  {"size":{"height":10.0,"standard":"M6"},"type":"thread","vid":"screw"},
  {"baseObjects":["screw"],"grid":{"degree":90.0,"height":5.0,"instanceCount":2,"radius":0.0},"type":"radialArray","vid":"b1"},
  {"baseObjects":["p1","b1","p4"],"subtractObjects":["p1","b1"],"type":"subtract","vid":"b2"},
  {"baseObjects":["b2","b1","p0"],"intersectObjects":["screw","screw"],"move":{"x":0.0,"y":10.0,"z":-7.5},"type":"intersect","vid":"b3"},
  {"baseObjects":["b3","p2"],"intersectObjects":["b2"],"type":"intersect","vid":"beside"},
  {"baseObjects":["b3"],"intersectObjects":["c"],"type":"intersect","vid":"meet"}
])";

// The pieces join into one text without line breaks, so the commas between objects must stay
// inside the quotes.
const char* const kRoundedSliverRing =
    R"([{"vid":"p0","type":"sphere","size":{"diameter":100},"move":{"x":10,"y":5,"z":5},"visible":false},)"
    R"({"vid":"p1","type":"triangle","size":{"depth":50,"height":10,"width":50},"move":{"x":25,"y":5,"z":-7.5}},)"
    R"({"vid":"b0","type":"subtract","baseObjects":["p0"],"subtractObjects":["p1","p0"],"move":{"x":5,"y":0.5,"z":2}},)"
    R"({"vid":"b1","type":"hexagonalGrid","baseObjects":["p0"],"grid":{"columns":2,"rows":1,"x":20,"y":10}},)"
    R"({"vid":"b2","type":"union","baseObjects":["p1","p0"]},)"
    R"({"vid":"b3","type":"intersect","baseObjects":["b0"],"intersectObjects":["b0","b2"],"move":{"x":-1,"y":-7.5,"z":10}},)"
    R"({"vid":"b4","type":"radialArray","baseObjects":["b0","b1","b3"],)"
    R"("grid":{"degree":180,"height":5,"instanceCount":5,"radius":0},"move":{"x":-1,"y":-1,"z":25}}])";

// With n = 1 there is no "u" step, and "one" holds k0 alone.
std::string ChainOfUnions(int n) {
  using nlohmann::json;
  json objects = json::array();
  json all = json::array();
  for (int i = 0; i < n; ++i) {
    const std::string k = "k" + std::to_string(i);
    // For i = 11 the cube turns 33 degrees about z and moves to x 6, y 6, the second place of the
    // second row.
    objects.push_back({{"vid", k}, {"type", "cube"}, {"visible", false}, {"size", {{"x", 10}, {"y", 10}, {"z", 10}}},
                       {"rotate", {{"x", 15}, {"z", 3 * i}}}, {"move", {{"x", (i % 10) * 6}, {"y", (i / 10) * 6}}}});
    all.push_back(k);
    // The first step has no union before it, so u1 joins k0 and k1; u2 then joins u1 and k2.
    if (i > 0)
      objects.push_back({{"vid", "u" + std::to_string(i)}, {"type", "union"}, {"visible", i == n - 1},
                         {"baseObjects", {i == 1 ? "k0" : "u" + std::to_string(i - 1), k}}});
  }
  objects.push_back({{"vid", "one"}, {"type", "union"}, {"visible", false}, {"baseObjects", all}});
  return objects.dump();
}

// Reads the file anew on each call, and throws if it cannot be opened or parsed or has no "rows".
std::vector<nlohmann::json> ImportRows() {
  std::ifstream in(IMPORT_ROWS_JSON);
  if (!in) throw std::runtime_error(std::string("cannot read ") + IMPORT_ROWS_JSON);
  const nlohmann::json file = nlohmann::json::parse(in);
  return file.at("rows").get<std::vector<nlohmann::json>>();
}

std::string ImportRowName(const nlohmann::json& row) {
  std::string name = row.at("name").get<std::string>();
  // The cast matters because isalnum is undefined for negative char values. Names differing only
  // in replaced characters come out equal, and GoogleTest needs unique ones.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The vid here is the document's own; the object to build is the row's "vid", which callers pass
// separately.
nlohmann::json ImportRowDocument(const nlohmann::json& row) {
  return {{"vid", "vid1_doc"}, {"name", row.at("name")}, {"objects", row.at("objects")}, {"attachments", row.at("attachments")}};
}

}  // namespace clitest
